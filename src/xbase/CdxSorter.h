#pragma once
// Sorts (key, record number) entries for a bulk tag build within a memory
// budget. Entries come in through lanes, each fed by a thread of its own (a
// build gives each lane a slice of the table). A lane collects entries in a
// chunk of the budget; when its chunk is full the lane sorts it and writes it
// as a run to an anonymous temporary file beside the index. Finish sorts what
// the lanes hold; reading then merges the runs (or, when nothing had to be
// written, the lanes' chunks), on a second thread a block of entries ahead of
// the reader.
//
// Order: key bytes (memcmp), then record number. REQUIRES: each record
// number is added at most once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xbase/Status.h"

namespace xbase {

class CdxSorter {
  public:
    // `expected` is a hint for the number of entries (to size memory).
    CdxSorter(int keyLength, std::string tempDir, size_t memoryBudget, uint64_t expected,
              int lanes = 1);
    ~CdxSorter();
    CdxSorter(const CdxSorter&) = delete;
    CdxSorter& operator=(const CdxSorter&) = delete;

    int lanes() const { return int(lanes_.size()); }
    // Adds an entry through `lane`. Lanes may be fed at the same time from
    // different threads, each lane from one thread at a time.
    Status Add(int lane, const char* key, uint32_t recno);
    // Ends adding (every lane has stopped); reading starts.
    Status Finish();
    // The next entry in order, or *key == nullptr at the end. The key stays
    // valid until the next call.
    Status Next(const char** key, uint32_t* recno);
    uint64_t count() const;

  private:
    // Eight record bytes from the group's offset, big-endian, and the
    // record's place in its chunk; packed, as a chunk holds millions of them.
    struct __attribute__((packed)) Item {
        uint64_t prefix;
        uint32_t index;
    };
    struct Chunk {
        // Records (key, then record number big-endian) and their items, count
        // of each; tmp is the sort's scratch, out gathers records in order on
        // their way to the file (null when the entries were expected to fit).
        // All in the arena, left uninitialised: every byte is written before
        // it is read.
        char* data = nullptr;
        Item* items = nullptr;
        Item* tmp = nullptr;
        char* out = nullptr;
        size_t outSize = 0;
        size_t capacity = 0;  // entries there is room for
        size_t count = 0;
        bool byRecno = true;  // records were added by ascending record number
        uint32_t lastRecno = 0;
        uint64_t added = 0;  // entries the lane has taken in all
        void Clear() {
            count = 0;
            byRecno = true;
            lastRecno = 0;
        }
    };
    // A sorted source for the merge: a chunk's items, or a run in the file
    // read back a buffer at a time.
    struct Run {
        const Chunk* chunk = nullptr;
        size_t next = 0;
        uint64_t offset = 0;  // of the next record not yet buffered
        uint64_t left = 0;    // records not yet buffered
        char* buf = nullptr;
        size_t bufSize = 0;
        std::unique_ptr<char[]> own;  // buf, when the arena had no room for it
        size_t pos = 0;
        size_t len = 0;
        const char* rec = nullptr;  // current record; null once the run is done
        uint64_t head = 0;          // first 8 bytes of rec, big-endian
        uint64_t head2 = 0;         // the next 8 (keys often share their first eight)
    };
    struct Block {
        char* data = nullptr;
        size_t count = 0;
    };

    const char* Record(const Chunk& c, const Item& it) const {
        return c.data + size_t(it.index) * recLength_;
    }
    bool Less(const Chunk& c, const Item& a, const Item& b, size_t offset) const;
    void RadixSort(const Chunk& c, Item* a, Item* tmp, size_t n, size_t offset,
                   int byteIndex) const;
    void Sort(Chunk& c) const;
    Status SortAndWrite(Chunk& c, uint64_t at) const;
    Status Spill(Chunk& c);

    Status OpenTempFile();
    Status Advance(Run& run) const;
    void LoadHeads(Run& run) const;
    bool RunLess(size_t a, size_t b) const;
    void SiftDown(size_t i);
    Status FillBlock(Block& block);
    void MergeAhead();
    Status TakeBlock(bool* got);

    int keyLength_;
    size_t recLength_;
    std::string tempDir_;
    std::vector<Chunk> lanes_;
    // All the sort's memory in one piece, carved into the lanes' chunks and
    // the read blocks; once the chunks are written, their part holds the
    // runs' read buffers.
    std::unique_ptr<char[]> arena_;
    char* lanesArea_ = nullptr;
    size_t lanesBytes_ = 0;

    std::mutex fileMutex_;  // guards the file's creation and its run list while lanes add
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    std::vector<Run> runs_;
    std::vector<size_t> heap_;  // run indexes, smallest current record on top

    // Reading: the merge fills two blocks in turn; the reader holds one.
    size_t blockEntries_ = 0;
    Block blocks_[2];
    bool filled_[2] = {false, false};
    int reading_ = 0;  // the block the reader takes next or holds
    bool holding_ = false;
    size_t readPos_ = 0;
    bool finished_ = false;
    uint64_t total_ = 0;      // entries added, once finished
    bool mergeDone_ = false;  // the merge has written its last block (or failed)
    bool stop_ = false;       // the reader is gone: the merge ends
    Status mergeStatus_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread merger_;  // not started when the entries fit in one block
};

// Runs work(0) on this thread and work(1) ... work(n - 1) on threads of their
// own, and returns when all are done. A lane whose thread cannot be started
// runs here after work(0).
void RunLanes(int n, const std::function<void(int lane)>& work);

}  // namespace xbase
