#pragma once
// A FoxPro 2.x table file (.DBF) opened exclusively for reading and writing:
// its checked header and field layout, record reads and record writes, all
// through a shared map of the file, so neither a walk nor a post costs a
// system call per record.
//
// Committing. Writes reach the page cache at once, except the overwrites of
// committed records that must wait (below); a commit makes them durable in
// an order that keeps the file sound at every point the disk may stop:
//   - an appended record (and the end-of-file byte after it) is written past
//     the count in the header, and the header's count moves only after the
//     records are synced (WriteCount), and is synced itself; so the header
//     never counts a record that is not wholly on the disk;
//   - a committed record (one the header counts) that straddles two 4 KiB
//     pages has its old bytes kept in the undo journal before it is
//     overwritten (see UndoJournal.h); the journal is emptied once the table
//     is synced (FinishCommit).
//   - an overwrite of a committed record waits in memory (reads see it) when
//     the caller says it must (until the note blocks it points at, or the
//     index's changes-in-progress mark, are on the disk), or for its journal
//     entry to be synced; WriteHeldBack writes them. Many wait for one sync.
// The steps are separate so that the caller can run the syncs of the table,
// the memo file and the index at the same time; Commit does them in order.

// To append without a system call the file is extended ahead in steps with
// allocated space; Close cuts it back to the table's end. A file left longer
// by an interruption opens normally, and CutReserve trims the zeros after
// the table's end.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Field.h"
#include "xbase/File.h"
#include "xbase/Status.h"
#include "xbase/TableFingerprint.h"
#include "xbase/UndoJournal.h"

namespace xbase {

class DbfTable {
  public:
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Checks a field list for a new table and fills in the layout (names upper
    // case, memo width 10, logical width 1, offsets).
    static Status Layout(const std::vector<FieldSpec>& specs, std::vector<FieldInfo>* fields);
    // The file image of an empty table with `fields` (header, descriptors, end
    // mark and end-of-file byte).
    static std::string EmptyImage(const std::vector<FieldInfo>& fields, uint8_t tableFlags = 0);

    // Opens `file` (already locked by the caller) as a table and checks it.
    // Nothing is written. `journalPath` is where the undo journal goes.
    static Status Open(std::unique_ptr<File> file, const std::string& journalPath,
                       std::unique_ptr<DbfTable>* out);

    const std::string& path() const { return file_->path(); }
    std::string name() const { return file_->name(); }
    File& file() { return *file_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    bool hasMemo() const;
    uint32_t recordLength() const { return recordLength_; }
    uint32_t headerLength() const { return headerLength_; }
    uint32_t recordCount() const { return recordCount_; }
    // The records the header on the disk counts: those committed.
    uint32_t committedCount() const { return committedCount_; }
    uint8_t tableFlags() const { return tableFlags_; }
    // The stamp shared with the structural index (DbfFormat.h); 0 for none.
    uint32_t stamp() const { return stamp_; }
    // The file as it is now (TableFingerprint.h). Also looks whether it was
    // changed behind our back since our last change (see onlyOurChanges).
    Status Fingerprint(TableFingerprint* out);
    // False once the file was seen changed by someone else while open: its
    // modification time had moved since our last change was synced (or since
    // the open) when we came to change it again, or to take its fingerprint.
    bool onlyOurChanges() const { return !changedElsewhere_; }

    // The bytes of record `recno` (1..recordCount): a pointer into the map, or
    // into `scratch` after a read. Null with `*status` set on a read failure.
    const char* Record(uint32_t recno, std::string* scratch, Status* status) const;
    // The mapped bytes of record `recno`, or null when the map does not cover
    // it (or recno is out of range).
    const char* MappedRecord(uint32_t recno) const;
    Status ReadRecord(uint32_t recno, char* buffer) const;
    // Reads records [first, first + count) as they stand (held-back ones
    // included) into `buffer`, from the file past the map: reading the
    // whole table in large pieces costs here several times less than
    // touching its pages through the map for the first time.
    // REQUIRES: 1 <= first, first + count - 1 <= recordCount().
    Status ReadRecords(uint32_t first, uint32_t count, char* buffer) const;
    // Sets bit n of `bits` for every record n that carries the deletion mark
    // (records held back included). Reads the file in large pieces, in
    // `lanes` slices at the same time. `odd` (when given) gets, in order, the
    // records whose flag is neither the mark nor blank (damage: they read as
    // not deleted).
    Status ReadDeletionMarks(std::vector<uint64_t>* bits, int lanes,
                             std::vector<uint32_t>* odd = nullptr) const;
    // Puts back records that an interrupted overwrite left torn (see
    // UndoJournal.h), as a change of ours.
    Status PutBack(const std::vector<UndoJournal::Entry>& entries);
    // Sets the flag of record `recno` blank (not deleted) in the file: one
    // byte, which no stop can tear.
    // REQUIRES: the record is committed and not held back.
    Status ClearDeletionFlag(uint32_t recno);
    // Overwrites record `recno`; with `wait` (or when it must be kept in the
    // journal first) the bytes wait for WriteHeldBack.
    Status WriteRecord(uint32_t recno, const char* buffer, bool wait = false);
    // Makes room on the disk for one more record, so that the AppendRecord
    // that follows cannot fail for want of space.
    Status ReserveAppend();
    // Takes the room in the undo journal that overwriting committed record
    // `recno` needs (one across a page is kept there first), so that neither
    // the overwrite nor the commit after it can fail for want of space. An
    // error, with nothing taken, when the disk cannot give it; `*taken` says
    // whether this call took anything, for GiveBackOverwrite.
    Status ReserveOverwrite(uint32_t recno, bool* taken);
    Status GiveBackOverwrite(uint32_t recno);
    // Gives back the one change written since the last commit, before any of
    // it is durable: record `recno`, appended (the count falls back and its
    // bytes go) or overwritten (its stored bytes `before` stay, or are
    // written back); the journal forgets what it kept.
    Status GiveBack(uint32_t recno, bool appended, const std::string& before);
    // Writes `buffer` as record recordCount + 1 (the header follows at Commit).
    Status AppendRecord(const char* buffer);
    // Forgets the records appended since the header's count was last written:
    // the end-of-file byte goes back after the last counted record, and
    // Close cuts the file back to it.
    // REQUIRES: nothing held back.
    Status TakeBackAppends();
    Status SetTableFlags(uint8_t flags);
    // Writes a new stamp into the header (synced by the next commit).
    Status WriteStamp(uint32_t stamp);

    // The steps of a commit, in this order: SyncJournal (with the syncs that
    // the held-back records wait for), WriteHeldBack, WriteCount, Sync,
    // FinishCommit.
    bool journalPending() const;
    Status SyncJournal();
    size_t heldBack() const { return heldBack_.size(); }
    // REQUIRES: the journal and whatever the records waited for are synced.
    Status WriteHeldBack();
    // Writes the header's count and date when records were appended.
    Status WriteCount();
    bool unsynced() const { return unsynced_; }
    Status Sync();
    // The count is on the disk: empties the journal.
    Status FinishCommit();
    // All of them, one after another.
    Status Commit();
    // Cuts off zeros left after the table's end (space reserved for appending
    // by a program that did not close the table).
    Status CutReserve();
    // Commits, cuts off the space reserved for appending, syncs and removes
    // the empty undo journal. Call before dropping a table that was written to.
    Status Close();

    // Gives up the file (and its lock), e.g. when a packed file replaces it.
    std::unique_ptr<File> ReleaseFile() { return std::move(file_); }
    // Forgets the undo journal (its table has been replaced by a pack).
    Status DropJournal();

  private:
    DbfTable() = default;
    Status Damaged(const std::string& what) const;
    // Called before each change to the file: the first change after the
    // file's state was last seen looks whether someone else changed it.
    Status BeginChange();
    // Syncs the file; its state is then ours as seen.
    Status SyncFile();
    Status Check(const std::vector<unsigned char>& header, uint64_t fileSize);
    // Makes the writable map cover the file up to `end`, extending the file
    // ahead when needed.
    Status Reserve(uint64_t end);
    uint64_t tableEnd() const;  // header, records and the end-of-file byte

    std::unique_ptr<File> file_;
    std::unique_ptr<UndoJournal> journal_;
    std::map<uint32_t, std::string> heldBack_;  // record -> bytes not yet written
    std::vector<FieldInfo> fields_;
    uint32_t headerLength_ = 0;
    uint32_t recordLength_ = 0;
    uint32_t recordCount_ = 0;
    uint32_t committedCount_ = 0;
    bool unsynced_ = false;       // records or header written since the last sync
    bool headerChanged_ = false;  // the flags byte changed since the last commit
    bool countWritten_ = false;   // WriteCount wrote the header; FinishCommit follows
    uint8_t version_ = 0;
    uint8_t tableFlags_ = 0;
    uint32_t stamp_ = 0;
    uint8_t date_[3] = {0, 0, 0};
    // The modification time after our last synced change (or at the open),
    // whether a change of ours has been made since, and whether the file was
    // found changed by someone else.
    File::Modified seen_;
    bool changing_ = false;
    bool changedElsewhere_ = false;
    uint64_t fileSize_ = 0;
    bool extended_ = false;  // the file holds space reserved past the table's end
};

}  // namespace xbase
