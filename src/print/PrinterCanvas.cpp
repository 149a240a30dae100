/*
 * Collects the job into a ReportRecording through a RecordingCanvas, and plays it onto the
 * QPrinter only in EndJob, one printer page per recorded page. Each failure becomes a PrintStatus
 * that names the printer, or its output file when the printer has no name. After a successful
 * print or an abandoned job, the recording is restarted empty.
 */
#include "print/PrinterCanvas.h"

#include <QPainter>
#include <QPrinter>

namespace print {

namespace {

QSizeF PaperOf(QPrinter& printer) {
    return printer.paperRect(QPrinter::Inch).size();
}

}  // namespace

PrinterCanvas::PrinterCanvas(QPrinter& printer)
    : printer_(printer), recorder_(pages_, printer.resolution(), PaperOf(printer)) {
    // Sets up the recording before BeginJob, so Dpi and PaperInches, which read it, answer at
    // once.
    pages_.Start(printer.resolution(), PaperOf(printer));
}

PrintStatus PrinterCanvas::Failed(const QString& what) const {
    const QString name =
        printer_.printerName().isEmpty() ? printer_.outputFileName() : printer_.printerName();
    return PrintStatus::Error(what.arg(name));
}

PrintStatus PrinterCanvas::BeginJob() {
    if (!printer_.isValid()) return Failed(QStringLiteral("Unable to print on %1"));
    return recorder_.BeginJob();
}

PrintStatus PrinterCanvas::EndJob() {
    recorder_.EndJob();
    printer_.setDocName(QString::fromLatin1(kDocumentName));
    printer_.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer_)) return Failed(QStringLiteral("Unable to print on %1"));
    const double dpi = printer_.resolution();
    for (int page = 0; page < pages_.PageCount(); ++page) {
        // Page 0 uses the page the painter opened; each later page needs newPage first.
        if (page > 0 && !printer_.newPage()) {
            painter.end();
            return Failed(QStringLiteral("Unable to print on %1"));
        }
        pages_.PlayPage(page, painter, dpi);
    }
    if (!painter.end() || printer_.printerState() == QPrinter::Error)
        return Failed(QStringLiteral("Unable to print on %1"));
    pages_.Start(printer_.resolution(), PaperOf(printer_));  // free the pages
    return PrintStatus::Ok();
}

void PrinterCanvas::AbandonJob() {
    // The recorder keeps its pages, so the restart below is what discards them.
    recorder_.AbandonJob();
    pages_.Start(printer_.resolution(), PaperOf(printer_));
}

}  // namespace print
