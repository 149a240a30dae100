#pragma once
// The listed records of the task table in order: entries (key, record number)
// ascending by key bytes, then by record number, which is how the compound
// index orders equal keys. Every key has the same width (0 in record number
// order).
//
// Entries live in chunks of a bounded size, so a lookup by row is a binary
// search over the chunks and an insert or removal moves at most one chunk:
// no change costs work proportional to the whole list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class RowList {
  public:
    // Empties the list; from now on every key is `keyWidth` bytes.
    void Clear(int keyWidth);
    int KeyWidth() const { return keyWidth_; }
    int Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // REQUIRES: (key, recno) not less than the last entry; key.size() == KeyWidth().
    void PushBack(std::string_view key, uint32_t recno);

    // REQUIRES: 0 <= row < Size().
    uint32_t RecNoAt(int row) const;
    std::string_view KeyAt(int row) const;

    // The first row whose entry is not less than (key, recno); Size() when none.
    int LowerBound(std::string_view key, uint32_t recno) const;
    // The row of (key, recno); -1 when absent.
    int Find(std::string_view key, uint32_t recno) const;
    // The row of `recno` by looking at every entry; -1 when absent. For lists
    // whose keys are not known to the caller.
    int FindByScan(uint32_t recno) const;

    // Inserts at the entry's place; returns its row.
    int Insert(std::string_view key, uint32_t recno);
    // REQUIRES: 0 <= row < Size().
    void RemoveAt(int row);

  private:
    struct Chunk {
        std::vector<uint32_t> recnos;
        std::string keys;  // recnos.size() keys of keyWidth_ bytes each
    };
    static constexpr int kChunkTarget = 1024;
    static constexpr int kChunkMax = 2 * kChunkTarget;

    // Index of the chunk holding `row`, and the row's place in it.
    std::pair<int, int> Locate(int row) const;
    std::string_view ChunkKey(const Chunk& chunk, int i) const;
    bool Less(std::string_view keyA, uint32_t recA, std::string_view keyB, uint32_t recB) const;
    int LowerBoundInChunk(const Chunk& chunk, std::string_view key, uint32_t recno) const;
    void RecountFrom(int chunk);

    int keyWidth_ = 0;
    int size_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<int> firstRow_;  // first row of each chunk
};

}  // namespace store
