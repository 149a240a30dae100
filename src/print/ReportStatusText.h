#pragma once
// The print status window's texts: the status formats of a run and their
// expansion into the label's text.
//
// Codes in a format: %p the current page number; %0 and %1 the first and
// second line of the status text list (nothing when the line does not exist);
// \r starts a new line of the label (returned as '\n'). Other characters,
// and a % before any other character, are copied.

#include <QString>
#include <QStringList>

namespace print::report_status {

// While a paper or preview run is going; shown with two empty status lines.
inline const QString kRunning = QStringLiteral("Printing Page %p\r%0\r%1");
inline const QString kPrintCanceled = QStringLiteral("\rPrint Canceled!");
inline const QString kPreviewCanceled = QStringLiteral("\rPreview Canceled!");
inline const QString kPreviewStopped = QStringLiteral("\rPreview Stopped at page %p!");
inline const QString kPrintCompleted = QStringLiteral("\rPrint Completed!");
inline const QString kPreviewReady = QStringLiteral("\rPreview Ready!");

// The status text lines a run starts with (two empty lines).
QStringList RunningStatusLines();

// The end format: the first that applies of aborted, stopped, finished.
QString EndFormat(bool toPaper, bool aborted, bool stopRequested);

// `format` with its codes replaced, as the label shows it.
QString Expand(const QString& format, int page, const QStringList& statusLines);

}  // namespace print::report_status
