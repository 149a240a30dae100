#include "xbase/UndoJournal.h"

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

uint64_t Fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

constexpr uint64_t kFnvStart = 0xcbf29ce484222325u;

}  // namespace

UndoJournal::~UndoJournal() = default;

Status UndoJournal::Read(const std::string& path, std::vector<Entry>* entries) {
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
    const uint32_t count = GetLE32(header + kCountOffset);
    const uint32_t length = GetLE32(header + kLengthOffset);
    if (uint64_t(length) > size - kHeaderSize) return Status::Ok();
    std::string body(length, '\0');
    XBASE_RETURN_IF_ERROR(file->Read(kHeaderSize, body.data(), length));
    const auto* b = reinterpret_cast<const uint8_t*>(body.data());
    uint64_t sum = Fnv1a(kFnvStart, header, kChecksumOffset);
    sum = Fnv1a(sum, b, length);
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

Status UndoJournal::Protect(File& table, uint64_t offset, size_t size) {
    if (kept_.count(offset)) return Status::Ok();
    Entry e;
    e.offset = offset;
    e.bytes.resize(size);
    XBASE_RETURN_IF_ERROR(table.Read(offset, e.bytes.data(), size));
    entries_.push_back(std::move(e));
    kept_.insert(offset);

    std::string image(kHeaderSize, '\0');
    for (const Entry& entry : entries_) {
        uint8_t head[kEntryHead];
        PutLE64(head, entry.offset);
        PutLE32(head + 8, uint32_t(entry.bytes.size()));
        image.append(reinterpret_cast<const char*>(head), sizeof head);
        image.append(entry.bytes);
    }
    auto* h = reinterpret_cast<uint8_t*>(image.data());
    std::memcpy(h, kMagic, sizeof kMagic);
    PutLE32(h + kCountOffset, uint32_t(entries_.size()));
    PutLE32(h + kLengthOffset, uint32_t(image.size() - kHeaderSize));
    uint64_t sum = Fnv1a(kFnvStart, h, kChecksumOffset);
    sum = Fnv1a(sum, h + kHeaderSize, image.size() - kHeaderSize);
    PutLE64(h + kChecksumOffset, sum);

    if (!file_) {
        XBASE_RETURN_IF_ERROR(File::Open(path_, File::Mode::Replace, &file_));
        // The journal must still be there after a power cut, not only its
        // bytes: its name goes to the disk too.
        XBASE_RETURN_IF_ERROR(file_->Sync());
        XBASE_RETURN_IF_ERROR(File::SyncDirectory(path_));
    }
    XBASE_RETURN_IF_ERROR(file_->WriteThrough(0, image.data(), image.size()));
    return file_->Sync();
}

Status UndoJournal::Clear() {
    if (entries_.empty()) return Status::Ok();
    XBASE_RETURN_IF_ERROR(file_->Truncate(0));
    XBASE_RETURN_IF_ERROR(file_->Sync());
    entries_.clear();
    kept_.clear();
    return Status::Ok();
}

Status UndoJournal::Remove() {
    file_.reset();
    entries_.clear();
    kept_.clear();
    return File::Remove(path_);
}

}  // namespace xbase
