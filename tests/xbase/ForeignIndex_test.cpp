// Tables and indexes passed between this engine and other xBase programs:
// an index laid out as another engine writes it is kept and kept current,
// ours is read as they expect, a deleted task stays hidden whatever the index
// holds, a tag we cannot evaluate goes alone, and files reached through
// symbolic links are replaced where the links point.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/ByteOrder.h"
#include "xbase/CdxIndex.h"
#include "xbase/File.h"
#include "xbase/TableFiles.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::WorkArea;

namespace {

namespace fs = std::filesystem;

const std::vector<Task> kTasks = {
    {"20240105", "10:00", "Water plants", "", false, "home"},
    {"20240102", "", "call Joe", "about the car", true, "joe"},
    {"", "", "someday", "", false, ""},
    {"20240102", "09:05", "Buy milk", "two litres", false, "home,shop"},
    {"20231231", "23:59", "file taxes", std::string(300, 't'), false, "work"},
    {"20240110", "", "buy stamps", "", false, "shop"},
};

// The fifth tag another program keeps in the same index.
const char* const kOtherTag = "OTHER";
const char* const kOtherKey = "upper(DESCRIPT)+DATE";

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The offset of the tag header whose key expression is `key`: the pool that
// starts with it begins 512 bytes into the header.
size_t TagHeaderOf(const std::string& cdx, const std::string& key) {
    const size_t at = cdx.find(key + '\0');
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0 : at - 512;
}

uint16_t Get16(const std::string& b, size_t at) {
    return xbase::GetLE16(reinterpret_cast<const uint8_t*>(b.data() + at));
}
void Put16(std::string& b, size_t at, uint16_t v) {
    xbase::PutLE16(reinterpret_cast<uint8_t*>(b.data() + at), v);
}

class ForeignIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("ERRAN.DBF");
        cdx_ = dir_.file("ERRAN.CDX");
        ASSERT_TRUE(IsOk(WorkArea::Create(path_, TaskFields())));
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        for (const Task& t : kTasks) AppendTask(area, t);
        ASSERT_TRUE(IsOk(area.Go(4)));
        ASSERT_TRUE(IsOk(area.Delete()));
        ASSERT_TRUE(IsOk(area.Commit()));
    }

    // Every record's OTHER key in the tag's order, read from the records.
    static void ExpectOtherTagMatches(WorkArea& area) {
        const bool hide = area.DeletedHidden();
        area.SetDeletedHidden(false);
        std::vector<std::pair<std::string, uint32_t>> rows;
        for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
            ASSERT_TRUE(IsOk(area.Go(n)));
            rows.emplace_back(Upper(area.GetString("DESCRIPT")) + area.GetString("DATE"), n);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<uint32_t> expected;
        for (const auto& r : rows) expected.push_back(r.second);
        ASSERT_GT(area.TagArea(kOtherTag), 0);
        ASSERT_TRUE(IsOk(area.SetOrder(area.TagArea(kOtherTag))));
        EXPECT_EQ(Walk(area), expected);
        area.SetDeletedHidden(hide);
    }

    TempDir dir_;
    std::string path_, cdx_;
};

TEST_F(ForeignIndex, IndexLaidOutByAnotherEngineIsKeptAndKeptCurrent) {
    {
        // Tags made in another order, a fifth one of theirs among them.
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        const std::vector<TagDef> order = {
            TaskTags()[3], {kOtherTag, kOtherKey, ""}, TaskTags()[2], TaskTags()[0], TaskTags()[1]};
        for (const TagDef& t : order) ASSERT_TRUE(IsOk(area.IndexTag(t.name, t.key, t.condition)));
    }
    // Their fields in bytes 16..23 of the first header: header and page
    // lengths and a signature.
    std::string cdx = ReadFileBytes(cdx_);
    const std::string theirs("\x00\x04\x00\x02XB7\x01", 8);
    cdx.replace(16, 8, theirs);
    WriteFileBytes(cdx_, cdx);
    // The FOR expression's offset in the pool is where other engines look.
    const size_t dateTime = TagHeaderOf(cdx, "DATE+TIME");
    EXPECT_EQ(Get16(cdx, dateTime + 504), 10) << "FOR offset: after DATE+TIME and its zero";
    EXPECT_EQ(Get16(cdx, dateTime + 506), 14) << "FOR length with its zero";
    EXPECT_EQ(Get16(cdx, dateTime + 508), 0) << "key offset";
    EXPECT_EQ(Get16(cdx, dateTime + 510), 10) << "key length with its zero";

    WorkArea area;
    area.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex());
    EXPECT_EQ(area.DroppedIndexReason(), "");
    ExpectTagsMatchRecords(area);
    ExpectOtherTagMatches(area);

    // Appends, edits and deletes through our engine keep all five current.
    AppendTask(area, {"20240101", "08:00", "New year", "fresh", false, "home"});
    ASSERT_TRUE(IsOk(area.Go(1)));
    ASSERT_TRUE(IsOk(area.Replace("DATE", "19991231")));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "AAA first now")));
    ASSERT_TRUE(IsOk(area.Commit()));
    ASSERT_TRUE(IsOk(area.Go(6)));
    ASSERT_TRUE(IsOk(area.Delete()));
    ASSERT_TRUE(IsOk(area.Commit()));
    ASSERT_TRUE(IsOk(area.Go(4)));
    ASSERT_TRUE(IsOk(area.Recall()));
    ASSERT_TRUE(IsOk(area.Commit()));
    ExpectTagsMatchRecords(area);
    ExpectOtherTagMatches(area);
    area.Close();

    EXPECT_EQ(ReadFileBytes(cdx_).substr(16, 8), theirs) << "their header fields are kept";
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
    ExpectTagsMatchRecords(area);
    ExpectOtherTagMatches(area);
}

TEST_F(ForeignIndex, HeaderWithTheOldTotalLengthStillReadsItsCondition) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    // Before the offsets were written, 504 held both lengths together.
    std::string cdx = ReadFileBytes(cdx_);
    const size_t dateTime = TagHeaderOf(cdx, "DATE+TIME");
    Put16(cdx, dateTime + 504, 10 + 14);
    Put16(cdx, dateTime + 508, 0);
    WriteFileBytes(cdx_, cdx);
    {
        std::unique_ptr<xbase::CdxIndex> idx;
        ASSERT_TRUE(IsOk(xbase::CdxIndex::Open(cdx_, &idx)));
        const int tag = idx->findTag("DATETIME");
        ASSERT_GE(tag, 0);
        EXPECT_EQ(idx->tag(tag).keyExpr, "DATE+TIME");
        EXPECT_EQ(idx->tag(tag).forExpr, "not Deleted()");
    }
    WorkArea area;
    area.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
    ExpectTagsMatchRecords(area);
}

// Only our exact mark, where we write it (or where the engine before it
// wrote it), means an interrupted change; other bytes there are not ours.
TEST_F(ForeignIndex, OnlyOurExactMarkMeansAnInterruptedIndex) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    const std::string good = ReadFileBytes(cdx_);
    struct Case {
        const char* name;
        size_t at;
        std::string bytes;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"our mark", 256, "BUSY", true},
        {"our mark where the engine before wrote it", 16, "BUSY", true},
        {"another engine's header length and page length", 16, std::string("\x00\x04\x00\x02", 4),
         false},
        {"almost our mark", 256, "BUSX", false},
        {"another engine's word at the end of the reserved bytes", 496, "\x01\x01\x01\x01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cdx = good;
        cdx.replace(c.at, c.bytes.size(), c.bytes);
        WriteFileBytes(cdx_, cdx);
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        EXPECT_EQ(area.HasIndex(), !c.dropped) << area.DroppedIndexReason();
        if (c.dropped) {
            EXPECT_NE(area.DroppedIndexReason().find("being changed"), std::string::npos);
        } else {
            ExpectTagsMatchRecords(area);
        }
    }
}

// The DATETIME tag leaves deleted tasks out, but a program that ignored the
// condition (or damage) can leave one in: the record's own mark decides.
TEST_F(ForeignIndex, DeletedTaskInTheDateTimeTagStaysHidden) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    // Record 2 is deleted behind the index's back.
    std::string dbf = ReadFileBytes(path_);
    const size_t header = Get16(dbf, 8), length = Get16(dbf, 10);
    dbf[header + length * 1] = '*';
    WriteFileBytes(path_, dbf);

    WorkArea area;
    area.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area.Use(path_)));
    ASSERT_TRUE(area.HasIndex());
    ASSERT_TRUE(IsOk(area.SetOrder(area.TagArea("DATETIME"))));
    const std::vector<uint32_t> forward = Walk(area);
    EXPECT_EQ(forward, (std::vector<uint32_t>{3, 5, 1, 6}));
    std::vector<uint32_t> backward = Walk(area, true);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    area.SetSoftSeek(true);
    bool found = true;
    ASSERT_TRUE(IsOk(area.Seek("20240102", &found)));
    EXPECT_FALSE(found);
    EXPECT_EQ(area.RecNo(), 1u) << "the seek lands past the hidden task";
}

TEST_F(ForeignIndex, TagThatCannotBeEvaluatedIsRemovedAloneWithItsReason) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
        ASSERT_TRUE(IsOk(area.IndexTag("SOUND", "left(DESCRIPT,4)", "")));
    }
    // Another program's key on a function we do not know (the same width).
    std::string cdx = ReadFileBytes(cdx_);
    const size_t sound = TagHeaderOf(cdx, "left(DESCRIPT,4)");
    const std::string key = "soundex(DESCRIPT)";
    cdx.replace(sound + 512, key.size() + 2, key + std::string(2, '\0'));
    Put16(cdx, sound + 504, uint16_t(key.size() + 1));
    Put16(cdx, sound + 510, uint16_t(key.size() + 1));
    WriteFileBytes(cdx_, cdx);

    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex());
    EXPECT_EQ(area.DroppedIndexReason(), "");
    ASSERT_EQ(area.IndexState().droppedTags.size(), 1u);
    EXPECT_EQ(area.IndexState().droppedTags[0].name, "SOUND");
    EXPECT_NE(area.IndexState().droppedTags[0].reason.find("soundex"), std::string::npos)
        << area.IndexState().droppedTags[0].reason;
    EXPECT_EQ(area.TagArea("SOUND"), 0);
    ExpectTagsMatchRecords(area);
    area.Close();
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.IndexState().droppedTags.empty()) << "it is gone from the file";
    EXPECT_EQ(area.TagArea("SOUND"), 0);
    ExpectTagsMatchRecords(area);
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The three files live in a data folder; the program's folder holds links.
TEST_F(ForeignIndex, PackThroughSymbolicLinksReplacesTheFilesWhereTheLinksPoint) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    TempDir program;
    for (const char* name : {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"}) {
        ASSERT_EQ(::symlink(dir_.file(name).c_str(), program.file(name).c_str()), 0);
    }
    const std::string link = program.file("ERRAN.DBF");
    {
        WorkArea area;
        area.SetDeletedHidden(true);
        ASSERT_TRUE(IsOk(area.Use(link)));
        ASSERT_TRUE(area.HasIndex());
        ASSERT_TRUE(IsOk(area.Go(2)));
        ASSERT_TRUE(IsOk(area.Delete()));
        ASSERT_TRUE(IsOk(area.Commit()));
        ASSERT_TRUE(IsOk(area.Pack()));
        // The rebuild as the program does it: the index file goes, then the tags.
        ASSERT_TRUE(IsOk(area.CloseIndexes()));
        ASSERT_TRUE(IsOk(xbase::File::Remove(area.IndexPath())));
        BuildTaskTags(area);
        EXPECT_EQ(area.RecordCount(), 4u);
    }
    for (const char* name : {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"}) {
        EXPECT_TRUE(IsLink(program.file(name))) << name;
    }
    // Nothing else was left in either folder.
    for (const TempDir* d : {&program, &dir_}) {
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(d->path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 3u) << d->path();
    }
    // The data folder holds the packed table, whole, with its notes.
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path_)));
    EXPECT_TRUE(area.HasIndex());
    ASSERT_EQ(area.RecordCount(), 4u);
    const int live[] = {1, 3, 5, 6};
    for (uint32_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(IsOk(area.Go(n)));
        const Task& t = kTasks[size_t(live[n - 1] - 1)];
        EXPECT_EQ(area.GetTrimString("DESCRIPT"), t.descript);
        EXPECT_EQ(area.GetMemo("NOTE"), t.note);
    }
    ExpectTagsMatchRecords(area);
}

// A pipe in a file's place hung the open (reading one waits for a writer),
// and a link named as the index that led to a file of the user's had that
// file deleted as a damaged index. Now what is not a regular file is refused
// at once, a link is followed only to something that begins as an index, and
// what is refused stays as it is; a link to a damaged index is still an
// index, rebuilt where the link points. A socket got no word of advice, a
// link to nothing failed naming a file the user never made, and a link to
// another program's index was judged out of order and replaced: the other
// program lost its index. Now each is named, left as it is, with the advice.
TEST_F(ForeignIndex, WhatIsNoFileOfOursIsLeftAsItIs) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    TempDir elsewhere;
    const std::string target = elsewhere.file("target");
    std::string damagedIndex = ReadFileBytes(cdx_);
    damagedIndex.replace(1024, 512, std::string(512, '\xFF'));  // the tag directory's root
    std::string otherIndex;                                     // another program's table's
    {
        const std::string other = elsewhere.file("OTHER.DBF");
        ASSERT_TRUE(IsOk(WorkArea::Create(other, {{"NAME", 'C', 20, 0}})));
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(other)));
        ASSERT_TRUE(IsOk(area.IndexTag("NAME", "upper(NAME)", "")));
        area.Close();
        otherIndex = ReadFileBytes(elsewhere.file("OTHER.CDX"));
    }
    std::vector<std::string> good;
    for (const char* name : {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"}) {
        good.push_back(ReadFileBytes(dir_.file(name)));
    }
    struct Case {
        const char* what;
        const char* name;      // the file whose place is taken
        std::string contents;  // of the link's target; none for a pipe
        std::string message;   // of the refusal; none when the table opens
    };
    const std::vector<Case> cases = {
        {"a pipe as the table", "ERRAN.DBF", "", "ERRAN.DBF: not a regular file"},
        {"a pipe as the memo file", "ERRAN.FPT", "", "ERRAN.FPT: not a regular file"},
        {"a pipe as the index", "ERRAN.CDX", "", "ERRAN.CDX is not a regular file"},
        {"a link to a text file as the index", "ERRAN.CDX", "a note of mine\n",
         "ERRAN.CDX is a link to"},
        {"a link to an empty file as the index", "ERRAN.CDX", "", "which is not an index"},
        {"a link to a damaged index", "ERRAN.CDX", damagedIndex, ""},
        {"a socket as the index", "ERRAN.CDX", "", "ERRAN.CDX is not a regular file"},
        {"a link to nothing as the index", "ERRAN.CDX", "",
         "ERRAN.CDX is a link to " + elsewhere.file("gone") + ", which does not exist"},
        {"a link to another program's index", "ERRAN.CDX", otherIndex,
         "which is not an index of this table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* names[] = {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"};
        for (size_t i = 0; i < 3; ++i) {
            fs::remove(dir_.file(names[i]));
            WriteFileBytes(dir_.file(names[i]), good[i]);
        }
        const std::string place = dir_.file(c.name);
        fs::remove(place);
        const std::string what = c.what;
        const bool pipe = what.find("pipe") != std::string::npos;
        const bool socket = what.find("socket") != std::string::npos;
        const bool nothing = what.find("link to nothing") != std::string::npos;
        int bound = -1;
        if (pipe) {
            ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
        } else if (socket) {
            bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(place.size(), sizeof address.sun_path);
            std::copy(place.begin(), place.end(), address.sun_path);
            ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (nothing) {
            ASSERT_EQ(::symlink(elsewhere.file("gone").c_str(), place.c_str()), 0);
        } else {
            WriteFileBytes(target, c.contents);
            ASSERT_EQ(::symlink(target.c_str(), place.c_str()), 0);
        }
        WorkArea area;
        ::alarm(30);  // a hang ends the test run
        const xbase::Status s = area.Use(path_, TaskUseOptions());
        ::alarm(0);
        if (bound >= 0) ::close(bound);
        struct stat st {};
        ASSERT_EQ(::lstat(place.c_str(), &st), 0);
        EXPECT_TRUE(pipe     ? S_ISFIFO(st.st_mode)
                    : socket ? S_ISSOCK(st.st_mode)
                             : S_ISLNK(st.st_mode));
        if (!c.message.empty()) {
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(s.isNotOurFile()) << s.message();
            EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
            if (std::string(c.name) == "ERRAN.CDX") {
                EXPECT_NE(s.message().find(pipe || socket ? "Move it away" : "Remove the link"),
                          std::string::npos)
                    << s.message();
            }
            if (!pipe && !socket && !nothing) {
                EXPECT_EQ(ReadFileBytes(target), c.contents);
            }
            EXPECT_FALSE(fs::exists(elsewhere.file("gone")));
            continue;
        }
        ASSERT_TRUE(IsOk(s));
        EXPECT_FALSE(area.HasIndex());
        EXPECT_NE(area.DroppedIndexReason(), "");
        BuildTaskTags(area);
        ExpectTagsMatchRecords(area);
        area.Close();
        EXPECT_TRUE(fs::is_symlink(place));
        ASSERT_TRUE(IsOk(area.Use(path_)));
        EXPECT_TRUE(area.HasIndex()) << "the index lives where the link points";
    }
}

// Whatever was named ERRAN.CDX.new was deleted at every open, and an open
// that could not delete it (a folder of that name) failed; with ERRAN.CDX a
// link into another folder, the open deleted a file of that name there.
// Now only a regular file that begins as an index made here, in the table's
// own folder, is removed; nothing else stops the table, and a rebuild makes
// its file under a name of its own, never over one that is there.
TEST_F(ForeignIndex, ALeftoverOfARebuildIsRemovedOnlyWhenItIsOurs) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        BuildTaskTags(area);
    }
    std::string ours;  // what a rebuild stopped half-way leaves beside the index
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_)));
        ASSERT_TRUE(IsOk(area.BeginIndexRebuild()));
        ASSERT_TRUE(IsOk(area.IndexTag("DATETIME", "DATE+TIME", "not Deleted()")));
        ours = ReadFileBytes(cdx_ + ".new");
        ASSERT_TRUE(IsOk(area.EndIndexRebuild(false)));
    }
    ASSERT_FALSE(ours.empty());
    std::string foreign = ours;  // the same, made by another program
    std::fill(foreign.begin() + 300, foreign.begin() + 304, '\0');
    const std::vector<std::string> start = {
        ReadFileBytes(path_), ReadFileBytes(dir_.file("ERRAN.FPT")), ReadFileBytes(cdx_)};
    TempDir elsewhere;
    struct Case {
        const char* what;
        // Makes the leftover; returns its path.
        std::function<std::string()> make;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"a rebuild's file of ours",
         [&] {
             WriteFileBytes(cdx_ + ".new", ours);
             return cdx_ + ".new";
         },
         true},
        {"a file of the user's",
         [&] {
             WriteFileBytes(cdx_ + ".new", "my notes\n");
             return cdx_ + ".new";
         },
         false},
        {"another program's index",
         [&] {
             WriteFileBytes(cdx_ + ".new", foreign);
             return cdx_ + ".new";
         },
         false},
        {"a folder",
         [&] {
             fs::create_directory(cdx_ + ".new");
             WriteFileBytes(cdx_ + ".new/inside", "kept");
             return cdx_ + ".new";
         },
         false},
        {"a link to a rebuild's file of ours",
         [&] {
             WriteFileBytes(elsewhere.file("left"), ours);
             fs::create_symlink(elsewhere.file("left"), cdx_ + ".new");
             return cdx_ + ".new";
         },
         false},
        {"a rebuild's file of ours beside an index reached through a link",
         [&] {
             fs::rename(cdx_, elsewhere.file("shared.cdx"));
             fs::create_symlink(elsewhere.file("shared.cdx"), cdx_);
             WriteFileBytes(elsewhere.file("shared.cdx.new"), ours);
             return elsewhere.file("shared.cdx.new");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry);
        for (const auto& entry : fs::directory_iterator(elsewhere.path())) fs::remove_all(entry);
        WriteFileBytes(path_, start[0]);
        WriteFileBytes(dir_.file("ERRAN.FPT"), start[1]);
        WriteFileBytes(cdx_, start[2]);
        const std::string leftover = c.make();
        const fs::file_status before = fs::symlink_status(leftover);
        {
            WorkArea area;
            area.SetDeletedHidden(true);
            ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
            EXPECT_TRUE(area.HasIndex());
            EXPECT_EQ(fs::exists(fs::symlink_status(leftover)), !c.removed);
            // The rebuild as the program runs it, beside whatever stays.
            ASSERT_TRUE(IsOk(area.BeginIndexRebuild()));
            BuildTaskTags(area);
            ASSERT_TRUE(IsOk(area.EndIndexRebuild(true)));
            ExpectTagsMatchRecords(area);
        }
        if (!c.removed) {
            EXPECT_EQ(fs::symlink_status(leftover).type(), before.type());
            if (fs::is_regular_file(fs::symlink_status(leftover))) {
                EXPECT_NE(ReadFileBytes(leftover), "");
            }
        }
        // Nothing of the rebuild is left beside the index.
        const std::string folder =
            fs::path(xbase::TableFiles::IsLink(cdx_) ? elsewhere.path() : dir_.path()).string();
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().string();
            EXPECT_TRUE(name == leftover || name.find(".new") == std::string::npos) << name;
        }
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
        EXPECT_TRUE(area.HasIndex());
        EXPECT_TRUE(area.IndexState().missingTags.empty());
    }
}

TEST_F(ForeignIndex, CreatingATableThroughADanglingLinkFails) {
    TempDir program;
    const std::string link = program.file("ERRAN.DBF");
    ASSERT_EQ(::symlink(dir_.file("gone/ERRAN.DBF").c_str(), link.c_str()), 0);
    xbase::Status s = WorkArea::Create(link, TaskFields());
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("cannot create"), std::string::npos) << s.message();
    EXPECT_TRUE(IsLink(link));
    EXPECT_FALSE(xbase::File::Exists(program.file("ERRAN.FPT")));
}

// Creating writes each file beside its target first: a file already bearing
// that name, in the table's folder or where a memo link leads, is someone's,
// and stays as it was.
TEST_F(ForeignIndex, CreatingATableLeavesFilesNamedAsItsWorkFilesAlone) {
    TempDir program;
    TempDir elsewhere;
    // A memo file without its table belongs to nothing and is replaced.
    const std::string memoTarget = elsewhere.file("shared.fpt");
    WriteFileBytes(memoTarget, "a memo file left alone");
    ASSERT_EQ(::symlink(memoTarget.c_str(), program.file("ERRAN.FPT").c_str()), 0);
    const std::string theirs[] = {memoTarget + ".new", program.file("ERRAN.DBF.new")};
    for (const std::string& f : theirs) WriteFileBytes(f, "someone's file");
    ASSERT_TRUE(IsOk(WorkArea::Create(program.file("ERRAN.DBF"), TaskFields())));
    for (const std::string& f : theirs) EXPECT_EQ(ReadFileBytes(f), "someone's file") << f;
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(program.file("ERRAN.DBF"))));
    AppendTask(area, {"20240301", "", "added", "a note", false, ""});
    EXPECT_EQ(area.GetMemo("NOTE"), "a note");
    EXPECT_NE(ReadFileBytes(memoTarget), "a memo file left alone");
}

}  // namespace

namespace {

// Files copied from a Windows disk may come in lower (or mixed) case.
class NamesInAnyCase : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string made = dir_.file("ERRAN.DBF");
        ASSERT_TRUE(IsOk(WorkArea::Create(made, TaskFields())));
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(made)));
        for (const Task& t : kTasks) AppendTask(area, t);
        ASSERT_TRUE(IsOk(area.Go(3)));
        ASSERT_TRUE(IsOk(area.Delete()));
        ASSERT_TRUE(IsOk(area.Commit()));
        BuildTaskTags(area);
        area.Close();
        fs::rename(dir_.file("ERRAN.DBF"), dir_.file("erran.dbf"));
        fs::rename(dir_.file("ERRAN.FPT"), dir_.file("erran.fpt"));
        fs::rename(dir_.file("ERRAN.CDX"), dir_.file("Erran.Cdx"));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir_;
};

TEST_F(NamesInAnyCase, MemoAndIndexAreFoundAndTheirNamesKeptThroughAPack) {
    WorkArea area;
    area.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area.Use(dir_.file("erran.dbf"))));
    EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
    EXPECT_EQ(area.IndexPath(), dir_.file("Erran.Cdx"));
    ASSERT_TRUE(IsOk(area.Go(5)));
    EXPECT_EQ(area.GetMemo("NOTE"), kTasks[4].note);
    AppendTask(area, {"20240301", "", "added", "a note", false, ""});
    ExpectTagsMatchRecords(area);
    ASSERT_TRUE(IsOk(area.Pack()));
    ASSERT_TRUE(IsOk(area.CloseIndexes()));
    ASSERT_TRUE(IsOk(xbase::File::Remove(area.IndexPath())));
    BuildTaskTags(area);
    area.Close();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Erran.Cdx", "erran.dbf", "erran.fpt"}));
    ASSERT_TRUE(IsOk(area.Use(dir_.file("erran.dbf"))));
    EXPECT_EQ(area.RecordCount(), 6u);
    ASSERT_TRUE(IsOk(area.Go(6)));
    EXPECT_EQ(area.GetMemo("NOTE"), "a note");
    ExpectTagsMatchRecords(area);
}

TEST_F(NamesInAnyCase, NewIndexIsCreatedInUpperCase) {
    fs::remove(dir_.file("Erran.Cdx"));
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(dir_.file("erran.dbf"))));
    EXPECT_FALSE(area.HasIndex());
    BuildTaskTags(area);
    area.Close();
    EXPECT_EQ(Names(), (std::vector<std::string>{"ERRAN.CDX", "erran.dbf", "erran.fpt"}));
}

TEST_F(NamesInAnyCase, TwoFilesDifferingOnlyInCaseAreAnErrorNeverAGuess) {
    for (const char* second : {"ERRAN.FPT", "erran.CDX"}) {
        SCOPED_TRACE(second);
        const std::string extra = dir_.file(second);
        fs::copy_file(dir_.file(std::string(second).find("FPT") != std::string::npos ? "erran.fpt"
                                                                                     : "Erran.Cdx"),
                      extra);
        const std::vector<std::string> before = Names();
        std::vector<std::string> bytes;
        for (const std::string& n : before) bytes.push_back(ReadFileBytes(dir_.file(n)));
        WorkArea area;
        xbase::Status s = area.Use(dir_.file("erran.dbf"));
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find("differ only in case"), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(second), std::string::npos) << s.message();
        EXPECT_EQ(Names(), before);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(ReadFileBytes(dir_.file(before[i])), bytes[i]) << before[i];
        fs::remove(extra);
    }
}

TEST_F(NamesInAnyCase, TheTableItselfIsFoundByTheSameRule) {
    std::string found;
    ASSERT_TRUE(IsOk(xbase::TableFiles::FindIgnoringCase(dir_.path(), "ERRAN.DBF", &found)));
    EXPECT_EQ(found, dir_.file("erran.dbf"));
    ASSERT_TRUE(IsOk(xbase::TableFiles::FindIgnoringCase(dir_.path(), "ERRAN.INI", &found)));
    EXPECT_EQ(found, "");
    fs::copy_file(dir_.file("erran.dbf"), dir_.file("Erran.dbf"));
    EXPECT_FALSE(xbase::TableFiles::FindIgnoringCase(dir_.path(), "ERRAN.DBF", &found).ok());
    // Creating ERRAN.DBF beside erran.dbf would make two tables.
    EXPECT_FALSE(WorkArea::Create(dir_.file("ERRAN.DBF"), TaskFields()).ok());
}

}  // namespace
