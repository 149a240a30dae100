// The compound index: bulk build, cursor walks and seeks, incremental
// maintenance against a reference model, damaged files, interrupted writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "xbase/CdxFormat.h"
#include "xbase/CdxIndex.h"
#include "xbase/File.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using Entry = std::pair<std::string, uint32_t>;
using Model = std::set<Entry>;

class CdxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "cdxtest-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (fs::path(dir_) / "T.CDX").string();
    }
    void TearDown() override {
        File::FailWritesAfter(-1);
        fs::remove_all(dir_);
    }

    static std::string Pad(std::string s, int len) {
        s.resize(size_t(len), ' ');
        return s;
    }

    // Builds a tag from keys[recno - 1] (an empty optional-like "" with
    // skip=true leaves the record out).
    static Status Build(CdxIndex& idx, const std::string& name, int keyLength,
                        const std::vector<std::string>& keys, const std::string& forExpr = "",
                        const std::vector<bool>* skip = nullptr) {
        TagSpec tagSpec;
        tagSpec.name = name;
        tagSpec.keyExpr = "upper(" + name + ")";
        tagSpec.forExpr = forExpr;
        tagSpec.keyLength = keyLength;
        return idx.BuildTag(
            tagSpec, uint32_t(keys.size()),
            [&](uint32_t rec, char* out) {
                if (skip && (*skip)[rec - 1]) return false;
                std::string k = Pad(keys[rec - 1], keyLength);
                std::copy(k.begin(), k.end(), out);
                return true;
            },
            nullptr);
    }

    static std::vector<Entry> WalkForward(CdxIndex& idx, int tag) {
        std::vector<Entry> out;
        CdxCursor c(&idx, tag);
        Status s = c.First();
        EXPECT_TRUE(s.ok()) << s.message();
        while (s.ok() && c.valid()) {
            out.emplace_back(std::string(c.key()), c.recno());
            s = c.Next();
            EXPECT_TRUE(s.ok()) << s.message();
        }
        return out;
    }

    static std::vector<Entry> WalkBackward(CdxIndex& idx, int tag) {
        std::vector<Entry> out;
        CdxCursor c(&idx, tag);
        Status s = c.Last();
        EXPECT_TRUE(s.ok()) << s.message();
        while (s.ok() && c.valid()) {
            out.emplace_back(std::string(c.key()), c.recno());
            s = c.Prev();
            EXPECT_TRUE(s.ok()) << s.message();
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

    static void ExpectMatches(CdxIndex& idx, int tag, const Model& model) {
        std::vector<Entry> want(model.begin(), model.end());
        ASSERT_EQ(WalkForward(idx, tag), want);
        ASSERT_EQ(WalkBackward(idx, tag), want);
        uint64_t n = 0;
        Status s = idx.CheckTag(tag, &n);
        ASSERT_TRUE(s.ok()) << s.message();
        ASSERT_EQ(n, model.size());
    }

    std::vector<uint8_t> ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string dir_;
    std::string path_;
};

std::string RandomKey(std::mt19937& rng, int maxLen, const std::string& alphabet) {
    std::uniform_int_distribution<int> len(0, maxLen);
    std::uniform_int_distribution<size_t> ch(0, alphabet.size() - 1);
    std::string s;
    for (int i = len(rng); i > 0; --i) s += alphabet[ch(rng)];
    return s;
}

TEST_F(CdxTest, BuildThenWalkInKeyOrderBothWaysAndAfterReopen) {
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    Model model;
    for (uint32_t r = 1; r <= 20000; ++r) {
        keys.push_back(RandomKey(rng, 50, "ABCDEFGH IJ"));
        model.emplace(Pad(keys.back(), 50), r);
    }
    {
        std::unique_ptr<CdxIndex> idx;
        ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
        Status s = Build(*idx, "descript", 50, keys);
        ASSERT_TRUE(s.ok()) << s.message();
        ASSERT_EQ(idx->findTag("DESCRIPT"), 0);
        ExpectMatches(*idx, 0, model);
    }
    std::unique_ptr<CdxIndex> idx;
    Status s = CdxIndex::Open(path_, &idx);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_FALSE(idx->wasInterrupted());
    ASSERT_EQ(idx->tagCount(), 1);
    EXPECT_EQ(idx->tag(0).name, "DESCRIPT");
    EXPECT_EQ(idx->tag(0).keyExpr, "upper(descript)");
    EXPECT_EQ(idx->tag(0).keyLength, 50);
    ExpectMatches(*idx, 0, model);
}

TEST_F(CdxTest, SeveralTagsKeepTheirSpecsAndOrderByName) {
    std::vector<std::string> keys = {"b", "a", "c"};
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    std::vector<bool> skip = {false, true, false};
    ASSERT_TRUE(Build(*idx, "ZETA", 5, keys).ok());
    ASSERT_TRUE(Build(*idx, "alpha", 3, keys, "not Deleted()", &skip).ok());
    ASSERT_TRUE(Build(*idx, "Mid_1", 240, keys).ok());
    idx.reset();
    ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
    ASSERT_EQ(idx->tagCount(), 3);
    EXPECT_EQ(idx->tag(0).name, "ALPHA");
    EXPECT_EQ(idx->tag(0).forExpr, "not Deleted()");
    EXPECT_EQ(idx->tag(1).name, "MID_1");
    EXPECT_EQ(idx->tag(1).keyLength, 240);
    EXPECT_EQ(idx->tag(2).name, "ZETA");
    EXPECT_EQ(idx->findTag("zeta"), 2);
    EXPECT_EQ(idx->findTag("nope"), -1);
    ExpectMatches(*idx, 0, {{"b  ", 1}, {"c  ", 3}});
    ExpectMatches(*idx, 2, {{Pad("a", 5), 2}, {Pad("b", 5), 1}, {Pad("c", 5), 3}});
}

TEST_F(CdxTest, EmptyTagHasNoEntriesAndTakesInserts) {
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "EMPTY", 8, {}).ok());
    CdxCursor c(idx.get(), 0);
    ASSERT_TRUE(c.First().ok());
    EXPECT_FALSE(c.valid());
    ASSERT_TRUE(c.Last().ok());
    EXPECT_FALSE(c.valid());
    ASSERT_TRUE(c.Seek("A").ok());
    EXPECT_FALSE(c.valid());
    ASSERT_TRUE(idx->Insert(0, "X", 4).ok());
    ExpectMatches(*idx, 0, {{Pad("X", 8), 4}});
    ASSERT_TRUE(idx->Remove(0, "X", 4).ok());
    ExpectMatches(*idx, 0, {});
}

// Inserts and removes at random, checking the whole tag against a reference
// after every batch: splits, merges, root growth and collapse, evictions of
// changed pages (small cache), and the file after reopening.
struct RandomCase {
    int keyLength;
    int maxKey;            // longest random key text
    const char* alphabet;  // few letters and blanks: many duplicates and shared prefixes
    size_t cacheBytes;
};

class CdxRandomTest : public CdxTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(CdxRandomTest, InsertsAndRemovesMatchReferenceModel) {
    const RandomCase rc = GetParam();
    std::mt19937 rng(uint32_t(rc.keyLength * 131 + rc.maxKey));
    std::vector<std::string> keys;
    Model model;
    for (uint32_t r = 1; r <= 300; ++r) {
        keys.push_back(RandomKey(rng, rc.maxKey, rc.alphabet));
        model.emplace(Pad(keys.back(), rc.keyLength), r);
    }
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "T", rc.keyLength, keys).ok());
    idx->SetCacheBudget(rc.cacheBytes);
    uint32_t nextRec = 301;
    std::uniform_int_distribution<int> coin(0, 99);
    for (int batch = 0; batch < 24; ++batch) {
        // Grow for a while, then shrink hard so pages merge and the root drops.
        const int insertPercent = batch < 12 ? 70 : (batch < 20 ? 15 : 50);
        for (int op = 0; op < 400; ++op) {
            if (coin(rng) < insertPercent || model.empty()) {
                std::string k = Pad(RandomKey(rng, rc.maxKey, rc.alphabet), rc.keyLength);
                // Sometimes reuse an old record number with a new key.
                const uint32_t rec = coin(rng) < 20 ? uint32_t(1 + coin(rng)) : nextRec++;
                if (model.count({k, rec})) continue;
                Status s = idx->Insert(0, k, rec);
                ASSERT_TRUE(s.ok()) << s.message();
                model.emplace(k, rec);
            } else {
                auto it = model.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
                Status s = idx->Remove(0, it->first, it->second);
                ASSERT_TRUE(s.ok()) << s.message();
                model.erase(it);
            }
        }
        ExpectMatches(*idx, 0, model);
        if (batch % 6 == 5) {
            ASSERT_TRUE(idx->Flush().ok());
            idx.reset();
            Status s = CdxIndex::Open(path_, &idx);
            ASSERT_TRUE(s.ok()) << s.message();
            EXPECT_FALSE(idx->wasInterrupted());
            idx->SetCacheBudget(rc.cacheBytes);
            ExpectMatches(*idx, 0, model);
        }
    }
    // Everything out: the tree shrinks back to one empty root leaf.
    for (const Entry& e : model) ASSERT_TRUE(idx->Remove(0, e.first, e.second).ok());
    model.clear();
    ExpectMatches(*idx, 0, model);
    ASSERT_TRUE(idx->Flush().ok());
    const auto size = fs::file_size(path_);
    // Freed pages are reused before the file grows.
    for (uint32_t r = 1; r <= 200; ++r)
        ASSERT_TRUE(idx->Insert(0, std::to_string(r).substr(0, size_t(rc.keyLength)), r).ok());
    ASSERT_TRUE(idx->Flush().ok());
    EXPECT_EQ(fs::file_size(path_), size);
}

INSTANTIATE_TEST_SUITE_P(
    KeyShapes, CdxRandomTest,
    ::testing::Values(RandomCase{1, 1, "TF", 1 << 20},        // logical keys
                      RandomCase{10, 10, "AB ", 4096},        // tiny cache: constant eviction
                      RandomCase{13, 13, "0123 :", 1 << 20},  // DATE+TIME-like
                      RandomCase{50, 30, "AB C", 16384}, RandomCase{60, 60, "XYZ, ", 1 << 20},
                      RandomCase{240, 240, "QR", 1 << 20}));  // two keys a page

TEST_F(CdxTest, DuplicateKeysComeInRecordNumberOrder) {
    std::vector<std::string> keys(1000, "SAME");
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "D", 6, keys).ok());
    ASSERT_TRUE(idx->Insert(0, "SAME", 5000).ok());
    ASSERT_TRUE(idx->Insert(0, "SAME", 1001).ok());
    ASSERT_TRUE(idx->Remove(0, "SAME", 500).ok());
    std::vector<Entry> got = WalkForward(*idx, 0);
    ASSERT_EQ(got.size(), 1001u);
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1].second, got[i].second);
    EXPECT_EQ(got.back().second, 5000u);
    // Seeking a key with record number 0 lands on its first duplicate; with a
    // record number, on that record or the next one.
    CdxCursor c(idx.get(), 0);
    ASSERT_TRUE(c.Seek("SAME").ok());
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.recno(), 1u);
    ASSERT_TRUE(c.Seek("SAME", 500).ok());
    EXPECT_EQ(c.recno(), 501u);
}

TEST_F(CdxTest, AddingAnEntryTwiceOrRemovingAMissingOneIsAnError) {
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "K", 4, {"a", "b"}).ok());
    Status s = idx->Insert(0, "a", 1);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("T.CDX"), std::string::npos) << s.message();
    EXPECT_FALSE(idx->Remove(0, "a", 2).ok());
    EXPECT_FALSE(idx->Remove(0, "zz", 1).ok());
    EXPECT_FALSE(idx->Insert(0, "toolong", 3).ok());
    EXPECT_FALSE(idx->Insert(0, "c", 0).ok());
    EXPECT_FALSE(idx->Insert(5, "c", 3).ok());
    // The refusals changed nothing.
    ExpectMatches(*idx, 0, {{"a   ", 1}, {"b   ", 2}});
}

TEST_F(CdxTest, TrailingAndInnerBlanksSurviveCompression) {
    // Keys that differ only in blanks, and keys whose shared prefix runs into
    // the previous key's dropped trailing blanks.
    std::vector<std::string> keys = {"AB", "AB X", "AB  X", "A", "", "AB", " ", "  Z", "AB X Y"};
    Model model;
    for (uint32_t r = 1; r <= keys.size(); ++r) model.emplace(Pad(keys[r - 1], 8), r);
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "B", 8, keys).ok());
    ExpectMatches(*idx, 0, model);
    ASSERT_TRUE(idx->Insert(0, "AB   X", 20).ok());
    model.emplace(Pad("AB   X", 8), 20);
    ExpectMatches(*idx, 0, model);
    idx.reset();
    ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
    ExpectMatches(*idx, 0, model);
}

TEST_F(CdxTest, SeekFindsFirstKeyNotBelowTheGivenOne) {
    std::vector<std::string> keys = {"20240105",
                                     "20240105"
                                     "09:05",
                                     "20240103"
                                     "17:30",
                                     "",
                                     "20240201",
                                     "20231231"
                                     "23:59"};
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "DATETIME", 13, keys).ok());
    struct Case {
        const char* key;
        bool found;
        uint32_t recno;
    } cases[] = {
        {"20240105", true, 1},                           // partial key: first with that prefix
        {"2024010509", true, 2}, {"20240104", true, 1},  // miss: next greater
        {"2024", true, 3},       {"", true, 4},          // blanks sort first
        {"2025", false, 0},                              // past the end
        {"20240201", true, 5},   {"1", true, 6},
    };
    CdxCursor c(idx.get(), 0);
    for (const Case& k : cases) {
        ASSERT_TRUE(c.Seek(k.key).ok());
        EXPECT_EQ(c.valid(), k.found) << k.key;
        if (k.found) {
            EXPECT_EQ(c.recno(), k.recno) << k.key;
        }
    }
    // From a seek, Prev and Next move in order.
    ASSERT_TRUE(c.Seek("20240104").ok());
    ASSERT_TRUE(c.Prev().ok());
    EXPECT_EQ(c.recno(), 3u);
    ASSERT_TRUE(c.Next().ok());
    ASSERT_TRUE(c.Next().ok());
    EXPECT_EQ(c.recno(), 2u);
    EXPECT_EQ(c.key(), "2024010509:05");
}

// A seek into a leaf read before compares the page's packed entries with
// the key where they differ from the entry before instead of decoding the
// page; it must land where a search of every entry does, and move on from
// there. Keys share prefixes of every length, end in blanks, repeat, and
// sort below blanks.
TEST_F(CdxTest, SeekInALeafReadBeforeFindsWhatASearchOfEveryEntryFinds) {
    std::mt19937 random(20240105);
    const char* pieces[] = {"", "A", "AB", "AB ", "ABC", "B\x01", "Z", "  ", "9"};
    auto makeKey = [&] {
        std::string k;
        const int parts = int(random() % 4);
        for (int i = 0; i < parts; ++i) k += pieces[random() % std::size(pieces)];
        return Pad(k.substr(0, 12), 12);
    };
    std::vector<std::string> keys;
    Model model;
    for (uint32_t rec = 1; rec <= 4000; ++rec) {
        keys.push_back(makeKey());
        model.emplace(keys.back(), rec);
    }
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "K", 12, keys).ok());
    idx.reset();
    ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
    CdxCursor c(idx.get(), 0);
    for (int probe = 0; probe < 3000; ++probe) {
        std::string key = makeKey();
        if (probe % 3 == 0) key.resize(random() % 13);  // a shorter key, padded by the seek
        const uint32_t recno = probe % 2 ? 0 : uint32_t(random() % 4100);
        SCOPED_TRACE("key \"" + key + "\" recno " + std::to_string(recno));
        auto expected = model.lower_bound({Pad(key, 12), recno});
        for (int again = 0; again < 2; ++again) {  // the second time the leaf was read
            ASSERT_TRUE(c.Seek(key, recno).ok());
            ASSERT_EQ(c.valid(), expected != model.end());
            if (expected == model.end()) continue;
            EXPECT_EQ(std::string(c.key()), expected->first);
            EXPECT_EQ(c.recno(), expected->second);
        }
        if (expected == model.end()) continue;
        if (probe % 2) {
            ASSERT_TRUE(c.Next().ok());
            auto next = std::next(expected);
            ASSERT_EQ(c.valid(), next != model.end());
            if (next != model.end()) {
                EXPECT_EQ(c.recno(), next->second);
            }
        } else if (expected != model.begin()) {
            ASSERT_TRUE(c.Prev().ok());
            ASSERT_TRUE(c.valid());
            EXPECT_EQ(c.recno(), std::prev(expected)->second);
        }
    }
}

TEST_F(CdxTest, CursorFindsItsPlaceAgainAfterChanges) {
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back(std::to_string(100000 + i * 2));
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    ASSERT_TRUE(Build(*idx, "N", 6, keys).ok());
    CdxCursor c(idx.get(), 0);
    ASSERT_TRUE(c.Seek("101000").ok());
    ASSERT_EQ(c.key(), "101000");
    ASSERT_TRUE(idx->Insert(0, "101001", 9000).ok());
    ASSERT_TRUE(c.Next().ok());
    EXPECT_EQ(c.key(), "101001");
    ASSERT_TRUE(idx->Remove(0, "101001", 9000).ok());  // the cursor's own entry goes
    ASSERT_TRUE(c.Next().ok());
    EXPECT_EQ(c.key(), "101002");
    ASSERT_TRUE(idx->Remove(0, "101002", 502).ok());
    ASSERT_TRUE(c.Prev().ok());
    EXPECT_EQ(c.key(), "101000");
}

TEST_F(CdxTest, BuildReportsRisingProgressEndingAtHundred) {
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    for (uint32_t n : {0u, 1u, 7u, 5000u}) {
        std::vector<int> seen;
        TagSpec tagSpec{"P", "P", "", 4, false};
        Status s = idx->BuildTag(
            tagSpec, n,
            [](uint32_t rec, char* out) {
                char text[8];
                std::snprintf(text, sizeof text, "%04u", rec % 10000);
                std::memcpy(out, text, 4);
                return true;
            },
            [&](int p) { seen.push_back(p); });
        ASSERT_TRUE(s.ok()) << s.message();
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.front(), 1);
        EXPECT_EQ(seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        uint64_t entries = 0;
        ASSERT_TRUE(idx->CheckTag(0, &entries).ok());
        EXPECT_EQ(entries, n);  // the rebuild replaced the tag
    }
    EXPECT_EQ(idx->tagCount(), 1);
}

TEST_F(CdxTest, BuildKeepsEqualKeysInRecordOrder) {
    // Few distinct keys over many records, in memory and spilled: the entries
    // of each key come by ascending record number.
    for (uint32_t n : {5000u, 400000u}) {
        fs::remove(path_);
        std::unique_ptr<CdxIndex> idx;
        ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
        TagSpec tagSpec{"KEYS", "upper(KEYS)", "", 60, false};
        const char* words[] = {"HOME,WORK", "JOE", "BETTY,SCHOOL"};
        Status s = idx->BuildTag(
            tagSpec, n,
            [&](uint32_t rec, char* out) {
                std::string k(words[rec % 3]);
                k.resize(60, ' ');
                std::copy(k.begin(), k.end(), out);
                return true;
            },
            nullptr);
        ASSERT_TRUE(s.ok()) << s.message();
        uint64_t entries = 0;
        ASSERT_TRUE(idx->CheckTag(0, &entries).ok());
        EXPECT_EQ(entries, n);
        CdxCursor c(idx.get(), 0);
        ASSERT_TRUE(c.First().ok());
        std::string lastKey;
        uint32_t lastRec = 0, seen = 0;
        while (c.valid()) {
            const std::string k(c.key());
            if (k == lastKey) {
                ASSERT_GT(c.recno(), lastRec);
            }
            lastKey = k;
            lastRec = c.recno();
            ++seen;
            ASSERT_TRUE(c.Next().ok());
        }
        EXPECT_EQ(seen, n);
    }
}

TEST_F(CdxTest, BuildBeyondTheSortMemorySpillsRunsAndMergesThem) {
    // 400,000 keys of 60 bytes do not fit the sort budget at once.
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
    TagSpec tagSpec{"KEYS", "upper(KEYS)", "", 60, false};
    const uint32_t n = 400000;
    auto keyText = [](uint32_t rec) {
        uint32_t h = rec * 2654435761u;
        char buf[61];
        std::snprintf(buf, sizeof buf, "%08X,%-51u", h, rec % 977);
        return std::string(buf, 60);
    };
    Status s = idx->BuildTag(
        tagSpec, n,
        [&](uint32_t rec, char* out) {
            std::string k = keyText(rec);
            std::copy(k.begin(), k.end(), out);
            return rec % 10 != 0;
        },
        nullptr);
    ASSERT_TRUE(s.ok()) << s.message();
    uint64_t entries = 0;
    ASSERT_TRUE(idx->CheckTag(0, &entries).ok());
    EXPECT_EQ(entries, n - n / 10);
    // No sort file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    CdxCursor c(idx.get(), 0);
    ASSERT_TRUE(c.Seek(keyText(12345)).ok());
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.recno(), 12345u);
}

TEST_F(CdxTest, BuildInSlicesWritesTheSameFileAsABuildInOne) {
    // Slices read at the same time, merged from memory (5,000 keys) and from
    // spilled runs (400,000 keys of 60 bytes), with equal keys across slices
    // and records the condition leaves out.
    TagSpec tagSpec{"KEYS", "upper(KEYS)", "", 60, false};
    const CdxIndex::KeyFunction keyOf = [](uint32_t rec, char* out) {
        char buf[61];
        std::snprintf(buf, sizeof buf, "%08X,%-51u", (rec % 5003) * 2654435761u, rec % 977);
        std::memcpy(out, buf, 60);
        return rec % 10 != 0;
    };
    for (uint32_t n : {5000u, 400000u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> files[2];
        for (int slices : {1, 3}) {
            fs::remove(path_);
            std::unique_ptr<CdxIndex> idx;
            ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
            std::vector<int> seen;
            Status s =
                idx->BuildTag(tagSpec, n, std::vector<CdxIndex::KeyFunction>(size_t(slices), keyOf),
                              [&](int p) { seen.push_back(p); });
            ASSERT_TRUE(s.ok()) << s.message();
            uint64_t entries = 0;
            ASSERT_TRUE(idx->CheckTag(0, &entries).ok());
            EXPECT_EQ(entries, n - n / 10);
            idx.reset();
            files[slices == 1 ? 0 : 1] = ReadFile();
            // Reading and writing each report their share step by step.
            EXPECT_GE(seen.size(), 90u);
            EXPECT_EQ(seen.back(), 100);
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
        EXPECT_TRUE(files[0] == files[1]) << "the sliced build wrote another file";
    }
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// Damaged files: each case patches a sound file and expects an error naming the
// file from Open or from reading the tag, never a crash, and the file left as
// it was.
class CdxDamageTest : public CdxTest {
  protected:
    // A tag of three levels: root, interior pages, leaves.
    void MakeSoundFile() {
        std::vector<std::string> keys;
        for (int i = 0; i < 6000; ++i) keys.push_back("KEY" + std::to_string(i * 7919 % 6000));
        std::unique_ptr<CdxIndex> idx;
        ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
        ASSERT_TRUE(Build(*idx, "LONG", 40, keys).ok());
        idx.reset();
        bytes_ = ReadFile();
        // Find the pages: directory leaf -> tag header -> root -> first child -> leaf.
        dirLeaf_ = GetLE32(&bytes_[cdx::kHdrRoot]);
        tagHeader_ = Entry0Recno(dirLeaf_);
        root_ = GetLE32(&bytes_[tagHeader_ + cdx::kHdrRoot]);
        ASSERT_EQ(GetLE16(&bytes_[root_]) & cdx::kAttrLeaf, 0);
        interior_ = Child(root_, 0);
        ASSERT_EQ(GetLE16(&bytes_[interior_]) & cdx::kAttrLeaf, 0);
        leaf_ = Child(interior_, 0);
        ASSERT_NE(GetLE16(&bytes_[leaf_]) & cdx::kAttrLeaf, 0);
        secondLeaf_ = GetLE32(&bytes_[leaf_ + cdx::kNodeRight]);
    }
    uint32_t Entry0Recno(uint32_t leaf) const {
        const uint8_t* p = &bytes_[leaf];
        uint64_t v = 0;
        for (int b = p[cdx::kLeafEntryBytes] - 1; b >= 0; --b)
            v = (v << 8) | p[cdx::kLeafEntries + b];
        return uint32_t(v & GetLE32(p + cdx::kLeafRecnoMask));
    }
    uint32_t Child(uint32_t page, int i) const {
        return GetBE32(&bytes_[page + cdx::kInteriorEntries + size_t(i) * (40 + 8) + 44]);
    }

  public:
    std::vector<uint8_t> bytes_;
    uint32_t dirLeaf_ = 0, tagHeader_ = 0, root_ = 0, interior_ = 0, leaf_ = 0, secondLeaf_ = 0;
};

struct Damage {
    const char* what;
    std::function<void(CdxDamageTest&, std::vector<uint8_t>&)> patch;
};

TEST_F(CdxDamageTest, DamagedFilesGiveErrorsAndStayUntouched) {
    MakeSoundFile();
    const std::vector<Damage> cases = {
        {"truncated inside the header", [](auto&, auto& b) { b.resize(1000); }},
        {"truncated inside the tree", [](auto&, auto& b) { b.resize(b.size() / 2 / 512 * 512); }},
        {"cut mid-page", [](auto&, auto& b) { b.resize(b.size() - 300); }},
        {"directory root past the end",
         [](auto&, auto& b) { PutLE32(&b[0], uint32_t(b.size() + 512)); }},
        {"directory root off a page boundary", [](auto&, auto& b) { PutLE32(&b[0], 1024 + 7); }},
        {"directory key length", [](auto&, auto& b) { PutLE16(&b[cdx::kHdrKeyLength], 12); }},
        {"not a compound index", [](auto&, auto& b) { b[cdx::kHdrOptions] = 0; }},
        {"free list past the end",
         [](auto&, auto& b) { PutLE32(&b[cdx::kHdrFreeList], uint32_t(b.size())); }},
        {"tag root past the end",
         [](auto& t, auto& b) { PutLE32(&b[t.tagHeader_], uint32_t(b.size() + 4096)); }},
        {"tag header past the end",
         [](auto& t, auto& b) {
             // The directory entry's record number is the header offset.
             uint8_t* e = &b[t.dirLeaf_ + cdx::kLeafEntries];
             e[2] = 0x7F;
         }},
        {"tag key length zero",
         [](auto& t, auto& b) { PutLE16(&b[t.tagHeader_ + cdx::kHdrKeyLength], 0); }},
        {"tag key length 300",
         [](auto& t, auto& b) { PutLE16(&b[t.tagHeader_ + cdx::kHdrKeyLength], 300); }},
        {"root entry count too big",
         [](auto& t, auto& b) { PutLE16(&b[t.root_ + cdx::kNodeCount], 400); }},
        {"root with no entries",
         [](auto& t, auto& b) { PutLE16(&b[t.root_ + cdx::kNodeCount], 0); }},
        {"interior child pointing at the root",
         [](auto& t, auto& b) { PutBE32(&b[t.interior_ + cdx::kInteriorEntries + 44], t.root_); }},
        {"interior child past the end",
         [](auto& t, auto& b) {
             PutBE32(&b[t.interior_ + cdx::kInteriorEntries + 48 + 44], uint32_t(b.size()));
         }},
        {"interior keys out of order",
         [](auto& t, auto& b) { b[t.interior_ + cdx::kInteriorEntries] = 'z'; }},
        {"leaf count too big",
         [](auto& t, auto& b) { PutLE16(&b[t.leaf_ + cdx::kNodeCount], 300); }},
        {"leaf record bits too wide",
         [](auto& t, auto& b) { b[t.leaf_ + cdx::kLeafRecnoBits] = 40; }},
        {"leaf mask not matching its bits",
         [](auto& t, auto& b) { b[t.leaf_ + cdx::kLeafDupMask] = 0x3; }},
        {"leaf entry size zero", [](auto& t, auto& b) { b[t.leaf_ + cdx::kLeafEntryBytes] = 0; }},
        {"leaf key bytes overrunning the entries",
         [](auto& t, auto& b) {
             // Every entry claims its whole key is stored.
             uint8_t* p = &b[t.leaf_];
             const int eb = p[cdx::kLeafEntryBytes], rb = p[cdx::kLeafRecnoBits];
             for (int i = 0; i < GetLE16(p + cdx::kNodeCount); ++i) {
                 uint64_t v = 0;
                 for (int k = eb - 1; k >= 0; --k) v = (v << 8) | p[cdx::kLeafEntries + i * eb + k];
                 v &= (uint64_t(1) << rb) - 1;
                 for (int k = 0; k < eb; ++k)
                     p[cdx::kLeafEntries + i * eb + k] = uint8_t(v >> (8 * k));
             }
         }},
        {"sibling loop",
         [](auto& t, auto& b) { PutLE32(&b[t.secondLeaf_ + cdx::kNodeRight], t.leaf_); }},
        {"sibling pointing at itself",
         [](auto& t, auto& b) { PutLE32(&b[t.leaf_ + cdx::kNodeRight], t.leaf_); }},
        {"sibling past the end",
         [](auto& t, auto& b) {
             PutLE32(&b[t.leaf_ + cdx::kNodeRight], uint32_t(b.size() + 512));
         }},
        {"leaf keys out of order",
         [](auto& t, auto& b) {
             // The first stored key text sits at the very end of the page.
             b[t.leaf_ + cdx::kPageSize - 1] = 'z';
             b[t.leaf_ + cdx::kPageSize - 2] = 'z';
         }},
        {"leaf where an interior page belongs",
         [](auto& t, auto& b) { PutBE32(&b[t.root_ + cdx::kInteriorEntries + 44], t.leaf_); }},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = bytes_;
        d.patch(*this, damaged);
        WriteFile(damaged);
        {
            std::unique_ptr<CdxIndex> idx;
            Status s = CdxIndex::Open(path_, &idx);
            if (s.ok()) {
                // The fault shows when the tag is read: a full check, a walk
                // each way, seeks, and a change.
                ASSERT_EQ(idx->tagCount(), 1);
                std::vector<Status> seen;
                seen.push_back(idx->CheckTag(0));
                CdxCursor c(idx.get(), 0);
                Status w = c.First();
                for (int steps = 0; w.ok() && c.valid() && steps < 100000; ++steps) w = c.Next();
                seen.push_back(w);
                w = c.Last();
                for (int steps = 0; w.ok() && c.valid() && steps < 100000; ++steps) w = c.Prev();
                seen.push_back(w);
                for (const char* k : {"", "KEY1", "KEY5", "z"}) seen.push_back(c.Seek(k));
                const bool anyError =
                    std::any_of(seen.begin(), seen.end(), [](const Status& x) { return !x.ok(); });
                ASSERT_TRUE(anyError) << "damage went unnoticed";
                for (const Status& x : seen) {
                    if (!x.ok()) {
                        EXPECT_NE(x.message().find("T.CDX"), std::string::npos) << x.message();
                    }
                }
            } else {
                EXPECT_NE(s.message().find("T.CDX"), std::string::npos) << s.message();
            }
        }
        EXPECT_EQ(ReadFile(), damaged) << "the damaged file was changed";
    }
}

// A tag whose interior key lies below what its leaf holds took an insert at
// the end of the wrong leaf, and a walk then came out of order. The file is
// what the fuzzer found; the changes are the ones it made.
TEST_F(CdxTest, ChangesToADamagedTagNeverPutAWalkOutOfOrder) {
    const fs::path fixture = fs::path(XBASE_TEST_FIXTURES) / "fuzz_cdx-walk-out-of-order.bin";
    std::ifstream in(fixture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    WriteFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::unique_ptr<CdxIndex> idx;
    ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
    ASSERT_GE(idx->tagCount(), 1);
    EXPECT_FALSE(idx->CheckTag(0).ok()) << "the fixture is damaged";
    idx->SetCacheBudget(4096);
    const int kl = idx->tag(0).keyLength;
    const uint32_t base = 1 + uint32_t(bytes.size() % 97);
    for (uint32_t i = 0; i < 24; ++i) {
        const std::string key = bytes.substr((i * 7) % (bytes.size() + 1), size_t(kl));
        (void)idx->Insert(0, key, base + i * 13);
        if (i % 3 == 0) (void)idx->Remove(0, key, base + i * 13);
    }
    (void)idx->Flush();
    CdxCursor c(idx.get(), 0);
    Status s = c.First();
    std::string previous;
    uint32_t previousRecno = 0;
    for (int steps = 0; s.ok() && c.valid() && steps < 10000; ++steps) {
        const std::string key(c.key());
        if (steps > 0) {
            ASSERT_TRUE(key > previous || (key == previous && c.recno() > previousRecno))
                << "entry " << steps << " (record " << c.recno() << ") is out of order";
        }
        previous = key;
        previousRecno = c.recno();
        s = c.Next();
    }
}

TEST_F(CdxTest, InterruptedWritesLeaveTheFileMarkedForRebuilding) {
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i) keys.push_back(std::to_string(i * 31 % 5000));
    {
        std::unique_ptr<CdxIndex> idx;
        ASSERT_TRUE(CdxIndex::Create(path_, &idx).ok());
        ASSERT_TRUE(Build(*idx, "K", 8, keys).ok());
        for (uint32_t r = 5001; r <= 5400; ++r)
            ASSERT_TRUE(idx->Insert(0, std::string("N").append(std::to_string(r)), r).ok());
        ASSERT_TRUE(idx->Flush().ok());
    }
    auto openMarked = [&] {
        std::unique_ptr<CdxIndex> idx;
        Status s = CdxIndex::Open(path_, &idx);
        EXPECT_TRUE(s.ok()) << s.message();
        return idx && idx->wasInterrupted();
    };
    EXPECT_FALSE(openMarked());

    // The process dies part-way through writing a batch, at every point of it.
    bool markedOnce = false;
    for (int allowed = 0; allowed < 8; ++allowed) {
        SCOPED_TRACE(allowed);
        {
            std::unique_ptr<CdxIndex> idx;
            ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
            idx->SetCacheBudget(0);  // every change goes to disk at once
            File::FailWritesAfter(allowed);
            Status s;
            for (uint32_t r = 1; r <= 300 && s.ok(); ++r) s = idx->Remove(0, keys[r - 1], r);
            if (s.ok()) s = idx->Flush();
            EXPECT_FALSE(s.ok());
            // Once failed, the index takes no more changes.
            EXPECT_FALSE(idx->Insert(0, "X", 9999).ok());
        }
        File::FailWritesAfter(-1);
        if (!openMarked()) {
            // Not even the mark went out: the file is as it was, and sound.
            std::unique_ptr<CdxIndex> idx;
            ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
            uint64_t n = 0;
            ASSERT_TRUE(idx->CheckTag(0, &n).ok());
            EXPECT_EQ(n, 5400u);
            continue;
        }
        markedOnce = true;
        // Rebuilding the tag makes the file whole and clean again.
        {
            std::unique_ptr<CdxIndex> idx;
            ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
            ASSERT_TRUE(Build(*idx, "K", 8, keys).ok());
        }
        EXPECT_FALSE(openMarked());
    }
    EXPECT_TRUE(markedOnce);

    // Changes made but never flushed (the process ends before Flush): marked.
    {
        std::unique_ptr<CdxIndex> idx;
        ASSERT_TRUE(CdxIndex::Open(path_, &idx).ok());
        ASSERT_TRUE(idx->Insert(0, "LATE", 7000).ok());
        File::FailWritesAfter(0);
    }
    File::FailWritesAfter(-1);
    EXPECT_TRUE(openMarked());
}

}  // namespace
}  // namespace xbase
