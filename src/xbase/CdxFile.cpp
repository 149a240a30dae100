#include "xbase/CdxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "xbase/CdxFormat.h"

namespace xbase {

namespace {

std::atomic<int64_t> g_writeLimit{-1};

// True when the write may go ahead; counts it against the test limit.
bool TakeWriteAllowance() {
    int64_t left = g_writeLimit.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return false;
        if (g_writeLimit.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    return true;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

}  // namespace

void CdxFile::SetWriteLimitForTesting(int64_t writes) {
    g_writeLimit.store(writes < 0 ? -1 : writes, std::memory_order_relaxed);
}

CdxFile::CdxFile(std::string path, int fd, uint64_t size, bool writable)
    : path_(std::move(path)), fd_(fd), size_(size), writable_(writable) {}

CdxFile::~CdxFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status CdxFile::Open(const std::string& path, std::unique_ptr<CdxFile>* out) {
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return Status::Error(path + ": cannot open: " + ErrnoText());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Status s = Status::Error(path + ": cannot read its size: " + ErrnoText());
        ::close(fd);
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Error(path + ": not a regular file");
    }
    out->reset(new CdxFile(path, fd, uint64_t(st.st_size), writable));
    uint8_t marker[4] = {};
    if ((*out)->size_ >= cdx::kHdrMarker + 4 && (*out)->Read(cdx::kHdrMarker, marker, 4).ok()) {
        (*out)->markerWasSet_ = cdx::get32(marker) != 0;
    }
    return Status::Ok();
}

Status CdxFile::Create(const std::string& path, std::unique_ptr<CdxFile>* out) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Error(path + ": cannot create: " + ErrnoText());
    out->reset(new CdxFile(path, fd, 0, true));
    return Status::Ok();
}

Status CdxFile::Read(uint64_t offset, void* buf, size_t n) const {
    if (offset > size_ || n > size_ - offset) {
        return Status::Error(path_ + ": read of " + std::to_string(n) + " bytes at offset " +
                             std::to_string(offset) + " lies past the end of the file");
    }
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd_, p, n, off_t(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Status::Error(path_ + ": read failed: " + ErrnoText());
        }
        if (got == 0) return Status::Error(path_ + ": file shrank while being read");
        p += got;
        n -= size_t(got);
        offset += uint64_t(got);
    }
    return Status::Ok();
}

Status CdxFile::WriteFailed(const std::string& what) {
    failed_ = true;
    return Status::Error(path_ + ": " + what);
}

Status CdxFile::RawWrite(uint64_t offset, const void* buf, size_t n) {
    if (failed_) return Status::Error(path_ + ": an earlier write failed; the index is stale");
    if (!writable_) return Status::Error(path_ + ": the file is read-only");
    if (!TakeWriteAllowance()) return WriteFailed("write interrupted");
    const auto* p = static_cast<const uint8_t*>(buf);
    uint64_t at = offset;
    size_t left = n;
    while (left > 0) {
        ssize_t put = ::pwrite(fd_, p, left, off_t(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return WriteFailed("write failed: " + ErrnoText());
        }
        p += put;
        left -= size_t(put);
        at += uint64_t(put);
    }
    if (offset + n > size_) size_ = offset + n;
    return Status::Ok();
}

Status CdxFile::BeginBatch() {
    if (batchOpen_) return Status::Ok();
    uint8_t marker[4];
    cdx::put32(marker, cdx::kMarkerBusy);
    // A file still being created has no header yet; its first write is the
    // header itself, which carries the marker.
    if (size_ >= cdx::kHdrMarker + 4) XBASE_RETURN_IF_ERROR(RawWrite(cdx::kHdrMarker, marker, 4));
    batchOpen_ = true;
    return Status::Ok();
}

Status CdxFile::Write(uint64_t offset, const void* buf, size_t n) {
    XBASE_RETURN_IF_ERROR(BeginBatch());
    return RawWrite(offset, buf, n);
}

Status CdxFile::EndBatch() {
    if (!batchOpen_) return Status::Ok();
    uint8_t zero[4] = {};
    XBASE_RETURN_IF_ERROR(RawWrite(cdx::kHdrMarker, zero, 4));
    batchOpen_ = false;
    return Status::Ok();
}

}  // namespace xbase
