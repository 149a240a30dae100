#pragma once
// One run of the task list report, as the print status window performs it on
// activation, on paper or into a preview as the report's options say: status
// "Printing Page %p" (two empty lines below) at the start and at every new
// page, the report, the finish step (the job completed, or abandoned when
// aborted), and the end message.
//
// `showStatus` shows the label's text: at the start, at every new page and,
// once the job is finished, the end message. `pageStarted` runs right after
// the label of the start and of every new page, and nowhere else: it is where
// the window lets waiting user input run, so that a Cancel answered Yes there
// calls surface.Abort() and a Stop sets report.StopRequested, both taking
// effect when it returns. Input waiting while the last page is drawn is not
// run by the run: no page starts after it.
//
// A job that cannot be started or completed, or an error thrown inside the
// report, counts as aborted (the job is abandoned, no preview should follow)
// and comes back in `error` for the caller's error box.
//
// REQUIRES: `surface` not yet started; `report`'s row source on its first
// task; GUI thread.

#include <QString>
#include <functional>

#include "print/PrintStatus.h"

namespace print {

class ReportSurface;
class TaskListReport;

struct ReportRunResult {
    bool aborted = false;  // cancelled by the user, or failed (then error.ok is false)
    bool stopped = false;  // StopRequested when the run ended
    int lastPage = 0;      // pages produced
    PrintStatus error;     // what failed, if anything
    QString endText;       // the label's last text
};

ReportRunResult RunReport(ReportSurface& surface, TaskListReport& report,
                          const std::function<void(const QString& label)>& showStatus,
                          const std::function<void()>& pageStarted = {});

}  // namespace print
