// The "Rebuild Indexes" progress window on a real task table: progress
// arithmetic, the texts it shows while the job runs, the window closing itself
// once per showing, and a failure shown without leaving the window up.

#include "app/TRebuildInd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

namespace {

// Returns the first visible TRebuildInd among the top-level windows, or nullptr when none is up,
// so a test can tell that the window has closed itself.
TRebuildInd* VisibleRebuildWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<TRebuildInd*>(w);
        if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

// Watches the progress window while a job runs (the job lets events run on
// every progress report) and records the distinct status texts it shows.
class JobWatcher {
  public:
    // A zero-interval timer fires each time the event loop gets to run, so Look is called on every
    // progress report the job lets through. It starts as soon as the watcher is made and stops
    // when the watcher is destroyed.
    JobWatcher() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    // Optional hook, run on each look with the visible window, used to act on the window mid-job.
    std::function<void(TRebuildInd&)> onLook;
    QStringList texts;

  private:
    void Look() {
        TRebuildInd* window = VisibleRebuildWindow();
        if (window == nullptr) return;
        // The label's text counts only while the label is shown, since it stays hidden until a job
        // runs.
        const QString text = window->WhatAmIDoing->isVisible() ? window->WhatAmIDoing->text() : "";
        // Repeats of the last text are dropped, so texts holds each change once, in order; a text
        // that comes back after a different one is recorded again.
        if (!text.isEmpty() && (texts.isEmpty() || texts.back() != text)) texts << text;
        if (onLook) onLook(*window);
    }
    QTimer timer_;
};

class RebuildWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.IsValid());
        // Each test gets its own table in a fresh temporary directory.
        table_ = std::make_unique<store::TodoTable>(temp_.Dir());
    }

    // A task table with five tasks, two of them deleted.
    void OpenFilledTable() {
        ASSERT_TRUE(store::OpenTaskTable(*table_).ok());
        for (const char* date : {"19980301", "19980302", "19980303", "19980304", "19980305"})
            AddTask(*table_, {date, "", date});
        // Records 2 and 4 are marked deleted, leaving three live tasks until a pack removes them.
        for (uint32_t recno : {2u, 4u}) {
            ASSERT_TRUE(table_->GotoRecNo(recno).ok());
            ASSERT_TRUE(table_->Delete().ok());
        }
    }

    TempDir temp_;
    BoxScript boxes_;
    std::unique_ptr<store::TodoTable> table_;
};

TEST_F(RebuildWindowTest, ProgressReportsDriveTheGauge) {
    struct Case {
        const char* what;
        bool packing;
        std::vector<int> reports;
        int total;  // ProgressTotal after the reports (index step)
        int gauge;
    };
    // Four tags each report 1 to 100, as an index build would.
    std::vector<int> rising;
    for (int tag = 0; tag < 4; ++tag) {
        for (int p = 1; p <= 100; ++p) rising.push_back(p);
    }
    // In the index step each report adds its rise over the previous report, and a fall adds
    // nothing but still becomes the new base: 50, 30, 60 gives 50 + 0 + 30 = 80. The gauge shows a
    // quarter of the total, rounded half to even: 397 / 4 = 99.25 gives 99, and 10 / 4 = 2.5 gives
    // 2. While packing, the gauge shows the report itself and the total stays 0.
    const Case cases[] = {
        {"four tags reporting 1..100", false, rising, 397, 99},
        {"four tags reporting only 100", false, {100, 100, 100, 100}, 100, 25},
        {"a falling report adds nothing", false, {50, 30, 60}, 80, 20},
        {"a quarter of 0.5 rounds to even 0", false, {2}, 2, 0},
        {"1.5 rounds to 2", false, {6}, 6, 2},
        {"2.5 rounds to even 2", false, {10}, 10, 2},
        {"3.5 rounds to 4", false, {14}, 14, 4},
        {"0.75 rounds to 1", false, {3}, 3, 1},
        {"packing shows the report itself", true, {37}, 0, 37},
        {"packing follows a falling report", true, {80, 40}, 0, 40},
    };
    for (const Case& c : cases) {
        // A new window per case, so ProgressTotal and LastPercent start at 0.
        TRebuildInd window(*table_);
        window.Packing = c.packing;
        for (int p : c.reports) window.ProgressReport(p);
        EXPECT_EQ(window.ProgressTotal, c.total) << c.what;
        EXPECT_EQ(window.Gauge1->value(), c.gauge) << c.what;
    }
}

TEST_F(RebuildWindowTest, WindowIsLaidOutAsDesigned) {
    TRebuildInd window(*table_);
    EXPECT_EQ(window.windowTitle(), "Rebuild Indexes");
    EXPECT_EQ(window.size(), QSize(288, 141));
    // The window offers no close button while the job runs.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.Gauge1->geometry(), QRect(17, 32, 258, 43));
    EXPECT_EQ(window.Gauge1->minimum(), 0);
    EXPECT_EQ(window.Gauge1->maximum(), 100);
    EXPECT_TRUE(window.Gauge1->isTextVisible());
    EXPECT_EQ(window.WhatAmIDoing->pos(), QPoint(22, 91));
    // The status label stays hidden until a job starts.
    EXPECT_TRUE(window.WhatAmIDoing->isHidden());
    EXPECT_FALSE(window.PackAlso);
    EXPECT_EQ(window.ProgressTotal, 0);
    EXPECT_EQ(window.LastPercent, 0);
}

TEST_F(RebuildWindowTest, ShowsWhatTheJobDoesAndClosesItself) {
    struct Case {
        bool pack;
        QStringList texts;
        uint32_t records;
    };
    // Without packing, the deleted records stay and 5 records remain; packing shows its own text
    // first and leaves 3.
    const Case cases[] = {
        {false, {"Rebuilding indexes"}, 5},
        {true, {"Permanently removing deleted tasks", "Rebuilding indexes"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        // A fresh directory and table per case, so the second case does not start from the first
        // case's rebuilt files.
        TempDir dir;
        table_ = std::make_unique<store::TodoTable>(dir.Dir());
        OpenFilledTable();
        JobWatcher watcher;
        const xbase::Status result = RunIndexRebuild(*table_, c.pack);
        EXPECT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(watcher.texts, c.texts);
        // No message box may be raised on success; the joined texts show any that were.
        EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join("|").toStdString();
        EXPECT_EQ(VisibleRebuildWindow(), nullptr);
        store::TodoApollo apollo(*table_);
        EXPECT_EQ(apollo.RecCount(), c.records);
        // After either job, the DATETIME tag is the active order.
        EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea("DATETIME"));
        EXPECT_EQ(table_->RowCount(), 3);
    }
}

TEST_F(RebuildWindowTest, JobRunsOncePerShowingAndTheWindowClosesItself) {
    OpenFilledTable();
    int jobs = 0;  // every job ends by releasing the views with one reset
    // Each resetDone signal counts as one finished job.
    QObject::connect(table_.get(), &store::TodoTable::resetDone, [&] { ++jobs; });

    TRebuildInd window(*table_);
    window.PackAlso = true;
    JobWatcher watcher;
    int activations = 0;
    // Up to three activations are sent while the job runs; jobs staying at 1 shows that activating
    // the window again does not start a second job.
    watcher.onLook = [&](TRebuildInd& w) {
        // Switching away and back activates the window again mid-job.
        if (activations < 3) {
            ++activations;
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&w, &activate);
        }
    };
    // exec returns Rejected because the window closes itself when the job ends rather than being
    // accepted.
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_GT(activations, 0);
    EXPECT_EQ(jobs, 1);
    EXPECT_FALSE(window.isVisible());

    // Esc does not end the window while it is up; the job still closes it.
    watcher.onLook = [](TRebuildInd& w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
    };
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(jobs, 2);  // a new showing runs the job again
    store::TodoApollo apollo(*table_);
    EXPECT_EQ(apollo.TagArea("KEYS"), 4);
    EXPECT_EQ(apollo.TagArea("DATETIME"), 1);
}

TEST_F(RebuildWindowTest, FailedTagBuildIsShownAndTheWindowStillCloses) {
    OpenFilledTable();
    JobWatcher watcher;
    // Once the pack is done the disk refuses every write, so the tags cannot
    // be written.
    std::optional<FileSizeLimit> full;
    // The limit is set once, when the watcher first sees the window past packing with the index
    // text shown, so the pack itself can still write.
    watcher.onLook = [&](TRebuildInd& w) {
        if (!full && !w.Packing && w.WhatAmIDoing->text() == "Rebuilding indexes") full.emplace(1);
    };
    const xbase::Status result = RunIndexRebuild(*table_, true);
    ASSERT_TRUE(full.has_value());
    // The limit is lifted before the table is read and cleaned up.
    full.reset();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(VisibleRebuildWindow(), nullptr);
    // Exactly one box reports the failure, with the job's own error message after a fixed prefix.
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].caption, "Information");
    EXPECT_EQ(boxes_.asked[0].text,
              "Rebuild Indexes failed:\n" + QString::fromStdString(result.message()));
    store::TodoApollo apollo(*table_);
    EXPECT_TRUE(apollo.Deleted());
    // The pack finished before the writes were refused, so only 3 records remain.
    EXPECT_EQ(apollo.RecCount(), 3u);
}

}  // namespace
