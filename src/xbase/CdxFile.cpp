#include "xbase/CdxFile.h"

#include <algorithm>
#include <cstring>

#include "xbase/CdxFormat.h"

namespace xbase {

CdxFile::CdxFile(std::unique_ptr<File> file, uint64_t size, bool writable)
    : file_(std::move(file)), size_(size), writable_(writable) {}

CdxFile::~CdxFile() = default;

Status CdxFile::Open(const std::string& path, std::unique_ptr<CdxFile>* out) {
    std::unique_ptr<File> f;
    bool writable = true;
    Status s = File::Open(path, File::Mode::ReadWrite, &f);
    if (!s.ok()) {
        writable = false;
        if (!File::Open(path, File::Mode::ReadOnly, &f).ok()) return s;
    }
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(f->Size(&size));
    out->reset(new CdxFile(std::move(f), size, writable));
    (*out)->openForWriting_ = s;
    (*out)->Refresh();
    // Only our exact mark counts: other engines keep fields of their own in
    // the reserved bytes. Files written before the mark moved carry it at 16.
    for (size_t at : {cdx::kHdrMark, cdx::kHdrOldMark}) {
        uint8_t mark[4] = {};
        if (size >= at + 4 && (*out)->Read(at, mark, 4).ok() && GetLE32(mark) == cdx::kMarkBusy) {
            (*out)->markerWasSet_ = true;
        }
    }
    return Status::Ok();
}

Status CdxFile::Create(const std::string& path, bool scratch, std::unique_ptr<CdxFile>* out) {
    std::unique_ptr<File> f;
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::CreateNew, &f));
    out->reset(new CdxFile(std::move(f), 0, true));
    (*out)->scratch_ = scratch;
    return Status::Ok();
}

Status CdxFile::Read(uint64_t offset, void* buf, size_t n) const {
    if (offset > size_ || n > size_ - offset) {
        return Status::Error(path() + ": read of " + std::to_string(n) + " bytes at offset " +
                             std::to_string(offset) + " lies past the end of the file");
    }
    if (const uint8_t* p = Mapped(offset, n)) {
        std::memcpy(buf, p, n);
        return Status::Ok();
    }
    return file_->Read(offset, buf, n);
}

namespace {

// The writable map's room to grow past `end`: a quarter of the file, at least
// four megabytes (each new map reads the file in again).
uint64_t CapacityFor(uint64_t end) {
    const uint64_t capacity = end + std::max<uint64_t>(uint64_t(4) << 20, end / 4);
    return (capacity + 0xFFFF) & ~uint64_t(0xFFFF);
}

}  // namespace

Status CdxFile::MapWritable(uint64_t capacity) {
    XBASE_RETURN_IF_ERROR(file_->MapWritable(capacity));
    extended_ = true;
    map_ = reinterpret_cast<const uint8_t*>(file_->mapData());
    mapSize_ = file_->mapSize();
    return Status::Ok();
}

void CdxFile::Refresh(bool forWriting) {
    const bool writableMap = file_->mapWritable();
    const bool wantWritable = writableMap || (forWriting && writable_ && !failed_);
    if (map_ && size_ <= mapSize_ && wantWritable == writableMap) return;
    map_ = nullptr;
    mapSize_ = 0;
    if (wantWritable && !failed_ && MapWritable(CapacityFor(size_)).ok()) return;
    // Read-only, with room to grow: pages written later beyond the current
    // end are seen through the same map (it is shared with the file).
    const uint64_t want =
        (std::max<uint64_t>(size_ * 2, size_ + (uint64_t(64) << 20)) + 4095) & ~uint64_t(4095);
    if (file_->Map(want).ok()) {
        map_ = reinterpret_cast<const uint8_t*>(file_->mapData());
        mapSize_ = file_->mapSize();
    }
}

Status CdxFile::Reserve(uint64_t end) {
    if (file_->mapWritable() && mapSize_ >= end) return Status::Ok();
    if (failed_) return Status::Error(path() + ": an earlier write failed; the index is stale");
    if (!writable_) return Status::Error(path() + ": the file is read-only");
    // Room to grow when the disk has it, else exactly what is asked for.
    if (MapWritable(CapacityFor(std::max(end, size_))).ok()) return Status::Ok();
    return MapWritable(std::max(end, size_));
}

Status CdxFile::Close() {
    if (failed_ || !writable_ || !written_) return Status::Ok();
    if (extended_) {
        map_ = nullptr;
        mapSize_ = 0;
        const uint64_t end = (size_ + cdx::kPageSize - 1) / cdx::kPageSize * cdx::kPageSize;
        XBASE_RETURN_IF_ERROR(file_->Truncate(end));
        extended_ = false;
    }
    // The cleared mark (and the cut) reach the disk before the file is let go.
    XBASE_RETURN_IF_ERROR(file_->Sync());
    written_ = false;
    return Status::Ok();
}

Status CdxFile::RawWrite(uint64_t offset, const void* buf, size_t n) {
    if (failed_) return Status::Error(path() + ": an earlier write failed; the index is stale");
    if (!writable_) return Status::Error(path() + ": the file is read-only");
    written_ = true;
    // A tag build's pieces go with pwrite, the pages a change dirtied (one
    // or a few at a time, all over the file) are stores into the map: see
    // the head of CdxFile.h.
    constexpr size_t kThroughFrom = size_t(16) << 10;
    Status s =
        n >= kThroughFrom ? file_->WriteThrough(offset, buf, n) : file_->Write(offset, buf, n);
    if (!s.ok()) {
        failed_ = true;
        return s;
    }
    if (offset + n > size_) size_ = offset + n;
    return Status::Ok();
}

Status CdxFile::BeginBatch() {
    if (batchOpen_) return Status::Ok();
    uint8_t mark[4];
    PutLE32(mark, cdx::kMarkBusy);
    // A file still being created has no header yet; its first write is the
    // header itself, which carries the mark. A scratch file carries none.
    if (size_ >= cdx::kHdrMark + 4 && !scratch_) {
        XBASE_RETURN_IF_ERROR(RawWrite(cdx::kHdrMark, mark, 4));
        markDurable_ = false;
    } else {
        markDurable_ = true;
    }
    batchOpen_ = true;
    return Status::Ok();
}

Status CdxFile::SyncMark() {
    if (!batchOpen_ || markDurable_) return Status::Ok();
    XBASE_RETURN_IF_ERROR(SyncOrFail());
    markDurable_ = true;
    return Status::Ok();
}

Status CdxFile::SyncOrFail() {
    Status s = file_->Sync();
    if (!s.ok()) failed_ = true;
    return s;
}

Status CdxFile::Write(uint64_t offset, const void* buf, size_t n) {
    XBASE_RETURN_IF_ERROR(BeginBatch());
    // The mark is on the disk before any page of the batch can be.
    XBASE_RETURN_IF_ERROR(SyncMark());
    return RawWrite(offset, buf, n);
}

Status CdxFile::WriteAndSync(uint64_t offset, const void* buf, size_t n) {
    XBASE_RETURN_IF_ERROR(RawWrite(offset, buf, n));
    return SyncOrFail();
}

Status CdxFile::SyncPages() {
    return SyncOrFail();
}

Status CdxFile::ClearMark() {
    if (!batchOpen_) return Status::Ok();
    if (scratch_) {
        batchOpen_ = false;
        return Status::Ok();
    }
    uint8_t zero[4] = {};
    XBASE_RETURN_IF_ERROR(RawWrite(cdx::kHdrMark, zero, 4));
    batchOpen_ = false;
    return Status::Ok();
}

Status CdxFile::EndBatch() {
    if (!batchOpen_) return Status::Ok();
    // Every page of the batch is on the disk before the mark is cleared. The
    // cleared mark itself need not be: should it be lost, the index is only
    // rebuilt without need. A scratch file waits for its Close.
    if (!scratch_) XBASE_RETURN_IF_ERROR(SyncOrFail());
    return ClearMark();
}

}  // namespace xbase
