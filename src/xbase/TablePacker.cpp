/*
 * Packs a table by streaming its live records, and the notes they point to, through buffered
 * writers into .packed files beside the old ones, then swapping them in under a journal. Pack
 * opens and locks the new files and has WriteFiles fill them. It then syncs them and runs the
 * caller's beforeSwap, and only after that writes the journal and renames. WriteFiles copies the
 * notes in doubt first, so their blocks come before all others, then walks every record in order,
 * pointing memo fields at densely packed new blocks, and writes both headers last. Recover reads
 * the same journal text to decide whether to finish a swap or throw it away.
 */
#include "xbase/TablePacker.h"

#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "xbase/DbfFormat.h"
#include "xbase/MemoFormat.h"

namespace xbase {

namespace {

// Recover counts a swap as committed only when the journal holds exactly these bytes, so a journal
// cut short by an interruption reads as incomplete.
constexpr char kJournalText[] = "table swap in progress\n";
// Each Flush hands the file one write of this many bytes.
constexpr size_t kWriteChunk = 1 << 20;

// Appends bytes to a file through a buffer, one large write at a time.
class ChunkWriter {
  public:
    // `start` is the file offset of the first byte added; nothing reaches the file until a chunk
    // fills or Flush is called.
    ChunkWriter(File& file, uint64_t start) : file_(file), offset_(start) {
        buffer_.reserve(kWriteChunk);
    }
    Status Add(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // The buffer is filled only up to a whole chunk, so every write but the last is
            // exactly kWriteChunk bytes: 1.5 MiB added to an empty buffer writes one 1 MiB chunk
            // and keeps 0.5 MiB.
            size_t n = std::min(size, kWriteChunk - buffer_.size());
            buffer_.insert(buffer_.end(), p, p + n);
            p += n;
            size -= n;
            if (buffer_.size() == kWriteChunk) XBASE_RETURN_IF_ERROR(Flush());
        }
        return Status::Ok();
    }
    Status Flush() {
        if (buffer_.empty()) return Status::Ok();
        XBASE_RETURN_IF_ERROR(file_.Write(offset_, buffer_.data(), buffer_.size()));
        // The disk takes the chunk while the next is made: the sync at the
        // end has little left to wait for.
        file_.StartWriteback(offset_, buffer_.size());
        offset_ += buffer_.size();
        buffer_.clear();
        return Status::Ok();
    }
    uint64_t position() const { return offset_ + buffer_.size(); }

  private:
    File& file_;
    uint64_t offset_;
    std::vector<char> buffer_;
};

}  // namespace

TablePacker::TablePacker(std::string dbfPath, std::string memoPath)
    : dbfPath_(std::move(dbfPath)), memoPath_(std::move(memoPath)) {}

Status TablePacker::Pack(DbfTable& table, const MemoFile* memo, const Tie& tie,
                         const ProgressHook& progress, const std::function<Status()>& beforeSwap,
                         std::unique_ptr<File>* newTable) {
    // Cleared first, so that on any failure the caller holds no new table.
    newTable->reset();
    const bool withMemo = memo != nullptr;
    // A journal still here would make Recover take the files about to be written, even
    // half-written, for a committed swap.
    XBASE_RETURN_IF_ERROR(File::Remove(journalPath()));

    std::unique_ptr<File> newDbf, newMemo;
    XBASE_RETURN_IF_ERROR(File::Open(PackedPath(dbfPath_), File::Mode::Replace, &newDbf));
    XBASE_RETURN_IF_ERROR(newDbf->LockExclusive());
    if (withMemo) {
        XBASE_RETURN_IF_ERROR(File::Open(PackedPath(memoPath_), File::Mode::Replace, &newMemo));
    }
    Status written = WriteFiles(table, memo, tie, progress, *newDbf, newMemo.get());
    // Both packed files are on the disk before beforeSwap may drop the index, and before the
    // journal can make them the table.
    if (written.ok()) written = newDbf->Sync();
    if (written.ok() && withMemo) written = newMemo->Sync();
    if (written.ok()) written = beforeSwap();
    if (!written.ok()) {
        // Nothing was swapped: the old table stands; drop what was written.
        (void)File::Remove(PackedPath(dbfPath_));
        if (withMemo) (void)File::Remove(PackedPath(memoPath_));
        return written;
    }
    // The memo file is closed before it is renamed; the table file stays open to be handed back.
    newMemo.reset();

    // From the moment the journal is complete the new files are the table.
    {
        std::unique_ptr<File> journal;
        XBASE_RETURN_IF_ERROR(File::Open(journalPath(), File::Mode::Replace, &journal));
        XBASE_RETURN_IF_ERROR(journal->Write(0, kJournalText, sizeof kJournalText - 1));
        XBASE_RETURN_IF_ERROR(journal->Sync());
    }
    // The journal's name is made durable before any rename, so a cut after a rename always finds
    // the journal that finishes the swap.
    XBASE_RETURN_IF_ERROR(File::SyncDirectory(dbfPath_));
    // With the journal durable, a cut between the two renames is harmless: Recover renames
    // whichever packed file is still there.
    if (withMemo) XBASE_RETURN_IF_ERROR(File::Rename(PackedPath(memoPath_), memoPath_));
    XBASE_RETURN_IF_ERROR(File::Rename(PackedPath(dbfPath_), dbfPath_));
    // The open handle still carries the packed name, which no longer exists.
    newDbf->setPath(dbfPath_);
    // The renames are made durable before the journal goes; removing it first could leave, after a
    // cut, the old names back with no journal to finish the swap.
    XBASE_RETURN_IF_ERROR(File::SyncDirectory(dbfPath_));
    XBASE_RETURN_IF_ERROR(File::Remove(journalPath()));
    *newTable = std::move(newDbf);
    return Status::Ok();
}

Status TablePacker::WriteFiles(DbfTable& table, const MemoFile* memo, const Tie& tie,
                               const ProgressHook& progress, File& newDbf, File* newMemo) {
    // The header is kept as it was (foreign layouts included); only the count,
    // the date, the stamp and the structural flag change.
    std::string header(table.headerLength(), '\0');
    XBASE_RETURN_IF_ERROR(table.file().Read(0, header.data(), header.size()));
    header[dbf::kTableFlagsOffset] =
        char(uint8_t(header[dbf::kTableFlagsOffset]) & ~dbf::kFlagStructuralIndex);

    std::vector<const FieldInfo*> memoFields;
    for (const FieldInfo& f : table.fields()) {
        if (f.type == 'M') memoFields.push_back(&f);
    }
    const uint32_t blockSize = memo ? memo->blockSize() : fpt::kDefaultBlockSize;
    // Notes start right after the header blocks kept from the old layout: with a first block of 8
    // and blocks of 64 bytes, the first note lands at byte 512.
    const uint32_t firstBlock = memo ? memo->firstBlock() : 0;

    // Records start right after the header, which is written last, once the count of kept records
    // is known.
    ChunkWriter records(newDbf, header.size());
    std::unique_ptr<ChunkWriter> memos;
    if (newMemo) {
        memos = std::make_unique<ChunkWriter>(*newMemo, uint64_t(firstBlock) * blockSize);
    }
    uint32_t nextBlock = firstBlock;

    std::string scratch, record, text, padded;
    // Copies the notes of `record` (record `recno`) into the new memo file
    // and points its fields at them.
    auto copyNotes = [&](uint32_t recno) -> Status {
        for (const FieldInfo* f : memoFields) {
            char* field = record.data() + f->offset;
            uint32_t block = 0;
            // A field that does not parse stops the whole pack, rather than copying a record whose
            // note would be lost.
            if (!dbf::ParseMemoBlock(field, f->width, &block)) {
                return Status::Error(table.name() + ": record " + std::to_string(recno) +
                                     ": memo field " + f->name + " does not hold a block number");
            }
            XBASE_RETURN_IF_ERROR(memo->Read(block, &text));
            // An empty note becomes block 0 and takes no room in the new file.
            if (text.empty()) {
                dbf::FormatMemoBlock(0, field, f->width);
                continue;
            }
            uint64_t stored = MemoFile::StoredSize(text.size(), blockSize);
            // Block numbers are 32 bits: a note that would end past the last one is refused rather
            // than wrapped.
            if (uint64_t(nextBlock) + stored / blockSize > 0xFFFFFFFFu) {
                return Status::Error(memo->path() + ": memo file is full");
            }
            // Zero-filled, so whatever of the last block lies past the text is zeros.
            padded.assign(stored, '\0');
            auto* head = reinterpret_cast<unsigned char*>(padded.data());
            PutBE32(head, fpt::kTypeText);
            PutBE32(head + 4, uint32_t(text.size()));
            std::memcpy(padded.data() + fpt::kBlockHeaderSize, text.data(), text.size());
            // Notes are appended in the order they are copied, so each one's block number is the
            // running nextBlock.
            XBASE_RETURN_IF_ERROR(memos->Add(padded.data(), padded.size()));
            dbf::FormatMemoBlock(nextBlock, field, f->width);
            nextBlock += uint32_t(stored / blockSize);
        }
        return Status::Ok();
    };
    // Reads record `recno` through `scratch`; only a record without the deletion mark is copied
    // into `record`, so after a deleted one `record` still holds an earlier record's bytes.
    auto load = [&](uint32_t recno, bool* kept) -> Status {
        Status read;
        const char* bytes = table.Record(recno, &scratch, &read);
        if (!bytes) return read;
        *kept = bytes[0] != dbf::kRecordDeleted;
        if (*kept) record.assign(bytes, table.recordLength());
        return Status::Ok();
    };

    // The notes in doubt first, so that the memo file's tie tells them by
    // their blocks; their records keep the fields that point at them.
    std::map<uint32_t, std::string> placed;
    // Each doubted record's rewritten bytes are kept in `placed`, so the walk below writes them as
    // they are and does not copy their notes a second time.
    if (memo && !memoFields.empty()) {
        for (uint32_t recno : tie.doubted) {
            bool kept = false;
            XBASE_RETURN_IF_ERROR(load(recno, &kept));
            if (!kept) continue;
            XBASE_RETURN_IF_ERROR(copyNotes(recno));
            placed[recno] = record;
        }
    }
    // Every note of a doubted record lies below this block, and 0 means none: doubted notes in
    // blocks 8 to 19 give 20.
    const uint32_t doubtedBelow = placed.empty() ? 0 : nextBlock;

    const uint32_t count = table.recordCount();
    uint32_t kept = 0;
    int reported = 0;
    // Doubted records keep their place in record order; only their notes went first.
    for (uint32_t recno = 1; recno <= count; ++recno) {
        bool live = false;
        XBASE_RETURN_IF_ERROR(load(recno, &live));
        if (live) {
            if (auto done = placed.find(recno); done != placed.end()) {
                record = done->second;
            } else if (memo) {
                XBASE_RETURN_IF_ERROR(copyNotes(recno));
            }
            XBASE_RETURN_IF_ERROR(records.Add(record.data(), record.size()));
            ++kept;
        }
        // Percent of records read, kept or not, with the product taken in 64 bits. The loop runs
        // only when count is at least 1, so the division never meets zero: record 3 of 7 gives 42.
        int percent = int(uint64_t(recno) * 100 / count);
        if (progress && percent > reported) {
            reported = percent;
            progress(percent);
        }
    }
    // An empty table never enters the loop and still reports 100 once here.
    if (progress && reported < 100) progress(100);
    const char eof = dbf::kEndOfFile;
    XBASE_RETURN_IF_ERROR(records.Add(&eof, 1));
    XBASE_RETURN_IF_ERROR(records.Flush());

    // The header is patched only now, after the records are flushed, with the number actually
    // kept.
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    PutLE32(h + dbf::kRecordCountOffset, kept);
    PutLE32(h + dbf::kStampOffset, tie.stamp);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The date of last update is today's local date, the year stored as years since 1900, as
    // tm_year holds it.
    localtime_r(&now, &tm);
    h[dbf::kDateOffset] = uint8_t(tm.tm_year);
    h[dbf::kDateOffset + 1] = uint8_t(tm.tm_mon + 1);
    h[dbf::kDateOffset + 2] = uint8_t(tm.tm_mday);
    XBASE_RETURN_IF_ERROR(newDbf.Write(0, header));

    if (newMemo) {
        XBASE_RETURN_IF_ERROR(memos->Flush());
        // The memo header is built from zeros, not copied, spanning the same firstBlock blocks;
        // its next free block is the end of the notes just written.
        std::string memoHeader(size_t(firstBlock) * blockSize, '\0');
        auto* m = reinterpret_cast<unsigned char*>(memoHeader.data());
        PutBE32(m + fpt::kNextFreeOffset, nextBlock);
        PutBE16(m + fpt::kBlockSizeOffset, uint16_t(blockSize));
        // A stamp of 0 writes no tie: those bytes stay zero.
        if (tie.stamp != 0) {
            PutBE32(m + fpt::kTieMagicOffset, fpt::kTieMagic);
            PutBE32(m + fpt::kTieStampOffset, tie.stamp);
            PutBE32(m + fpt::kTieDoubtedBelowOffset, doubtedBelow);
        }
        XBASE_RETURN_IF_ERROR(newMemo->Write(0, memoHeader));
    }
    return Status::Ok();
}

Status TablePacker::Recover(bool* swapped) {
    *swapped = false;
    const std::string packedDbf = PackedPath(dbfPath_);
    const std::string packedMemo = PackedPath(memoPath_);
    bool complete = false;
    if (File::Exists(journalPath())) {
        std::unique_ptr<File> journal;
        XBASE_RETURN_IF_ERROR(File::Open(journalPath(), File::Mode::ReadOnly, &journal));
        // One byte larger than the text, so a journal longer than it reads more bytes than
        // expected and is not taken as complete.
        char text[sizeof kJournalText] = {};
        size_t got = 0;
        XBASE_RETURN_IF_ERROR(journal->ReadSome(0, text, sizeof text, &got));
        complete = got == sizeof kJournalText - 1 &&
                   std::memcmp(text, kJournalText, sizeof kJournalText - 1) == 0;
    }
    if (complete) {
        // Each rename is made only if its packed file remains, so Recover run again after a cut
        // part way through does no harm.
        if (File::Exists(packedMemo)) XBASE_RETURN_IF_ERROR(File::Rename(packedMemo, memoPath_));
        if (File::Exists(packedDbf)) XBASE_RETURN_IF_ERROR(File::Rename(packedDbf, dbfPath_));
        XBASE_RETURN_IF_ERROR(File::SyncDirectory(dbfPath_));
        *swapped = true;
    } else {
        // No journal, or one cut short, means the swap was never committed: the packed files are
        // dropped and the old table stands.
        XBASE_RETURN_IF_ERROR(File::Remove(packedDbf));
        XBASE_RETURN_IF_ERROR(File::Remove(packedMemo));
    }
    // The journal goes last, after the renames are synced, for the same reason as in Pack.
    return File::Remove(journalPath());
}

}  // namespace xbase
