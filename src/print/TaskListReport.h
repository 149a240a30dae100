#pragma once
// The task list report: one line per task (date, time, description, done),
// optionally an empty check box in front, the note below on shaded lines and
// a blank line after each task; every page starts with a header (title, page
// number, today's date, column headings, a rule above and below the body).
// Layout figures: ReportLayout.h.
//
// The print status window runs it with the run's options, hands PrintReport1
// a started surface, sets StopRequested when the user presses Stop (the
// report reads it before each task) and finishes the surface afterwards.
// Whether the surface prints or records is not the report's business (the
// options' PrintToPaper is the run's, ReportRun.h).
//
// REQUIRES: the row source is on its first task (the walk moves it to the
// end); the surface is started and outlives the call; GUI thread.

#include <QDate>
#include <QString>

#include "print/NoteWrapper.h"
#include "print/ReportDateForms.h"
#include "print/ReportOptions.h"
#include "store/Task.h"

namespace print {

class ReportSurface;
class TaskRowSource;

class TaskListReport {
  public:
    TaskListReport(TaskRowSource& rows, const QDate& today, const ReportOptions& options);

    const ReportOptions& Options() const { return options_; }
    // False at the start; true once the user stops a preview run.
    bool StopRequested = false;

    // The screen's pixels per inch, for the width the notes are broken at
    // (the hidden note editor is as wide as the body less 0.25 in, on screen).
    void SetScreenPixelsPerInch(double pixelsPerInch) { screenPixelsPerInch_ = pixelsPerInch; }
    // The note editor's width set by the last PrintReport1, in pixels.
    int NoteWrapWidth() const { return TempMemo.Width(); }

    // The whole report; returns when the walk ends or a stop was asked for.
    void PrintReport1(ReportSurface& report);
    // The header of the current page; leaves the position on the first body line.
    void HeaderFooter1(ReportSurface& report);
    // The note of the task PrintReport1 is printing, when WithNotes.
    void HandleMemo(ReportSurface& report);
    // One cell: `text` in the current tab stop, cut off at `width` - 0.2 in
    // from the cell's text start.
    void DoTextRect(ReportSurface& report, const QString& text, double width);

  private:
    void DefineColumnTabs(ReportSurface& report) const;
    void DefineNoteTabs(ReportSurface& report) const;
    double InnerWidth(const ReportSurface& report) const;

    TaskRowSource& rows_;
    const ReportOptions options_;
    ReportDateForms forms_;
    NoteWrapper TempMemo;
    store::Task current_;  // read once per task, for its line and its note
    double screenPixelsPerInch_ = 96;
};

}  // namespace print
