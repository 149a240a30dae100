/*
 * Drives one report run. It hooks the page status onto the surface, starts the job and lets the
 * report draw. Once the job has started it is always finished, and afterwards aborted, stopped,
 * last page and end text are taken from the surface and the report. A user cancel arrives as
 * ReportAborted and ends the run quietly; any other exception becomes the error and abandons the
 * job through Abort before Finish.
 */
#include "print/ReportRun.h"

#include <exception>

#include "print/ReportStatusText.h"
#include "print/ReportSurface.h"
#include "print/TaskListReport.h"

namespace print {

ReportRunResult RunReport(ReportSurface& surface, TaskListReport& report,
                          const std::function<void(const QString& label)>& showStatus,
                          const std::function<void()>& pageStarted) {
    const QStringList lines = report_status::RunningStatusLines();
    auto show = [&](const QString& format, int page) {
        if (showStatus) showStatus(report_status::Expand(format, page, lines));
    };
    // The callback captures locals by reference, so it is cleared again before RunReport returns.
    surface.SetStatusRefresh([&](int page) {
        show(report_status::kRunning, page);
        if (pageStarted) pageStarted();
    });

    ReportRunResult result;
    PrintStatus started = surface.Start();
    if (!started.ok) {
        result.error = started;
    } else {
        try {
            report.PrintReport1(surface);
        } catch (const ReportAborted&) {
            // The user cancelled; the report ends without a word.
        } catch (const std::exception& e) {
            result.error = PrintStatus::Error(QString::fromUtf8(e.what()));
            // Setting the abort flag makes the Finish below abandon the job instead of completing
            // it.
            surface.Abort();
        }
        const PrintStatus finished = surface.Finish();
        // A finishing failure is kept only when nothing failed earlier, so the first failure is
        // the one reported.
        if (!finished.ok && result.error.ok) result.error = finished;
    }
    surface.SetStatusRefresh({});

    // An error counts as aborted even without Abort, which selects the canceled end text.
    result.aborted = surface.Aborted() || !result.error.ok;
    result.stopped = report.StopRequested;
    result.lastPage = surface.CurrentPage();
    const QString end =
        report_status::EndFormat(report.Options().PrintToPaper, result.aborted, result.stopped);
    result.endText = report_status::Expand(end, result.lastPage, lines);
    if (showStatus) showStatus(result.endText);
    return result;
}

}  // namespace print
