#include "xbase/WorkArea.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/CdxIndex.h"
#include "xbase/File.h"

using namespace xbase_test;
using xbase::WorkArea;

namespace {

class WorkAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("ERRAN.DBF");
        ASSERT_TRUE(IsOk(WorkArea::Create(path_, TaskFields())));
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(WorkAreaTest, CreateWritesAFoxProTableWithMemoFile) {
    std::string dbf = ReadFileBytes(path_);
    ASSERT_EQ(dbf.size(), 32u + 6 * 32 + 1 + 1);
    EXPECT_EQ(uint8_t(dbf[0]), 0xF5);
    EXPECT_EQ(dbf[32 + 6 * 32], '\x0D');
    EXPECT_EQ(dbf.back(), '\x1A');
    std::string fpt = ReadFileBytes(dir_.file("ERRAN.FPT"));
    ASSERT_EQ(fpt.size(), 512u);
    EXPECT_EQ(fpt.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));  // next free 8, size 64
    EXPECT_FALSE(WorkArea::Create(path_, TaskFields()).ok()) << "creating over a table";
}

TEST_F(WorkAreaTest, FieldsAndNotesSurviveReopen) {
    const std::vector<Task> tasks = {
        {"20240105", "09:05", "Dentist", "Bring the card.\r\nAsk about the bill.", true, "home"},
        {"", "", "No date, no note", "", false, ""},
        {"20231231", "", std::string(60, 'x'), std::string(3000, 'n'), false, "work,Home"},
    };
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        for (const Task& t : tasks) AppendTask(area, t);
    }
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_EQ(area.FieldCount(), 6);
    EXPECT_EQ(area.RecordSize(), 1 + 8 + 5 + 50 + 10 + 1 + 60);
    EXPECT_EQ(area.Fields()[3].name, "NOTE");
    EXPECT_EQ(area.Fields()[3].offset, 1 + 8 + 5 + 50);
    ASSERT_EQ(area.RecordCount(), tasks.size());
    for (uint32_t n = 1; n <= tasks.size(); ++n) {
        const Task& t = tasks[n - 1];
        ASSERT_TRUE(IsOk(area.Go(n)));
        EXPECT_EQ(area.GetTrimString("date"), t.date);
        EXPECT_EQ(area.GetTrimString("TIME"), t.time);
        EXPECT_EQ(area.GetTrimString("DESCRIPT"), t.descript.substr(0, 50)) << "cut to width";
        EXPECT_EQ(area.GetString("DESCRIPT").size(), 50u);
        EXPECT_EQ(area.GetMemo("NOTE"), t.note);
        EXPECT_EQ(area.GetLogical("DONE"), t.done);
        EXPECT_EQ(area.GetTrimString("KEYS"), t.keys);
    }
}

// A rewritten note never overwrites the committed one: it goes to new
// blocks, and the old ones stay until a pack.
TEST_F(WorkAreaTest, NoteRewriteGoesToNewBlocksAndEmpties) {
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    AppendTask(area, {"", "", "a", std::string(100, 'a'), false, ""});  // 2 blocks at 8
    AppendTask(area, {"", "", "b", "second", false, ""});               // block 10
    ASSERT_TRUE(IsOk(area.Go(2)));
    ASSERT_EQ(area.GetString("NOTE"), "        10");

    ASSERT_TRUE(IsOk(area.Go(1)));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", std::string(120, 'c'))));  // 2 blocks
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_EQ(area.GetString("NOTE"), "        11") << "even a fitting text goes to new blocks";

    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", std::string(200, 'd'))));  // 4 blocks
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_EQ(area.GetString("NOTE"), "        13");
    EXPECT_EQ(area.GetMemo("NOTE"), std::string(200, 'd'));

    ASSERT_TRUE(IsOk(area.Go(2)));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "")));
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_EQ(area.GetString("NOTE"), std::string(10, ' '));
    area.Close();
    // Blocks 8-9, 10, 11-12 and 13-16 were written: closing cuts the
    // reserved space.
    EXPECT_EQ(ReadFileBytes(dir_.file("ERRAN.FPT")).size(), 17u * 64);
    EXPECT_EQ(ReadFileBytes(path_).size(), 32u + 6 * 32 + 1 + 2 * 135 + 1);

    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(IsOk(area.Go(1)));
    EXPECT_EQ(area.GetMemo("NOTE"), std::string(200, 'd'));
    ASSERT_TRUE(IsOk(area.Go(2)));
    EXPECT_EQ(area.GetMemo("NOTE"), "");
}

TEST_F(WorkAreaTest, BufferedChangesAreWrittenByAMove) {
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    AppendTask(area, {"20240101", "", "one", "", false, ""});
    ASSERT_TRUE(IsOk(area.AppendBlank()));
    EXPECT_EQ(area.RecordCount(), 2u);
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "two")));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "note two")));
    EXPECT_EQ(area.GetMemo("NOTE"), "note two") << "the buffer is read back";
    ASSERT_TRUE(IsOk(area.GoTop()));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "ONE")));
    area.Close();  // writes the change to record 1

    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_EQ(area.RecordCount(), 2u);
    EXPECT_EQ(area.GetTrimString("DESCRIPT"), "ONE");
    ASSERT_TRUE(IsOk(area.Go(2)));
    EXPECT_EQ(area.GetTrimString("DESCRIPT"), "two");
    EXPECT_EQ(area.GetMemo("NOTE"), "note two");
    EXPECT_FALSE(area.GetLogical("DONE")) << "a new record is not done";
}

TEST_F(WorkAreaTest, SecondUseFailsInThisProcessAndInAChild) {
    WorkArea first;
    ASSERT_TRUE(IsOk(first.Use(path_)));
    WorkArea second;
    xbase::Status s = second.Use(path_);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("ERRAN.DBF"), std::string::npos) << s.message();
    EXPECT_FALSE(second.IsOpen());

    pid_t child = ::fork();
    if (child == 0) {
        WorkArea area;
        ::_exit(area.Use(path_).ok() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child opened the table";

    first.Close();
    EXPECT_TRUE(IsOk(second.Use(path_)));
}

// A small task list with a deleted task, undated tasks and equal dates.
class OrderedTable : public WorkAreaTest {
  protected:
    void SetUp() override {
        WorkAreaTest::SetUp();
        ASSERT_TRUE(IsOk(area_.Use(path_)));
        const std::vector<Task> tasks = {
            {"20240301", "10:00", "pay rent", "", false, "home,money"},  // 1
            {"", "", "undated", "", false, "misc"},                      // 2
            {"19900101", "", "old", "", true, "archive"},                // 3
            {"20240301", "", "same day no time", "", false, "home"},     // 4
            {"20240301", "09:05", "same day early", "", true, "work"},   // 5
            {"20240415", "08:00", "deleted one", "", false, "work"},     // 6
            {"20250101", "00:00", "new year", "", false, "party,Home"},  // 7
        };
        for (const Task& t : tasks) AppendTask(area_, t);
        ASSERT_TRUE(IsOk(area_.Go(6)));
        ASSERT_TRUE(IsOk(area_.Delete()));
        ASSERT_TRUE(IsOk(area_.Commit()));
        BuildTaskTags(area_);
    }
    void Order(const char* tag) {
        int n = area_.TagArea(tag);
        ASSERT_GT(n, 0) << tag;
        ASSERT_TRUE(IsOk(area_.SetOrder(n)));
    }
    WorkArea area_;
};

TEST_F(OrderedTable, MovesHonourOrderFilterAndDeletedSetting) {
    struct Case {
        const char* tag;  // "" natural order
        bool hideDeleted;
        const char* filter;
        std::vector<uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"", false, "", {1, 2, 3, 4, 5, 6, 7}},
        {"", true, "", {1, 2, 3, 4, 5, 7}},
        {"DATETIME", false, "", {2, 3, 4, 5, 1, 7}},  // the FOR leaves 6 out
        {"DATETIME", true, "", {2, 3, 4, 5, 1, 7}},
        {"DESCRIPT", false, "", {6, 7, 3, 1, 5, 4, 2}},
        {"DESCRIPT", true, "", {7, 3, 1, 5, 4, 2}},
        {"DONE", true, "", {1, 2, 4, 7, 3, 5}},
        {"DATETIME", true, "\"HOME\" $ upper(KEYS)", {4, 1, 7}},
        {"DATETIME",
         true,
         "DATE >= \"20240301\" .and. DATE <= \"20241231\" .and. not DONE",
         {4, 1}},
        {"", true, "DONE", {3, 5}},
        {"KEYS", true, "DATE = \"2030\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.filter);
        if (*c.tag) {
            Order(c.tag);
        } else {
            ASSERT_TRUE(IsOk(area_.SetOrder(0)));
        }
        area_.SetDeletedHidden(c.hideDeleted);
        ASSERT_TRUE(IsOk(area_.Query(c.filter)));
        EXPECT_EQ(Walk(area_), c.expected);
        std::vector<uint32_t> back = Walk(area_, true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, c.expected);
        if (c.expected.empty()) {
            EXPECT_TRUE(area_.Eof());
            EXPECT_TRUE(area_.Bof());
            EXPECT_EQ(area_.GetString("DESCRIPT"), "");
        }
    }
}

TEST_F(OrderedTable, SkipPastEitherEndSetsEofOrBof) {
    Order("DATETIME");
    area_.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area_.GoBottom()));
    EXPECT_EQ(area_.RecNo(), 7u);
    ASSERT_TRUE(IsOk(area_.Skip(1)));
    EXPECT_TRUE(area_.Eof());
    EXPECT_EQ(area_.RecNo(), area_.RecordCount() + 1);
    ASSERT_TRUE(IsOk(area_.Skip(-1)));
    EXPECT_EQ(area_.RecNo(), 7u) << "back from end of file to the last record";
    ASSERT_TRUE(IsOk(area_.GoTop()));
    ASSERT_TRUE(IsOk(area_.Skip(-1)));
    EXPECT_TRUE(area_.Bof());
    EXPECT_EQ(area_.RecNo(), 2u) << "Bof stays on the top record";
    ASSERT_TRUE(IsOk(area_.Skip(3)));
    EXPECT_EQ(area_.RecNo(), 5u);
    // Go reaches a record the order and the deleted setting hide; a skip
    // continues from where it would be.
    ASSERT_TRUE(IsOk(area_.Go(6)));
    EXPECT_TRUE(area_.IsDeleted());
    ASSERT_TRUE(IsOk(area_.Skip(1)));
    EXPECT_EQ(area_.RecNo(), 7u);
    ASSERT_TRUE(IsOk(area_.Go(6)));
    ASSERT_TRUE(IsOk(area_.Skip(-1)));
    EXPECT_EQ(area_.RecNo(), 1u);
    EXPECT_FALSE(area_.Go(99).ok());
}

// A seek that met a damaged tag (an entry leading past the table, a page
// that could not be read) answered "not found", and the calendar jump put
// the list past its end without a word. Now it fails, naming the index.
TEST_F(OrderedTable, SeekMatchesTheStartOfTheKey) {
    Order("DATETIME");
    area_.SetDeletedHidden(true);
    // Record 4's DATETIME entry made to lead to record 99, the index's time
    // put back, so that the next open trusts it as our close left it.
    auto damageDateTimeTag = [&] {
        area_.Close();
        const std::string cdx = dir_.file("ERRAN.CDX");
        struct stat before {};
        ASSERT_EQ(::stat(cdx.c_str(), &before), 0);
        {
            std::unique_ptr<xbase::CdxIndex> index;
            ASSERT_TRUE(IsOk(xbase::CdxIndex::Open(cdx, &index)));
            const int tag = index->findTag("DATETIME");
            ASSERT_TRUE(IsOk(index->Remove(tag, "20240301     ", 4)));
            ASSERT_TRUE(IsOk(index->Insert(tag, "20240301     ", 99)));
            ASSERT_TRUE(IsOk(index->Close()));
        }
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, cdx.c_str(), times, 0), 0);
        ASSERT_TRUE(IsOk(area_.Use(path_)));
        ASSERT_TRUE(area_.IndexState().trustedAsClosed);
        Order("DATETIME");
    };
    struct Case {
        const char* key;
        bool soft;
        bool found;
        uint32_t recno;               // 0: end of file
        bool damageFirst = false;     // the tag is damaged from this case on
        const char* error = nullptr;  // the seek fails with this
    };
    const std::vector<Case> cases = {
        {"20240301", false, true, 4},       // first of the day: the one without a time
        {"2024030109:05", false, true, 5},  // date and time
        {"19900101", true, true, 3},
        {"20240302", false, false, 0},  // miss, soft seek off: end of file
        {"20240302", true, false, 7},   // miss, soft seek: next greater key
        {"20240415", true, false, 7},   // the deleted task is skipped
        {"20300101", true, false, 0},   // nothing greater
        {"        ", false, true, 2},   // blank date
        {"20240301", true, false, 0, true,
         "ERRAN.CDX: tag DATETIME points at record 99, which does not exist"},
        {"20250101", false, true, 7},  // seeks that do not meet the damage still find
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.damageFirst) damageDateTimeTag();
        area_.SetSoftSeek(c.soft);
        bool found = !c.found;
        const xbase::Status sought = area_.Seek(c.key, &found);
        EXPECT_EQ(found, c.found);
        if (c.error) {
            EXPECT_NE(sought.message().find(c.error), std::string::npos) << sought.message();
        } else {
            EXPECT_TRUE(IsOk(sought));
        }
        if (c.recno == 0) {
            EXPECT_TRUE(area_.Eof());
        } else {
            EXPECT_FALSE(area_.Eof());
            EXPECT_EQ(area_.RecNo(), c.recno);
        }
    }
    Order("DESCRIPT");
    bool found = false;
    ASSERT_TRUE(IsOk(area_.Seek("SAME DAY N", &found)));
    EXPECT_TRUE(found);
    EXPECT_EQ(area_.RecNo(), 4u);
    // Natural order has no keys to seek in.
    ASSERT_TRUE(IsOk(area_.SetOrder(0)));
    const xbase::Status natural = area_.Seek("SAME DAY N", &found);
    EXPECT_NE(natural.message().find("needs an index order"), std::string::npos)
        << natural.message();
    EXPECT_FALSE(found);
}

TEST_F(OrderedTable, TagsFollowAppendReplaceDeleteAndRecall) {
    area_.SetDeletedHidden(false);
    auto expectTagsCurrent = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectTagsMatchRecords(area_);
    };
    expectTagsCurrent("after the build");

    Order("DATETIME");
    AppendTask(area_, {"20240301", "09:30", "appended", "", false, "aaa"});
    expectTagsCurrent("after an append");
    ASSERT_TRUE(IsOk(area_.Go(7)));
    ASSERT_TRUE(IsOk(area_.Replace("DATE", "19800101")));
    ASSERT_TRUE(IsOk(area_.Replace("DESCRIPT", "Zebra")));
    ASSERT_TRUE(IsOk(area_.ReplaceLogical("DONE", true)));
    ASSERT_TRUE(IsOk(area_.Commit()));
    expectTagsCurrent("after a replace");
    ASSERT_TRUE(IsOk(area_.Go(1)));
    ASSERT_TRUE(IsOk(area_.Delete()));
    ASSERT_TRUE(IsOk(area_.Skip(1)));  // a move writes the change
    expectTagsCurrent("after a delete");
    ASSERT_TRUE(IsOk(area_.Go(6)));
    ASSERT_TRUE(IsOk(area_.Recall()));
    ASSERT_TRUE(IsOk(area_.Commit()));
    expectTagsCurrent("after a recall");
    area_.Close();
    ASSERT_TRUE(IsOk(area_.Use(path_)));
    EXPECT_TRUE(area_.HasIndex()) << area_.DroppedIndexReason();
    expectTagsCurrent("after reopening");
}

TEST_F(OrderedTable, IndexOpensWithTheTableAndOrderSurvivesANewTag) {
    area_.Close();
    ASSERT_TRUE(IsOk(area_.Use(path_)));
    ASSERT_TRUE(area_.HasIndex()) << area_.DroppedIndexReason();
    EXPECT_EQ(area_.Order(), 0);
    EXPECT_EQ(area_.IndexPath(), dir_.file("ERRAN.CDX"));
    EXPECT_EQ(uint8_t(ReadFileBytes(path_)[28]) & 1, 1) << "structural index flag";
    Order("DATETIME");
    ASSERT_TRUE(IsOk(area_.IndexTag("AAA", "KEYS", "")));
    EXPECT_EQ(area_.TagArea("DATETIME"), area_.Order());
    EXPECT_FALSE(area_.IndexTag("BAD", "NOSUCH+DATE", "").ok());
    EXPECT_FALSE(area_.IndexTag("BAD", "DATE", "DATE").ok()) << "condition is not logical";
    ASSERT_TRUE(IsOk(area_.CloseIndexes()));
    EXPECT_EQ(area_.Order(), 0);
    EXPECT_FALSE(area_.HasIndex());
    EXPECT_EQ(uint8_t(ReadFileBytes(path_)[28]) & 1, 0);
}

TEST_F(OrderedTable, IndexBehindTheTableIsDroppedAtUse) {
    // Another program appends a task without touching the index.
    area_.Close();
    const std::string cdx = dir_.file("ERRAN.CDX");
    const std::string saved = ReadFileBytes(cdx);
    ASSERT_TRUE(IsOk(xbase::File::Remove(cdx)));
    ASSERT_TRUE(IsOk(area_.Use(path_)));
    AppendTask(area_, {"20240101", "", "added elsewhere", "", false, ""});
    area_.Close();
    WriteFileBytes(cdx, saved);

    ASSERT_TRUE(IsOk(area_.Use(path_)));
    EXPECT_FALSE(area_.HasIndex());
    EXPECT_NE(area_.DroppedIndexReason().find("record 8"), std::string::npos)
        << area_.DroppedIndexReason();
    EXPECT_FALSE(xbase::File::Exists(cdx)) << "deleted so that the program builds it again";
    EXPECT_EQ(uint8_t(ReadFileBytes(path_)[28]) & 1, 0) << "structural index flag cleared";
    EXPECT_EQ(area_.RecordCount(), 8u);
}

TEST_F(OrderedTable, PackRemovesDeletedRecordsAndTheirNotes) {
    ASSERT_TRUE(IsOk(area_.Go(2)));
    ASSERT_TRUE(IsOk(area_.ReplaceMemo("NOTE", "keep me")));
    ASSERT_TRUE(IsOk(area_.Go(6)));
    ASSERT_TRUE(IsOk(area_.ReplaceMemo("NOTE", std::string(500, 'g'))));
    ASSERT_TRUE(IsOk(area_.Commit()));
    std::vector<int> reports;
    area_.SetProgressHook([&](int p) { reports.push_back(p); });
    ASSERT_TRUE(IsOk(area_.Pack()));
    area_.SetProgressHook(nullptr);
    EXPECT_FALSE(area_.HasIndex());
    EXPECT_FALSE(xbase::File::Exists(dir_.file("ERRAN.CDX")));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 1);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(area_.RecordCount(), 6u);
    EXPECT_EQ(area_.RecNo(), 1u);
    ASSERT_TRUE(IsOk(area_.Go(2)));
    EXPECT_EQ(area_.GetMemo("NOTE"), "keep me");
    EXPECT_EQ(area_.GetTrimString("DESCRIPT"), "undated");
    ASSERT_TRUE(IsOk(area_.Go(6)));
    EXPECT_EQ(area_.GetTrimString("DESCRIPT"), "new year");
    EXPECT_LT(ReadFileBytes(dir_.file("ERRAN.FPT")).size(), 512u + 500) << "the dead note is gone";
    EXPECT_FALSE(xbase::File::Exists(path_ + ".swap"));

    BuildTaskTags(area_);  // the caller rebuilds the tags
    area_.Close();
    WorkArea other;
    ASSERT_TRUE(IsOk(other.Use(path_)));
    EXPECT_TRUE(other.HasIndex());
    EXPECT_EQ(other.RecordCount(), 6u);
}

TEST_F(OrderedTable, PackedTableStaysLocked) {
    ASSERT_TRUE(IsOk(area_.Pack()));
    WorkArea other;
    EXPECT_FALSE(other.Use(path_).ok());
}

TEST_F(WorkAreaTest, TagsBuiltFromABigTableInSlicesMatchItsRecords) {
    // Enough records for a build to read the table in slices at once; equal
    // keys fall in different slices and deleted records in every slice.
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    const char* words[] = {"home,work", "Joe", "betty,School", ""};
    char date[9], time[6];
    ASSERT_TRUE(IsOk(area.BeginGroupCommit()));
    for (uint32_t i = 1; i <= 60000; ++i) {
        const uint32_t h = i * 2654435761u;
        std::snprintf(date, sizeof date, "%04u%02u%02u", 1990 + h % 40, 1 + h / 40 % 12,
                      1 + h / 480 % 28);
        std::snprintf(time, sizeof time, "%02u:%02u", h / 13440 % 24, i % 60);
        AppendTask(area, {i % 97 == 0 ? "" : date, i % 5 == 0 ? "" : time,
                          "Task " + std::to_string(h % 1000), "", i % 4 == 0, words[i % 4]});
    }
    ASSERT_TRUE(IsOk(area.EndGroupCommit()));
    for (uint32_t n = 13; n <= 60000; n += 13) {
        ASSERT_TRUE(IsOk(area.Go(n)));
        ASSERT_TRUE(IsOk(area.Delete()));
    }
    ASSERT_TRUE(IsOk(area.Commit()));
    BuildTaskTags(area);
    ExpectTagsMatchRecords(area);
}

TEST_F(WorkAreaTest, SettingsAndFilterText) {
    WorkArea area;
    area.SetDeletedHidden(true);
    area.SetSysProp(1009, 0);
    area.SetSysProp(1303, 3);
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.DeletedHidden()) << "settings made before the open hold";
    EXPECT_EQ(area.SysProp(1303), 3);
    EXPECT_EQ(area.SysProp(42), 0);
    EXPECT_TRUE(area.Eof() && area.Bof()) << "an empty table";
    EXPECT_TRUE(IsOk(area.QueryTest("DONE .or. \"a\" $ KEYS")));
    EXPECT_FALSE(area.QueryTest("DONE +").ok());
    EXPECT_FALSE(area.QueryTest("KEYS").ok()) << "not logical";
    ASSERT_TRUE(IsOk(area.Query("not DONE")));
    EXPECT_EQ(area.Filter(), "not DONE");
    EXPECT_FALSE(area.Query("bad(").ok());
    EXPECT_EQ(area.Filter(), "not DONE") << "a bad filter leaves the old one";
    ASSERT_TRUE(IsOk(area.Query("")));
    EXPECT_EQ(area.Filter(), "");
}

}  // namespace
