#pragma once
// The "Rebuild Indexes" progress window: runs the index rebuild job
// (store/RebuildTaskIndex.h) on the task table, showing what it does and how
// far it has got.
//
// The job runs once per showing, when the dialog is first activated (or, at
// the latest, once its modal loop runs), and the dialog closes itself when the
// job is over, as a cancelled dialog. It has no buttons and ignores Esc and
// close requests while it is up. A failure of the job is shown in an
// "Information" box, and the dialog still closes.
//
// REQUIRES: the task table is open.

#include <QDialog>
#include <cstdint>

#include "xbase/Status.h"

class QLabel;
class QProgressBar;
namespace store {
class TodoTable;
}  // namespace store

class TRebuildInd : public QDialog {
    Q_OBJECT

  public:
    explicit TRebuildInd(store::TodoTable& table, QWidget* parent = nullptr);

    // Remove deleted-marked tasks before re-indexing; set before showing.
    bool PackAlso = false;
    // True while the pack step runs; selects how progress reports show.
    bool Packing = false;
    // Sum of the rises of the percentage over the index step, and the last
    // percentage reported in it.
    int32_t ProgressTotal = 0;
    int32_t LastPercent = 0;

    QProgressBar* Gauge1;  // the progress bar, 0 to 100 with its percentage
    QLabel* WhatAmIDoing;

    // One progress report of the running pack or tag build, `percent` 1..100.
    // Packing: the gauge shows it. Index step: the rises are summed over the
    // four tags and the gauge shows a quarter of the sum (halves to even).
    // Pending events then run, so the window repaints while the engine works.
    void ProgressReport(int percent);

    // What the last job returned.
    const xbase::Status& Result() const { return result_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    // Runs the job, once per showing (ui/FirstActivation.h).
    void FormActivate();
    void WMRebuildDone();

    store::TodoTable& table_;
    xbase::Status result_;
    bool closing_ = false;  // set once the job has finished
};

// Shows a TRebuildInd over the main window, modally, with `packAlso`, and
// returns when it has closed itself, with what the job returned (already
// shown to the user). REQUIRES: `table` is open.
xbase::Status RunIndexRebuild(store::TodoTable& table, bool packAlso);
