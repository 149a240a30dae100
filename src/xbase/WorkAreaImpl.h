#pragma once
// The private state of a WorkArea, shared by the three files that implement
// it: WorkAreaOpen.cpp (creating and opening a table, the checks at open,
// dropping and settling the index, closing), WorkAreaCommit.cpp (record
// writes and the durable commit, in the order that keeps the files sound)
// and WorkArea.cpp (moves, reads, order, filter, tag builds, pack).

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "xbase/Ascii.h"
#include "xbase/CdxIndex.h"
#include "xbase/DbfFormat.h"
#include "xbase/DbfTable.h"
#include "xbase/Expression.h"
#include "xbase/MemoFile.h"
#include "xbase/TableFiles.h"
#include "xbase/WorkArea.h"

namespace xbase {

// How many slices of a table of `records` records a whole-table read (every
// deletion flag, a tag build's keys) reads at the same time: one a processor
// up to four from 50,000 records on; below that a thread costs more than it
// saves.
inline int ReadingSlices(uint32_t records) {
    constexpr uint32_t kRecordsPerSlice = 50000;
    constexpr unsigned kMaxSlices = 4;
    return records < kRecordsPerSlice
               ? 1
               : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxSlices));
}

// The index's page cache may use 20 MiB plus 8 bytes a record (the heap of any
// operation stays under 32 MiB plus 8 bytes a record; the rest of the work
// area needs little), capped where a larger cache stops paying. At 10^6 tasks
// that holds the pages a pass of scattered changes touches: with 4 MiB less,
// marking every tenth record deleted writes evicted pages back all the way.
inline size_t IndexCacheBudget(uint32_t records) {
    return std::min<size_t>((size_t(20) << 20) + size_t(records) * 8, size_t(64) << 20);
}

// The name of a file, for messages.
inline std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The undo journal of a table.
inline std::string JournalPath(const std::string& tableTarget) {
    return tableTarget + ".undo";
}

// The names a rebuilt index is written under, beside the index it replaces
// once whole: "<index>.new", or "<index>.new2" and on while that is taken.
std::string RebuildName(const std::string& indexTarget, int n);
// Those of the names taken now (by whatever stands there).
std::vector<std::string> RebuildNamesTaken(const std::string& indexTarget);

struct WorkArea::Impl {
    struct Tag {
        TagSpec tagSpec;
        Expression key;
        Expression condition;  // empty when the tag has no FOR
    };

    // Table files.
    TableFiles files;
    std::unique_ptr<DbfTable> dbf;
    std::unique_ptr<MemoFile> memo;
    std::unique_ptr<CdxIndex> cdx;
    std::vector<Tag> tags;
    IndexReport report;
    std::vector<ExpectedTag> expectedTags;  // as the last Use was given them
    bool grouping = false;                  // between BeginGroupCommit and EndGroupCommit
    bool tableChanged = false;              // records were written since the open
    bool changedBeforeGroup = false;        // tableChanged when the group began
    // Between BeginIndexRebuild and EndIndexRebuild: where the new index is
    // built, and whether the old one may be opened again should the new one
    // not be kept (it was sound when closed and no pack has removed it).
    std::string rebuildPath;
    bool rebuildMade = false;  // its file was made (and so is ours to remove)
    bool reopenOld = false;

    // Settings (they outlive a Close; the filter does not).
    bool hideDeleted = false;
    bool softSeek = false;
    std::map<int, int> sysProps;
    ProgressHook progress;
    Expression filter;
    std::string filterText;

    // Order and its cursor. The cursor is "synced" when it was positioned for
    // the current record; any index change unsyncs it.
    int order = 0;
    CdxCursor cursor;
    bool cursorSynced = false;

    // Current record.
    uint32_t recno = 0;  // 0 at end of file
    bool bof = true;
    bool eof = true;
    // A move positions without reading the record when nothing needs its bytes
    // to decide; the buffer is then filled on first use.
    mutable std::string record;  // the buffer the caller sees and changes
    std::string original;        // the record as it is on disk, kept while it is changed
    mutable bool loaded = true;
    bool dirty = false;
    bool appended = false;                    // the buffer is a new record not yet in the file
    std::map<int, std::string> pendingMemos;  // field index -> new text
    // What WriteCurrent does to each tag; kept between writes so that the key
    // strings keep their storage.
    struct KeyChange {
        bool remove = false, insert = false;
        std::string oldKey, newKey;
    };
    std::vector<KeyChange> changes;
    std::vector<int> insertTags;  // the tags that get a new entry
    std::string blank;
    mutable std::string scratch;
    mutable std::string keyScratch;

    // The index has changes not yet flushed.
    bool indexDirty = false;

    // The change written since the last durable commit, kept so that a
    // commit failing before any of it is durable gives back everything it
    // took; more than one (a group, or moves that wrote) cannot be given
    // back, and a failing commit then leaves them saved, not yet on disk.
    struct Uncommitted {
        int changes = 0;
        uint32_t recno = 0;
        bool appended = false;
        std::string buffered;  // the record as the caller left it
        std::string stored;    // the record as it was on the disk
        std::map<int, std::string> memos;
        std::vector<KeyChange> keys;
        uint32_t memoMark = 0;   // the memo's next free block before it
        bool indexGone = false;  // the index it changed was closed or rebuilt since
    } uncommitted;
    // The index closes (or is rebuilt or dropped): a change written since
    // the last commit can no longer take its entries back.
    void IndexGoes() {
        if (uncommitted.changes > 0) uncommitted.indexGone = true;
    }
    // A commit failed after its changes reached the files: they wait for
    // the next commit (or the close) to reach the disk.
    bool notDurable = false;

    // Notes not served as their records' (IndexReport::memoChecked): record
    // -> why. A record given a new note leaves it.
    std::map<uint32_t, std::string> doubtedNotes;
    // What the close ties the memo file with (its stamp set then), unless
    // the memo is left untied: the room to keep new notes past the blocks
    // records point at could not be had, and the next open reads the
    // pointers again.
    MemoFile::Tie memoTie;
    bool memoLeftUntied = false;

    // The deletion marks of all records, a bit each, so that a walk with
    // deleted records hidden and no filter tells them apart without reading
    // each record at its random place in the table: read in one pass through
    // the table when first needed, and kept by every record written.
    std::vector<uint64_t> deletedBits;
    bool deletedBitsRead = false;
    uint32_t loneLooks = 0;  // marks read one at a time (see HiddenAsDeleted)

    // --- helpers used everywhere, inline for the walks -------------------

    bool open() const { return dbf != nullptr; }

    const std::vector<FieldInfo>& fields() const { return dbf->fields(); }

    int FieldIndex(std::string_view name) const {
        if (!dbf) return -1;
        const auto& fs = dbf->fields();
        for (size_t i = 0; i < fs.size(); ++i) {
            if (SameIgnoringCase(fs[i].name, name)) return int(i);
        }
        return -1;
    }

    Status NoField(std::string_view name) const {
        return Status::Error(dbf->name() + ": no field " + std::string(name));
    }

    Status NotOpen() const { return Status::Error("no table is open"); }

    const char* RecordBytes(uint32_t n, Status* status) const {
        return dbf->Record(n, &scratch, status);
    }

    bool Visible(const char* rec) const {
        if (hideDeleted && rec[0] == dbf::kRecordDeleted) return false;
        return filter.empty() || filter.EvalLogical(rec);
    }

    static bool Included(const Tag& tag, const char* rec) {
        return tag.condition.empty() || tag.condition.EvalLogical(rec);
    }

    void SetEof() {
        recno = 0;
        eof = true;
        loaded = true;
        record = blank;
        dirty = appended = false;
        pendingMemos.clear();
        cursorSynced = false;
    }

    void Load(uint32_t n, const char* rec) {
        recno = n;
        eof = false;
        loaded = true;
        record.assign(rec, dbf->recordLength());
        dirty = appended = false;
        pendingMemos.clear();
    }

    // Makes record `n` current without reading it.
    void Position(uint32_t n) {
        recno = n;
        eof = false;
        loaded = false;
        dirty = appended = false;
        pendingMemos.clear();
    }

    void EnsureLoaded() const {
        if (loaded) return;
        Status s;
        const char* rec = RecordBytes(recno, &s);
        // The map covers every record; a failed read leaves a blank buffer.
        if (rec) {
            record.assign(rec, dbf->recordLength());
        } else {
            record = blank;
        }
        loaded = true;
    }

    // Called before the buffer changes: keeps the record as it is on disk, for
    // the index entries and memo blocks it replaces.
    void BeginChange() {
        EnsureLoaded();
        if (!dirty) original = record;
    }

    // Whether deciding that a record is visible needs its bytes: for a
    // filter. With deleted records hidden the record's own mark decides in
    // every order (a tag whose condition leaves deleted records out may
    // still hold one, kept by a program that ignored the condition, or
    // damaged); without a filter the mark comes from deletedBits.
    bool VisibilityNeedsRecord() const { return !filter.empty(); }

    // Records without the deletion mark. REQUIRES: deletedBitsRead.
    uint32_t LiveCount() const {
        uint64_t deleted = 0;
        for (uint64_t word : deletedBits) deleted += uint64_t(__builtin_popcountll(word));
        return dbf->recordCount() - uint32_t(deleted);
    }

    void NoteDeletion(uint32_t n, bool deleted) {
        if (!deletedBitsRead) return;
        if (n / 64 >= deletedBits.size()) deletedBits.resize(n / 64 + 1, 0);
        const uint64_t bit = uint64_t(1) << (n % 64);
        deletedBits[n / 64] = deleted ? deletedBits[n / 64] | bit : deletedBits[n / 64] & ~bit;
    }

    Status LoadRecord(uint32_t n) {
        Status s;
        const char* rec = RecordBytes(n, &s);
        if (!rec) return s;
        Load(n, rec);
        return Status::Ok();
    }

    Tag* CurrentTag() { return order > 0 ? &tags[size_t(order - 1)] : nullptr; }

    // Every move starts by writing the buffered record (durable at the next
    // Commit or Close).
    Status BeforeMove() { return WriteCurrent(); }

    // --- WorkAreaOpen.cpp: the checks at open and the index they settle ----
    Status ReadDeletedBits(std::vector<uint32_t>* odd = nullptr);
    Status CompileTag(const TagSpec& tagSpec, Tag* tag) const;
    Status LoadTags(std::vector<std::pair<int, std::string>>* unusable = nullptr);
    Status CheckTagsAgainstTable(const std::vector<std::pair<int, std::string>>& skip);
    Status CheckLastRecord(const std::vector<int>& checked);
    Status CheckMemoTie();
    Status ProbeIndex(std::string* damage);
    void RemoveLeftoverRebuilds();
    Status DropIndex(const std::string& reason);
    Status TrustIndexAsClosed(const TableFingerprint& found, bool* trusted);
    Status SettleIndex(const std::string& damage, size_t oddFlags);
    void ListMissingTags(const std::vector<ExpectedTag>& expected);
    Status MendDeletionFlags(const std::vector<uint32_t>& odd);
    Status SyncStructuralFlag();
    Status CloseStamped(bool committed);
    uint32_t NewStamp() const;

    // --- WorkAreaCommit.cpp: writing records, the durable commit -----------
    Status WriteCurrent();
    Status ChangeKeys(size_t i, uint32_t target);
    void UndoKeyChanges(size_t count, uint32_t target);
    Status BeginIndexChange();
    Status WriteHeldBack();
    Status CommitDurably();
    Status GiveBackUncommitted(const Status& why);
    Status FlushIndex();

    // --- WorkArea.cpp: moves and the index's life after the open -----------
    Status HiddenAsDeleted(uint32_t n, bool lone, bool* hidden);
    Status SettleCursor(int step, bool* found, bool lone = false);
    Status ScanNatural(int64_t from, int step, bool* found);
    Status Top(bool* found);
    Status Bottom(bool* found);
    Status SyncCursor(bool* onCurrent);
    Status StepForward();
    Status StepBack();
    Status OpenIndexFile(const std::string& path);
    Status AbandonRebuild(bool reopen);
    bool DropUnwrittenIndexChanges();
    Status CloseIndex();
};

}  // namespace xbase
