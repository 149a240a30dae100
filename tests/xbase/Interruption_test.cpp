// Interruptions: every write after the N-th fails, as if the program had died
// there, for N = 0, 1, 2, ... until the operation completes. After each, the
// table must open again and be wholly the old or wholly the new table, and
// its index must be valid or gone (the program then rebuilds it).

#include <gtest/gtest.h>

#include <functional>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/File.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::File;
using xbase::WorkArea;

namespace {

// The table's three files, in the order SetUp saves them into baseline_ and RestoreBaseline writes
// them back, so baseline_[i] always holds the bytes of kFiles[i].
const char* const kFiles[] = {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"};

// Builds the same task from i every time, so a record number alone tells what the record must
// hold. For i = 7: date "20240007", time "10:00", note "note of task 7" plus 259 dots, not done,
// key "home"; for i = 6 the time and note are empty, and for i = 4 done is true. Notes grow by 37
// dots per step of i, so later tasks need more memo space.
Task Numbered(int i) {
    std::string n = std::to_string(i);
    return {"2024" + std::string(4 - std::min<size_t>(4, n.size()), '0') + n.substr(0, 4),
            i % 3 ? "10:" + std::string(2 - std::min<size_t>(2, n.size() % 3), '0') + "0" : "",
            "task " + n,
            i % 2 ? "note of task " + n + std::string(size_t(i) * 37, '.') : "",
            i % 4 == 0,
            i % 2 ? "home" : "work"};
}

class Interruption : public ::testing::Test {
  protected:
    static constexpr int kOld = 6;  // tasks 1..6; 2 and 5 deleted

    // Builds the starting table once per test, with records 2 and 5 marked deleted but still
    // present. It then saves the bytes of all three files after Close, so every interruption run
    // starts from the same files on disk.
    void SetUp() override {
        path_ = dir_.file("ERRAN.DBF");
        WorkArea area;
        NewTaskTable(path_, area);
        for (int i = 1; i <= kOld; ++i) AppendTask(area, Numbered(i));
        for (uint32_t n : {2u, 5u}) {
            ASSERT_TRUE(IsOk(area.Go(n)));
            ASSERT_TRUE(IsOk(area.Delete()));
        }
        ASSERT_TRUE(IsOk(area.Commit()));
        area.Close();
        for (const char* f : kFiles) baseline_.push_back(ReadFileBytes(dir_.file(f)));
    }
    // Turns write failures off with the same -1 the loop uses, so a test that stops on a failed
    // assertion mid-run does not leave writes failing for the next test.
    void TearDown() override { File::FailWritesAfter(-1); }

    // Puts the three saved files back and removes any side file a pack or swap left, so run n
    // starts from the baseline and not from what run n-1 left behind.
    void RestoreBaseline() {
        for (size_t i = 0; i < baseline_.size(); ++i) {
            WriteFileBytes(dir_.file(kFiles[i]), baseline_[i]);
        }
        for (const char* leftover : {"ERRAN.DBF.packed", "ERRAN.FPT.packed", "ERRAN.DBF.swap"}) {
            ASSERT_TRUE(IsOk(File::Remove(dir_.file(leftover))));
        }
    }

    // Runs `operation` with writes failing after the n-th, for every n until it
    // completes; `check` looks at the reopened table after each run.
    void ForEachInterruption(const std::function<xbase::Status(WorkArea&)>& operation,
                             const std::function<void(WorkArea&, bool completed)>& check) {
        // n is the number of writes allowed before they start failing; n = 0 fails the very first
        // write. Each run raises n by one until the operation gets through.
        for (int n = 0;; ++n) {
            SCOPED_TRACE("writes allowed: " + std::to_string(n));
            RestoreBaseline();
            bool completed = false;
            {
                WorkArea area;
                area.SetDeletedHidden(true);
                ASSERT_TRUE(IsOk(area.Use(path_)));
                // Failures are switched on only after Use, so opening the table is never what gets
                // interrupted.
                File::FailWritesAfter(n);
                xbase::Status s = operation(area);
                // Close runs while writes still fail, so whatever Close writes is cut off as well.
                area.Close();
                // A run counts as completed only if the operation returned ok and
                // File::WritesDone() is no more than n. For example, with n = 3 and an operation
                // that needs 5 writes, the run is not completed even if the status came back ok.
                completed = s.ok() && File::WritesDone() <= n;
                File::FailWritesAfter(-1);
            }
            WorkArea area;
            area.SetDeletedHidden(true);
            xbase::Status reopened = area.Use(path_);
            ASSERT_TRUE(IsOk(reopened));
            EXPECT_FALSE(File::Exists(path_ + ".swap"));
            EXPECT_FALSE(File::Exists(path_ + ".packed"));
            check(area, completed);
            // An index that was dropped as unsound is rebuilt here first, so the tags are checked
            // against the records in both cases.
            if (!area.HasIndex()) BuildTaskTags(area);  // what the program does at open
            ExpectTagsMatchRecords(area);
            if (completed) return;
            ASSERT_LT(n, 500) << "the operation never completes";
        }
    }

    TempDir dir_;
    std::string path_;
    std::vector<std::string> baseline_;
};

// Appends tasks 7, 8 and 9, one Commit each, so record n must hold Numbered(n). posted counts the
// commits that returned and is reset at the start of every run, because the same lambda runs for
// each n.
TEST_F(Interruption, AppendKeepsEveryPostedTaskWhole) {
    const int kNew = 3;
    int posted = 0;
    auto append = [&](WorkArea& area) -> xbase::Status {
        posted = 0;
        for (int i = kOld + 1; i <= kOld + kNew; ++i) {
            const Task t = Numbered(i);
            XBASE_RETURN_IF_ERROR(area.AppendBlank());
            XBASE_RETURN_IF_ERROR(WriteTask(area, t));
            XBASE_RETURN_IF_ERROR(area.Commit());
            ++posted;
        }
        return xbase::Status::Ok();
    };
    auto check = [&](WorkArea& area, bool completed) {
        uint32_t count = area.RecordCount();
        EXPECT_GE(count, uint32_t(kOld + posted));
        // At most one record beyond the posted ones may exist: the append that was cut off. The
        // loop below still requires that record to be whole.
        EXPECT_LE(count, uint32_t(kOld + posted + 1)) << "at most the interrupted one more";
        if (completed) {
            EXPECT_EQ(count, uint32_t(kOld + kNew));
        }
        for (uint32_t n = 1; n <= count; ++n)
            ExpectTask(area, n, Numbered(int(n)), n == 2 || n == 5);
    };
    ForEachInterruption(append, check);
}

TEST_F(Interruption, ChangingATaskLeavesTheOldOrTheNewTask) {
    // Record 3 gets a new date (moving it in DATETIME), a longer note and the
    // done flag; record 4 is deleted.
    Task changed = Numbered(3);
    changed.date = "19991231";
    changed.note = std::string(400, 'z');
    changed.done = true;
    auto change = [&](WorkArea& area) -> xbase::Status {
        XBASE_RETURN_IF_ERROR(area.Go(3));
        XBASE_RETURN_IF_ERROR(area.Replace("DATE", changed.date));
        XBASE_RETURN_IF_ERROR(area.ReplaceMemo("NOTE", changed.note));
        XBASE_RETURN_IF_ERROR(area.ReplaceLogical("DONE", true));
        XBASE_RETURN_IF_ERROR(area.Commit());
        XBASE_RETURN_IF_ERROR(area.Go(4));
        XBASE_RETURN_IF_ERROR(area.Delete());
        return area.Commit();
    };
    auto check = [&](WorkArea& area, bool completed) {
        // Deleting record 4 does not remove it, so the count is 6 whether or not the change got
        // through.
        ASSERT_EQ(area.RecordCount(), uint32_t(kOld));
        ASSERT_TRUE(IsOk(area.Go(3)));
        // The date of record 3 decides which version is expected. ExpectTask then requires its
        // note and done flag to agree with that version, so a half-applied change fails the test.
        bool isNew = area.GetTrimString("DATE") == changed.date;
        if (completed) {
            EXPECT_TRUE(isNew);
        }
        ExpectTask(area, 3, isNew ? changed : Numbered(3), false);
        // Record 4 is not in this list, because its deleted mark may be either value.
        for (uint32_t n : {1u, 2u, 5u, 6u}) ExpectTask(area, n, Numbered(int(n)), n == 2 || n == 5);
    };
    ForEachInterruption(change, check);
}

TEST_F(Interruption, PackLeavesTheWholeOldOrTheWholeNewTable) {
    auto pack = [](WorkArea& area) { return area.Pack(); };
    auto check = [&](WorkArea& area, bool completed) {
        const uint32_t count = area.RecordCount();
        if (completed) {
            EXPECT_EQ(count, uint32_t(kOld - 2));
        }
        if (count == uint32_t(kOld)) {
            for (uint32_t n = 1; n <= count; ++n)
                ExpectTask(area, n, Numbered(int(n)), n == 2 || n == 5);
        } else {
            ASSERT_EQ(count, uint32_t(kOld - 2));
            // After the pack, new record n holds old task live[n-1]. For example, new record 2 is
            // task 3, since tasks 2 and 5 were removed.
            const int live[] = {1, 3, 4, 6};
            for (uint32_t n = 1; n <= count; ++n) ExpectTask(area, n, Numbered(live[n - 1]), false);
        }
    };
    ForEachInterruption(pack, check);
}

// The delete leaves changed index pages in memory: Pack drops them with the
// index file instead of writing them first.
TEST_F(Interruption, PackRightAfterADeleteLeavesTheOldOrTheNewTableWithAMatchingIndex) {
    auto deleteAndPack = [](WorkArea& area) -> xbase::Status {
        XBASE_RETURN_IF_ERROR(area.Go(3));
        XBASE_RETURN_IF_ERROR(area.Delete());
        XBASE_RETURN_IF_ERROR(area.Commit());
        return area.Pack();
    };
    auto check = [&](WorkArea& area, bool completed) {
        const uint32_t count = area.RecordCount();
        if (completed) {
            EXPECT_EQ(count, uint32_t(kOld - 3));
        }
        if (count == uint32_t(kOld)) {
            ASSERT_TRUE(IsOk(area.Go(3)));
            // In the old table, the delete of record 3 may or may not have been committed, so its
            // mark is read here rather than assumed.
            const bool threeDeleted = area.IsDeleted();
            for (uint32_t n = 1; n <= count; ++n) {
                ExpectTask(area, n, Numbered(int(n)), n == 2 || n == 5 || (n == 3 && threeDeleted));
            }
        } else {
            ASSERT_EQ(count, uint32_t(kOld - 3));
            // After deleting 3 and packing, only tasks 1, 4 and 6 remain, in that order.
            const int live[] = {1, 4, 6};
            for (uint32_t n = 1; n <= count; ++n) ExpectTask(area, n, Numbered(live[n - 1]), false);
        }
    };
    ForEachInterruption(deleteAndPack, check);
}

}  // namespace
