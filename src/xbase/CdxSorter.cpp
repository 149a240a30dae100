#include "xbase/CdxSorter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "xbase/CdxFormat.h"
#include "xbase/CdxLeaf.h"

namespace xbase {

namespace {

// Records the merge hands over at a time.
constexpr size_t kBlockBytes = size_t(256) << 10;
// Records gathered for one write of a run.
constexpr size_t kWriteBytes = size_t(1) << 20;

// The first 8 bytes at rec (fewer when len is short, then zero-padded) as a
// big-endian number, so that numbers compare as the bytes do.
uint64_t LoadPrefix(const char* rec, size_t len) {
    if (len >= 8 && std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, rec, 8);
        return __builtin_bswap64(v);
    }
    uint8_t b[8] = {};
    std::memcpy(b, rec, std::min<size_t>(8, len));
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
    return v;
}

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// The sort's memory is tens of megabytes touched for the first time while it
// fills: with 4 KiB pages that is a page fault every few dozen entries.
// Transparent huge pages, where the system offers them on request, take one
// fault per 2 MiB.
void AdviseHugePages(char* p, size_t n) {
#ifdef MADV_HUGEPAGE
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (at + n) & ~(kHugePage - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

Status WriteAll(int fd, const char* p, size_t n, uint64_t at, const std::string& what) {
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, off_t(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return Status::Error(what + ": cannot write the sort file: " + std::strerror(errno));
        }
        p += put;
        n -= size_t(put);
        at += uint64_t(put);
    }
    return Status::Ok();
}

}  // namespace

void RunLanes(int n, const std::function<void(int lane)>& work) {
    std::vector<std::thread> threads;
    std::vector<int> here;
    for (int lane = 1; lane < n; ++lane) {
        try {
            threads.emplace_back(work, lane);
        } catch (const std::system_error&) {
            here.push_back(lane);
        }
    }
    work(0);
    for (int lane : here) work(lane);
    for (std::thread& t : threads) t.join();
}

CdxSorter::CdxSorter(int keyLength, std::string tempDir, size_t memoryBudget, uint64_t expected,
                     int lanes)
    : keyLength_(keyLength),
      recLength_(size_t(keyLength) + 4),
      tempDir_(std::move(tempDir)),
      lanes_(size_t(std::max(1, lanes))) {
    // The lanes share the budget. An entry takes its record, its item and the
    // item's place in the sort's scratch. A lane sized for fewer entries than
    // its share of `expected` writes runs, through a buffer of its own.
    const size_t n = lanes_.size();
    const size_t perEntry = recLength_ + 2 * sizeof(Item);
    const uint64_t perLane = (expected + n - 1) / n;
    const size_t outBytes = std::max(recLength_, kWriteBytes / recLength_ * recLength_);
    size_t entries = memoryBudget / n / perEntry;
    size_t out = 0;
    if (entries < perLane) {
        out = outBytes;
        entries = (memoryBudget / n > out ? memoryBudget / n - out : 0) / perEntry;
    } else {
        entries = size_t(perLane);
    }
    entries = std::max<size_t>(entries, 16);
    const size_t laneBytes = entries * perEntry + out;
    blockEntries_ =
        size_t(std::min<uint64_t>(std::max<size_t>(1, kBlockBytes / recLength_), expected + 1));
    const size_t blockBytes = blockEntries_ * recLength_;
    lanesBytes_ = n * laneBytes;
    const size_t arenaBytes = lanesBytes_ + 2 * blockBytes;
    // Room to start on a huge page boundary when the arena spans several.
    const size_t slack = arenaBytes >= 2 * kHugePage ? kHugePage : 0;
    arena_ = std::make_unique_for_overwrite<char[]>(arenaBytes + slack);
    char* base = arena_.get();
    if (slack) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(base);
        base += ((at + kHugePage - 1) & ~(kHugePage - 1)) - at;
        AdviseHugePages(base, arenaBytes);
    }
    lanesArea_ = base;
    for (size_t i = 0; i < n; ++i) {
        Chunk& c = lanes_[i];
        char* p = base + i * laneBytes;
        c.capacity = entries;
        c.data = p;
        c.items = reinterpret_cast<Item*>(p + entries * recLength_);
        c.tmp = c.items + entries;
        c.out = out ? reinterpret_cast<char*>(c.tmp + entries) : nullptr;
        c.outSize = out;
    }
    blocks_[0].data = base + lanesBytes_;
    blocks_[1].data = blocks_[0].data + blockBytes;
}

CdxSorter::~CdxSorter() {
    if (merger_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        merger_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

uint64_t CdxSorter::count() const {
    if (finished_) return total_;
    uint64_t n = 0;
    for (const Chunk& c : lanes_) n += c.added;
    return n;
}

// Items of one group agree on every record byte before `offset`; their
// prefixes hold the bytes [offset, offset + 8).
bool CdxSorter::Less(const Chunk& c, const Item& a, const Item& b, size_t offset) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (offset + 8 >= recLength_) return false;
    return CompareKeys(Record(c, a) + offset + 8, Record(c, b) + offset + 8,
                       int(recLength_ - offset - 8)) < 0;
}

Status CdxSorter::Add(int lane, const char* key, uint32_t recno) {
    Chunk& c = lanes_[size_t(lane)];
    if (c.count == c.capacity) XBASE_RETURN_IF_ERROR(Spill(c));
    if (recno <= c.lastRecno) c.byRecno = false;
    c.lastRecno = recno;
    char* rec = c.data + c.count * recLength_;
    std::memcpy(rec, key, size_t(keyLength_));
    PutBE32(reinterpret_cast<uint8_t*>(rec) + keyLength_, recno);
    c.items[c.count] = Item{LoadPrefix(rec, recLength_), uint32_t(c.count)};
    ++c.count;
    ++c.added;
    return Status::Ok();
}
// Most significant byte first: a stable counting pass per byte into `tmp`
// and back, then each bucket on its own with the next byte. Once a group's
// eight prefix bytes are used up its prefixes move on to the next eight record
// bytes. Small groups go to a comparison sort, where radix passes cost more
// than they sort.
void CdxSorter::RadixSort(const Chunk& c, Item* a, Item* tmp, size_t n, size_t offset,
                          int byteIndex) const {
    while (true) {
        // Items enter the sort in the order they were added and every radix
        // pass is stable: when they came by ascending record number, a group
        // whose keys are all equal is in order already.
        if (c.byRecno && offset + size_t(byteIndex) >= size_t(keyLength_)) return;
        if (n <= 128 && byteIndex > 0) {
            // The group shares its prefixes' first bytes: compared from the
            // bytes after them, most pairs differ in their prefixes.
            offset += size_t(byteIndex);
            byteIndex = 0;
            if (offset >= recLength_) return;  // records all equal: cannot happen
            for (size_t i = 0; i < n; ++i) {
                a[i].prefix = LoadPrefix(Record(c, a[i]) + offset, recLength_ - offset);
            }
        }
        if (n <= 16) {
            for (size_t i = 1; i < n; ++i) {
                Item v = a[i];
                size_t j = i;
                while (j > 0 && Less(c, v, a[j - 1], offset)) {
                    a[j] = a[j - 1];
                    --j;
                }
                a[j] = v;
            }
            return;
        }
        if (n <= 128) {
            std::sort(a, a + n,
                      [&](const Item& x, const Item& y) { return Less(c, x, y, offset); });
            return;
        }
        if (byteIndex >= 8) {
            offset += 8;
            if (offset >= recLength_) return;  // records all equal: cannot happen
            for (size_t i = 0; i < n; ++i) {
                a[i].prefix = LoadPrefix(Record(c, a[i]) + offset, recLength_ - offset);
            }
            byteIndex = 0;
            continue;
        }
        const int shift = 56 - 8 * byteIndex;
        uint32_t count[256] = {};
        for (size_t i = 0; i < n; ++i) ++count[(a[i].prefix >> shift) & 0xFF];
        if (count[(a[0].prefix >> shift) & 0xFF] == n) {
            // One bucket only: skip every prefix byte the whole group shares
            // in one pass rather than a counting pass per byte (keys often
            // share long runs, such as a common word or trailing blanks).
            uint64_t diff = 0;
            for (size_t i = 1; i < n; ++i) diff |= a[i].prefix ^ a[0].prefix;
            byteIndex = diff == 0 ? 8 : std::countl_zero(diff) / 8;
            continue;
        }
        uint32_t start[256], next[256];
        uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            start[b] = next[b] = sum;
            sum += count[b];
        }
        for (size_t i = 0; i < n; ++i) tmp[next[(a[i].prefix >> shift) & 0xFF]++] = a[i];
        std::memcpy(a, tmp, n * sizeof(Item));
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1) {
                RadixSort(c, a + start[b], tmp + start[b], count[b], offset, byteIndex + 1);
            }
        }
        return;
    }
}

Status CdxSorter::OpenTempFile() {
#ifdef O_TMPFILE
    fd_ = ::open(tempDir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        std::string name = tempDir_ + "/.cdxsort-XXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) {
            return Status::Error(tempDir_ +
                                 ": cannot make a temporary sort file: " + std::strerror(errno));
        }
        ::unlink(name.c_str());
    }
    return Status::Ok();
}

void CdxSorter::Sort(Chunk& c) const {
    RadixSort(c, c.items, c.tmp, c.count, 0, 0);
}

// Sorts the chunk and writes its records, in order, at `at` in the sort file.
Status CdxSorter::SortAndWrite(Chunk& c, uint64_t at) const {
    Sort(c);
    std::vector<char> spare;
    char* out = c.out;
    size_t outSize = c.outSize;
    if (!out) {
        spare.resize(std::max(recLength_, kWriteBytes / recLength_ * recLength_));
        out = spare.data();
        outSize = spare.size();
    }
    size_t used = 0;
    for (size_t i = 0; i < c.count; ++i) {
        if (used + recLength_ > outSize) {
            XBASE_RETURN_IF_ERROR(WriteAll(fd_, out, used, at, tempDir_));
            at += used;
            used = 0;
        }
        std::memcpy(out + used, Record(c, c.items[i]), recLength_);
        used += recLength_;
    }
    return WriteAll(fd_, out, used, at, tempDir_);
}

// Writes the lane's full chunk as a run and empties it.
Status CdxSorter::Spill(Chunk& c) {
    uint64_t at = 0;
    {
        std::lock_guard<std::mutex> lock(fileMutex_);
        if (fd_ < 0) XBASE_RETURN_IF_ERROR(OpenTempFile());
        Run run;
        run.offset = at = fileSize_;
        run.left = c.count;
        fileSize_ += uint64_t(c.count) * recLength_;
        runs_.push_back(std::move(run));
    }
    XBASE_RETURN_IF_ERROR(SortAndWrite(c, at));
    c.Clear();
    return Status::Ok();
}

Status CdxSorter::Finish() {
    // When any lane had to write a run, every lane writes what it holds, so
    // that the merge reads files only and the chunks' memory goes back before
    // the read buffers are made; otherwise the sorted chunks are merged as
    // they are.
    const bool spilled = !runs_.empty();
    std::vector<Status> sorted(lanes_.size());
    RunLanes(lanes(), [&](int lane) {
        Chunk& c = lanes_[size_t(lane)];
        if (c.count == 0) return;
        if (spilled) {
            sorted[size_t(lane)] = Spill(c);
        } else {
            Sort(c);
        }
    });
    for (const Status& s : sorted) XBASE_RETURN_IF_ERROR(s);
    const uint64_t total = count();
    total_ = total;
    if (spilled) {
        // The chunks are written: their memory holds the read buffers.
        for (Chunk& c : lanes_) c = Chunk();
        const size_t per =
            std::max<size_t>(recLength_ * 16,
                             std::min<size_t>(size_t(1) << 20, lanesBytes_ / runs_.size())) /
            recLength_ * recLength_;
        for (size_t i = 0; i < runs_.size(); ++i) {
            Run& run = runs_[i];
            run.bufSize = per;
            if ((i + 1) * per <= lanesBytes_) {
                run.buf = lanesArea_ + i * per;
            } else {
                run.own = std::make_unique_for_overwrite<char[]>(per);
                run.buf = run.own.get();
            }
        }
    } else {
        for (Chunk& c : lanes_) {
            if (c.count == 0) continue;
            Run run;
            run.chunk = &c;
            runs_.push_back(std::move(run));
        }
    }
    for (size_t i = 0; i < runs_.size(); ++i) {
        XBASE_RETURN_IF_ERROR(Advance(runs_[i]));
        if (runs_[i].rec) {
            LoadHeads(runs_[i]);
            heap_.push_back(i);
        }
    }
    for (size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);

    finished_ = true;
    if (total > blockEntries_) {
        try {
            merger_ = std::thread(&CdxSorter::MergeAhead, this);
        } catch (const std::system_error&) {
            // Merged block by block as they are read instead.
        }
    }
    return Status::Ok();
}

Status CdxSorter::Advance(Run& run) const {
    if (run.chunk) {
        const Chunk& c = *run.chunk;
        run.rec = run.next < c.count ? Record(c, c.items[run.next++]) : nullptr;
        return Status::Ok();
    }
    if (run.pos == run.len) {
        if (run.left == 0) {
            run.rec = nullptr;
            return Status::Ok();
        }
        const size_t want = std::min<uint64_t>(run.left, run.bufSize / recLength_) * recLength_;
        size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(fd_, run.buf + got, want - got, off_t(run.offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Status::Error(tempDir_ + ": cannot read the sort file back");
            got += size_t(n);
        }
        run.offset += want;
        run.left -= want / recLength_;
        run.pos = 0;
        run.len = want;
    }
    run.rec = run.buf + run.pos;
    run.pos += recLength_;
    return Status::Ok();
}

void CdxSorter::LoadHeads(Run& run) const {
    run.head = LoadPrefix(run.rec, recLength_);
    run.head2 = recLength_ > 8 ? LoadPrefix(run.rec + 8, recLength_ - 8) : 0;
}

bool CdxSorter::RunLess(size_t a, size_t b) const {
    const Run& x = runs_[a];
    const Run& y = runs_[b];
    if (x.head != y.head) return x.head < y.head;
    if (x.head2 != y.head2) return x.head2 < y.head2;
    if (recLength_ <= 16) return false;
    return CompareKeys(x.rec + 16, y.rec + 16, int(recLength_ - 16)) < 0;
}

void CdxSorter::SiftDown(size_t i) {
    const size_t n = heap_.size();
    while (true) {
        size_t l = 2 * i + 1, m = i;
        if (l < n && RunLess(heap_[l], heap_[m])) m = l;
        if (l + 1 < n && RunLess(heap_[l + 1], heap_[m])) m = l + 1;
        if (m == i) return;
        std::swap(heap_[i], heap_[m]);
        i = m;
    }
}

// Moves the next records in order into `block`, as many as it holds.
Status CdxSorter::FillBlock(Block& block) {
    char* out = block.data;
    size_t n = 0;
    while (n < blockEntries_ && !heap_.empty()) {
        Run& run = runs_[heap_[0]];
        std::memcpy(out + n * recLength_, run.rec, recLength_);
        ++n;
        XBASE_RETURN_IF_ERROR(Advance(run));
        if (!run.rec) {
            heap_[0] = heap_.back();
            heap_.pop_back();
        } else {
            LoadHeads(run);
        }
        if (heap_.size() > 1) SiftDown(0);
    }
    block.count = n;
    return Status::Ok();
}

// The merge thread: fills the blocks in turn, each once the reader has let
// go of it, until the runs are done, the reader is gone or a read fails.
void CdxSorter::MergeAhead() {
    Status s;
    int k = 0;
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !filled_[k] || stop_; });
            if (stop_) break;
        }
        s = FillBlock(blocks_[k]);
        if (!s.ok()) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (blocks_[k].count > 0) filled_[k] = true;
        changed_.notify_all();
        if (heap_.empty()) break;
        k ^= 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mergeStatus_ = s;
    mergeDone_ = true;
    changed_.notify_all();
}

// Gives back the block the reader holds and takes the next one; *got is
// false at the end.
Status CdxSorter::TakeBlock(bool* got) {
    *got = false;
    readPos_ = 0;
    if (!merger_.joinable()) {
        XBASE_RETURN_IF_ERROR(FillBlock(blocks_[0]));
        reading_ = 0;
        holding_ = true;
        *got = blocks_[0].count > 0;
        return Status::Ok();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        filled_[reading_] = false;
        reading_ ^= 1;
        holding_ = false;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return filled_[reading_] || mergeDone_; });
    if (!filled_[reading_]) return mergeStatus_;
    holding_ = true;
    *got = true;
    return Status::Ok();
}

Status CdxSorter::Next(const char** key, uint32_t* recno) {
    *key = nullptr;
    if (!finished_) return Status::Error(tempDir_ + ": sorted entries read before the sort ended");
    if (!holding_ || readPos_ == blocks_[reading_].count) {
        bool got = false;
        XBASE_RETURN_IF_ERROR(TakeBlock(&got));
        if (!got) return Status::Ok();
    }
    const char* rec = blocks_[reading_].data + readPos_ * recLength_;
    ++readPos_;
    *key = rec;
    *recno = GetBE32(reinterpret_cast<const uint8_t*>(rec) + keyLength_);
    return Status::Ok();
}

}  // namespace xbase
