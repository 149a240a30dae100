#include "xbase/UndoJournal.h"

#include <sys/stat.h>

#include <cstring>

#include "xbase/ByteOrder.h"

namespace xbase {

namespace {

constexpr char kMagic[8] = {'X', 'B', 'U', 'N', 'D', 'O', '0', '1'};
constexpr size_t kHeaderSize = 32;
constexpr size_t kEntryHead = 12;  // offset, length
constexpr size_t kCountOffset = 8;
constexpr size_t kLengthOffset = 12;
constexpr size_t kChecksumOffset = 16;
constexpr size_t kIdentityOffset = 24;
constexpr uint64_t kFnvStart = 0xcbf29ce484222325u;

uint64_t Fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

UndoJournal::~UndoJournal() = default;

Status UndoJournal::Read(const std::string& path, const File& table, std::vector<Entry>* entries) {
    entries->clear();
    if (!File::Exists(path)) return Status::Ok();
    std::unique_ptr<File> file;
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::ReadOnly, &file));
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(file->Size(&size));
    if (size < kHeaderSize) return Status::Ok();
    uint8_t header[kHeaderSize];
    XBASE_RETURN_IF_ERROR(file->Read(0, header, sizeof header));
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Status::Ok();
    if (GetLE64(header + kIdentityOffset) != table.Identity()) return Status::Ok();
    const uint32_t count = GetLE32(header + kCountOffset);
    const uint32_t length = GetLE32(header + kLengthOffset);
    if (uint64_t(length) > size - kHeaderSize) return Status::Ok();
    std::string body(length, '\0');
    XBASE_RETURN_IF_ERROR(file->Read(kHeaderSize, body.data(), length));
    const auto* b = reinterpret_cast<const uint8_t*>(body.data());
    const uint64_t sum = Fnv1a(Fnv1a(kFnvStart, b, length), header, kChecksumOffset);
    if (sum != GetLE64(header + kChecksumOffset)) return Status::Ok();
    std::vector<Entry> found;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - at < kEntryHead) return Status::Ok();
        Entry e;
        e.offset = GetLE64(b + at);
        const uint32_t n = GetLE32(b + at + 8);
        at += kEntryHead;
        if (length - at < n) return Status::Ok();
        e.bytes.assign(body.data() + at, n);
        at += n;
        found.push_back(std::move(e));
    }
    *entries = std::move(found);
    return Status::Ok();
}

Status UndoJournal::PutBack(const std::vector<Entry>& entries, File& table) {
    if (entries.empty()) return Status::Ok();
    for (const Entry& e : entries) {
        XBASE_RETURN_IF_ERROR(table.WriteThrough(e.offset, e.bytes.data(), e.bytes.size()));
    }
    return table.Sync();
}

Status UndoJournal::Add(File& table, uint64_t offset, size_t size) {
    if (!file_) {
        XBASE_RETURN_IF_ERROR(File::Open(path_, File::Mode::Replace, &file_));
        // The journal must still be there after a power cut, not only its
        // bytes: its name goes to the disk too.
        XBASE_RETURN_IF_ERROR(file_->Sync());
        XBASE_RETURN_IF_ERROR(File::SyncDirectory(path_));
    }
    if (kept_.empty()) {
        identity_ = table.Identity();
        count_ = 0;
        end_ = kHeaderSize;
        entriesHash_ = kFnvStart;
    }
    std::string entry(kEntryHead + size, '\0');
    auto* e = reinterpret_cast<uint8_t*>(entry.data());
    PutLE64(e, offset);
    PutLE32(e + 8, uint32_t(size));
    XBASE_RETURN_IF_ERROR(table.Read(offset, entry.data() + kEntryHead, size));
    XBASE_RETURN_IF_ERROR(file_->WriteThrough(end_, entry.data(), entry.size()));
    entriesHash_ = Fnv1a(entriesHash_, e, entry.size());
    end_ += entry.size();
    ++count_;
    kept_.insert(offset);
    unsynced_ = true;
    return Status::Ok();
}

Status UndoJournal::Sync() {
    if (!unsynced_) return Status::Ok();
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutLE32(header + kCountOffset, count_);
    PutLE32(header + kLengthOffset, uint32_t(end_ - kHeaderSize));
    PutLE64(header + kChecksumOffset, Fnv1a(entriesHash_, header, kChecksumOffset));
    PutLE64(header + kIdentityOffset, identity_);
    XBASE_RETURN_IF_ERROR(file_->WriteThrough(0, header, sizeof header));
    XBASE_RETURN_IF_ERROR(file_->Sync());
    unsynced_ = false;
    return Status::Ok();
}

Status UndoJournal::Clear() {
    if (kept_.empty()) return Status::Ok();
    XBASE_RETURN_IF_ERROR(file_->Truncate(0));
    XBASE_RETURN_IF_ERROR(file_->Sync());
    kept_.clear();
    unsynced_ = false;
    return Status::Ok();
}

Status UndoJournal::Remove() {
    file_.reset();
    kept_.clear();
    unsynced_ = false;
    return File::Remove(path_);
}

}  // namespace xbase
