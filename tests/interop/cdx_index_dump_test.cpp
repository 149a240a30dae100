// Our compound index read by an independent reader: index_dump (from
// libdbd-xbase-perl) lists each tag's keys and record numbers in order.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/CdxIndex.h"

namespace xbase {
namespace {

using Entry = std::pair<std::string, uint32_t>;  // key without trailing blanks

// Strips trailing blanks so that our padded keys compare equal to the keys parsed from
// index_dump's output.
std::string RightTrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool HaveIndexDump() {
    // The shell's `command -v` exits with 0 only when index_dump is found on PATH.
    return std::system("command -v index_dump >/dev/null 2>&1") == 0;
}

// Runs index_dump on one tag; each output line is "<key> <recno>".
std::vector<Entry> Dump(const std::string& cdx, const std::string& tag) {
    // Standard error is merged into the output so that any error text shows in the failure
    // message.
    const std::string cmd = "index_dump --type=char '" + cdx + "' " + tag + " 2>&1";
    std::vector<Entry> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    // pclose gives the command's termination status, which is 0 only when index_dump exits
    // normally with 0.
    const int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << text;
    size_t start = 0;
    // A final line with no newline is still read. A trailing newline ends the loop without
    // producing an empty entry.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The split is at the last blank, because keys such as descriptions contain blanks of
        // their own.
        const size_t sp = line.rfind(' ');
        if (sp == std::string::npos) {
            ADD_FAILURE() << "unexpected index_dump line: " << line;
            continue;
        }
        out.emplace_back(line.substr(0, sp), uint32_t(std::stoul(line.substr(sp + 1))));
    }
    return out;
}

class CdxIndexDumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test is skipped rather than failed on machines without the tool.
        if (!HaveIndexDump()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) is not installed";
        path_ = dir_.file("ERRAN.CDX");
    }

    // Walks one tag from its first key to its last. The loop stops at an invalid cursor or a
    // failed step, and it reports a failure.
    std::vector<Entry> Walk(CdxIndex& idx, int tag) {
        std::vector<Entry> out;
        CdxCursor c(&idx, tag);
        Status s = c.First();
        while (s.ok() && c.valid()) {
            out.emplace_back(RightTrim(std::string(c.key())), c.recno());
            s = c.Next();
        }
        EXPECT_TRUE(s.ok()) << s.message();
        return out;
    }

    void ExpectDumpMatches(CdxIndex& idx) {
        // Flushing first makes the file on disk hold everything the index holds in memory before
        // index_dump reads it.
        ASSERT_TRUE(idx.Flush().ok());
        for (int t = 0; t < idx.tagCount(); ++t) {
            SCOPED_TRACE(idx.tag(t).name);
            std::vector<Entry> ours = Walk(idx, t);
            EXPECT_EQ(Dump(path_, idx.tag(t).name), ours);
        }
    }

    xbase_test::TempDir dir_;
    std::string path_;
};

// The task table's four tags over generated tasks.
struct Task {
    std::string date, time, descript, keys;
    bool done, deleted;
};

// Each draw of coin gives 0 to 9. A task has a date nine times in ten and a time six times in ten.
// Its description has one to four words, each followed by a blank. A task is done three times in
// ten and deleted one time in ten.
std::vector<Task> MakeTasks(size_t n, std::mt19937& rng) {
    const char* words[] = {"buy",  "milk", "call", "Ann",  "fix",  "bike", "pay",
                           "rent", "home", "work", "read", "mail", "plan", "trip"};
    std::uniform_int_distribution<int> w(0, 13), day(1, 28), month(1, 12), hour(0, 23),
        minute(0, 59), coin(0, 9);
    std::vector<Task> tasks;
    for (size_t i = 0; i < n; ++i) {
        Task t;
        char buf[16];
        if (coin(rng) > 0) {
            std::snprintf(buf, sizeof buf, "2024%02d%02d", month(rng), day(rng));
            t.date = buf;
        }
        if (coin(rng) > 3) {
            std::snprintf(buf, sizeof buf, "%02d:%02d", hour(rng), minute(rng));
            t.time = buf;
        }
        for (int k = 1 + coin(rng) % 4; k > 0; --k) t.descript += std::string(words[w(rng)]) + " ";
        t.keys = std::string(words[w(rng)]) + "," + words[w(rng)];
        t.done = coin(rng) < 3;
        t.deleted = coin(rng) == 0;
        tasks.push_back(t);
    }
    return tasks;
}

std::string Pad(std::string s, size_t n) {
    // resize both pads with blanks and truncates. Pad("09:05", 5) stays as it is, while a
    // description past 50 characters is cut to 50.
    s.resize(n, ' ');
    return s;
}

// keyOf builds the exact fixed-length key a tag stores for a task. For example, DATETIME gives 8
// blanks when a task has no date.
struct TagOf {
    const char* name;
    const char* key;
    const char* forExpr;
    int length;
    std::string (*keyOf)(const Task&);
};
const TagOf kTags[] = {
    {"DATETIME", "DATE+TIME", "not Deleted()", 13,
     [](const Task& t) { return Pad(t.date, 8) + Pad(t.time, 5); }},
    {"DESCRIPT", "upper(DESCRIPT)", "", 50,
     [](const Task& t) { return Pad(xbase_test::Upper(t.descript), 50); }},
    {"DONE", "DONE", "", 1, [](const Task& t) { return std::string(t.done ? "T" : "F"); }},
    {"KEYS", "upper(KEYS)", "", 60,
     [](const Task& t) { return Pad(xbase_test::Upper(t.keys), 60); }},
};

TEST_F(CdxIndexDumpTest, IndexDumpListsEveryTagAsWeWalkIt) {
    std::mt19937 rng(42);
    std::vector<Task> tasks = MakeTasks(3000, rng);
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    for (const TagOf& tag : kTags) {
        TagSpec tagSpec{tag.name, tag.key, tag.forExpr, tag.length, false};
        // Record numbers start at 1, so record rec is tasks[rec - 1]. Returning false leaves a
        // record out of the tag. Only DATETIME has a for expression, so it alone leaves out
        // deleted tasks.
        Status s = idx->BuildTag(
            tagSpec, uint32_t(tasks.size()),
            [&](uint32_t rec, char* out) {
                const Task& t = tasks[rec - 1];
                if (*tag.forExpr && t.deleted) return false;
                std::string k = tag.keyOf(t);
                // keyOf always returns tag.length bytes, so this fills the key buffer exactly.
                std::copy(k.begin(), k.end(), out);
                return true;
            },
            nullptr);
        ASSERT_TRUE(s.ok()) << s.message();
    }
    ExpectDumpMatches(*idx);

    // Incremental changes: appends, edits (remove old key, insert new), deletes.
    std::uniform_int_distribution<size_t> pick(0, tasks.size() - 1);
    std::vector<Task> more = MakeTasks(1500, rng);
    for (const Task& t : more) {
        tasks.push_back(t);
        const uint32_t rec = uint32_t(tasks.size());
        for (int i = 0; i < 4; ++i) {
            // Tag 0 is DATETIME. New deleted tasks get no key there, which matches its "not
            // Deleted()" filter.
            if (i == 0 && t.deleted) continue;
            ASSERT_TRUE(idx->Insert(idx->findTag(kTags[i].name), kTags[i].keyOf(t), rec).ok());
        }
    }
    for (int n = 0; n < 2000; ++n) {
        const size_t r = pick(rng);
        Task& t = tasks[r];
        const uint32_t rec = uint32_t(r + 1);
        const int tag = idx->findTag("DESCRIPT");
        // The old key must be removed before the description changes, because Remove looks up the
        // exact key and record.
        ASSERT_TRUE(idx->Remove(tag, kTags[1].keyOf(t), rec).ok());
        // The prefixes move the key to the front or the back of the order. Repeated prefixes
        // lengthen the description, and Pad cuts it back to 50.
        t.descript = (n % 2 ? "zz " : "aa ") + t.descript;
        ASSERT_TRUE(idx->Insert(tag, kTags[1].keyOf(t), rec).ok());
        // Every third edit deletes a live task and drops its DATETIME key, as the filter would.
        if (!t.deleted && n % 3 == 0) {
            ASSERT_TRUE(idx->Remove(idx->findTag("DATETIME"), kTags[0].keyOf(t), rec).ok());
            t.deleted = true;
        }
    }
    ExpectDumpMatches(*idx);
}

}  // namespace
}  // namespace xbase
