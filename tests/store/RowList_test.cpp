// The chunked row list against a plain sorted vector: many inserts and
// removals at random places, across chunk splits and emptied chunks.

#include "store/RowList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace store;

namespace {

using Entry = std::pair<std::string, uint32_t>;

void ExpectSame(const RowList& list, const std::vector<Entry>& model) {
    ASSERT_EQ(list.Size(), static_cast<int>(model.size()));
    for (int row = 0; row < list.Size(); ++row) {
        ASSERT_EQ(list.KeyAt(row), model[row].first) << "row " << row;
        ASSERT_EQ(list.RecNoAt(row), model[row].second) << "row " << row;
    }
}

TEST(RowListTest, MatchesASortedVectorThroughRandomChanges) {
    std::mt19937 random(42);
    RowList list;
    list.Clear(3);
    std::vector<Entry> model;
    // Built in order first, as a walk does; few distinct keys so that equal
    // keys are ordered by record number; bytes above 0x7F sort high.
    uint32_t next = 1;
    std::set<uint32_t> used;
    for (int i = 0; i < 3000; ++i) {
        std::string key = i < 1000 ? "   " : i < 2000 ? "AAA" : "\xe9zz";
        list.PushBack(key, next);
        used.insert(next);
        model.emplace_back(key, next++);
    }
    ExpectSame(list, model);
    const char* keys[] = {"   ", "AAA", "AAB", "\xe9zz", "BBB"};
    for (int step = 0; step < 20000; ++step) {
        if (random() % 3 != 0 || model.empty()) {
            const std::string key = keys[random() % 5];
            // Record numbers are unique; new ones fall anywhere among the old.
            const uint32_t recno = static_cast<uint32_t>(random() % 1000000) + 1;
            if (!used.insert(recno).second) continue;
            const Entry entry(key, recno);
            auto at = std::lower_bound(model.begin(), model.end(), entry);
            EXPECT_EQ(list.LowerBound(key, recno), at - model.begin());
            EXPECT_EQ(list.Insert(key, recno), at - model.begin());
            model.insert(at, entry);
        } else {
            const int row = static_cast<int>(random() % model.size());
            EXPECT_EQ(list.Find(model[row].first, model[row].second), row);
            EXPECT_EQ(list.FindByScan(model[row].second), row);
            list.RemoveAt(row);
            used.erase(model[row].second);
            model.erase(model.begin() + row);
        }
        if (step % 1000 == 0) ExpectSame(list, model);
    }
    ExpectSame(list, model);
    EXPECT_EQ(list.Find("AAA", 2000000), -1);
    while (!model.empty()) {
        list.RemoveAt(0);
        model.erase(model.begin());
    }
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Insert("AAA", 7), 0);
}

}  // namespace
