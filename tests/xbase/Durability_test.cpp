// Nothing stale or damaged is trusted, and nothing the user keeps is lost or
// changed by an open: each case is a small table showing one way it went
// wrong before (a note next to another's blocks, tags missing after an
// interrupted build, an index another user owns, a nearly full disk, a
// refused open that still changed files, space left reserved, a table whose
// folder went away, illegal values, a group of appends refused part-way).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/ByteOrder.h"
#include "xbase/CdxIndex.h"
#include "xbase/File.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::File;
using xbase::WorkArea;

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"};

class Durability : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("ERRAN.DBF");
        WorkArea area;
        NewTaskTable(path_, area);
        AppendTask(area, {"20240101", "08:00", "first", "the first note", false, "a"});
        AppendTask(area, {"20240102", "", "second", std::string(200, 's'), true, "b"});
        AppendTask(area, {"20240103", "", "third", "the third note", false, "c"});
    }
    std::vector<std::string> Snapshot() const {
        std::vector<std::string> bytes;
        for (const char* f : kFiles) bytes.push_back(ReadFileBytes(dir_.file(f)));
        return bytes;
    }
    std::vector<std::string> Notes(WorkArea& area) {
        std::vector<std::string> notes;
        for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
            EXPECT_TRUE(IsOk(area.Go(n)));
            std::string note;
            EXPECT_TRUE(IsOk(area.GetMemo("NOTE", &note)));
            notes.push_back(note);
        }
        return notes;
    }
    TempDir dir_;
    std::string path_;
};

// A note rewritten with a text that fits its blocks went over the committed
// note before the record was written: a stop in between left the task with a
// text it was never saved with. Now the old note stays where it is.
TEST_F(Durability, RewritingANoteThatFitsItsBlocksKeepsTheOldOneUntilTheRecordMoves) {
    const std::vector<std::string> before = Snapshot();
    for (int allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), before[i]);
        bool completed = false;
        {
            WorkArea area;
            ASSERT_TRUE(IsOk(area.Use(path_)));
            File::FailWritesAfter(allowed);
            xbase::Status s = area.Go(3);
            if (s.ok()) s = area.ReplaceMemo("NOTE", "the 3rd note!");  // fits the old block
            if (s.ok()) s = area.Commit();
            completed = s.ok();
            area.Close();
            File::FailWritesAfter(-1);
        }
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        const std::string note = Notes(area)[2];
        EXPECT_TRUE(note == "the third note" || note == "the 3rd note!") << note;
        if (completed) {
            EXPECT_EQ(note, "the 3rd note!");
            break;
        }
        ASSERT_LT(allowed, 200);
    }
}

// The header's next free block set below live notes (by damage or another
// program) or past the end of the file (a header that reached the disk
// before the file grew): the table opens and new notes go after the last one.
TEST_F(Durability, NextFreeBlockIsTrustedOnlyAsFarAsTheFileBearsItOut) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
    }
    const std::vector<std::string> before = Snapshot();
    const std::string& memo = before[1];
    const std::vector<std::string> notes = {"the first note", std::string(200, 's'),
                                            "the third note"};
    for (uint32_t next : {8u, 9u, 4096u}) {  // the notes start at block 8
        SCOPED_TRACE(next);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), before[i]);
        std::string damaged = memo;
        xbase::PutBE32(reinterpret_cast<uint8_t*>(damaged.data()), next);
        WriteFileBytes(dir_.file("ERRAN.FPT"), damaged);
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        AppendTask(area, {"20240104", "", "fourth", "a new note", false, "d"});
        std::vector<std::string> expected = notes;
        expected.push_back("a new note");
        EXPECT_EQ(Notes(area), expected);
        area.Close();
        EXPECT_EQ(ReadFileBytes(dir_.file("ERRAN.FPT")).size(), memo.size() + 64)
            << "the new note is the file's last block";
        ASSERT_TRUE(IsOk(area.Use(path_)));
        EXPECT_EQ(Notes(area), expected);
    }
}

// A stop between two tag builds left an index with some of its tags: the
// open says which the caller expects and does not find.
TEST_F(Durability, TagsMissingFromTheIndexAreReported) {
    ASSERT_TRUE(IsOk(File::Remove(dir_.file("ERRAN.CDX"))));
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        ASSERT_TRUE(IsOk(area.IndexTag("DATETIME", "DATE+TIME", "not Deleted()")));
        ASSERT_TRUE(IsOk(area.IndexTag("DESCRIPT", "upper(DESCRIPT)", "")));
        // Not the expected key, though it orders the same.
        ASSERT_TRUE(IsOk(area.IndexTag("DONE", "iif(DONE, \"T\", \"F\")", "")));
    }
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
    EXPECT_TRUE(area.HasIndex());
    EXPECT_EQ(area.IndexState().missingTags, (std::vector<std::string>{"DONE", "KEYS"}));
    area.Close();
    ASSERT_TRUE(IsOk(File::Remove(dir_.file("ERRAN.CDX"))));
    ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
    EXPECT_EQ(area.IndexState().missingTags.size(), 4u) << "no index: every tag is missing";
}

// An index the program cannot open for writing (another user's file) is an
// open failure: nothing is deleted or changed. Checked in a child that runs
// as an ordinary user, so that the permissions hold even for root.
TEST_F(Durability, IndexThatCannotBeOpenedForWritingIsAnOpenFailureNotADeletion) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    for (const char* f : {"ERRAN.DBF", "ERRAN.FPT"}) {
        ASSERT_EQ(::chmod(dir_.file(f).c_str(), 0666), 0);
    }
    for (mode_t mode : {0000, 0444}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(dir_.file("ERRAN.CDX").c_str(), mode), 0);
        const std::vector<std::string> before = Snapshot();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            WorkArea area;
            const xbase::Status s = area.Use(path_);
            ::_exit(s.ok() ? 1 : (s.message().find("ERRAN.CDX") != std::string::npos ? 0 : 2));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: the message names another file";
        EXPECT_EQ(Snapshot(), before);
    }
}

// Every growth asked for a reserve of an eighth of the file (at least 1 MiB)
// and failed when the disk could not give it, however little a post needed.
TEST_F(Durability, GrowthFallsBackToWhatTheWriteNeeds) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
    }  // closed: no space reserved
    File::LimitGrowth(64 * 1024);
    WorkArea area;
    xbase::Status s = area.Use(path_);
    if (s.ok()) {
        AppendTask(area, {"20240104", "", "fourth", "on a nearly full disk", false, "d"});
        area.Close();
    }
    File::LimitGrowth(0);
    xbase::Status full;
    if (s.ok()) {
        s = area.Use(path_);
        if (s.ok()) {
            full = area.AppendBlank();
            if (full.ok()) full = area.Replace("DESCRIPT", "no room");
            if (full.ok()) full = area.ReplaceMemo("NOTE", "no room at all");
            if (full.ok()) full = area.Commit();
        }
    }
    File::LimitGrowth(-1);
    ASSERT_TRUE(IsOk(s));
    EXPECT_FALSE(full.ok()) << "with nothing free, a post fails";
    EXPECT_NE(full.message().find("No space left"), std::string::npos) << full.message();
    // Once there is room again, the post that failed goes through.
    ASSERT_TRUE(IsOk(area.Commit()));
    area.Close();
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_EQ(area.RecordCount(), 5u);
    EXPECT_EQ(Notes(area),
              (std::vector<std::string>{"the first note", std::string(200, 's'), "the third note",
                                        "on a nearly full disk", "no room at all"}));
    ExpectTagsMatchRecords(area);
}

// A change the disk refused stayed buffered and went to the file at the
// next move or commit, behind the back of a user told it had failed. Revert
// drops it: an edit of a stored task and a new task alike.
TEST_F(Durability, AChangeTheDiskRefusedIsDroppedByRevert) {
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(IsOk(area.SetOrder(area.TagArea("DATETIME"))));
    ASSERT_TRUE(IsOk(area.Go(1)));
    File::LimitGrowth(0);
    xbase::Status edit = area.Replace("DATE", "20250101");
    if (edit.ok()) edit = area.ReplaceMemo("NOTE", "an edit with no room");
    if (edit.ok()) edit = area.Commit();
    area.Revert();
    EXPECT_EQ(area.GetTrimString("DATE"), "20240101");
    xbase::Status added = area.AppendBlank();
    if (added.ok()) added = area.ReplaceMemo("NOTE", "a new task with no room");
    if (added.ok()) added = area.Commit();
    area.Revert();
    EXPECT_TRUE(area.Eof());
    File::LimitGrowth(-1);
    EXPECT_FALSE(edit.ok());
    EXPECT_FALSE(added.ok());

    ASSERT_TRUE(IsOk(area.Go(2)));
    ASSERT_TRUE(IsOk(area.Commit()));
    area.Close();
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_EQ(area.RecordCount(), 3u);
    EXPECT_EQ(Notes(area), (std::vector<std::string>{"the first note", std::string(200, 's'),
                                                     "the third note"}));
    ASSERT_TRUE(IsOk(area.Go(1)));
    EXPECT_EQ(area.GetTrimString("DATE"), "20240101");
    ExpectTagsMatchRecords(area);
}

// A group of appends refused part-way through (the disk filled up) was
// committed by the close all the same: half an import stood in the table.
// Abandoning the group leaves the table and memo files byte for byte as they
// were and the index holding what it held.
TEST_F(Durability, AGroupRefusedPartWayLeavesTheFilesAsTheyWere) {
    const std::vector<std::string> before = Snapshot();
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(IsOk(area.BeginGroupCommit()));
    File::LimitGrowth(16 * 1024);
    int appended = 0;
    xbase::Status refused;
    while (refused.ok() && appended < 100) {
        refused = area.AppendBlank();
        if (refused.ok()) {
            refused = WriteTask(area, {"20240105", "", "imported", std::string(3000, 'n'), false,
                                       "k" + std::to_string(appended)});
        }
        if (refused.ok()) refused = area.Commit();
        if (refused.ok()) ++appended;
    }
    File::LimitGrowth(-1);
    ASSERT_FALSE(refused.ok()) << "the disk never filled up";
    ASSERT_GT(appended, 0) << "the first append was refused: " << refused.message();
    area.Revert();
    ASSERT_TRUE(IsOk(area.AbandonGroupCommit()));
    EXPECT_TRUE(area.Eof());
    area.Close();

    const std::vector<std::string> after = Snapshot();
    EXPECT_TRUE(after[0] == before[0]) << "ERRAN.DBF changed";
    EXPECT_TRUE(after[1] == before[1]) << "ERRAN.FPT changed";
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
    ASSERT_EQ(area.RecordCount(), 3u);
    EXPECT_EQ(Notes(area), (std::vector<std::string>{"the first note", std::string(200, 's'),
                                                     "the third note"}));
    ExpectTagsMatchRecords(area);
}

// The undo journal's room was the one thing a change did not take ahead:
// on a full disk an edit of a record across a 4 KiB page applied its index
// changes and then failed writing the journal; the refused edit was in the
// files all the same, and every later commit failed on it. Now the journal's
// room is taken with the rest, and a commit that fails before anything of
// its change is durable (a sync of its first round) gives back all it took:
// the files hold what they held, and the same commit later goes through
// once. One that fails later says the change is saved, not yet on disk, and
// the change is in the file at the next open, once.
TEST_F(Durability, ACommitThatFailsIsGivenBackWholeOrSavedNeverBoth) {
    enum Outcome { GivenBack, Saved };
    const Task edited{"19991231", "23:59", "edited", "an edited note", true, "z"};
    struct Case {
        const char* what;
        uint32_t recno;       // the task changed; 0 for a new one
        const char* failing;  // the end of the name of the file whose syncs fail; none: no room
        Outcome outcome;
    };
    const Case cases[] = {
        {"an edit across a page, no room for its journal", 29, nullptr, GivenBack},
        {"an edit across a page, its journal not synced", 29, ".undo", GivenBack},
        {"an edit with a new note, the memo file not synced", 3, "ERRAN.FPT", GivenBack},
        {"a new task, the table not synced", 0, "ERRAN.DBF", GivenBack},
        {"an edit across a page, the table not synced after its journal", 29, "ERRAN.DBF", Saved},
    };
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        for (int i = 4; i <= 34; ++i) {
            AppendTask(area, {"2024" + std::to_string(1100 + i), "", "task " + std::to_string(i),
                              "", false, "k"});
        }
    }
    const std::vector<std::string> start = Snapshot();
    auto tasks = [](WorkArea& area) {
        std::vector<std::string> seen;
        for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
            EXPECT_TRUE(IsOk(area.Go(n)));
            seen.push_back(area.GetTrimString("DESCRIPT") + "|" + area.GetMemo("NOTE"));
        }
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), start[i]);
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
        ASSERT_TRUE(IsOk(area.SetOrder(area.TagArea("DATETIME"))));
        // First posts take the room the files grow ahead by, and make the
        // journal's file.
        ASSERT_TRUE(IsOk(area.Go(1)));
        PostTask(area, {"20240101", "08:00", "first, again", "the first note", false, "a"});
        ASSERT_TRUE(IsOk(area.Go(29)));
        ASSERT_TRUE(IsOk(area.Replace("KEYS", "warm")));
        ASSERT_TRUE(IsOk(area.Commit()));
        const std::vector<std::string> before = tasks(area);
        const std::vector<uint32_t> listed = Walk(area);
        std::vector<std::string> files;
        for (const char* f : kFiles) files.push_back(ReadFileBytes(dir_.file(f)));

        if (c.failing) {
            File::FailSyncsOf(c.failing);
        } else {
            File::LimitGrowth(0);
        }
        xbase::Status s = c.recno ? area.Go(c.recno) : area.AppendBlank();
        if (s.ok()) s = WriteTask(area, edited);
        if (s.ok()) s = area.Commit();
        File::FailSyncsOf("");
        File::LimitGrowth(-1);
        std::vector<std::string> after = before;
        if (c.recno) {
            after[c.recno - 1] = "edited|an edited note";
        } else {
            after.push_back("edited|an edited note");
        }
        if (c.outcome == GivenBack) {
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(s.isIoError()) << s.message();
            // The table and the memo file byte for byte (the index holds the
            // same entries: its pages are written again).
            for (size_t i = 0; i < 2; ++i) {
                const std::string now = ReadFileBytes(dir_.file(kFiles[i]));
                EXPECT_EQ(now.substr(0, files[i].size()), files[i]) << kFiles[i];
                EXPECT_EQ(now.find_first_not_of('\0', files[i].size()), std::string::npos)
                    << kFiles[i] << ": only zeros (room taken ahead) after its end";
            }
            EXPECT_EQ(ReadFileBytes(path_ + ".undo"), "");
            area.Revert();
            EXPECT_EQ(tasks(area), before);
            EXPECT_EQ(Walk(area), listed);
            // The same change, made again, goes through once.
            s = c.recno ? area.Go(c.recno) : area.AppendBlank();
            if (s.ok()) s = WriteTask(area, edited);
            if (s.ok()) s = area.Commit();
            ASSERT_TRUE(IsOk(s));
        } else {
            ASSERT_TRUE(s.isNotDurable()) << s.message();
            EXPECT_NE(s.message().find("saved, not yet on disk"), std::string::npos) << s.message();
            EXPECT_EQ(tasks(area), after);
        }
        area.Close();
        ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
        EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
        EXPECT_EQ(tasks(area), after);
        ExpectTagsMatchRecords(area);
    }
}

// Nothing tied the memo file to its table: one put back from another day
// (or a table put back from before a pack beside the packed memo file) was
// used as it was. Tasks showed other tasks' notes, new notes went over
// blocks that records pointed at, and a task saved in the editor took
// another's note as its own. Now the close ties the memo file to the table;
// when the two do not match, every note pointer is read once: new notes go
// past every block a record points at, and the notes that cannot be read or
// may be another task's are counted and not served as their tasks'. A new
// note typed for such a task is its own, at this open and the next.
TEST_F(Durability, AMemoFileNotTiedToItsTableServesNoNoteAsAnotherTasks) {
    const std::vector<std::string> notes = {"the first note", std::string(200, 's'),
                                            "the third note"};
    auto memoBytes = [&] { return ReadFileBytes(dir_.file("ERRAN.FPT")); };
    auto untie = [](std::string memo) {
        std::fill(memo.begin() + 256, memo.begin() + 272, '\0');
        return memo;
    };
    auto pointAt = [&](uint32_t recno, uint32_t block) {
        std::string table = ReadFileBytes(path_);
        const size_t at = 32 + 6 * 32 + 1 + size_t(recno - 1) * 135 + 1 + 8 + 5 + 50;
        const std::string field = std::to_string(block);
        table.replace(at, 10, std::string(10 - field.size(), ' ') + field);
        WriteFileBytes(path_, table);
    };
    // A session of today, after which the memo file of before it is put back.
    auto earlierMemo = [&](const std::function<void(WorkArea&)>& today) {
        const std::string earlier = memoBytes();
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        today(area);
        area.Close();
        WriteFileBytes(dir_.file("ERRAN.FPT"), earlier);
    };
    struct Case {
        const char* what;
        std::function<void()> make;  // from the files of the three tasks
        uint32_t unreadable, doubtful;
        std::vector<uint32_t> served;       // tasks whose notes are served
        std::vector<uint32_t> servedAfter;  // of tasks 2 and 3, once task 1 has a new note
    };
    const std::vector<std::string> start = Snapshot();
    const std::vector<Case> cases = {
        {"the memo file as our close left it", [] {}, 0, 0, {1, 2, 3}, {2, 3}},
        {"a memo file without a tie, as programs before this one left it",
         [&] { WriteFileBytes(dir_.file("ERRAN.FPT"), untie(memoBytes())); },
         0,
         0,
         {1, 2, 3},
         {2, 3}},
        {"a memo file without a tie, two tasks pointing at one note",
         [&] {
             WriteFileBytes(dir_.file("ERRAN.FPT"), untie(memoBytes()));
             pointAt(3, 8);
         },
         0,
         2,
         {2},
         {2}},
        {"the memo file of an earlier day, no note changed since",
         [&] {
             earlierMemo([](WorkArea& area) {
                 ASSERT_TRUE(IsOk(area.Go(2)));
                 ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "second, today")));
             });
         },
         0,
         3,
         {},
         {}},
        {"the memo file of an earlier day, a note written since",
         [&] {
             earlierMemo([](WorkArea& area) {
                 ASSERT_TRUE(IsOk(area.Go(2)));
                 ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "a note of today")));
             });
         },
         1,
         2,
         {},
         {}},
        {"the table and index of before a pack beside the packed memo file",
         [&] {
             const std::string table = ReadFileBytes(path_);
             const std::string index = ReadFileBytes(dir_.file("ERRAN.CDX"));
             WorkArea area;
             ASSERT_TRUE(IsOk(area.Use(path_)));
             ASSERT_TRUE(IsOk(area.Go(1)));
             ASSERT_TRUE(IsOk(area.Delete()));
             ASSERT_TRUE(IsOk(area.Pack()));
             BuildTaskTags(area);
             area.Close();
             WriteFileBytes(path_, table);
             WriteFileBytes(dir_.file("ERRAN.CDX"), index);
         },
         2,
         1,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), start[i]);
        c.make();
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        EXPECT_EQ(area.IndexState().unreadableNotes, c.unreadable);
        EXPECT_EQ(area.IndexState().doubtfulNotes, c.doubtful);
        auto expectServed = [&](uint32_t from, const std::vector<uint32_t>& served) {
            for (uint32_t n = from; n <= 3; ++n) {
                ASSERT_TRUE(IsOk(area.Go(n)));
                std::string note;
                const xbase::Status read = area.GetMemo("NOTE", &note);
                const bool isServed = std::count(served.begin(), served.end(), n) > 0;
                EXPECT_EQ(read.ok(), isServed) << "task " << n << ": " << read.message();
                EXPECT_EQ(note, isServed ? notes[n - 1] : "") << "task " << n;
            }
        };
        expectServed(1, c.served);
        // New notes, for a task of the list and for a new task, are their
        // own and go over no block a record points at.
        ASSERT_TRUE(IsOk(area.Go(1)));
        ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "typed again")));
        ASSERT_TRUE(IsOk(area.Commit()));
        AppendTask(area, {"20240104", "", "fourth", std::string(300, 'f'), false, "d"});
        auto expectNew = [&] {
            ASSERT_TRUE(IsOk(area.Go(1)));
            EXPECT_EQ(area.GetMemo("NOTE"), "typed again");
            ASSERT_TRUE(IsOk(area.Go(4)));
            EXPECT_EQ(area.GetMemo("NOTE"), std::string(300, 'f'));
        };
        expectNew();
        area.Close();
        ASSERT_TRUE(IsOk(area.Use(path_)));
        expectNew();
        expectServed(2, c.servedAfter);
        if (c.unreadable > 0) continue;  // a note that cannot be read stops a pack
        // A pack keeps the notes in doubt in doubt.
        ASSERT_TRUE(IsOk(area.Pack()));
        expectServed(2, c.servedAfter);
        area.Close();
        ASSERT_TRUE(IsOk(area.Use(path_)));
        expectServed(2, c.servedAfter);
    }
}

// The open kept the index (`reason` null) or dropped it for `reason`; a
// dropped one is built again from the table.
void ExpectIndexKeptOrDroppedFor(WorkArea& area, const char* reason) {
    if (!reason) {
        EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
        return;
    }
    EXPECT_FALSE(area.HasIndex());
    EXPECT_NE(area.DroppedIndexReason().find(reason), std::string::npos)
        << area.DroppedIndexReason();
    BuildTaskTags(area);
}

// A session of the two tests below: the second task deleted and committed.
void DeleteSecond(WorkArea& area) {
    ASSERT_TRUE(IsOk(area.Go(2)));
    ASSERT_TRUE(IsOk(area.Delete()));
    ASSERT_TRUE(IsOk(area.Commit()));
}

// An older copy of the index put back beside a table changed since (a task
// moved, another deleted) held no entry past the table and was trusted: the
// list came out with tasks in the wrong places and twice. The stamp the close
// writes into both files now tells them apart, and counting each tag's
// entries catches a task recalled behind the index's back; a copy put back
// beside the very table it was closed with is kept.
TEST_F(Durability, AnIndexOfAnotherStateOfTheTableIsDropped) {
    const std::string cdx = dir_.file("ERRAN.CDX");
    struct Case {
        const char* what;
        std::function<void(WorkArea& area)> session;
        bool olderCopyPutBack;  // the index as it was before the session
        bool recalledBehindItsBack;
        const char* reason;  // none when the index is kept
    };
    const std::vector<Case> cases = {
        {"the same table", [](WorkArea&) {}, true, false, nullptr},
        {"a task moved and another deleted",
         [&](WorkArea& area) {
             ASSERT_TRUE(IsOk(area.Go(1)));
             ASSERT_TRUE(IsOk(area.Replace("DATE", "20240109")));
             DeleteSecond(area);
         },
         true, false, "closed with another state of ERRAN.DBF"},
        {"a deleted task recalled by another program", DeleteSecond, false, true,
         "tag DATETIME holds 2 entries for 3 records not deleted"},
    };
    const std::vector<std::string> start = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), start[i]);
        {
            WorkArea area;
            ASSERT_TRUE(IsOk(area.Use(path_)));
            c.session(area);
        }
        if (c.olderCopyPutBack) WriteFileBytes(cdx, start[2]);
        if (c.recalledBehindItsBack) {
            std::string d = ReadFileBytes(path_);
            d[32 + 6 * 32 + 1 + (1 + 8 + 5 + 50 + 10 + 1 + 60)] = ' ';  // record 2's flag
            WriteFileBytes(path_, d);
        }
        WorkArea area;
        area.SetDeletedHidden(true);
        ASSERT_TRUE(IsOk(area.Use(path_)));
        ExpectIndexKeptOrDroppedFor(area, c.reason);
        if (c.reason) ExpectTagsMatchRecords(area);
    }
}

// Reading every tag's record numbers and every deletion flag at each open
// cost tens of milliseconds at 10^6 tasks. An open now leaves them for later
// when the index and the table are exactly as our last close left them: the
// close records the table's size, modification time, count and date in the
// index. Whatever else changed them still meets the whole check at open,
// which catches it. Damage that kept the files' times (a failing disk, a
// copy put back with its time) was trusted at every later open; the checks
// left for later (CheckTrustedOpen) catch it now.
TEST_F(Durability, TheChecksAtOpenAreLeftForLaterOnlyForFilesAsOurCloseLeftThem) {
    struct Saved {
        std::string bytes;
        timespec modified;
    };
    auto save = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return Saved{ReadFileBytes(path), st.st_mtim};
    };
    auto putBack = [](const std::string& path, const Saved& saved) {
        WriteFileBytes(path, saved.bytes);
        const timespec times[2] = {{0, UTIME_OMIT}, saved.modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const size_t header = 32 + 6 * 32 + 1, length = 1 + 8 + 5 + 50 + 10 + 1 + 60;
    auto damageFirstFlag = [&](int fd) { ASSERT_EQ(::pwrite(fd, "X", 1, off_t(header)), 1); };
    // Changes the entries of the index's DONE tag by `change`, its time and
    // the table's fingerprint in it kept.
    auto changeDoneTag = [&](const std::string& cdx,
                             const std::function<xbase::Status(xbase::CdxIndex&, int)>& change) {
        const Saved now = save(cdx);
        {
            std::unique_ptr<xbase::CdxIndex> index;
            ASSERT_TRUE(IsOk(xbase::CdxIndex::Open(cdx, &index)));
            ASSERT_TRUE(IsOk(change(*index, index->findTag("DONE"))));
            ASSERT_TRUE(IsOk(index->Close()));
        }
        putBack(cdx, Saved{ReadFileBytes(cdx), now.modified});
    };
    struct Case {
        const char* what;
        std::function<void(WorkArea& area)> session;
        // Run after the session's close, given the files as they were
        // before the session (DBF, FPT, CDX).
        std::function<void(const std::vector<Saved>& before)> after;
        bool trusted;
        const char* reason;  // why the index is dropped; none when kept
        // Why the checks left for later drop it; none when kept.
        const char* laterReason = nullptr;
    };
    const std::string dbf = path_, cdx = dir_.file("ERRAN.CDX");
    const std::vector<Case> cases = {
        {"nothing changed", [](WorkArea&) {}, [](const auto&) {}, true, nullptr},
        {"a task deleted", DeleteSecond, [](const auto&) {}, true, nullptr},
        {"a flag damaged in place by another program, size, count and date kept", [](WorkArea&) {},
         [&](const auto&) {
             const int fd = ::open(dbf.c_str(), O_WRONLY);
             damageFirstFlag(fd);
             ::close(fd);
         },
         false, "1 records of ERRAN.DBF have a damaged deletion flag"},
        {"a flag damaged by another program while the table was open",
         [&](WorkArea&) {
             const int fd = ::open(dbf.c_str(), O_WRONLY);
             damageFirstFlag(fd);
             ::close(fd);
         },
         [](const auto&) {}, false, "1 records of ERRAN.DBF have a damaged deletion flag"},
        {"a task appended by another program, which put the old time back", [](WorkArea&) {},
         [&](const auto&) {
             const Saved now = save(dbf);
             std::string d = now.bytes;
             d.insert(d.size() - 1, d.substr(header, length));
             xbase::PutLE32(reinterpret_cast<uint8_t*>(d.data()) + 4, 4);
             putBack(dbf, Saved{d, now.modified});
         },
         false, "tag DATETIME does not match record 4"},
        {"the index written by another program, the table untouched", [](WorkArea&) {},
         [&](const auto&) {
             // Its own bytes again: the content may pass, the write is seen.
             const int fd = ::open(cdx.c_str(), O_RDWR);
             char byte = 0;
             ASSERT_EQ(::pread(fd, &byte, 1, 300), 1);
             ASSERT_EQ(::pwrite(fd, &byte, 1, 300), 1);
             ::close(fd);
         },
         false, nullptr},
        {"the table before the session put back with its time", DeleteSecond,
         [&](const auto& before) { putBack(dbf, before[0]); }, false,
         "holds 2 entries for 3 records not deleted"},
        {"the index before the session put back with its time", DeleteSecond,
         [&](const auto& before) { putBack(cdx, before[2]); }, false,
         "closed with another state of ERRAN.DBF"},
        {"all three files before the session put back with their times", DeleteSecond,
         [&](const auto& before) {
             for (size_t i = 0; i < 3; ++i) putBack(dir_.file(kFiles[i]), before[i]);
         },
         true, nullptr},
        {"a flag damaged on the disk, the table's time kept", [](WorkArea&) {},
         [&](const auto&) {
             const Saved now = save(dbf);
             const int fd = ::open(dbf.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "\xFF", 1, off_t(header + length)), 1);
             ::close(fd);
             putBack(dbf, Saved{ReadFileBytes(dbf), now.modified});
         },
         true, nullptr, "1 records of ERRAN.DBF have a damaged deletion flag"},
        {"an entry of the index lost, its time kept", [](WorkArea&) {},
         [&](const auto&) {
             changeDoneTag(
                 cdx, [](xbase::CdxIndex& index, int tag) { return index.Remove(tag, "F", 1); });
         },
         true, nullptr, "tag DONE holds 2 entries for 3 records"},
        {"an entry of the index leading past the table, its time kept", [](WorkArea&) {},
         [&](const auto&) {
             changeDoneTag(cdx, [](xbase::CdxIndex& index, int tag) {
                 XBASE_RETURN_IF_ERROR(index.Remove(tag, "F", 1));
                 return index.Insert(tag, "F", 7);
             });
         },
         true, nullptr, "7"},
    };
    const std::vector<std::string> start = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < 3; ++i) WriteFileBytes(dir_.file(kFiles[i]), start[i]);
        {
            // Files written by another program: checked whole, then closed by us.
            WorkArea area;
            ASSERT_TRUE(IsOk(area.Use(path_)));
            EXPECT_FALSE(area.IndexState().trustedAsClosed);
        }
        std::vector<Saved> before;
        for (const char* f : kFiles) before.push_back(save(dir_.file(f)));
        {
            WorkArea area;
            ASSERT_TRUE(IsOk(area.Use(path_)));
            EXPECT_TRUE(area.IndexState().trustedAsClosed);
            c.session(area);
        }
        c.after(before);
        WorkArea area;
        area.SetDeletedHidden(true);
        ASSERT_TRUE(IsOk(area.Use(path_)));
        EXPECT_EQ(area.IndexState().trustedAsClosed, c.trusted);
        ExpectIndexKeptOrDroppedFor(area, c.reason);
        ASSERT_TRUE(IsOk(area.CheckTrustedOpen()));
        EXPECT_FALSE(area.IndexState().trustedAsClosed);
        ExpectIndexKeptOrDroppedFor(area, c.laterReason);
        ExpectTagsMatchRecords(area);
        if (c.laterReason) {
            // Mended: the next open checks nothing it need not.
            area.Close();
            ASSERT_TRUE(IsOk(area.Use(path_)));
            ASSERT_TRUE(IsOk(area.CheckTrustedOpen()));
            EXPECT_TRUE(area.HasIndex());
            EXPECT_EQ(area.IndexState().mendedDeletionFlags, 0u);
        }
    }
}

// Posting a task unchanged (the editor closed with OK) wrote the record and
// waited for two rounds of syncs. A field given its own value again is not a
// change: nothing is written.
TEST_F(Durability, ValuesGivenAgainWriteNothing) {
    auto modified = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(IsOk(area.Go(1)));
    const auto before = modified(path_);
    ::usleep(20000);
    for (const char* field : {"DATE", "TIME", "DESCRIPT", "KEYS"}) {
        ASSERT_TRUE(IsOk(area.Replace(field, area.GetTrimString(field))));
    }
    ASSERT_TRUE(IsOk(area.ReplaceLogical("DONE", false)));
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_EQ(modified(path_), before);
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "first, changed")));
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_NE(modified(path_), before);
}

// A table of the wrong layout was refused after its index had been deleted
// and its header changed. Now nothing changes: not even what an open would
// otherwise finish (a marked index, space reserved, a journal).
TEST_F(Durability, RefusedOpenLeavesEveryFileAsItWas) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
    }
    std::string cdx = ReadFileBytes(dir_.file("ERRAN.CDX"));
    cdx.replace(256, 4, "BUSY");
    WriteFileBytes(dir_.file("ERRAN.CDX"), cdx);
    WriteFileBytes(path_, ReadFileBytes(path_) + std::string(5000, '\0'));
    WriteFileBytes(dir_.file("ERRAN.FPT"),
                   ReadFileBytes(dir_.file("ERRAN.FPT")) + std::string(640, '\0'));
    const std::vector<std::string> before = Snapshot();
    struct Case {
        const char* name;
        xbase::FieldSpec field;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing field", {"PRIORITY", 'C', 1, 0}, "has no field PRIORITY"},
        {"other type", {"DONE", 'C', 1, 0}, "field DONE has type L, not C"},
        {"other width", {"DESCRIPT", 'C', 60, 0}, "field DESCRIPT is 50 characters wide, not 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xbase::UseOptions options = TaskUseOptions();
        options.fields.push_back(c.field);
        WorkArea area;
        xbase::Status s = area.Use(path_, options);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        EXPECT_NE(s.message().find("ERRAN.DBF"), std::string::npos) << s.message();
        EXPECT_FALSE(area.IsOpen());
        EXPECT_EQ(Snapshot(), before);
    }
    // Accepted, the same open finishes what was left: the index is dropped
    // (it was marked) and the reserved zeros are cut off.
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
    EXPECT_FALSE(area.HasIndex());
    EXPECT_EQ(ReadFileBytes(path_).size(), before[0].size() - 5000);
    EXPECT_EQ(ReadFileBytes(dir_.file("ERRAN.FPT")).size(), before[1].size() - 640);
}

// Space reserved ahead by a program that was stopped (not closed) is cut off
// by the next open; only zeros go.
TEST_F(Durability, SpaceLeftReservedByAStoppedProgramIsCutOffAtOpen) {
    std::string dbf, memo;
    {
        // The files as a stopped program leaves them: with space reserved.
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        AppendTask(area, {"20240104", "", "fourth", "a fourth note", false, "d"});
        dbf = ReadFileBytes(path_);
        memo = ReadFileBytes(dir_.file("ERRAN.FPT"));
    }
    const size_t dbfEnd = ReadFileBytes(path_).size();
    const size_t memoEnd = ReadFileBytes(dir_.file("ERRAN.FPT")).size();
    ASSERT_GT(dbf.size(), dbfEnd) << "the open table had space reserved";
    ASSERT_GT(memo.size(), memoEnd);
    WriteFileBytes(path_, dbf);
    WriteFileBytes(dir_.file("ERRAN.FPT"), memo);
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_EQ(ReadFileBytes(path_).size(), dbfEnd);
    EXPECT_EQ(ReadFileBytes(dir_.file("ERRAN.FPT")).size(), memoEnd);
    EXPECT_EQ(Notes(area)[3], "a fourth note");
}

// The table's folder removed while the program runs: posts went into files
// that vanished at exit. Now the post fails, saying why.
TEST_F(Durability, PostIntoATableWhoseFolderWasRemovedFails) {
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    fs::remove_all(dir_.path());
    ASSERT_TRUE(IsOk(area.AppendBlank()));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "lost?")));
    xbase::Status s = area.Commit();
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("deleted"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("ERRAN.DBF"), std::string::npos) << s.message();
    ASSERT_TRUE(IsOk(area.Go(1)));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "changed")));
    EXPECT_FALSE(area.Commit().ok());
}

TEST_F(Durability, LogicalFieldTakesOnlyItsLegalValues) {
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(IsOk(area.Go(1)));
    for (const char* legal : {"T", "t", "F", "f", "Y", "y", "N", "n", "?", " ", ""}) {
        EXPECT_TRUE(IsOk(area.Replace("DONE", legal))) << legal;
    }
    for (const char* illegal : {"X", "1", "TRUE", "\x01", "T F"}) {
        xbase::Status s = area.Replace("DONE", illegal);
        EXPECT_FALSE(s.ok()) << illegal;
        EXPECT_NE(s.message().find("logical field DONE"), std::string::npos) << s.message();
    }
    ASSERT_TRUE(IsOk(area.Replace("DONE", "y")));
    ASSERT_TRUE(IsOk(area.Commit()));
    EXPECT_TRUE(area.GetLogical("DONE"));
}

// A path cut at a NUL byte named another file.
TEST_F(Durability, PathWithANulByteIsRefused) {
    const std::string nul = dir_.path() + std::string("/ERRAN.DBF\0.other", 17);
    WorkArea area;
    xbase::Status s = area.Use(nul);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("NUL"), std::string::npos) << s.message();
    EXPECT_FALSE(area.IsOpen());
    const std::string fresh = dir_.path() + std::string("/NEW\0.DBF", 9);
    EXPECT_FALSE(WorkArea::Create(fresh, TaskFields()).ok());
    EXPECT_FALSE(File::Exists(dir_.file("NEW")));
}

}  // namespace
