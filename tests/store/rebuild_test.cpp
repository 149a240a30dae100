// The index rebuild job and its progress window, on a real task table in a
// temporary directory: progress arithmetic, packing, restoring the deleted
// setting, filter and order, the window closing itself once per showing, and
// an engine failure being shown without leaving the window up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "StoreFixture.h"
#include "store/Helpers.h"
#include "store/TRebuildInd.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"

namespace {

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
    JobWatcher() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    std::function<void(TRebuildInd&)> onLook;
    QStringList texts;

  private:
    void Look() {
        TRebuildInd* window = VisibleRebuildWindow();
        if (window == nullptr) return;
        const QString text = window->WhatAmIDoing->isVisible() ? window->WhatAmIDoing->text() : "";
        if (!text.isEmpty() && (texts.isEmpty() || texts.back() != text)) texts << text;
        if (onLook) onLook(*window);
    }
    QTimer timer_;
};

struct RebuildTask {
    Task task;
    bool deleted;
};

// Eight tasks, three of them deleted, two of those done.
const RebuildTask kTasks[] = {
    {{"19980305", "16:40", "Dentist"}, false},
    {{"19980301", "09:00", "Buy paint", true}, true},
    {{"", "", "Call Anna"}, false},
    {{"19971231", "23:59", "New year"}, true},
    {{"19980305", "08:15", "Alpha report"}, false},
    {{"20000229", "12:00", "Leap day", true}, false},
    {{"19980410", "", "Zebra crossing"}, false},
    {{"19980102", "07:00", "Old note", true}, true},
};
constexpr int kTaskCount = int(std::size(kTasks));
constexpr int kDeletedCount = 3;

class RebuildTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        table_ = std::make_unique<TodoTable>(Dir());
    }
    void TearDown() override {
        table_.reset();
        StoreTest::TearDown();
    }

    // A task table with kTasks, deleted ones marked, and its index built.
    void OpenFilledTable() {
        ASSERT_TRUE(OpenTaskTable(*table_));
        for (const RebuildTask& t : kTasks) AddTask(*table_, t.task);
        for (int i = 0; i < kTaskCount; ++i) {
            if (!kTasks[i].deleted) continue;
            ASSERT_TRUE(table_->GotoRecNo(uint32_t(i + 1)).ok());
            ASSERT_TRUE(table_->Delete().ok());
        }
        ASSERT_EQ(TodoApollo(*table_).RecCount(), uint32_t(kTaskCount));
        boxes_.clear();
    }

    QStringList ListedDescriptions() {
        QStringList listed;
        for (int row = 0; row < table_->RowCount(); ++row) {
            table_->GotoRow(row);
            listed << table_->FieldText("DESCRIPT");
        }
        return listed;
    }

    QStringList BoxTexts() const {
        QStringList texts;
        for (const MessageBoxRequest& box : boxes_) texts << box.text;
        return texts;
    }

    QString IndexPath() const { return Dir() + kTaskIndexName; }

    std::unique_ptr<TodoTable> table_;
};

TEST_F(RebuildTest, ProgressReportsDriveTheGauge) {
    struct Case {
        const char* what;
        bool packing;
        std::vector<int> reports;
        int total;  // ProgressTotal after the reports (index step)
        int gauge;
    };
    std::vector<int> rising;
    for (int tag = 0; tag < 4; ++tag) {
        for (int p = 1; p <= 100; ++p) rising.push_back(p);
    }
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
        TRebuildInd window(*table_);
        window.Packing = c.packing;
        for (int p : c.reports) window.ProgressReport(p);
        EXPECT_EQ(window.ProgressTotal, c.total) << c.what;
        EXPECT_EQ(window.Gauge1->value(), c.gauge) << c.what;
    }
}

TEST_F(RebuildTest, WindowIsLaidOutAsDesigned) {
    TRebuildInd window(*table_);
    EXPECT_EQ(window.windowTitle(), "Rebuild Indexes");
    EXPECT_EQ(window.size(), QSize(288, 141));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.Gauge1->geometry(), QRect(17, 32, 258, 43));
    EXPECT_EQ(window.Gauge1->minimum(), 0);
    EXPECT_EQ(window.Gauge1->maximum(), 100);
    EXPECT_TRUE(window.Gauge1->isTextVisible());
    EXPECT_EQ(window.WhatAmIDoing->pos(), QPoint(22, 91));
    EXPECT_TRUE(window.WhatAmIDoing->isHidden());
    EXPECT_FALSE(window.PackAlso);
    EXPECT_EQ(window.ProgressTotal, 0);
    EXPECT_EQ(window.LastPercent, 0);
}

TEST_F(RebuildTest, OpeningWithoutIndexRebuildsWithoutPackingOrDoneBox) {
    JobWatcher watcher;
    ASSERT_TRUE(OpenTaskTable(*table_));
    EXPECT_EQ(watcher.texts, QStringList{"Rebuilding indexes"});
    EXPECT_TRUE(boxes_.empty()) << BoxTexts().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(IndexPath()));
    TodoApollo apollo(*table_);
    EXPECT_EQ(apollo.TagArea("DATETIME"), 1);
    EXPECT_EQ(apollo.TagArea("DESCRIPT"), 2);
    EXPECT_EQ(apollo.TagArea("DONE"), 3);
    EXPECT_EQ(apollo.TagArea("KEYS"), 4);
    EXPECT_EQ(VisibleRebuildWindow(), nullptr);
}

TEST_F(RebuildTest, PackingRemovesDeletedTasksAndRestoresFilterAndOrder) {
    OpenFilledTable();
    TodoApollo apollo(*table_);
    ASSERT_TRUE(apollo.SetOrder(apollo.TagArea("DESCRIPT")).ok());
    ASSERT_TRUE(apollo.Query(".not. DONE").ok());
    const QStringList before = ListedDescriptions();
    ASSERT_EQ(before, (QStringList{"Alpha report", "Call Anna", "Dentist", "Zebra crossing"}));

    JobWatcher watcher;
    RunIndexRebuild(*table_, true);

    EXPECT_EQ(watcher.texts,
              (QStringList{"Permanently removing deleted tasks", "Rebuilding indexes"}));
    EXPECT_TRUE(boxes_.empty()) << BoxTexts().join("|").toStdString();
    EXPECT_EQ(VisibleRebuildWindow(), nullptr);
    EXPECT_EQ(apollo.RecCount(), uint32_t(kTaskCount - kDeletedCount));
    EXPECT_TRUE(apollo.Deleted());
    EXPECT_EQ(apollo.DBFilter(), ".not. DONE");
    EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea("DESCRIPT"));
    EXPECT_EQ(ListedDescriptions(), before);

    // The rebuilt DATETIME tag lists every surviving task in date order.
    ASSERT_TRUE(apollo.Query("").ok());
    ASSERT_TRUE(apollo.SetOrder(apollo.TagArea("DATETIME")).ok());
    EXPECT_EQ(ListedDescriptions(),
              (QStringList{"Call Anna", "Alpha report", "Dentist", "Zebra crossing", "Leap day"}));
}

TEST_F(RebuildTest, WithoutPackingDeletedTasksStayButStayHidden) {
    OpenFilledTable();
    TodoApollo apollo(*table_);
    ASSERT_TRUE(apollo.SetOrder(apollo.TagArea("DATETIME")).ok());

    JobWatcher watcher;
    RunIndexRebuild(*table_, false);

    EXPECT_EQ(watcher.texts, QStringList{"Rebuilding indexes"});
    EXPECT_EQ(apollo.RecCount(), uint32_t(kTaskCount));
    EXPECT_TRUE(apollo.Deleted());
    EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea("DATETIME"));
    EXPECT_EQ(ListedDescriptions(),
              (QStringList{"Call Anna", "Alpha report", "Dentist", "Zebra crossing", "Leap day"}));
}

TEST_F(RebuildTest, JobRunsOncePerShowingAndTheWindowClosesItself) {
    OpenFilledTable();
    int jobs = 0;  // every job ends by releasing the views with one reset
    QObject::connect(table_.get(), &TodoTable::resetDone, [&] { ++jobs; });

    TRebuildInd window(*table_);
    window.PackAlso = true;
    JobWatcher watcher;
    int activations = 0;
    watcher.onLook = [&](TRebuildInd& w) {
        // Switching away and back activates the window again mid-job.
        if (activations < 3) {
            ++activations;
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&w, &activate);
        }
    };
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
    TodoApollo apollo(*table_);
    EXPECT_EQ(apollo.TagArea("KEYS"), 4);
    EXPECT_EQ(apollo.TagArea("DATETIME"), 1);
}

TEST_F(RebuildTest, FailedTagBuildIsShownAndTheWindowStillCloses) {
    OpenFilledTable();
    JobWatcher watcher;
    // While the pack runs, something takes the index file's name, so the tags
    // cannot be written.
    bool blocked = false;
    watcher.onLook = [&](TRebuildInd& w) {
        if (!blocked && w.Packing) blocked = QDir().mkdir(IndexPath());
    };
    RunIndexRebuild(*table_, true);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(VisibleRebuildWindow(), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(boxes_[0].caption, "Information");
    EXPECT_TRUE(BoxTexts()[0].startsWith("Rebuild Indexes failed:")) << BoxTexts()[0].toStdString();
    TodoApollo apollo(*table_);
    EXPECT_TRUE(apollo.Deleted());
    EXPECT_EQ(apollo.RecCount(), uint32_t(kTaskCount - kDeletedCount));
}

}  // namespace
