#pragma once
// The task table's layout and tags, and small helpers for the engine's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    static const std::vector<TagDef> tags = {{"DATETIME", "DATE+TIME", "not Deleted()"},
                                             {"DESCRIPT", "upper(DESCRIPT)", ""},
                                             {"DONE", "DONE", ""},
                                             {"KEYS", "upper(KEYS)", ""}};
    return tags;
}

inline ::testing::AssertionResult IsOk(const xbase::Status& s) {
    if (s.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.message();
}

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

// Writes all six fields into the current record's buffer; the first error.
inline xbase::Status WriteTask(xbase::WorkArea& area, const Task& t) {
    XBASE_RETURN_IF_ERROR(area.Replace("DATE", t.date));
    XBASE_RETURN_IF_ERROR(area.Replace("TIME", t.time));
    XBASE_RETURN_IF_ERROR(area.Replace("DESCRIPT", t.descript));
    XBASE_RETURN_IF_ERROR(area.ReplaceMemo("NOTE", t.note));
    XBASE_RETURN_IF_ERROR(area.ReplaceLogical("DONE", t.done));
    return area.Replace("KEYS", t.keys);
}

// Writes all six fields of the current record and commits.
inline void PostTask(xbase::WorkArea& area, const Task& t) {
    ASSERT_TRUE(IsOk(WriteTask(area, t)));
    ASSERT_TRUE(IsOk(area.Commit()));
}

inline void AppendTask(xbase::WorkArea& area, const Task& t) {
    ASSERT_TRUE(IsOk(area.AppendBlank()));
    PostTask(area, t);
}

// The current record's task, its texts without trailing blanks.
inline Task CurrentTask(const xbase::WorkArea& area) {
    Task t;
    t.date = area.GetTrimString("DATE");
    t.time = area.GetTrimString("TIME");
    t.descript = area.GetTrimString("DESCRIPT");
    EXPECT_TRUE(IsOk(area.GetMemo("NOTE", &t.note)));
    t.done = area.GetLogical("DONE");
    t.keys = area.GetTrimString("KEYS");
    return t;
}

// Expects record `recno` to hold `t`, deleted or not.
inline void ExpectTask(xbase::WorkArea& area, uint32_t recno, const Task& t, bool deleted) {
    SCOPED_TRACE("record " + std::to_string(recno));
    ASSERT_TRUE(IsOk(area.Go(recno)));
    const Task read = CurrentTask(area);
    EXPECT_EQ(read.date, t.date);
    EXPECT_EQ(read.time, t.time);
    EXPECT_EQ(read.descript, t.descript);
    EXPECT_EQ(read.note, t.note);
    EXPECT_EQ(read.done, t.done);
    EXPECT_EQ(read.keys, t.keys);
    EXPECT_EQ(area.IsDeleted(), deleted);
}

// A text as upper() makes it: a to z raised, every other byte as it is.
inline std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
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
        if (seen.size() > 100000) break;
    }
    return seen;
}

// Walks every task tag and compares it with the order the records themselves
// give (equal keys in record-number order; DATETIME leaves deleted tasks out).
inline void ExpectTagsMatchRecords(xbase::WorkArea& area) {
    const bool hide = area.DeletedHidden();
    const std::string filter = area.Filter();
    area.SetDeletedHidden(false);
    ASSERT_TRUE(IsOk(area.Query("")));
    ASSERT_TRUE(IsOk(area.SetOrder(0)));
    struct Row {
        uint32_t recno;
        std::string key[4];
        bool deleted;
    };
    std::vector<Row> rows;
    for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
        ASSERT_TRUE(IsOk(area.Go(n)));
        rows.push_back(
            {n,
             {area.GetString("DATE") + area.GetString("TIME"), Upper(area.GetString("DESCRIPT")),
              area.GetLogical("DONE") ? "T" : "F", Upper(area.GetString("KEYS"))},
             area.IsDeleted()});
    }
    for (int k = 0; k < 4; ++k) {
        const TagDef& tag = TaskTags()[size_t(k)];
        SCOPED_TRACE(tag.name);
        std::vector<Row> sorted;
        for (const Row& r : rows) {
            if (!(k == 0 && r.deleted)) sorted.push_back(r);
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const Row& a, const Row& b) { return a.key[k] < b.key[k]; });
        std::vector<uint32_t> expected;
        for (const Row& r : sorted) expected.push_back(r.recno);
        int order = area.TagArea(tag.name);
        ASSERT_GT(order, 0);
        ASSERT_TRUE(IsOk(area.SetOrder(order)));
        EXPECT_EQ(Walk(area), expected);
    }
    area.SetDeletedHidden(hide);
    ASSERT_TRUE(IsOk(area.Query(filter)));
}

}  // namespace xbase_test
