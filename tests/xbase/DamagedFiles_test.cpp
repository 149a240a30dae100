// Damaged table and memo files: each is refused with a message naming the
// file and the fault, and no file is changed by the attempt.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/File.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::WorkArea;

namespace {

void PutLE(std::string& bytes, size_t offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

constexpr size_t kDescriptors = 32;
size_t Descriptor(int field) {
    return kDescriptors + 32 * size_t(field);
}

class DamagedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dbf_ = dir_.file("ERRAN.DBF");
        fpt_ = dir_.file("ERRAN.FPT");
        cdx_ = dir_.file("ERRAN.CDX");
        ASSERT_TRUE(IsOk(WorkArea::Create(dbf_, TaskFields())));
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(dbf_)));
        AppendTask(area, {"20240101", "10:00", "first", "note one", false, "a"});
        AppendTask(area, {"20240102", "", "second", std::string(300, 'x'), true, "b"});
        BuildTaskTags(area);
    }
    TempDir dir_;
    std::string dbf_, fpt_, cdx_;
};

TEST_F(DamagedFiles, UseRefusesEachFaultAndChangesNothing) {
    struct Case {
        const char* name;
        const char* file;     // the file the message must name
        const char* message;  // part of the message
        std::function<void(std::string& dbf, std::string& fpt)> damage;
    };
    const std::vector<Case> cases = {
        {"truncated header", "ERRAN.DBF", "truncated header",
         [](std::string& d, std::string&) { d.resize(20); }},
        {"header length past the end", "ERRAN.DBF", "truncated header",
         [](std::string& d, std::string&) { PutLE(d, 8, 60000, 2); }},
        {"wrong version byte", "ERRAN.DBF", "version byte 0x30",
         [](std::string& d, std::string&) { d[0] = 0x30; }},
        {"memo field in a no-memo version", "ERRAN.DBF", "no memo file",
         [](std::string& d, std::string&) { d[0] = 0x03; }},
        {"header length cuts the descriptors", "ERRAN.DBF", "header length 97",
         [](std::string& d, std::string&) { PutLE(d, 8, 97, 2); }},
        {"no end mark", "ERRAN.DBF", "no end mark",
         [](std::string& d, std::string&) { d[Descriptor(6)] = 'X'; }},
        {"record length disagrees", "ERRAN.DBF", "record length 136",
         [](std::string& d, std::string&) { PutLE(d, 10, 136, 2); }},
        {"fields overlap", "ERRAN.DBF", "fields DATE and TIME overlap",
         [](std::string& d, std::string&) { PutLE(d, Descriptor(1) + 12, 5, 4); }},
        {"field outside the record", "ERRAN.DBF", "lies outside the record",
         [](std::string& d, std::string&) { PutLE(d, Descriptor(5) + 12, 100, 4); }},
        {"memo field width", "ERRAN.DBF", "memo field NOTE has width 4",
         [](std::string& d, std::string&) { d[Descriptor(3) + 16] = 4; }},
        {"field without a name", "ERRAN.DBF", "field 2 has no name",
         [](std::string& d, std::string&) { d[Descriptor(1)] = 0; }},
        {"duplicate field", "ERRAN.DBF", "DATE appears twice",
         [](std::string& d, std::string&) { std::memcpy(&d[Descriptor(1)], "DATE\0", 5); }},
        {"count beyond the file", "ERRAN.DBF", "shorter than its 3 records",
         [](std::string& d, std::string&) { PutLE(d, 4, 3, 4); }},
        {"truncated memo header", "ERRAN.FPT", "truncated header",
         [](std::string&, std::string& f) { f.resize(300); }},
        {"memo block size 0", "ERRAN.FPT", "block size is 0",
         [](std::string&, std::string& f) { f[6] = f[7] = 0; }},
        {"memo next free inside the header", "ERRAN.FPT", "next free block 1 lies inside",
         [](std::string&, std::string& f) { f[2] = 0, f[3] = 1; }},
    };
    const std::string goodDbf = ReadFileBytes(dbf_), goodFpt = ReadFileBytes(fpt_);
    const std::string goodCdx = ReadFileBytes(cdx_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = goodDbf, f = goodFpt;
        c.damage(d, f);
        WriteFileBytes(dbf_, d);
        WriteFileBytes(fpt_, f);
        WorkArea area;
        xbase::Status s = area.Use(dbf_);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find(c.file), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        EXPECT_FALSE(area.IsOpen());
        EXPECT_EQ(ReadFileBytes(dbf_), d);
        EXPECT_EQ(ReadFileBytes(fpt_), f);
        EXPECT_EQ(ReadFileBytes(cdx_), goodCdx);
    }
}

TEST_F(DamagedFiles, MissingMemoFileIsNamed) {
    ASSERT_TRUE(IsOk(xbase::File::Remove(fpt_)));
    WorkArea area;
    xbase::Status s = area.Use(dbf_);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("ERRAN.FPT is missing"), std::string::npos) << s.message();
}

TEST_F(DamagedFiles, BadMemoPointersAreReportedWhenRead) {
    std::string d = ReadFileBytes(dbf_), f = ReadFileBytes(fpt_);
    const size_t header = 32 + 6 * 32 + 1, note = 1 + 8 + 5 + 50;
    std::memcpy(&d[header + note], "    999999", 10);  // record 1: block past the end
    // Record 2's memo (block 9) claims far more text than the file holds.
    f[9 * 64 + 4] = 0x7F;
    WriteFileBytes(dbf_, d);
    WriteFileBytes(fpt_, f);
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    std::string text = "unchanged";
    xbase::Status s = area.GetMemo("NOTE", &text);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("ERRAN.FPT"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("past the end"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("record 1"), std::string::npos) << s.message();
    EXPECT_EQ(text, "");
    EXPECT_EQ(area.GetMemo("NOTE"), "");
    ASSERT_TRUE(IsOk(area.Go(2)));
    s = area.GetMemo("NOTE", &text);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("past the end"), std::string::npos) << s.message();
    EXPECT_EQ(area.GetTrimString("DESCRIPT"), "second") << "the rest of the record reads";
}

TEST_F(DamagedFiles, LongerFileThanItsCountOpensAndAppendsOverTheTail) {
    std::string d = ReadFileBytes(dbf_);
    WriteFileBytes(dbf_, d + std::string(100, 'Z'));  // half-written record after the count
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    EXPECT_EQ(area.RecordCount(), 2u);
    AppendTask(area, {"20240103", "", "third", "n3", false, "c"});
    area.Close();
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    ASSERT_TRUE(IsOk(area.Go(3)));
    EXPECT_EQ(area.GetTrimString("DESCRIPT"), "third");
    EXPECT_EQ(area.GetMemo("NOTE"), "n3");
}

// Deletion flags neither blank nor "*" (damage) were taken silently: the
// records read as not deleted, but an index built while they were marked left
// them out of the list. Now the open counts them, sets them blank (they read
// the same, and now every program reads them so), and drops the index; "*"
// still means deleted.
TEST_F(DamagedFiles, DamagedDeletionFlagsAreCountedMendedAndTheIndexDropped) {
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(dbf_)));
        AppendTask(area, {"20240103", "", "third", "", false, "c"});
        for (uint32_t n : {1u, 2u, 3u}) {
            ASSERT_TRUE(IsOk(area.Go(n)));
            ASSERT_TRUE(IsOk(area.Delete()));
        }
        ASSERT_TRUE(IsOk(area.Commit()));
    }
    std::string d = ReadFileBytes(dbf_);
    const size_t header = 32 + 6 * 32 + 1, length = 1 + 8 + 5 + 50 + 10 + 1 + 60;
    d[header] = 'X';
    d[header + length] = '\0';
    WriteFileBytes(dbf_, d);

    WorkArea area;
    area.SetDeletedHidden(true);
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    EXPECT_EQ(area.IndexState().mendedDeletionFlags, 2u);
    EXPECT_FALSE(area.HasIndex());
    EXPECT_NE(area.DroppedIndexReason().find("2 records of ERRAN.DBF have a damaged deletion flag"),
              std::string::npos)
        << area.DroppedIndexReason();
    const std::string mended = ReadFileBytes(dbf_);
    EXPECT_EQ(std::string({mended[header], mended[header + length], mended[header + 2 * length]}),
              "  *");
    BuildTaskTags(area);
    ASSERT_TRUE(IsOk(area.SetOrder(area.TagArea("DATETIME"))));
    EXPECT_EQ(Walk(area), (std::vector<uint32_t>{1, 2}));
    ExpectTagsMatchRecords(area);
    area.Close();
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    EXPECT_EQ(area.IndexState().mendedDeletionFlags, 0u);
    EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
}

// The open reads every tag's record numbers: an index that holds an entry
// past the table's end (here in the middle of DESCRIPT, not only at its last
// record) cannot be trusted and is dropped, so no walk lists part of the
// tasks.
TEST_F(DamagedFiles, IndexEntryPastTheLastRecordIsDroppedAtOpen) {
    // The table loses its last record's count; the index still holds it.
    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    AppendTask(area, {"20240103", "", "b third", "", false, "c"});
    area.Close();
    std::string d = ReadFileBytes(dbf_);
    PutLE(d, 4, 2, 4);
    WriteFileBytes(dbf_, d);

    ASSERT_TRUE(IsOk(area.Use(dbf_)));
    EXPECT_FALSE(area.HasIndex());
    EXPECT_NE(area.DroppedIndexReason().find("points at record 3, but the table has 2"),
              std::string::npos)
        << area.DroppedIndexReason();
    EXPECT_FALSE(xbase::File::Exists(cdx_));
    BuildTaskTags(area);
    ExpectTagsMatchRecords(area);
}

}  // namespace
