#include "xbase/CdxSorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "xbase/CdxFormat.h"

namespace xbase {

namespace {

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

CdxSorter::CdxSorter(int keyLength, std::string tempDir, size_t memoryBudget, uint64_t expected)
    : keyLength_(keyLength),
      recLength_(size_t(keyLength) + 4),
      tempDir_(std::move(tempDir)),
      budget_(memoryBudget) {
    // Two chunks share the budget: one fills while the other is sorted. An
    // entry takes its record, its item and the item's place in the sort's
    // scratch.
    chunkEntries_ = std::max<size_t>(1024, budget_ / 2 / (recLength_ + 2 * sizeof(Item)));
    const size_t reserve = size_t(std::min<uint64_t>(expected, chunkEntries_));
    Reserve(chunks_[0], reserve);
    chunks_[0].items.reserve(reserve);
    chunks_[0].tmp.reserve(reserve);
    current_.resize(recLength_);
}

CdxSorter::~CdxSorter() {
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) ::close(fd_);
}

// Items of one group agree on every record byte before `offset`; their
// prefixes hold the bytes [offset, offset + 8).
bool CdxSorter::Less(const Chunk& c, const Item& a, const Item& b, size_t offset) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (offset + 8 >= recLength_) return false;
    return std::memcmp(Record(c, a) + offset + 8, Record(c, b) + offset + 8,
                       recLength_ - offset - 8) < 0;
}

void CdxSorter::Reserve(Chunk& c, size_t records) const {
    if (records <= c.capacity) return;
    auto grown = std::make_unique_for_overwrite<char[]>(records * recLength_);
    if (!c.items.empty()) std::memcpy(grown.get(), c.data.get(), c.items.size() * recLength_);
    c.data = std::move(grown);
    c.capacity = records;
}

Status CdxSorter::Add(const char* key, uint32_t recno) {
    Chunk* c = &chunks_[active_];
    if (c->items.size() == chunkEntries_) {
        XBASE_RETURN_IF_ERROR(SpillActive());
        c = &chunks_[active_];
    }
    if (recno <= c->lastRecno) c->byRecno = false;
    c->lastRecno = recno;
    if (c->items.size() == c->capacity) {
        Reserve(*c, std::min(chunkEntries_, std::max<size_t>(1024, c->capacity * 2)));
    }
    char* rec = c->data.get() + c->items.size() * recLength_;
    std::memcpy(rec, key, size_t(keyLength_));
    cdx::put32be(reinterpret_cast<uint8_t*>(rec) + keyLength_, recno);
    c->items.push_back({LoadPrefix(rec, recLength_), uint32_t(c->items.size()), 0});
    ++total_;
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

// Sorts the chunk and writes its records, in order, at `at` in the sort file.
Status CdxSorter::SortAndWrite(Chunk& c, uint64_t at) const {
    c.tmp.resize(c.items.size());
    RadixSort(c, c.items.data(), c.tmp.data(), c.items.size(), 0, 0);
    std::vector<char> out(
        std::max(recLength_, std::min<size_t>(1 << 20, c.items.size() * recLength_)));
    size_t used = 0;
    for (const Item& it : c.items) {
        if (used + recLength_ > out.size()) {
            XBASE_RETURN_IF_ERROR(WriteAll(fd_, out.data(), used, at, tempDir_));
            at += used;
            used = 0;
        }
        std::memcpy(out.data() + used, Record(c, it), recLength_);
        used += recLength_;
    }
    return WriteAll(fd_, out.data(), used, at, tempDir_);
}

Status CdxSorter::ReserveRun(size_t records, uint64_t* at) {
    if (fd_ < 0) XBASE_RETURN_IF_ERROR(OpenTempFile());
    Run run;
    run.offset = fileSize_;
    run.left = records;
    *at = fileSize_;
    fileSize_ += uint64_t(records) * recLength_;
    runs_.push_back(std::move(run));
    return Status::Ok();
}

Status CdxSorter::WaitWorker() {
    if (worker_.joinable()) worker_.join();
    Status s = workerStatus_;
    workerStatus_ = Status::Ok();
    return s;
}

// Hands the full chunk to the worker and makes the other one the chunk to fill.
Status CdxSorter::SpillActive() {
    uint64_t at = 0;
    XBASE_RETURN_IF_ERROR(ReserveRun(chunks_[active_].items.size(), &at));
    Chunk* full = &chunks_[active_];
    if (worker_.joinable() && !workerDone_.load(std::memory_order_acquire)) {
        // The worker is still busy with the other chunk: sort this one here
        // rather than wait, and go on filling it afterwards.
        XBASE_RETURN_IF_ERROR(SortAndWrite(*full, at));
        full->Clear();
        return Status::Ok();
    }
    XBASE_RETURN_IF_ERROR(WaitWorker());
    workerDone_.store(false, std::memory_order_relaxed);
    worker_ = std::thread([this, full, at] {
        workerStatus_ = SortAndWrite(*full, at);
        workerDone_.store(true, std::memory_order_release);
    });
    active_ ^= 1;
    Chunk& next = chunks_[active_];
    next.Clear();
    // Sized once, exactly: growing by doubling would overshoot the budget.
    Reserve(next, chunkEntries_);
    next.items.reserve(chunkEntries_);
    next.tmp.reserve(chunkEntries_);
    return Status::Ok();
}

Status CdxSorter::Refill(Run& run) {
    const size_t want = std::min<uint64_t>(run.left, run.buf.size() / recLength_) * recLength_;
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd_, run.buf.data() + got, want - got, off_t(run.offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Status::Error(tempDir_ + ": cannot read the sort file back");
        got += size_t(n);
    }
    run.offset += want;
    run.left -= want / recLength_;
    run.pos = 0;
    run.len = want;
    return Status::Ok();
}

void CdxSorter::LoadHeads(Run& run) const {
    const char* rec = run.buf.data() + run.pos;
    run.head = LoadPrefix(rec, recLength_);
    run.head2 = recLength_ > 8 ? LoadPrefix(rec + 8, recLength_ - 8) : 0;
}

bool CdxSorter::RunLess(size_t a, size_t b) const {
    const Run& x = runs_[a];
    const Run& y = runs_[b];
    if (x.head != y.head) return x.head < y.head;
    if (x.head2 != y.head2) return x.head2 < y.head2;
    if (recLength_ <= 16) return false;
    return std::memcmp(x.buf.data() + x.pos + 16, y.buf.data() + y.pos + 16, recLength_ - 16) < 0;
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

Status CdxSorter::Finish() {
    Chunk& last = chunks_[active_];
    if (runs_.empty()) {
        last.tmp.resize(last.items.size());
        RadixSort(last, last.items.data(), last.tmp.data(), last.items.size(), 0, 0);
        std::vector<Item>().swap(last.tmp);
        return Status::Ok();
    }
    // The last chunk is sorted here while the worker finishes the one before.
    Status s;
    if (!last.items.empty()) {
        uint64_t at = 0;
        s = ReserveRun(last.items.size(), &at);
        if (s.ok()) s = SortAndWrite(last, at);
    }
    Status w = WaitWorker();
    XBASE_RETURN_IF_ERROR(s);
    XBASE_RETURN_IF_ERROR(w);
    for (Chunk& c : chunks_) {
        c.data.reset();
        c.capacity = 0;
        std::vector<Item>().swap(c.items);
        std::vector<Item>().swap(c.tmp);
    }
    merging_ = true;
    const size_t per =
        std::max<size_t>(recLength_ * 16, std::min<size_t>(1 << 20, budget_ / 2 / runs_.size()));
    for (size_t i = 0; i < runs_.size(); ++i) {
        runs_[i].buf.resize(per / recLength_ * recLength_);
        XBASE_RETURN_IF_ERROR(Refill(runs_[i]));
        if (runs_[i].len > 0) {
            LoadHeads(runs_[i]);
            heap_.push_back(i);
        }
    }
    for (size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);
    return Status::Ok();
}

Status CdxSorter::Next(const char** key, uint32_t* recno) {
    const char* rec = nullptr;
    if (!merging_) {
        const Chunk& c = chunks_[active_];
        if (next_ == c.items.size()) {
            *key = nullptr;
            return Status::Ok();
        }
        rec = Record(c, c.items[next_++]);
    } else {
        if (heap_.empty()) {
            *key = nullptr;
            return Status::Ok();
        }
        Run& run = runs_[heap_[0]];
        rec = run.buf.data() + run.pos;
        run.pos += recLength_;
        if (run.pos == run.len) {
            // The refill overwrites the buffer the record is in: keep a copy.
            std::memcpy(current_.data(), rec, recLength_);
            rec = current_.data();
            XBASE_RETURN_IF_ERROR(Refill(run));
        }
        if (run.len == 0) {
            heap_[0] = heap_.back();
            heap_.pop_back();
        } else {
            LoadHeads(run);
        }
        if (!heap_.empty()) SiftDown(0);
    }
    *key = rec;
    *recno = cdx::get32be(reinterpret_cast<const uint8_t*>(rec) + keyLength_);
    return Status::Ok();
}

}  // namespace xbase
