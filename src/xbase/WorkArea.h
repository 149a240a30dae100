#pragma once
// A work area: one open table (.DBF) with its memo file (.FPT) and its
// structural compound index (.CDX, same base name, found whatever the case of
// its name), plus the cursor state the rest of the program moves around in:
// current record, current order (tag), filter, and the deleted setting.
//
// Moves (GoTop, GoBottom, Skip, Seek) honour the current order, the filter and
// the deleted setting (checked against each record's own mark, whatever the
// index holds); Go reaches any record whatever the order or filter. A move
// that meets an index entry for a record that does not exist fails with an
// error naming the index: the index is damaged and must be rebuilt.
// RecordCount counts every record in the file, deleted ones included.
//
// Changes are buffered in the current record: Replace*, AppendBlank and Delete
// change the buffer, and the record is written by Commit, by any move, and by
// Close. Commit is durable: when it returns, the change survives a power cut,
// and the files are sound (for us and for other xBase programs) at every
// point the disk may stop in between. The order:
//   1. a changed note goes to new memo blocks, synced before a record on the
//      disk points at them (old blocks stay until a pack);
//   2. the index's changes-in-progress mark is synced before the record (when
//      its keys change) and before any index page;
//   3. the record is written (a committed record across a 4 KiB page boundary
//      is first kept in the undo journal, see UndoJournal.h) and synced; an
//      appended record is counted in the header only after that, and the
//      count is synced;
//   4. the index pages are written and synced, then the mark is cleared.
// A write that the disk or the index refuses (no space for a note, the record
// or the index's pages; an index that does not hold the record's old keys) is
// refused before the table changes: whatever it took is given back, the
// files hold what they held, and the change stays buffered (Revert drops it;
// another Commit tries again). The index's refusal is a StaleIndex status:
// rebuild the index, and the change goes through. Room is taken ahead (the
// undo journal's for an overwrite across a page too), so a disk that fills
// up refuses a change whole rather than in the middle. A commit that fails
// before anything of its change is durable (a sync of its first round) gives
// back everything the change took the same way. Only one that fails later,
// or whose changes cannot be given back one by one (a group), leaves them
// saved but not yet on the disk: a NotDurable status; every read sees them,
// and the next Commit or Close makes them durable.
// A move writes the buffered record without making it durable; the next
// Commit or Close does. Between BeginGroupCommit and EndGroupCommit, Commit
// only writes, and EndGroupCommit makes every change of the group durable at
// once: the way to append many records. A power cut before the group ends
// loses all the records it appended (they are counted in the header only at
// its end) and never an earlier post; a change to an existing record inside
// a group is whole, old or new, but may reach the disk before the group ends.
//
// Files are replaced (pack, a new table, a rebuilt index) beside the file a
// symbolic link points to, so links stay links. Creating a table and the
// renames of a pack are made durable by syncing the folder. A rebuilt index
// is made exclusively under a name of its own (never over a file there).
//
// The table is opened exclusively with an open-file-description lock, so a
// second open of the same table, in this process or another, fails.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Field.h"
#include "xbase/Status.h"

namespace xbase {

// A tag the caller wants in the structural index.
struct ExpectedTag {
    std::string name;
    std::string key;
    std::string condition;  // "" for none
};

// What the caller expects of the table it opens. With it, Use refuses a table
// of the wrong layout before it changes any file.
struct UseOptions {
    // Each must be a field of the table with this type and, for a character
    // field, this width; the table may have other fields too.
    std::vector<FieldSpec> fields;
    // Reported in IndexReport::missingTags when the index lacks one (or holds
    // it with another key or condition; compared without regard to case and
    // blanks).
    std::vector<ExpectedTag> tags;
};

// What the last Use (and CheckTrustedOpen after it) found of the structural
// index and the memo file, and did to them.
struct IndexReport {
    struct DroppedTag {
        std::string name;
        std::string reason;
    };
    // Why the whole index file was deleted (it could not be trusted: damaged,
    // interrupted while being changed, or not matching the table); empty
    // when it was not.
    std::string droppedReason;
    // Tags removed alone, the others kept: their expressions cannot be
    // evaluated here, so they could not be kept current.
    std::vector<DroppedTag> droppedTags;
    // Tags of UseOptions::tags that the index (if any) lacks, in the given
    // order.
    std::vector<std::string> missingTags;
    // Records whose deletion flag was neither blank nor "*" (damage): they
    // read as not deleted, as the format says, and their flags were set
    // blank so that every program reads them so. Any index was dropped.
    uint32_t mendedDeletionFlags = 0;
    // The index was trusted as our last close left it beside this very
    // table (the same stamp, the table's size, modification time, record
    // count and date as that close recorded them in the index, and the
    // index's modification time as that close set it): the checks that read
    // both files whole were left for CheckTrustedOpen.
    bool trustedAsClosed = false;

    // The memo file was not tied to this table for sure (MemoFile.h: put
    // back from another state of the table, or without a tie beside a table
    // that has one, or holding notes found in doubt before), so every
    // record's note pointer was read, and the next free block moved past
    // the highest block a record points at. Of the tasks not deleted, notes
    // that cannot be read (a pointer into the header, past the end of the
    // file, or not at the start of a note) and notes that may belong to
    // another task (blocks another record points at too, or a file saved
    // with another state of the table). Neither is served as its record's:
    // reading one is an error saying why, until a new note is written.
    bool memoChecked = false;
    uint32_t unreadableNotes = 0;
    uint32_t doubtfulNotes = 0;
};

class WorkArea {
  public:
    WorkArea();
    ~WorkArea();  // closes (and so commits) an open table
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // Creates an empty table (and its memo file when a field is 'M'); fails if
    // the table exists (in any case of its name) or its name is a link to a
    // missing file. A memo file without its table is replaced. The new files
    // are synced with their folder. The new table is not left open.
    static Status Create(const std::string& dbfPath, const std::vector<FieldSpec>& fields,
                         int memoBlockSize = 64);
    // Finds the table called `name` in `directory` whatever the case of its
    // name (a table copied from another system): `*found` is its path, empty
    // when there is none. Two or more names that match are an error naming
    // them.
    static Status FindTable(const std::string& directory, std::string_view name,
                            std::string* found);

    // Opens the table exclusively, with its memo file and, when it exists, its
    // structural index. The order is natural (0) and the cursor on the first
    // record.
    //
    // First the files are looked at without changing anything: a damaged
    // table or memo file, a table without the fields `options` asks for, or an
    // index file that cannot be opened for writing (permissions, I/O) is an
    // error, and every file stays byte for byte as it was. So is what stands
    // in the index's place and is no index of ours (a NotOurFile status): a
    // file that is not a regular one (a pipe, a socket), a link named as the
    // index that leads to nothing, or a file such a link leads to that is
    // not this table's index (not even an index, or one that holds neither
    // the tags `options` asks for nor the table's stamp: another program's).
    // Then, the table accepted, what was interrupted is finished: a pack
    // completed or undone, records kept in the undo journal put back, space
    // reserved ahead cut off, the memo's next free block moved past its last
    // note, what a rebuild stopped half-way left beside the index removed
    // (only regular files under the rebuild's names that begin as an index
    // made here, in the table's own folder; whatever else stays, and never
    // stops the open). The memo file is checked against the table (its tie,
    // MemoFile.h; IndexReport::memoChecked). Every record's
    // deletion flag is read: flags that are neither blank nor "*" are
    // damage, set blank (they read as not deleted) and counted in
    // IndexState(). An index that cannot be trusted is deleted so that the
    // caller builds it again: damaged, marked as interrupted, built while
    // flags were damaged, holding entries for records past the end of the
    // table, holding another number of entries than the table has records
    // (fewer than its records without the mark, for a tag whose condition is
    // "not deleted"), not holding the last record as its key and condition
    // say (reading every tag's record numbers and every deletion flag takes
    // tens of milliseconds at 10^6 records), or stamped by our Close with another
    // state of the table than this one (DbfFormat.h). A tag whose
    // expressions cannot be evaluated here is removed alone. The flags and
    // record numbers are read later, by CheckTrustedOpen, when the files are
    // exactly as our last Close left them (IndexReport::trustedAsClosed):
    // another program's change to either file moves its modification time
    // (and a table's mostly its size, count or date), damage does not.
    // IndexState() tells what was done.
    Status Use(const std::string& dbfPath, const UseOptions& options = UseOptions());
    const IndexReport& IndexState() const;
    // After an open that trusted the files as our last Close left them
    // (IndexReport::trustedAsClosed), runs the checks it left out: damage
    // does not move a file's time, nor does a change put back with its
    // time. Every deletion flag, every tag's entry count and record numbers
    // are read (tens of milliseconds at 10^6 records), and what they find
    // is mended as Use mends it: damaged flags set blank, an index that does
    // not match the table dropped (the order becomes natural). IndexState()
    // tells what was done; trustedAsClosed is then false. Nothing to do
    // after any other open. Run it once the first rows are shown.
    Status CheckTrustedOpen();
    // Commits (durably), then closes the files, cutting off space reserved
    // ahead; every file is synced. After a session that changed the table,
    // table and index get a new stamp alike (DbfFormat.h), and the index
    // records the table as the close leaves it (TableFingerprint.h), unless
    // the table was seen changed by another program while it was open. The
    // memo file is tied to the table's stamp first (MemoFile.h). A pack gives
    // the packed table and memo file a stamp of their own.
    void Close();
    bool IsOpen() const;
    const std::string& TablePath() const;
    std::string MemoPath() const;  // the memo file used (its link's target)

    // Field layout.
    int FieldCount() const;
    const std::vector<FieldInfo>& Fields() const;
    int FieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent
    int RecordSize() const;                       // bytes, deletion flag included

    // Index and order. Orders count from 1 in tag-directory order; 0 is natural
    // (record number) order.
    int TagArea(std::string_view tagName) const;  // 0 when there is no such tag
    Status SetOrder(int order);
    int Order() const;
    // The structural .CDX path, open or not: the file found (whatever the
    // case of its name, through its link), or where a new one is created.
    std::string IndexPath() const;
    bool HasIndex() const;
    // Why the last Use deleted the structural index; empty when it did not.
    const std::string& DroppedIndexReason() const;
    // Closes the structural index so that its file can be deleted; order -> 0.
    Status CloseIndexes();
    // Builds one tag in the structural index, creating the file when missing.
    // `forExpr` may be empty. The tag is kept current from then on.
    Status IndexTag(const std::string& tagName, const std::string& keyExpr,
                    const std::string& forExpr, bool descending = false);
    // Removes deleted-marked records for good, memo texts included. New files are
    // written beside the old ones and swapped in only when complete. The index
    // describes the old records: it is removed just before the swap (with an
    // index being rebuilt), so build the tags again afterwards; a pack that
    // fails before (on a full disk, say) leaves table and index as they were.
    Status Pack();
    // Rebuilding the index without losing the one there is until the new one
    // is whole. BeginIndexRebuild closes the index (its file stays; the order
    // becomes natural) and from then on IndexTag builds into a new file beside
    // it. EndIndexRebuild(true) puts the new file, synced, in the index's
    // place and opens it (the order follows its tag, by name).
    // EndIndexRebuild(false), a failed swap, and a Close in between remove
    // the new file; the old index is then open again, unless a Pack in
    // between removed it or it was not sound when closed.
    Status BeginIndexRebuild();
    Status EndIndexRebuild(bool keep);
    void SetProgressHook(ProgressHook hook);  // an empty hook ends reporting

    // Filter: "" clears it.
    Status QueryTest(const std::string& expr) const;  // compiles only
    Status Query(const std::string& expr);
    const std::string& Filter() const;

    // Settings.
    void SetDeletedHidden(bool hideDeleted);
    bool DeletedHidden() const;
    void SetSoftSeek(bool on);
    bool SoftSeek() const;
    // Engine system properties: accepted and stored, with no effect of their own.
    void SetSysProp(int code, int value);
    int SysProp(int code) const;  // 0 when never set

    // Navigation.
    // Seeks `key` in the current order (it matches the start of the key).
    // `found`, when given, tells whether it did: on a hit the record is
    // current; on a miss, with soft seek on, the record of the next greater
    // key is current (end of file when none), with it off the cursor is at
    // end of file. A miss is no error. An error is a seek that could not
    // look: no table open, natural order (it has no keys), a change buffered
    // in the current record that cannot be written (the cursor stays), or an
    // index that cannot be read or leads to a record that does not exist
    // (the message names the index; the cursor is at end of file).
    Status Seek(std::string_view key, bool* found = nullptr);
    uint32_t RecordCount() const;
    Status Go(uint32_t recno);  // 1..RecordCount
    uint32_t RecNo() const;     // RecordCount() + 1 at end of file
    Status GoTop();
    Status GoBottom();
    Status Skip(int64_t count = 1);
    bool Bof() const;
    bool Eof() const;
    bool IsDeleted() const;

    // Reading the current record (an empty result at end of file).
    std::string GetString(std::string_view field) const;      // as stored, padded
    std::string GetTrimString(std::string_view field) const;  // trailing blanks removed
    bool GetLogical(std::string_view field) const;            // blank reads as false
    std::string GetMemo(std::string_view field) const;        // empty when unreadable
    // The same, with a damaged memo (block or length past the end of the memo
    // file) reported as an error naming the file, record and field.
    Status GetMemo(std::string_view field, std::string* text) const;
    std::string_view RecordBytes() const;  // the current record buffer

    // Gives back the resident memory of the table and memo maps after a walk
    // over the whole table; the operating system's file cache keeps the pages.
    void ReleaseResidentPages();

    // Writing.
    Status AppendBlank();
    // Cut to width. A logical field takes only T, F, Y, N (either case), ?
    // or blank (empty text). A field given the value it holds is left alone:
    // a record whose fields are all given their values again is not written.
    Status Replace(std::string_view field, std::string_view text);
    Status ReplaceLogical(std::string_view field, bool value);
    Status ReplaceMemo(std::string_view field, std::string_view text);
    Status Delete();
    Status Recall();
    // Drops the change buffered in the current record and not yet written
    // (after a Commit that failed, say): the record reads as stored again,
    // and a new record not yet written is given up (the cursor is then at end
    // of file).
    void Revert();
    // Writes the current record if it changed and makes every change so far
    // durable (see above), unless a group is open. A table whose file was
    // deleted (its folder removed) fails here rather than take the change.
    Status Commit();
    // Opens a group: Commits until EndGroupCommit write without syncing.
    Status BeginGroupCommit();
    // Closes the group with one durable commit of all its changes.
    Status EndGroupCommit();
    // Closes the group without its changes, after one of them was refused:
    // the records it appended are taken out of the index again and never
    // counted, their note blocks are taken back, and the table and memo
    // files are cut back to what they held before the group; the cursor is
    // at end of file. An index that cannot take an entry out is dropped, to
    // be rebuilt at the next open.
    // REQUIRES: the group only appended records, and began after a commit.
    Status AbandonGroupCommit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
