/*
 * Defines the test task table (six fields and four index tags) and the helpers engine tests use to
 * create it, post tasks and compare files. NewTaskTable creates the table from TaskFields, opens
 * it and builds the TaskTags. AppendTask adds a blank record and hands it to PostTask, which
 * writes every field and then commits once. ExpectTagsMatchRecords reads every record, sorts the
 * records by each tag's key in the same way the tag's expression computes it, and compares the
 * result with a Walk of that tag. The tag list is read by position, so the order of TaskTags
 * matters.
 */
#pragma once
// The task table's layout and tags, and small helpers for engine tests.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "xbase/WorkArea.h"

namespace xbase_test {

inline std::vector<xbase::FieldSpec> TaskFields() {
    return {{"DATE", 'C', 8, 0},  {"TIME", 'C', 5, 0}, {"DESCRIPT", 'C', 50, 0},
            {"NOTE", 'M', 10, 0}, {"DONE", 'L', 1, 0}, {"KEYS", 'C', 60, 0}};
}

struct TagDef {
    const char* name;
    const char* key;
    const char* condition;
};

inline const std::vector<TagDef>& TaskTags() {
    // Only DATETIME has a condition, so it leaves deleted records out; the other three tags list
    // every record. Index 0 of this list is assumed to be DATETIME by ExpectTagsMatchRecords.
    static const std::vector<TagDef> tags = {{"DATETIME", "DATE+TIME", "not Deleted()"},
                                             {"DESCRIPT", "upper(DESCRIPT)", ""},
                                             {"DONE", "DONE", ""},
                                             {"KEYS", "upper(KEYS)", ""}};
    return tags;
}

// Returning an AssertionResult lets ASSERT_TRUE(IsOk(...)) print the status message when a call
// fails.
inline ::testing::AssertionResult IsOk(const xbase::Status& s) {
    if (s.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.message();
}

// A failed ASSERT here returns only from this helper; the caller goes on unless it checks for a
// fatal failure.
inline void BuildTaskTags(xbase::WorkArea& area) {
    for (const TagDef& t : TaskTags()) {
        ASSERT_TRUE(IsOk(area.IndexTag(t.name, t.key, t.condition)));
    }
}

struct Task {
    std::string date, time, descript, note;
    bool done = false;
    std::string keys;
};

// A new task table at `path`, open in `area` with its four tags.
inline void NewTaskTable(const std::string& path, xbase::WorkArea& area) {
    ASSERT_TRUE(IsOk(xbase::WorkArea::Create(path, TaskFields())));
    ASSERT_TRUE(IsOk(area.Use(path)));
    BuildTaskTags(area);
}

// What the program expects of the task table when it opens it.
inline xbase::UseOptions TaskUseOptions() {
    xbase::UseOptions options;
    options.fields = TaskFields();
    for (const TagDef& t : TaskTags()) options.tags.push_back({t.name, t.key, t.condition});
    return options;
}

// Writes all six fields of the current record and commits.
inline void PostTask(xbase::WorkArea& area, const Task& t) {
    // All six fields are replaced before a single Commit, so a task is posted in one commit.
    ASSERT_TRUE(IsOk(area.Replace("DATE", t.date)));
    ASSERT_TRUE(IsOk(area.Replace("TIME", t.time)));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", t.descript)));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", t.note)));
    ASSERT_TRUE(IsOk(area.ReplaceLogical("DONE", t.done)));
    ASSERT_TRUE(IsOk(area.Replace("KEYS", t.keys)));
    ASSERT_TRUE(IsOk(area.Commit()));
}

inline void AppendTask(xbase::WorkArea& area, const Task& t) {
    ASSERT_TRUE(IsOk(area.AppendBlank()));
    PostTask(area, t);
}

inline std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened yields an empty string, because the stream fails and the
    // iterator range is empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // trunc removes the old tail, so writing back a shorter baseline leaves no stale bytes after
    // it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Record numbers met walking the current order from the top (or bottom).
inline std::vector<uint32_t> Walk(xbase::WorkArea& area, bool backwards = false) {
    std::vector<uint32_t> seen;
    EXPECT_TRUE(IsOk(backwards ? area.GoBottom() : area.GoTop()));
    while (!(backwards ? area.Bof() : area.Eof())) {
        seen.push_back(area.RecNo());
        EXPECT_TRUE(IsOk(area.Skip(backwards ? -1 : 1)));
        // This cap ends a walk that never reaches the end, for example a tag whose pages loop; the
        // comparison then fails instead of hanging.
        if (seen.size() > 100000) break;
    }
    return seen;
}

// Walks every task tag and compares it with the order the records themselves
// give (equal keys in record-number order; DATETIME leaves deleted tasks out).
inline void ExpectTagsMatchRecords(xbase::WorkArea& area) {
    // The deleted-record setting and the filter are saved here. Then deleted records are set to
    // show, the filter is cleared and natural order is chosen, so every record is read by number.
    // The saved values are restored at the end.
    const bool hide = area.DeletedHidden();
    const std::string filter = area.Filter();
    area.SetDeleted(false);
    ASSERT_TRUE(IsOk(area.Query("")));
    ASSERT_TRUE(IsOk(area.SetOrder(0)));
    struct Row {
        uint32_t recno;
        std::string key[4];
        bool deleted;
    };
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<Row> rows;
    for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
        ASSERT_TRUE(IsOk(area.Go(n)));
        rows.push_back(
            {n,
             {area.GetString("DATE") + area.GetString("TIME"), upper(area.GetString("DESCRIPT")),
              area.GetLogical("DONE") ? "T" : "F", upper(area.GetString("KEYS"))},
             area.IsDeleted()});
    }
    for (int k = 0; k < 4; ++k) {
        const TagDef& tag = TaskTags()[size_t(k)];
        SCOPED_TRACE(tag.name);
        std::vector<Row> sorted;
        for (const Row& r : rows) {
            // k == 0 is DATETIME, whose "not Deleted()" condition keeps deleted records out of it.
            if (!(k == 0 && r.deleted)) sorted.push_back(r);
        }
        // rows were gathered in ascending record number, and a stable sort keeps that order among
        // equal keys. For example, records 1 and 3 both with DONE "F" must come out as 1 then 3.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const Row& a, const Row& b) { return a.key[k] < b.key[k]; });
        std::vector<uint32_t> expected;
        for (const Row& r : sorted) expected.push_back(r.recno);
        int order = area.TagArea(tag.name);
        // A tag that is missing gives an order of 0 or less and stops the check here.
        ASSERT_GT(order, 0);
        ASSERT_TRUE(IsOk(area.SetOrder(order)));
        EXPECT_EQ(Walk(area), expected);
    }
    area.SetDeleted(hide);
    ASSERT_TRUE(IsOk(area.Query(filter)));
}

}  // namespace xbase_test
