/*
 * Keeps in memory, by offset, the old and new bytes of records about to be overwritten, and writes
 * them all on Sync as one checksummed image to the journal file. Add creates and syncs the file on
 * first use and reserves room for the next image. SetNew records the new bytes, and Clear,
 * GiveBack and Forget empty the journal again, removing the file when it was made since the last
 * commit. The static Read and PutBack serve the next open: Read accepts only a whole image, and
 * PutBack restores a record only when it finds it torn.
 */
#include "xbase/UndoJournal.h"

#include <algorithm>
#include <cstring>

#include "xbase/ByteOrder.h"

namespace xbase {

namespace {

constexpr char kMagic[8] = {'X', 'B', 'U', 'N', 'D', 'O', '0', '2'};
constexpr size_t kHeaderSize = 32;
constexpr size_t kEntryHead = 12;  // offset, length
constexpr size_t kCountOffset = 8;
constexpr size_t kLengthOffset = 12;
constexpr size_t kChecksumOffset = 16;
constexpr uint64_t kFnvStart = 0xcbf29ce484222325u;
constexpr uint64_t kPage = 4096;

// Calls chain: the hash of one range seeds the next, so one value covers the entries and then
// header bytes 0..15.
uint64_t Fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

UndoJournal::~UndoJournal() = default;

Status UndoJournal::Read(const std::string& path, std::vector<Entry>* entries) {
    entries->clear();
    if (!File::Exists(path)) return Status::Ok();
    std::unique_ptr<File> file;
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::ReadOnly, &file));
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(file->Size(&size));
    // A file shorter than a header, or without the magic, holds no completed journal: no entries,
    // and no error.
    if (size < kHeaderSize) return Status::Ok();
    uint8_t header[kHeaderSize];
    XBASE_RETURN_IF_ERROR(file->Read(0, header, sizeof header));
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Status::Ok();
    const uint32_t count = GetLE32(header + kCountOffset);
    const uint32_t length = GetLE32(header + kLengthOffset);
    // The length is checked against the file's size before anything is allocated, so a garbage
    // length cannot ask for more than the file holds.
    if (uint64_t(length) > size - kHeaderSize) return Status::Ok();
    std::string body(length, '\0');
    XBASE_RETURN_IF_ERROR(file->Read(kHeaderSize, body.data(), length));
    const auto* b = reinterpret_cast<const uint8_t*>(body.data());
    // The checksum covers the header bytes before it, so the count and length are vouched for too.
    const uint64_t sum = Fnv1a(Fnv1a(kFnvStart, b, length), header, kChecksumOffset);
    if (sum != GetLE64(header + kChecksumOffset)) return Status::Ok();
    std::vector<Entry> found;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Bounds are checked by subtraction from the body length, which cannot overflow; an entry
        // running past the body discards the whole journal, not just its tail.
        if (length - at < kEntryHead) return Status::Ok();
        Entry e;
        e.offset = GetLE64(b + at);
        const uint32_t n = GetLE32(b + at + 8);
        at += kEntryHead;
        // Both copies of n bytes must fit: with 30 bytes left, n up to 15 passes.
        if ((length - at) / 2 < n) return Status::Ok();
        e.before.assign(body.data() + at, n);
        e.after.assign(body.data() + at + n, n);
        at += 2 * size_t(n);
        found.push_back(std::move(e));
    }
    *entries = std::move(found);
    return Status::Ok();
}

Status UndoJournal::PutBack(const std::vector<Entry>& entries, File& table) {
    bool wrote = false;
    std::string now;
    for (const Entry& e : entries) {
        const size_t n = e.before.size();
        now.resize(n);
        size_t got = 0;
        XBASE_RETURN_IF_ERROR(table.ReadSome(e.offset, now.data(), n, &got));
        // A record reaching past the end of the table is left alone.
        if (got != n) continue;
        // Ours only if every page's part holds the old or the new bytes.
        bool ours = true;
        // The record is split at the file's 4 KiB page boundaries: 12 bytes at offset 4090 are
        // checked as bytes 0..5 and 6..11, each against the same slice of the old and the new
        // bytes.
        for (size_t from = 0; from < n && ours;) {
            const size_t to = std::min<size_t>(
                n, size_t((e.offset + from) / kPage + 1) * kPage - size_t(e.offset));
            const std::string_view part(now.data() + from, to - from);
            ours = part == std::string_view(e.before).substr(from, to - from) ||
                   part == std::string_view(e.after).substr(from, to - from);
            from = to;
        }
        // A record wholly old or wholly new is whole: only a torn one goes back.
        if (!ours || now == e.before || now == e.after) continue;
        XBASE_RETURN_IF_ERROR(table.WriteThrough(e.offset, e.before.data(), n));
        wrote = true;
    }
    // Synced only when something was put back.
    return wrote ? table.Sync() : Status::Ok();
}

uint64_t UndoJournal::ImageSize() const {
    uint64_t size = kHeaderSize;
    // Both copies of an entry are counted at the old bytes' length, the length Sync writes in each
    // entry's head.
    for (const auto& [offset, e] : entries_) size += kEntryHead + 2 * uint64_t(e.before.size());
    return size;
}

Status UndoJournal::Add(File& table, uint64_t offset, size_t size) {
    // The file is made on the first entry since it was last dropped; made_ marks it as this
    // commit's own, so that giving everything back removes it.
    if (!file_) {
        XBASE_RETURN_IF_ERROR(File::Open(path_, File::Mode::Replace, &file_));
        made_ = true;
        // The journal must still be there after a power cut, not only its
        // bytes: its name goes to the disk too.
        Status s = file_->Sync();
        if (s.ok()) s = File::SyncDirectory(path_);
        if (!s.ok()) {
            (void)DropFile();  // the failure says what went wrong
            return s;
        }
    }
    Entry e;
    e.offset = offset;
    e.before.resize(size);
    Status s = table.Read(offset, e.before.data(), size);
    // Room for the image with this entry is reserved before the entry is taken, so a full disk
    // fails here, with nothing added, rather than at Sync.
    if (s.ok()) s = file_->Reserve(ImageSize() + kEntryHead + 2 * uint64_t(size));
    if (!s.ok()) {
        // A file made for this entry alone goes with it; one holding earlier entries stays.
        if (entries_.empty() && made_) (void)DropFile();  // the failure says what went wrong
        return s;
    }
    // The new bytes start as a copy of the old ones until SetNew gives the bytes to be written.
    e.after = e.before;
    entries_[offset] = std::move(e);
    unsynced_ = true;
    return Status::Ok();
}

Status UndoJournal::GiveBack(uint64_t offset) {
    entries_.erase(offset);
    if (!entries_.empty()) return Status::Ok();
    return Forget();
}

Status UndoJournal::Forget() {
    entries_.clear();
    unsynced_ = false;
    if (!file_) return Status::Ok();
    if (made_) return DropFile();
    // A file made before the last commit is kept and only emptied.
    return file_->Truncate(0);
}

Status UndoJournal::DropFile() {
    file_.reset();
    made_ = false;
    XBASE_RETURN_IF_ERROR(File::Remove(path_));
    return File::SyncDirectory(path_);
}

void UndoJournal::SetNew(uint64_t offset, std::string_view bytes) {
    Entry& e = entries_.at(offset);
    // Bytes equal to those held leave unsynced_ as it was, so setting them again costs no Sync.
    if (e.after != bytes) {
        e.after.assign(bytes);
        unsynced_ = true;
    }
}

Status UndoJournal::Sync() {
    if (!unsynced_) return Status::Ok();
    // The whole image is rebuilt and written from offset 0 each time, entries in offset order as
    // the map holds them; the header's last 8 bytes stay zero.
    std::string image(kHeaderSize, '\0');
    for (const auto& [offset, e] : entries_) {
        uint8_t head[kEntryHead];
        PutLE64(head, offset);
        PutLE32(head + 8, uint32_t(e.before.size()));
        image.append(reinterpret_cast<const char*>(head), sizeof head);
        image.append(e.before);
        image.append(e.after);
    }
    auto* h = reinterpret_cast<uint8_t*>(image.data());
    std::memcpy(h, kMagic, sizeof kMagic);
    PutLE32(h + kCountOffset, uint32_t(entries_.size()));
    PutLE32(h + kLengthOffset, uint32_t(image.size() - kHeaderSize));
    // Taken after the count and length are in place, since it covers them.
    const uint64_t sum =
        Fnv1a(Fnv1a(kFnvStart, h + kHeaderSize, image.size() - kHeaderSize), h, kChecksumOffset);
    PutLE64(h + kChecksumOffset, sum);
    XBASE_RETURN_IF_ERROR(file_->WriteThrough(0, image.data(), image.size()));
    XBASE_RETURN_IF_ERROR(file_->Sync());
    unsynced_ = false;
    return Status::Ok();
}

Status UndoJournal::Clear() {
    // Reset even with no entries: from here on the file belongs to a committed state, and Forget
    // only empties it.
    made_ = false;
    if (entries_.empty()) return Status::Ok();
    // No sync: an old journal left behind puts back only a torn record, and
    // after a commit no record is torn.
    XBASE_RETURN_IF_ERROR(file_->Truncate(0));
    entries_.clear();
    unsynced_ = false;
    return Status::Ok();
}

Status UndoJournal::Remove() {
    // The in-memory state is dropped first, so the journal is empty even if removing the file
    // fails.
    file_.reset();
    made_ = false;
    entries_.clear();
    unsynced_ = false;
    if (!File::Exists(path_)) return Status::Ok();
    XBASE_RETURN_IF_ERROR(File::Remove(path_));
    return File::SyncDirectory(path_);
}

}  // namespace xbase
