/*
 * Builds the status label texts. It picks the end format from the run's outcome, and it expands a
 * format's page and status-line codes in one left-to-right pass.
 */
#include "print/ReportStatusText.h"

namespace print::report_status {

QStringList RunningStatusLines() {
    return {QString(), QString()};
}

QString EndFormat(bool toPaper, bool aborted, bool stopRequested) {
    // Aborted wins over stopped; a stopped run always gets the preview text, even on paper.
    if (aborted) return toPaper ? kPrintCanceled : kPreviewCanceled;
    if (stopRequested) return kPreviewStopped;
    return toPaper ? kPrintCompleted : kPreviewReady;
}

QString Expand(const QString& format, int page, const QStringList& statusLines) {
    QString out;
    out.reserve(format.size() + 8);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            continue;
        }
        // A lone % at the very end is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar code = format.at(i + 1);
        if (code == QLatin1Char('p')) {
            out += QString::number(page);
        } else if (code == QLatin1Char('0') || code == QLatin1Char('1')) {
            const int line = code.digitValue();
            // A missing line adds nothing: with an empty list, "%1" vanishes.
            if (line < statusLines.size()) out += statusLines.at(line);
        } else {
            // Only the % is copied here; the next turn copies the following character, so "%x"
            // stays "%x".
            out += c;
            continue;
        }
        // Skips the code character consumed above.
        ++i;
    }
    return out;
}

}  // namespace print::report_status
