// The index rebuild job on a real task table in a temporary directory:
// packing, the phases and progress it reports, restoring the deleted setting,
// filter and order, and a failed tag build returned as an error.

#include "store/RebuildTaskIndex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <optional>

#include "StoreTest.h"
#include "store/TaskLayout.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/FileSizeLimit.h"

using namespace store;

namespace {

struct RebuildTask {
    Task task;
    bool deleted;
};

// Eight tasks, three of them deleted, two of those done.
const RebuildTask kTasks[] = {
    {{"19980305", "16:40", "Dentist"}, false},
    {{.date = "19980301", .time = "09:00", .descript = "Buy paint", .done = true}, true},
    {{"", "", "Call Anna"}, false},
    {{"19971231", "23:59", "New year"}, true},
    {{"19980305", "08:15", "Alpha report"}, false},
    {{.date = "20000229", .time = "12:00", .descript = "Leap day", .done = true}, false},
    {{"19980410", "", "Zebra crossing"}, false},
    {{.date = "19980102", .time = "07:00", .descript = "Old note", .done = true}, true},
};
constexpr int kTaskCount = int(std::size(kTasks));
constexpr int kDeletedCount = 3;

// What a job told its listener.
struct Heard {
    std::vector<RebuildPhase> phases;
    std::vector<std::vector<int>> reports;  // per phase started
    RebuildListener Listener() {
        return {[this](RebuildPhase phase) {
                    phases.push_back(phase);
                    reports.emplace_back();
                },
                [this](int percent) { reports.back().push_back(percent); }};
    }
};

class RebuildTaskIndexTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        table_ = std::make_unique<TodoTable>(Dir());
        ASSERT_TRUE(OpenTaskTable(*table_).ok());
        for (const RebuildTask& t : kTasks) AddTask(*table_, t.task);
        for (int i = 0; i < kTaskCount; ++i) {
            if (!kTasks[i].deleted) continue;
            ASSERT_TRUE(table_->GotoRecNo(uint32_t(i + 1)).ok());
            ASSERT_TRUE(table_->Delete().ok());
        }
        ASSERT_EQ(TodoApollo(*table_).RecCount(), uint32_t(kTaskCount));
    }
    void TearDown() override {
        table_.reset();
        StoreTest::TearDown();
    }

    QStringList ListedDescriptions() {
        QStringList listed;
        for (const Task& task : ListedTasks(*table_)) listed << task.descript;
        return listed;
    }

    QString IndexPath() const { return Dir() + kTaskIndexName; }

    std::unique_ptr<TodoTable> table_;
};

TEST_F(RebuildTaskIndexTest, PackingRemovesDeletedTasksAndRestoresFilterAndOrder) {
    TodoApollo apollo(*table_);
    ASSERT_TRUE(apollo.SetOrder(apollo.TagArea("DESCRIPT")).ok());
    ASSERT_TRUE(apollo.Query(".not. DONE").ok());
    const QStringList before = ListedDescriptions();
    ASSERT_EQ(before, (QStringList{"Alpha report", "Call Anna", "Dentist", "Zebra crossing"}));

    Heard heard;
    const xbase::Status result = RebuildTaskIndex(*table_, true, heard.Listener());
    ASSERT_TRUE(result.ok()) << result.message();

    EXPECT_EQ(heard.phases, (std::vector{RebuildPhase::Packing, RebuildPhase::Indexing}));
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

TEST_F(RebuildTaskIndexTest, WithoutPackingDeletedTasksStayButStayHidden) {
    TodoApollo apollo(*table_);
    ASSERT_TRUE(apollo.SetOrder(apollo.TagArea("DATETIME")).ok());
    int resets = 0;
    QObject::connect(table_.get(), &TodoTable::resetDone, [&] { ++resets; });

    Heard heard;
    ASSERT_TRUE(RebuildTaskIndex(*table_, false, heard.Listener()).ok());

    EXPECT_EQ(heard.phases, std::vector{RebuildPhase::Indexing});
    EXPECT_EQ(resets, 1);  // the views were frozen for the job and reset once
    EXPECT_EQ(apollo.RecCount(), uint32_t(kTaskCount));
    EXPECT_TRUE(apollo.Deleted());
    EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea("DATETIME"));
    EXPECT_EQ(ListedDescriptions(),
              (QStringList{"Call Anna", "Alpha report", "Dentist", "Zebra crossing", "Leap day"}));
    for (const TaskTag& tag : kTaskTags) EXPECT_GT(apollo.TagArea(tag.name), 0) << tag.name;
}

TEST_F(RebuildTaskIndexTest, ProgressRunsUpToOneHundredForThePackAndEachTag) {
    Heard heard;
    ASSERT_TRUE(RebuildTaskIndex(*table_, true, heard.Listener()).ok());
    ASSERT_EQ(heard.reports.size(), 2u);
    // Reports of one operation never fall and end at 100; the tags' reports
    // start again for each tag, four times.
    ASSERT_FALSE(heard.reports[0].empty());
    EXPECT_TRUE(std::is_sorted(heard.reports[0].begin(), heard.reports[0].end()));
    EXPECT_EQ(heard.reports[0].back(), 100);
    EXPECT_EQ(std::count(heard.reports[1].begin(), heard.reports[1].end(), 100), 4);
    for (int percent : heard.reports[1]) {
        EXPECT_GE(percent, 1);
        EXPECT_LE(percent, 100);
    }
}

TEST_F(RebuildTaskIndexTest, AFailedTagBuildIsReturnedAndLeavesNoPartialIndex) {
    // Once the pack is done the disk refuses every write, so the tags cannot
    // be written.
    std::optional<FileSizeLimit> full;
    RebuildListener listener;
    listener.phaseStarted = [&](RebuildPhase phase) {
        if (phase == RebuildPhase::Indexing) full.emplace(1);
    };
    const xbase::Status result = RebuildTaskIndex(*table_, true, listener);
    ASSERT_TRUE(full.has_value());
    full.reset();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message().find("ERRAN.CDX"), std::string::npos) << result.message();
    TodoApollo apollo(*table_);
    EXPECT_TRUE(apollo.Deleted());
    EXPECT_EQ(apollo.RecCount(), uint32_t(kTaskCount - kDeletedCount));
    EXPECT_EQ(apollo.TagArea("DATETIME"), 0);
    // The old index went with the records it described; nothing half built stays.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files), (QStringList{"ERRAN.DBF", "ERRAN.FPT"}));
}

}  // namespace
