#include "xbase/CdxSorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "xbase/CdxFormat.h"

namespace xbase {

namespace {

uint64_t LoadPrefix(const char* rec, size_t len) {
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
    chunkEntries_ = std::max<size_t>(1024, budget_ / (recLength_ + sizeof(Item)));
    const size_t reserve = size_t(std::min<uint64_t>(expected, chunkEntries_));
    data_.reserve(reserve * recLength_);
    items_.reserve(reserve);
    current_.resize(recLength_);
}

CdxSorter::~CdxSorter() {
    if (fd_ >= 0) ::close(fd_);
}

bool CdxSorter::Less(const Item& a, const Item& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (recLength_ <= 8) return false;
    return std::memcmp(Record(a) + 8, Record(b) + 8, recLength_ - 8) < 0;
}

Status CdxSorter::Add(const char* key, uint32_t recno) {
    if (items_.size() == chunkEntries_) XBASE_RETURN_IF_ERROR(SpillChunk());
    const size_t at = data_.size();
    data_.resize(at + recLength_);
    char* rec = data_.data() + at;
    std::memcpy(rec, key, size_t(keyLength_));
    cdx::put32be(reinterpret_cast<uint8_t*>(rec) + keyLength_, recno);
    items_.push_back({LoadPrefix(rec, recLength_), uint32_t(items_.size()), 0});
    ++total_;
    return Status::Ok();
}

// Most significant byte first, in place (American flag sort); groups whose
// 8-byte prefixes are all equal, and small groups, go to a comparison sort.
void CdxSorter::RadixSort(Item* a, size_t n, int byteIndex) {
    while (true) {
        if (n <= 24) {
            for (size_t i = 1; i < n; ++i) {
                Item v = a[i];
                size_t j = i;
                while (j > 0 && Less(v, a[j - 1])) {
                    a[j] = a[j - 1];
                    --j;
                }
                a[j] = v;
            }
            return;
        }
        if (byteIndex >= 8 || size_t(byteIndex) >= recLength_) {
            if (recLength_ > 8) {
                std::sort(a, a + n, [this](const Item& x, const Item& y) { return Less(x, y); });
            }
            return;
        }
        const int shift = 56 - 8 * byteIndex;
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i) ++count[(a[i].prefix >> shift) & 0xFF];
        if (count[(a[0].prefix >> shift) & 0xFF] == n) {
            ++byteIndex;  // one bucket only: look at the next byte
            continue;
        }
        size_t start[256], next[256];
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            start[b] = next[b] = sum;
            sum += count[b];
        }
        for (int b = 0; b < 256; ++b) {
            const size_t end = start[b] + count[b];
            while (next[b] < end) {
                Item v = a[next[b]];
                size_t d = (v.prefix >> shift) & 0xFF;
                while (d != size_t(b)) {
                    std::swap(v, a[next[d]++]);
                    d = (v.prefix >> shift) & 0xFF;
                }
                a[next[b]++] = v;
            }
        }
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1) RadixSort(a + start[b], count[b], byteIndex + 1);
        }
        return;
    }
}

void CdxSorter::SortChunk() {
    RadixSort(items_.data(), items_.size(), 0);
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

Status CdxSorter::SpillChunk() {
    if (fd_ < 0) XBASE_RETURN_IF_ERROR(OpenTempFile());
    SortChunk();
    Run run;
    run.offset = fileSize_;
    run.left = items_.size();
    std::vector<char> out;
    out.reserve(std::min<size_t>(1 << 20, items_.size() * recLength_));
    for (const Item& it : items_) {
        if (out.size() + recLength_ > out.capacity()) {
            XBASE_RETURN_IF_ERROR(WriteAll(fd_, out.data(), out.size(), fileSize_, tempDir_));
            fileSize_ += out.size();
            out.clear();
        }
        out.insert(out.end(), Record(it), Record(it) + recLength_);
    }
    XBASE_RETURN_IF_ERROR(WriteAll(fd_, out.data(), out.size(), fileSize_, tempDir_));
    fileSize_ += out.size();
    runs_.push_back(std::move(run));
    items_.clear();
    data_.clear();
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

bool CdxSorter::RunLess(size_t a, size_t b) const {
    const Run& x = runs_[a];
    const Run& y = runs_[b];
    return std::memcmp(x.buf.data() + x.pos, y.buf.data() + y.pos, recLength_) < 0;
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
    if (runs_.empty()) {
        SortChunk();
        return Status::Ok();
    }
    if (!items_.empty()) XBASE_RETURN_IF_ERROR(SpillChunk());
    std::vector<char>().swap(data_);
    std::vector<Item>().swap(items_);
    merging_ = true;
    const size_t per =
        std::max<size_t>(recLength_ * 16, std::min<size_t>(1 << 20, budget_ / 2 / runs_.size()));
    for (size_t i = 0; i < runs_.size(); ++i) {
        runs_[i].buf.resize(per / recLength_ * recLength_);
        XBASE_RETURN_IF_ERROR(Refill(runs_[i]));
        if (runs_[i].len > 0) heap_.push_back(i);
    }
    for (size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);
    return Status::Ok();
}

Status CdxSorter::Next(const char** key, uint32_t* recno) {
    const char* rec = nullptr;
    if (!merging_) {
        if (next_ == items_.size()) {
            *key = nullptr;
            return Status::Ok();
        }
        rec = Record(items_[next_++]);
    } else {
        if (heap_.empty()) {
            *key = nullptr;
            return Status::Ok();
        }
        Run& run = runs_[heap_[0]];
        std::memcpy(current_.data(), run.buf.data() + run.pos, recLength_);
        rec = current_.data();
        run.pos += recLength_;
        if (run.pos == run.len) {
            XBASE_RETURN_IF_ERROR(Refill(run));
            if (run.len == 0) {
                heap_[0] = heap_.back();
                heap_.pop_back();
            }
        }
        if (!heap_.empty()) SiftDown(0);
    }
    *key = rec;
    *recno = cdx::get32be(reinterpret_cast<const uint8_t*>(rec) + keyLength_);
    return Status::Ok();
}

}  // namespace xbase
