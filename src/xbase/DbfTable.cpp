/*
 * Opens and checks FoxPro 2.x tables, lays out new ones, and moves records between the file and
 * callers. Every read prefers a copy waiting in heldBack_ over the mapped or read bytes, so reads
 * see writes not yet on disk. A write to a committed record that straddles a 4 KiB page first
 * journals the old bytes and then waits in heldBack_. Commit syncs the journal, writes the held
 * records, syncs, writes date and count, syncs again and clears the journal. recordCount_ runs
 * ahead of committedCount_ while appends are uncommitted, and BeginChange, SyncFile and
 * Fingerprint compare the file's state with seen_ to notice changes by other programs.
 */
#include "xbase/DbfTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "xbase/Ascii.h"
#include "xbase/CdxSorter.h"
#include "xbase/DbfFormat.h"

namespace xbase {

namespace {

// The file grows ahead of the records by an eighth of its size, at least 1 MiB.

std::string Hex(unsigned v) {
    // Eight bytes hold "0x", two hex digits of a byte value and the terminator; Hex(245) gives
    // "0xF5", and snprintf truncates anything longer.
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// Date of last update: year - 1900, month, day.
void PutToday(unsigned char* p) {
    // tm_year already counts from 1900 and tm_mon from 0, so only the month gets +1; uint8_t keeps
    // the low byte of each.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = uint8_t(tm.tm_year);
    p[1] = uint8_t(tm.tm_mon + 1);
    p[2] = uint8_t(tm.tm_mday);
}

// Whether bytes [offset, offset + length) lie across a boundary of the 4 KiB
// pages the system writes back whole.
bool Straddles(uint64_t offset, uint64_t length) {
    // Example: offset 4090, length 10 spans bytes 4090..4099, pages 0 and 1, so true; offset 0,
    // length 4096 stays in page 0. Length must be at least 1.
    constexpr uint64_t kPage = 4096;
    return offset / kPage != (offset + length - 1) / kPage;
}

}  // namespace

DbfTable::~DbfTable() = default;

// Checks new field specs and assigns offsets back to back from 1, after the deletion flag.
// Example: C width 20, then L, then M gives offsets 1, 21 and 22, and records of 32 bytes.
Status DbfTable::Layout(const std::vector<FieldSpec>& specs, std::vector<FieldInfo>* fields) {
    fields->clear();
    if (specs.empty()) return Status::Error("a table needs at least one field");
    std::set<std::string> names;
    int offset = 1;
    for (const FieldSpec& fieldSpec : specs) {
        FieldInfo f;
        // Names are compared after upper-casing, so "Name" and "NAME" collide at the duplicate
        // check.
        f.name = AsciiUpper(fieldSpec.name);
        bool nameOk = !f.name.empty() && f.name.size() <= dbf::kMaxFieldNameLength &&
                      IsAsciiLetter(f.name[0]);
        for (char c : f.name) {
            nameOk = nameOk && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_');
        }
        if (!nameOk) {
            return Status::Error("field name \"" + fieldSpec.name +
                                 "\" is not 1 to 10 letters, digits or _ starting with a letter");
        }
        if (!names.insert(f.name).second) {
            return Status::Error("field name " + f.name + " appears twice");
        }
        // The type letter is upper-cased too, so 'c' is taken as 'C'.
        f.type = AsciiUpper(fieldSpec.type);
        switch (f.type) {
            case 'C':
                if (fieldSpec.width < 1 || fieldSpec.width > dbf::kMaxCharacterWidth) {
                    return Status::Error("character field " + f.name + " has width " +
                                         std::to_string(fieldSpec.width) + ", not 1 to 254");
                }
                f.width = fieldSpec.width;
                break;
            // Memo and logical fields get their fixed widths; the spec's width is ignored for
            // them.
            case 'M':
                f.width = dbf::kMemoFieldWidth;
                break;
            case 'L':
                f.width = dbf::kLogicalFieldWidth;
                break;
            default:
                return Status::Error("field " + f.name + " has type '" +
                                     std::string(1, fieldSpec.type) +
                                     "'; new tables take C, M and L fields");
        }
        f.decimals = 0;
        f.offset = offset;
        offset += f.width;
        fields->push_back(f);
    }
    // After the loop offset equals the record length, flag byte included; many wide fields can
    // pass 65535.
    if (size_t(offset) > dbf::kMaxRecordLength) {
        return Status::Error("records of " + std::to_string(offset) + " bytes are too long");
    }
    return Status::Ok();
}

// Builds the bytes of a table with no records: header, descriptors, 0x0D, then the 0x1A end byte.
// Example: 3 fields give header length 32 + 96 + 1 = 129 and a 130-byte image. The zero-filled
// string supplies the reserved bytes, name padding and a stamp of 0 (none).
std::string DbfTable::EmptyImage(const std::vector<FieldInfo>& fields, uint8_t tableFlags) {
    size_t headerLength = dbf::kHeaderSize + dbf::kDescriptorSize * fields.size() + 1;
    std::string image(headerLength + 1, '\0');
    auto* p = reinterpret_cast<unsigned char*>(image.data());
    bool memo =
        std::any_of(fields.begin(), fields.end(), [](const FieldInfo& f) { return f.type == 'M'; });
    // One byte for the deletion flag, then each field's width.
    uint32_t recordLength = 1;
    for (const FieldInfo& f : fields) recordLength += uint32_t(f.width);
    p[dbf::kVersionOffset] = memo ? dbf::kVersionWithMemo : dbf::kVersionNoMemo;
    PutToday(p + dbf::kDateOffset);
    PutLE32(p + dbf::kRecordCountOffset, 0);
    PutLE16(p + dbf::kHeaderLengthOffset, uint16_t(headerLength));
    PutLE16(p + dbf::kRecordLengthOffset, uint16_t(recordLength));
    p[dbf::kTableFlagsOffset] = tableFlags;
    p[dbf::kCodePageOffset] = dbf::kCodePageWindowsAnsi;
    unsigned char* d = p + dbf::kHeaderSize;
    for (const FieldInfo& f : fields) {
        std::memcpy(d + dbf::kFieldNameOffset, f.name.data(),
                    std::min(f.name.size(), dbf::kMaxFieldNameLength));
        d[dbf::kFieldTypeOffset] = uint8_t(f.type);
        PutLE32(d + dbf::kFieldDisplacementOffset, uint32_t(f.offset));
        d[dbf::kFieldWidthOffset] = uint8_t(f.width);
        d[dbf::kFieldDecimalsOffset] = uint8_t(f.decimals);
        d += dbf::kDescriptorSize;
    }
    *d = dbf::kHeaderTerminator;
    image[headerLength] = dbf::kEndOfFile;
    return image;
}

// Reads the 32-byte header, then the rest up to its stated length, validates it through Check,
// then maps the file. out is reset first, so on any error it stays empty. State() fills seen_,
// which BeginChange and Fingerprint later compare with the file.
Status DbfTable::Open(std::unique_ptr<File> file, const std::string& journalPath,
                      std::unique_ptr<DbfTable>* out) {
    out->reset();
    std::unique_ptr<DbfTable> table(new DbfTable);
    table->file_ = std::move(file);
    table->journal_ = std::make_unique<UndoJournal>(journalPath);
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(table->file_->State(&size, &table->seen_));
    if (size < dbf::kHeaderSize) {
        return table->Damaged("truncated header (" + std::to_string(size) + " bytes)");
    }
    std::vector<unsigned char> header(dbf::kHeaderSize);
    XBASE_RETURN_IF_ERROR(table->file_->Read(0, header.data(), header.size()));
    uint32_t headerLength = GetLE16(&header[dbf::kHeaderLengthOffset]);
    // A header length beyond the file is refused before anything past the end is read.
    if (headerLength > size) {
        return table->Damaged("truncated header (header length " + std::to_string(headerLength) +
                              ", file " + std::to_string(size) + " bytes)");
    }
    // A header length of 32 or less reads nothing more; Check then finds no 0x0D and reports the
    // missing end mark.
    if (headerLength > dbf::kHeaderSize) {
        header.resize(headerLength);
        XBASE_RETURN_IF_ERROR(table->file_->Read(dbf::kHeaderSize, &header[dbf::kHeaderSize],
                                                 headerLength - dbf::kHeaderSize));
    }
    XBASE_RETURN_IF_ERROR(table->Check(header, size));
    // Everything counted on disk at open is committed.
    table->committedCount_ = table->recordCount_;
    table->fileSize_ = size;
    // Mapped writable from the start (mapping writes nothing), so that the first
    // post does not have to remap the file. A failed map only costs speed.
    if (!table->file_->MapWritable(size).ok()) (void)table->file_->Map(0);
    *out = std::move(table);
    return Status::Ok();
}

Status DbfTable::Damaged(const std::string& what) const {
    return Status::Error(file_->name() + ": damaged table: " + what);
}

// Parses the header into members, then checks the descriptors, the record length, field placement
// and the file size; fields_ is set only when all checks pass.
Status DbfTable::Check(const std::vector<unsigned char>& h, uint64_t fileSize) {
    version_ = h[dbf::kVersionOffset];
    if (version_ != dbf::kVersionNoMemo && version_ != dbf::kVersionWithMemo) {
        return Damaged("version byte " + Hex(version_) +
                       " is not a FoxPro 2.x table (0x03 or 0xF5)");
    }
    recordCount_ = GetLE32(&h[dbf::kRecordCountOffset]);
    headerLength_ = GetLE16(&h[dbf::kHeaderLengthOffset]);
    recordLength_ = GetLE16(&h[dbf::kRecordLengthOffset]);
    tableFlags_ = h[dbf::kTableFlagsOffset];
    stamp_ = GetLE32(&h[dbf::kStampOffset]);
    std::memcpy(date_, &h[dbf::kDateOffset], sizeof date_);

    // Field descriptors run from byte 32 to the 0x0D end mark.
    size_t pos = dbf::kHeaderSize;
    std::vector<FieldInfo> fields;
    std::vector<uint32_t> displacements;
    std::set<std::string> names;
    // Each 32-byte slot is a descriptor unless its first byte is 0x0D; a slot must fit whole
    // inside the header.
    while (pos < h.size() && h[pos] != uint8_t(dbf::kHeaderTerminator)) {
        if (pos + dbf::kDescriptorSize > h.size()) {
            return Damaged("header length " + std::to_string(headerLength_) +
                           " disagrees with the field descriptors (no end mark)");
        }
        const unsigned char* d = &h[pos];
        FieldInfo f;
        size_t n = 0;
        while (n < dbf::kFieldNameSize && d[n] != 0) ++n;
        f.name = AsciiUpper(std::string_view(reinterpret_cast<const char*>(d), n));
        std::string label = "field " + std::to_string(fields.size() + 1);
        if (f.name.empty() || n > dbf::kMaxFieldNameLength) return Damaged(label + " has no name");
        for (char c : f.name) {
            // Control bytes, space, DEL and bytes above 0x7F are refused in names.
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) {
                return Damaged(label + " has a name with unprintable characters");
            }
        }
        if (!names.insert(f.name).second) return Damaged("field name " + f.name + " appears twice");
        f.type = char(d[dbf::kFieldTypeOffset]);
        f.width = d[dbf::kFieldWidthOffset];
        f.decimals = d[dbf::kFieldDecimalsOffset];
        // The letter test runs before upper-casing, so a lower-case type letter is accepted.
        if (!IsAsciiLetter(f.type)) {
            return Damaged("field " + f.name + " has no type letter (" +
                           Hex(static_cast<unsigned char>(f.type)) + ")");
        }
        f.type = AsciiUpper(f.type);
        if (f.width == 0) return Damaged("field " + f.name + " has width 0");
        if (f.type == 'M' && f.width != dbf::kMemoFieldWidth) {
            return Damaged("memo field " + f.name + " has width " + std::to_string(f.width) +
                           ", not 10");
        }
        if (f.type == 'L' && f.width != dbf::kLogicalFieldWidth) {
            return Damaged("logical field " + f.name + " has width " + std::to_string(f.width) +
                           ", not 1");
        }
        // Memo fields need the 0xF5 version byte that announces a memo file.
        if (f.type == 'M' && version_ != dbf::kVersionWithMemo) {
            return Damaged("memo field " + f.name + " in a table whose version byte " +
                           Hex(version_) + " says it has no memo file");
        }
        // Displacements are kept apart and used only if some descriptor gives one.
        displacements.push_back(GetLE32(d + dbf::kFieldDisplacementOffset));
        fields.push_back(f);
        pos += dbf::kDescriptorSize;
    }
    // The loop ended by running out of header bytes, not at 0x0D.
    if (pos >= h.size()) {
        return Damaged("header length " + std::to_string(headerLength_) +
                       " disagrees with the field descriptors (no end mark)");
    }
    if (fields.empty()) return Damaged("the table has no fields");

    // The fields fill the record exactly. They lie back to back unless the
    // descriptors give their offsets; given offsets must keep every field
    // inside the record and apart from the others.
    uint64_t sum = 1;
    // Summed in 64 bits. Example: widths 10 and 1 need record length 12.
    for (const FieldInfo& f : fields) sum += uint64_t(f.width);
    if (sum != recordLength_) {
        return Damaged("record length " + std::to_string(recordLength_) +
                       " disagrees with the fields (" + std::to_string(sum) + ")");
    }
    // One non-zero displacement makes all of them count; a zero then fails the check below as
    // lying before byte 1.
    bool given =
        std::any_of(displacements.begin(), displacements.end(), [](uint32_t d) { return d != 0; });
    int offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].offset = given ? int(displacements[i]) : offset;
        offset += fields[i].width;
        if (given && (displacements[i] < 1 ||
                      uint64_t(displacements[i]) + uint64_t(fields[i].width) > recordLength_)) {
            return Damaged("field " + fields[i].name + " at offset " +
                           std::to_string(displacements[i]) + " lies outside the record of " +
                           std::to_string(recordLength_) + " bytes");
        }
    }
    // Sorted by offset, each field must end before the next starts. With every field inside [1,
    // record length), widths summing to record length - 1 and no overlap, the fields cover the
    // record without gaps. Example: A at 1 width 10 and B at 8 overlap since 11 > 8.
    std::vector<const FieldInfo*> byOffset;
    for (const FieldInfo& f : fields) byOffset.push_back(&f);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const FieldInfo* a, const FieldInfo* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < byOffset.size(); ++i) {
        if (byOffset[i - 1]->offset + byOffset[i - 1]->width > byOffset[i]->offset) {
            return Damaged("fields " + byOffset[i - 1]->name + " and " + byOffset[i]->name +
                           " overlap");
        }
    }
    // The file must hold the header and every counted record; the trailing 0x1A byte is not
    // required.
    if (uint64_t(headerLength_) + uint64_t(recordCount_) * recordLength_ > fileSize) {
        return Damaged("the file is shorter than its " + std::to_string(recordCount_) +
                       " records of " + std::to_string(recordLength_) + " bytes");
    }
    fields_ = std::move(fields);
    return Status::Ok();
}

bool DbfTable::hasMemo() const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [](const FieldInfo& f) { return f.type == 'M'; });
}

// Starts a change session once; later calls do nothing until SyncFile ends it. A file state that
// differs from seen_, recorded at open or at the last sync, means another program wrote the file,
// and changedElsewhere_ records it.
Status DbfTable::BeginChange() {
    if (changing_) return Status::Ok();
    uint64_t size = 0;
    File::Modified now;
    XBASE_RETURN_IF_ERROR(file_->State(&size, &now));
    if (!(now == seen_)) changedElsewhere_ = true;
    changing_ = true;
    return Status::Ok();
}

// seen_ is taken after the sync, so our own writes are not later mistaken for changes elsewhere.
Status DbfTable::SyncFile() {
    XBASE_RETURN_IF_ERROR(file_->Sync());
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(file_->State(&size, &seen_));
    changing_ = false;
    return Status::Ok();
}

// Only outside a change session does a differing modification mark count as foreign, since during
// one our own writes move it.
Status DbfTable::Fingerprint(TableFingerprint* out) {
    XBASE_RETURN_IF_ERROR(file_->State(&out->size, &out->modified));
    if (!changing_ && !(out->modified == seen_)) changedElsewhere_ = true;
    out->records = recordCount_;
    std::memcpy(out->date, date_, sizeof date_);
    return Status::Ok();
}

// Writes journal entries back into the file and syncs it; an empty list touches nothing.
Status DbfTable::PutBack(const std::vector<UndoJournal::Entry>& entries) {
    if (entries.empty()) return Status::Ok();
    XBASE_RETURN_IF_ERROR(BeginChange());
    XBASE_RETURN_IF_ERROR(UndoJournal::PutBack(entries, *file_));
    return SyncFile();
}

// One past the 0x1A byte. Example: header 129, 3 records of 32 gives 129 + 96 + 1 = 226.
uint64_t DbfTable::tableEnd() const {
    return uint64_t(headerLength_) + uint64_t(recordCount_) * recordLength_ + 1;
}

// Every write path calls this, so a change session is open before the file is touched; fileSize_
// and extended_ follow any growth.
Status DbfTable::Reserve(uint64_t end) {
    XBASE_RETURN_IF_ERROR(BeginChange());
    return file_->MapWritableFor(end, &fileSize_, &extended_);
}

// Pending only when records wait in heldBack_ and the journal holds entries.
bool DbfTable::journalPending() const {
    return !heldBack_.empty() && !journal_->empty();
}

// A held record can lack an entry (held by request without straddling a page), hence the Holds
// test.
Status DbfTable::SyncJournal() {
    // Each kept record's entry carries the bytes about to be written.
    for (const auto& [recno, bytes] : heldBack_) {
        const uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
        if (journal_->Holds(offset)) journal_->SetNew(offset, bytes);
    }
    return journal_->Sync();
}

// Commit calls this only after SyncJournal, so a held record reaches the file after its entry is
// on disk. Clearing the map sends later reads back to the file.
Status DbfTable::WriteHeldBack() {
    if (!heldBack_.empty()) XBASE_RETURN_IF_ERROR(BeginChange());
    for (const auto& [recno, bytes] : heldBack_) {
        const uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
        XBASE_RETURN_IF_ERROR(file_->WriteThrough(offset, bytes.data(), bytes.size()));
        unsynced_ = true;
    }
    heldBack_.clear();
    return Status::Ok();
}

// Drops held writes without writing them, then removes the journal file.
Status DbfTable::DropJournal() {
    heldBack_.clear();
    return journal_->Remove();
}

// Runs only when the count or the table flags changed. countWritten_ tells FinishCommit to adopt
// the new count once it is synced.
Status DbfTable::WriteCount() {
    if (recordCount_ == committedCount_ && !headerChanged_) return Status::Ok();
    // Date and count lie next to each other, in the first sector: one write
    // moves both.
    unsigned char head[7];
    PutToday(head);
    // Bytes 1..3 are the date and 4..7 the count, hence 7 bytes written at offset 1.
    PutLE32(head + 3, recordCount_);
    XBASE_RETURN_IF_ERROR(BeginChange());
    XBASE_RETURN_IF_ERROR(file_->Write(dbf::kDateOffset, head, sizeof head));
    std::memcpy(date_, head, sizeof date_);
    unsynced_ = true;
    countWritten_ = true;
    return Status::Ok();
}

Status DbfTable::Sync() {
    if (!unsynced_) return Status::Ok();
    XBASE_RETURN_IF_ERROR(SyncFile());
    unsynced_ = false;
    return Status::Ok();
}

// Refuses to finish while writes are unsynced; committedCount_ rises only after the written count
// reached the disk.
Status DbfTable::FinishCommit() {
    if (unsynced_) return Status::Error(name() + ": the table is not synced (internal)");
    if (countWritten_) {
        committedCount_ = recordCount_;
        headerChanged_ = false;
        countWritten_ = false;
    }
    return journal_->Clear();
}

// The order matters: journal synced with its new bytes, held records written, records synced,
// count written, count synced, then the journal cleared.
Status DbfTable::Commit() {
    XBASE_RETURN_IF_ERROR(SyncJournal());
    XBASE_RETURN_IF_ERROR(WriteHeldBack());
    // The records before the count that makes them visible.
    XBASE_RETURN_IF_ERROR(Sync());
    XBASE_RETURN_IF_ERROR(WriteCount());
    // The count must be durable before FinishCommit clears the journal.
    XBASE_RETURN_IF_ERROR(Sync());
    return FinishCommit();
}

// Cuts the room Reserve grew past the end of the table, keeping any data found there.
Status DbfTable::CutReserve() {
    const uint64_t end = tableEnd();
    if (fileSize_ <= end) return Status::Ok();
    // Only zeros go: whatever else lies past the end (a record appended but
    // never counted) stays.
    uint64_t keep = 0;
    // keep comes back as the offset from which only zeros lie up to fileSize_; equal to fileSize_
    // means nothing to cut.
    XBASE_RETURN_IF_ERROR(file_->EndOfData(end, fileSize_, &keep));
    if (keep == fileSize_) return Status::Ok();
    XBASE_RETURN_IF_ERROR(BeginChange());
    XBASE_RETURN_IF_ERROR(file_->Truncate(keep));
    fileSize_ = keep;
    extended_ = false;
    unsynced_ = true;
    return Status::Ok();
}

// Commits, then trims a grown file to exactly tableEnd() and syncs, then removes the journal. The
// first error stops the chain and is returned, and the journal then stays.
Status DbfTable::Close() {
    Status s = Commit();
    if (s.ok() && extended_) {
        s = BeginChange();
        if (s.ok()) s = file_->Truncate(tableEnd());
        if (s.ok()) {
            fileSize_ = tableEnd();
            extended_ = false;
            s = SyncFile();
        }
    }
    if (s.ok()) s = journal_->Remove();
    return s;
}

// Tries the held copy, then the map, then reads into scratch. status is written only on that last
// path, and recno is not range-checked here.
const char* DbfTable::Record(uint32_t recno, std::string* scratch, Status* status) const {
    if (!heldBack_.empty()) {
        auto held = heldBack_.find(recno);
        if (held != heldBack_.end()) return held->second.data();
    }
    uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
    if (const char* p = file_->MappedAt(offset, recordLength_)) return p;
    scratch->resize(recordLength_);
    *status = ReadRecord(recno, scratch->data());
    return status->ok() ? scratch->data() : nullptr;
}

// Never reads: null for a number out of range or bytes not mapped.
const char* DbfTable::MappedRecord(uint32_t recno) const {
    if (recno < 1 || recno > recordCount_) return nullptr;
    if (!heldBack_.empty() && heldBack_.count(recno)) return heldBack_.at(recno).data();
    return file_->MappedAt(headerLength_ + uint64_t(recno - 1) * recordLength_, recordLength_);
}

// Sets bit recno for each deleted record, so bit 0 stays unused and count/64 + 1 words are needed.
// Lanes split the words evenly and each reads only the records of its own words, so no two lanes
// write one word. Example: 200 records give 4 words; with 2 lanes, lane 0 takes records 1..127 and
// lane 1 takes 128..200.
Status DbfTable::ReadDeletionMarks(std::vector<uint64_t>* bits, int lanes,
                                   std::vector<uint32_t>* odd) const {
    const uint32_t count = recordCount_;
    bits->assign(size_t(count) / 64 + 1, 0);
    const size_t words = bits->size();
    std::vector<Status> results(static_cast<size_t>(std::max(1, lanes)));
    std::vector<std::vector<uint32_t>> oddOf(results.size());
    RunLanes(int(results.size()), [&](int lane) {
        // Records [first, last] fill this slice's words.
        const uint64_t first = std::max<uint64_t>(1, words * size_t(lane) / results.size() * 64);
        const uint64_t last =
            std::min<uint64_t>(count, words * size_t(lane + 1) / results.size() * 64 - 1);
        // Reads in pieces of about 1 MiB, at least one record; records of 100 bytes give 10485 per
        // piece.
        const uint64_t perPiece = std::max<uint64_t>(1, (uint64_t(1) << 20) / recordLength_);
        std::vector<char> piece(size_t(perPiece * recordLength_));
        for (uint64_t n = first; n <= last; n += perPiece) {
            const uint64_t records = std::min(perPiece, last - n + 1);
            Status s = ReadRecords(uint32_t(n), uint32_t(records), piece.data());
            if (!s.ok()) {
                results[size_t(lane)] = s;
                return;
            }
            for (uint64_t i = 0; i < records; ++i) {
                const char flag = piece[size_t(i * recordLength_)];
                if (flag == dbf::kRecordDeleted) {
                    (*bits)[(n + i) / 64] |= uint64_t(1) << ((n + i) % 64);
                } else if (flag != dbf::kRecordLive) {
                    // Flags other than ' ' and '*' are collected per lane and joined in lane
                    // order, so the list ascends.
                    oddOf[size_t(lane)].push_back(uint32_t(n + i));
                }
            }
        }
    });
    // The first failing lane's error, in lane order, is returned.
    for (const Status& s : results) XBASE_RETURN_IF_ERROR(s);
    if (odd) {
        odd->clear();
        for (const std::vector<uint32_t>& some : oddOf)
            odd->insert(odd->end(), some.begin(), some.end());
    }
    return Status::Ok();
}

// Reads straight from the file, then lays held copies over the records in range, so the caller
// sees pending writes. A short read means the file ends inside the records.
Status DbfTable::ReadRecords(uint32_t first, uint32_t count, char* buffer) const {
    const size_t bytes = size_t(count) * recordLength_;
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(file_->ReadSomeDirect(headerLength_ + uint64_t(first - 1) * recordLength_,
                                                buffer, bytes, &got));
    if (got != bytes) return Status::Error(name() + ": the file ends inside its records");
    for (auto held = heldBack_.lower_bound(first);
         held != heldBack_.end() && held->first - first < count; ++held) {
        std::memcpy(buffer + size_t(held->first - first) * recordLength_, held->second.data(),
                    recordLength_);
    }
    return Status::Ok();
}

Status DbfTable::ReadRecord(uint32_t recno, char* buffer) const {
    if (recno < 1 || recno > recordCount_) {
        return Status::Error(name() + ": record " + std::to_string(recno) + " does not exist");
    }
    if (auto held = heldBack_.find(recno); held != heldBack_.end()) {
        std::memcpy(buffer, held->second.data(), recordLength_);
        return Status::Ok();
    }
    return file_->Read(headerLength_ + uint64_t(recno - 1) * recordLength_, buffer, recordLength_);
}

// Writes a counted record, or holds it. A record already held just gets new bytes. Records past
// committedCount_ are not counted on disk yet and go straight to the file. wait holds a committed
// record even when it needs no journal entry.
Status DbfTable::WriteRecord(uint32_t recno, const char* buffer, bool wait) {
    if (recno < 1 || recno > recordCount_) {
        return Status::Error(name() + ": record " + std::to_string(recno) + " does not exist");
    }
    const uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
    XBASE_RETURN_IF_ERROR(Reserve(offset + recordLength_));
    // A committed record across a page boundary could be torn by a power
    // cut: its old bytes go to the journal, and the new ones wait until the
    // journal is on the disk.
    if (auto held = heldBack_.find(recno); held != heldBack_.end()) {
        held->second.assign(buffer, recordLength_);
        return Status::Ok();
    }
    if (recno <= committedCount_) {
        // Its journal entry must hold the bytes it is overwritten with: it
        // waits for the entry's next sync, every time.
        if (Straddles(offset, recordLength_)) {
            if (!journal_->Holds(offset)) {
                XBASE_RETURN_IF_ERROR(journal_->Add(*file_, offset, recordLength_));
            }
            wait = true;
        }
        if (wait) {
            heldBack_[recno].assign(buffer, recordLength_);
            return Status::Ok();
        }
    }
    // Changed records lie scattered through the table (a mark pass touches
    // every page): pwrite beats a write fault per page of the map.
    XBASE_RETURN_IF_ERROR(file_->WriteThrough(offset, buffer, recordLength_));
    unsynced_ = true;
    return Status::Ok();
}

// One byte cannot be torn, so no journal entry is taken. Held records are refused, since their
// held copy would hide this write.
Status DbfTable::ClearDeletionFlag(uint32_t recno) {
    if (recno < 1 || recno > committedCount_ || heldBack_.count(recno)) {
        return Status::Error(name() + ": record " + std::to_string(recno) +
                             " is not a committed record (internal)");
    }
    const char live = dbf::kRecordLive;
    XBASE_RETURN_IF_ERROR(BeginChange());
    XBASE_RETURN_IF_ERROR(
        file_->WriteThrough(headerLength_ + uint64_t(recno - 1) * recordLength_, &live, 1));
    unsynced_ = true;
    return Status::Ok();
}

// Journals a straddling committed record ahead of its write; taken tells the caller it added the
// entry, which GiveBackOverwrite releases.
Status DbfTable::ReserveOverwrite(uint32_t recno, bool* taken) {
    *taken = false;
    if (recno < 1 || recno > committedCount_) return Status::Ok();
    const uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
    if (!Straddles(offset, recordLength_) || journal_->Holds(offset)) return Status::Ok();
    XBASE_RETURN_IF_ERROR(journal_->Add(*file_, offset, recordLength_));
    *taken = true;
    return Status::Ok();
}

Status DbfTable::GiveBackOverwrite(uint32_t recno) {
    return journal_->GiveBack(headerLength_ + uint64_t(recno - 1) * recordLength_);
}

// Undoes one change. An append can be taken back only as the single record appended since the
// commit: the record becomes 0x1A and zeros and the count drops. A held record loses its held
// copy; any other record gets before written back.
Status DbfTable::GiveBack(uint32_t recno, bool appended, const std::string& before) {
    const uint64_t offset = headerLength_ + uint64_t(recno - 1) * recordLength_;
    if (appended) {
        if (recno != recordCount_ || recno != committedCount_ + 1) {
            return Status::Error(name() + ": record " + std::to_string(recno) +
                                 " is not the one appended since the commit (internal)");
        }
        // The end-of-file byte goes back where it was; zeros after it.
        std::string end(size_t(recordLength_) + 1, '\0');
        end[0] = dbf::kEndOfFile;
        XBASE_RETURN_IF_ERROR(file_->Write(offset, end.data(), end.size()));
        --recordCount_;
    } else if (auto held = heldBack_.find(recno); held != heldBack_.end()) {
        heldBack_.erase(held);
    } else {
        XBASE_RETURN_IF_ERROR(file_->WriteThrough(offset, before.data(), recordLength_));
    }
    unsynced_ = true;
    return journal_->Forget();
}

// Room for one more record plus the 0x1A byte.
Status DbfTable::ReserveAppend() {
    return Reserve(headerLength_ + (uint64_t(recordCount_) + 1) * recordLength_ + 1);
}

// The record and a new 0x1A byte go on the file, but the count grows only in memory; WriteCount
// puts it in the header at commit. 0xFFFFFFFF is the largest count the 32-bit field holds.
Status DbfTable::AppendRecord(const char* buffer) {
    if (recordCount_ == 0xFFFFFFFFu) return Status::Error(name() + ": the table is full");
    const uint64_t offset = headerLength_ + uint64_t(recordCount_) * recordLength_;
    XBASE_RETURN_IF_ERROR(Reserve(offset + recordLength_ + 1));
    XBASE_RETURN_IF_ERROR(file_->Write(offset, buffer, recordLength_));
    const char eof = dbf::kEndOfFile;
    XBASE_RETURN_IF_ERROR(file_->Write(offset + recordLength_, &eof, 1));
    ++recordCount_;
    unsynced_ = true;
    return Status::Ok();
}

// Drops uncommitted appends by moving the 0x1A byte back to the committed end; their bytes stay
// past it.
Status DbfTable::TakeBackAppends() {
    if (recordCount_ == committedCount_) return Status::Ok();
    recordCount_ = committedCount_;
    const char eof = dbf::kEndOfFile;
    XBASE_RETURN_IF_ERROR(file_->Write(tableEnd() - 1, &eof, 1));
    unsynced_ = true;
    return Status::Ok();
}

// Reserve opens the change session and covers the header. The stamp does not set headerChanged_,
// so it reaches the disk on its own only through the unsynced_ flag.
Status DbfTable::WriteStamp(uint32_t stamp) {
    unsigned char bytes[4];
    PutLE32(bytes, stamp);
    XBASE_RETURN_IF_ERROR(Reserve(dbf::kHeaderSize));
    XBASE_RETURN_IF_ERROR(file_->Write(dbf::kStampOffset, bytes, sizeof bytes));
    stamp_ = stamp;
    unsynced_ = true;
    return Status::Ok();
}

// Sets headerChanged_ rather than unsynced_: the next commit then runs WriteCount, which marks the
// file unsynced and syncs it with the flags.
Status DbfTable::SetTableFlags(uint8_t flags) {
    if (flags == tableFlags_) return Status::Ok();
    XBASE_RETURN_IF_ERROR(Reserve(dbf::kHeaderSize));
    XBASE_RETURN_IF_ERROR(file_->Write(dbf::kTableFlagsOffset, &flags, 1));
    tableFlags_ = flags;
    headerChanged_ = true;
    return Status::Ok();
}

}  // namespace xbase
