#pragma once
// Sorts (key, record number) entries for a bulk tag build within a memory
// budget: entries collect in memory; when half the budget is full they are
// sorted and written as a run to an anonymous temporary file beside the index
// (on a second thread, while the other half fills), and the runs are merged as
// they are read back. When everything fits in memory no file is made.
//
// Order: key bytes (memcmp), then record number. REQUIRES: each record
// number is added at most once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xbase/Status.h"

namespace xbase {

class CdxSorter {
  public:
    // `expected` is a hint for the number of entries (to size memory).
    CdxSorter(int keyLength, std::string tempDir, size_t memoryBudget, uint64_t expected);
    ~CdxSorter();
    CdxSorter(const CdxSorter&) = delete;
    CdxSorter& operator=(const CdxSorter&) = delete;

    Status Add(const char* key, uint32_t recno);
    // Ends adding; reading starts.
    Status Finish();
    // The next entry in order, or *key == nullptr at the end. The key stays
    // valid until the next call.
    Status Next(const char** key, uint32_t* recno);
    uint64_t count() const { return total_; }

  private:
    struct Item {
        uint64_t prefix;  // 8 record bytes from the group's offset, big-endian
        uint32_t index;   // record's place in the chunk
        uint32_t unused;
    };
    struct Chunk {
        // Records (key, then record number big-endian), items.size() of them.
        // Left uninitialised: every byte is written before it is read.
        std::unique_ptr<char[]> data;
        size_t capacity = 0;  // records data has room for
        std::vector<Item> items;
        std::vector<Item> tmp;  // the sort's scratch
        bool byRecno = true;    // records were added by ascending record number
        uint32_t lastRecno = 0;
        void Clear() {
            items.clear();
            byRecno = true;
            lastRecno = 0;
        }
    };
    struct Run {
        uint64_t offset = 0;  // of its first record in the temporary file
        uint64_t left = 0;    // records not yet buffered
        std::vector<char> buf;
        size_t pos = 0;
        size_t len = 0;
        uint64_t head = 0;   // first 8 bytes of the current record, big-endian
        uint64_t head2 = 0;  // the next 8 (keys often share their first eight)
    };

    // Sorting touches only the chunk given, so it may run on the worker.
    const char* Record(const Chunk& c, const Item& it) const {
        return c.data.get() + size_t(it.index) * recLength_;
    }
    bool Less(const Chunk& c, const Item& a, const Item& b, size_t offset) const;
    void RadixSort(const Chunk& c, Item* a, Item* tmp, size_t n, size_t offset,
                   int byteIndex) const;
    Status SortAndWrite(Chunk& c, uint64_t at) const;
    void Reserve(Chunk& c, size_t records) const;

    Status OpenTempFile();
    Status ReserveRun(size_t records, uint64_t* at);
    Status SpillActive();
    Status WaitWorker();
    Status Refill(Run& run);
    void SiftDown(size_t i);
    bool RunLess(size_t a, size_t b) const;
    void LoadHeads(Run& run) const;

    int keyLength_;
    size_t recLength_;
    std::string tempDir_;
    size_t budget_;
    size_t chunkEntries_;
    uint64_t total_ = 0;
    Chunk chunks_[2];
    int active_ = 0;  // the chunk being filled; the other may be with the worker
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
    Status workerStatus_;
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    std::vector<Run> runs_;
    std::vector<size_t> heap_;  // run indexes, smallest current record on top
    bool merging_ = false;
    size_t next_ = 0;
    std::vector<char> current_;
};

}  // namespace xbase
