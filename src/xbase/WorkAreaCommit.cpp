// Writing records, and the durable commit. A change is buffered in the
// current record (AppendBlank, Replace*, Delete, Recall; Revert drops it) and
// reaches the files in this order, which keeps them sound wherever the disk
// stops:
//   1. WriteCurrent takes first what the write needs: new note blocks, room
//      for a new record, the index's changes with room for their pages and
//      its changes-in-progress mark; then writes the record, holding back an
//      overwrite that points at new note blocks or changes keys;
//   2. CommitDurably syncs together the note blocks, appended records, the
//      index's mark and the undo journal's copies of records about to be
//      overwritten across a page;
//   3. it writes the held-back overwrites and the header's count, and syncs
//      them with the index's pages;
//   4. it empties the journal and clears the index's mark.
// A group commit runs step 1 for each change and steps 2 to 4 once, at its
// end.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "xbase/DbfFormat.h"
#include "xbase/File.h"
#include "xbase/MemoFormat.h"
#include "xbase/WorkAreaImpl.h"

namespace xbase {

namespace {

// Overwrites waiting to be written (see DbfTable.h) are written once there
// are this many, so that a long run of changes keeps little in memory.
constexpr size_t kMostHeldBack = 4096;

// The legal contents of a logical field.
bool LegalLogical(std::string_view text) {
    if (text.empty()) return true;
    if (!std::all_of(text.begin() + 1, text.end(), [](char c) { return c == ' '; })) return false;
    return std::string_view("TtFfYyNn? ").find(text[0]) != std::string_view::npos;
}

}  // namespace

Status WorkArea::AppendBlank() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.WriteCurrent());
    if (d.dbf->recordCount() == 0xFFFFFFFFu) {
        return Status::Error(d.dbf->name() + ": the table is full");
    }
    d.record = d.blank;
    d.original = d.blank;
    d.loaded = true;
    d.pendingMemos.clear();
    d.recno = d.dbf->recordCount() + 1;
    d.eof = d.bof = false;
    d.appended = d.dirty = true;
    d.cursorSynced = false;
    return Status::Ok();
}

Status WorkArea::Replace(std::string_view field, std::string_view text) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    int i = d.FieldIndex(field);
    if (i < 0) return d.NoField(field);
    const FieldInfo& f = d.fields()[size_t(i)];
    if (f.type == 'M') return ReplaceMemo(field, text);
    if (d.eof) return Status::Error(d.dbf->name() + ": no current record to change");
    if (f.type == 'L' && !LegalLogical(text)) {
        return Status::Error(d.dbf->name() + ": logical field " + f.name + " takes T, F, Y, N, ? " +
                             "or blank, not \"" + std::string(text) + "\"");
    }
    size_t n = std::min(text.size(), size_t(f.width));
    // The same value again changes nothing, and costs no write at commit.
    d.EnsureLoaded();
    const char* stored = d.record.data() + f.offset;
    if (std::memcmp(stored, text.data(), n) == 0 &&
        std::all_of(stored + n, stored + f.width, [](char c) { return c == ' '; })) {
        return Status::Ok();
    }
    d.BeginChange();
    char* p = d.record.data() + f.offset;
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', size_t(f.width) - n);
    d.dirty = true;
    return Status::Ok();
}

Status WorkArea::ReplaceLogical(std::string_view field, bool value) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    int i = d.FieldIndex(field);
    if (i < 0) return d.NoField(field);
    const FieldInfo& f = d.fields()[size_t(i)];
    if (f.type != 'L') {
        return Status::Error(d.dbf->name() + ": field " + f.name + " is not a logical field");
    }
    return Replace(field, value ? "T" : "F");
}

Status WorkArea::ReplaceMemo(std::string_view field, std::string_view text) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    int i = d.FieldIndex(field);
    if (i < 0) return d.NoField(field);
    if (d.fields()[size_t(i)].type != 'M') {
        return Status::Error(d.dbf->name() + ": field " + d.fields()[size_t(i)].name +
                             " is not a memo field");
    }
    if (d.eof) return Status::Error(d.dbf->name() + ": no current record to change");
    d.BeginChange();
    d.pendingMemos[i] = std::string(text);
    d.dirty = true;
    return Status::Ok();
}

Status WorkArea::Delete() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (d.eof) return Status::Error(d.dbf->name() + ": no current record to delete");
    d.BeginChange();
    d.record[0] = dbf::kRecordDeleted;
    d.dirty = true;
    return Status::Ok();
}

Status WorkArea::Recall() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (d.eof) return Status::Error(d.dbf->name() + ": no current record to recall");
    d.BeginChange();
    d.record[0] = dbf::kRecordLive;
    d.dirty = true;
    return Status::Ok();
}

void WorkArea::Revert() {
    Impl& d = *impl_;
    if (!d.open() || !d.dirty) return;
    if (d.appended) {
        d.SetEof();
        return;
    }
    d.record = d.original;
    d.pendingMemos.clear();
    d.dirty = false;
}

// Writes the buffered record. Whatever the write takes from the disk is
// taken first: new note blocks, room for a new record, the index's
// changes (old entries out, new ones in) with room for their pages; then
// the record and, for a new record, the count (in memory: the header
// follows at commit). A refusal on the way (a full disk, an index that
// does not hold the record's old keys) undoes what went before, so the
// files hold what they held and the change stays buffered as it was.
Status WorkArea::Impl::WriteCurrent() {
    if (!dirty) return Status::Ok();
    const auto& fs = fields();
    const uint32_t memoMark = memo ? memo->nextFree() : 0;
    std::string unwritten;  // the record before note blocks were set in it
    if (!pendingMemos.empty() || uncommitted.changes == 0) unwritten = record;
    bool journalTaken = false;
    auto refuse = [&](Status why) {
        if (memo) memo->TakeBack(memoMark);
        if (!pendingMemos.empty()) record = std::move(unwritten);
        // Given back through the map or by removing a file of its own; a
        // journal that cannot be is emptied at the next commit all the same.
        if (journalTaken) (void)dbf->GiveBackOverwrite(recno);
        return why;
    };
    for (auto& [index, text] : pendingMemos) {
        const FieldInfo& f = fs[size_t(index)];
        uint32_t block = 0;
        Status s = memo->Write(text, &block);
        if (!s.ok()) return refuse(s);
        dbf::FormatMemoBlock(block, record.data() + f.offset, f.width);
    }
    // An overwrite of a committed record that points at new note blocks
    // waits until they are on the disk. (An appended record is not
    // counted before the commit, which syncs the memo file first.)
    bool wait = !pendingMemos.empty();
    if (appended) {
        Status s = dbf->ReserveAppend();
        if (!s.ok()) return refuse(s);
    }
    const uint32_t target = appended ? dbf->recordCount() + 1 : recno;
    // An overwrite kept in the undo journal first takes its room there.
    if (!appended) {
        Status s = dbf->ReserveOverwrite(recno, &journalTaken);
        if (!s.ok()) return refuse(s);
    }

    // Which tags change, and how.
    changes.resize(tags.size());
    insertTags.clear();
    bool indexChanges = false;
    for (size_t i = 0; i < tags.size(); ++i) {
        KeyChange& c = changes[i];
        c.remove = c.insert = false;
        c.oldKey.clear();
        c.newKey.clear();
        bool newIn = Included(tags[i], record.data());
        if (newIn) tags[i].key.EvalKey(record.data(), &c.newKey);
        if (appended) {
            c.insert = newIn;
        } else {
            bool oldIn = Included(tags[i], original.data());
            if (oldIn) tags[i].key.EvalKey(original.data(), &c.oldKey);
            if (oldIn != newIn || c.oldKey != c.newKey) {
                c.remove = oldIn;
                c.insert = newIn;
            }
        }
        if (c.insert) insertTags.push_back(int(i));
        indexChanges = indexChanges || c.remove || c.insert;
    }
    size_t applied = 0;  // tags whose changes are made
    if (indexChanges) {
        // Room first: the mark then goes into it, and so do the pages.
        Status s = cdx->ReserveRoom(insertTags);
        if (s.ok()) s = BeginIndexChange();
        if (!s.ok() && !s.isIoError()) {
            // An index that failed half-way before takes no changes.
            s = Status::StaleIndex(s.message());
        }
        for (; s.ok() && applied < tags.size(); ++applied) {
            s = ChangeKeys(applied, target);
            if (!s.ok()) break;  // its own change is undone
        }
        if (!s.ok()) {
            UndoKeyChanges(applied, target);
            return refuse(s);
        }
        // An overwrite that changes keys waits for the index's mark to be
        // on the disk.
        wait = wait || cdx->markPending();
    }
    Status written =
        appended ? dbf->AppendRecord(record.data()) : dbf->WriteRecord(recno, record.data(), wait);
    if (!written.ok()) {
        UndoKeyChanges(applied, target);
        return refuse(written);
    }
    if (uncommitted.changes++ == 0) {
        Uncommitted& u = uncommitted;
        u.recno = target;
        u.appended = appended;
        u.buffered = std::move(unwritten);
        u.stored = appended ? std::string() : original;
        u.memos = pendingMemos;
        u.keys = changes;
        u.memoMark = memoMark;
    }
    recno = target;
    // The index's cache grows with the table.
    if (appended && cdx && recno % 65536 == 0) {
        cdx->SetCacheBudget(IndexCacheBudget(recno));
    }
    NoteDeletion(recno, record[0] == dbf::kRecordDeleted);
    // A new note is the record's own.
    if (!pendingMemos.empty() && !doubtedNotes.empty()) doubtedNotes.erase(recno);
    pendingMemos.clear();
    appended = false;
    dirty = false;
    tableChanged = true;
    if (indexChanges) cursorSynced = false;
    // A long run of changes without a commit writes what waits in steps.
    if (dbf->heldBack() >= kMostHeldBack) XBASE_RETURN_IF_ERROR(WriteHeldBack());
    return Status::Ok();
}

// Makes tag i's change for record `target`: its old entry out, its new one
// in. An entry that is not where the record says it is (or is there
// already) means the index does not match the table.
Status WorkArea::Impl::ChangeKeys(size_t i, uint32_t target) {
    const KeyChange& c = changes[i];
    auto stale = [&](const Status& s) {
        if (s.isIoError()) return s;
        return Status::StaleIndex("tag " + tags[i].tagSpec.name + ": " + s.message() +
                                  "; the index does not match " + dbf->name());
    };
    if (c.remove) {
        Status s = cdx->Remove(int(i), c.oldKey, target);
        if (!s.ok()) return stale(s);
    }
    if (c.insert) {
        Status s = cdx->Insert(int(i), c.newKey, target);
        if (!s.ok()) {
            // This tag's change is undone here; the caller undoes the others.
            if (c.remove && !cdx->Insert(int(i), c.oldKey, target).ok()) cdx->Discard();
            return stale(s);
        }
    }
    return Status::Ok();
}

// Undoes the changes of tags [0, count) for a record that was not
// written: the stored record keeps its keys. An index that cannot take
// them back no longer matches the table: it takes no more changes, and
// is rebuilt (at the latest at the next open, where its mark shows).
void WorkArea::Impl::UndoKeyChanges(size_t count, uint32_t target) {
    for (size_t i = count; i-- > 0;) {
        const KeyChange& c = changes[i];
        if ((c.insert && !cdx->Remove(int(i), c.newKey, target).ok()) ||
            (c.remove && !cdx->Insert(int(i), c.oldKey, target).ok())) {
            cdx->Discard();
            return;
        }
    }
}

// Marks the index as having changes in progress (on the disk) before the
// first table write whose index entries follow.
Status WorkArea::Impl::BeginIndexChange() {
    if (!cdx) return Status::Ok();
    indexDirty = true;
    return cdx->BeginChanges();
}

// Makes durable what held-back overwrites wait for (new note blocks, the
// index's mark, the journal's old records, all synced at once), then
// writes them.
Status WorkArea::Impl::WriteHeldBack() {
    if (memo) XBASE_RETURN_IF_ERROR(memo->WriteHeader());
    std::vector<std::function<Status()>> syncs;
    if (memo && memo->unsynced()) syncs.push_back([this] { return memo->Sync(); });
    if (cdx && cdx->markPending()) syncs.push_back([this] { return cdx->SyncMark(); });
    if (dbf->journalPending()) syncs.push_back([this] { return dbf->SyncJournal(); });
    XBASE_RETURN_IF_ERROR(File::SyncTogether(syncs));
    return dbf->WriteHeldBack();
}

// Makes every change so far durable, in the order that keeps the files
// sound, with the syncs that may run together in two rounds:
//   1. new note blocks (and the memo's next-free pointer), appended
//      records, the index's mark and the journal's old records;
//   2. the overwrites that waited for them and the header's new count,
//      with the index pages;
// then the journal is emptied and the index's mark cleared (neither
// needs a sync of its own).
Status WorkArea::Impl::CommitDurably() {
    // Posts into a table whose file has been deleted would vanish with it.
    if (dirty || dbf->unsynced() || dbf->heldBack() > 0) {
        XBASE_RETURN_IF_ERROR(dbf->file().CheckLinked());
    }
    XBASE_RETURN_IF_ERROR(WriteCurrent());
    // Until the first round is synced nothing of the changes is in the table
    // where another program (or the next open) would see it: a failure gives
    // them back.
    Status s = memo ? memo->WriteHeader() : Status::Ok();
    std::vector<std::function<Status()>> syncs;
    if (memo && memo->unsynced()) syncs.push_back([this] { return memo->Sync(); });
    if (dbf->unsynced()) syncs.push_back([this] { return dbf->Sync(); });
    if (cdx && cdx->markPending()) syncs.push_back([this] { return cdx->SyncMark(); });
    if (dbf->journalPending()) syncs.push_back([this] { return dbf->SyncJournal(); });
    if (s.ok()) s = File::SyncTogether(syncs);
    if (!s.ok()) return GiveBackUncommitted(s);

    const bool indexPages = cdx && indexDirty;
    s = dbf->WriteHeldBack();
    if (s.ok()) s = dbf->WriteCount();
    if (s.ok() && indexPages) s = cdx->WriteChanges();
    syncs.clear();
    if (dbf->unsynced()) syncs.push_back([this] { return dbf->Sync(); });
    if (indexPages) syncs.push_back([this] { return cdx->SyncChanges(); });
    if (s.ok()) s = File::SyncTogether(syncs);
    if (!s.ok()) {
        // The changes are in the files (and read so), not yet on the disk.
        notDurable = true;
        uncommitted = Uncommitted();
        return Status::NotDurable(dbf->name() +
                                  ": the change is saved, not yet on disk: " + s.message());
    }
    uncommitted = Uncommitted();
    notDurable = false;
    // The table is whole now: the journal is done with, and the mark can go.
    XBASE_RETURN_IF_ERROR(dbf->FinishCommit());
    if (indexPages) {
        XBASE_RETURN_IF_ERROR(cdx->FinishChanges());
        indexDirty = false;
    }
    return Status::Ok();
}

// After a commit failed in its first round of syncs (`why`): nothing of the
// change written since the last commit is durable, so all it took is given
// back (its index entries, the record or the count, its note blocks, the
// journal's copy) and it is buffered again as the caller left it; the files
// hold what they held. Changes that cannot be given back so (more than one,
// or an earlier commit's that failed later) stay saved, not yet on disk.
Status WorkArea::Impl::GiveBackUncommitted(const Status& why) {
    auto saved = [&] {
        notDurable = true;
        uncommitted = Uncommitted();
        return Status::NotDurable(dbf->name() +
                                  ": the change is saved, not yet on disk: " + why.message());
    };
    if (uncommitted.changes == 0) return notDurable ? saved() : why;
    if (uncommitted.changes > 1 || uncommitted.indexGone || notDurable) return saved();
    Uncommitted u = std::move(uncommitted);
    uncommitted = Uncommitted();
    if (cdx && !u.keys.empty()) {
        changes = u.keys;
        UndoKeyChanges(changes.size(), u.recno);
    }
    Status s = dbf->GiveBack(u.recno, u.appended, u.stored);
    if (s.ok() && memo) s = memo->GiveBack(u.memoMark);
    if (!s.ok()) return saved();
    // The pages hold what they held: written again, the mark goes. A disk
    // that refuses leaves the mark, and the next open builds the index.
    if (cdx && indexDirty && !cdx->stale() && cdx->Flush().ok()) indexDirty = false;
    NoteDeletion(u.recno, !u.appended && u.stored[0] == dbf::kRecordDeleted);
    recno = u.recno;
    eof = false;
    loaded = true;
    record = std::move(u.buffered);
    original = u.appended ? blank : std::move(u.stored);
    pendingMemos = std::move(u.memos);
    appended = u.appended;
    dirty = true;
    cursorSynced = false;
    return why;
}

// Writes the changed index pages and syncs them, then clears the mark.
Status WorkArea::Impl::FlushIndex() {
    if (!cdx || !indexDirty) return Status::Ok();
    XBASE_RETURN_IF_ERROR(cdx->Flush());
    indexDirty = false;
    return Status::Ok();
}

Status WorkArea::Commit() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (d.grouping) return d.WriteCurrent();
    return d.CommitDurably();
}

Status WorkArea::BeginGroupCommit() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    d.grouping = true;
    d.changedBeforeGroup = d.tableChanged;
    return Status::Ok();
}

Status WorkArea::EndGroupCommit() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    d.grouping = false;
    return d.CommitDurably();
}

Status WorkArea::AbandonGroupCommit() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    d.grouping = false;
    d.SetEof();
    // The appended records lie past the header's count; their index entries
    // go, newest first, so that the index holds what it held.
    const uint32_t kept = d.dbf->committedCount();
    Status s;
    for (uint32_t recno = d.dbf->recordCount(); d.cdx && recno > kept; --recno) {
        const char* rec = d.RecordBytes(recno, &s);
        for (size_t i = 0; rec && s.ok() && i < d.tags.size(); ++i) {
            if (!Impl::Included(d.tags[i], rec)) continue;
            d.tags[i].key.EvalKey(rec, &d.keyScratch);
            s = d.cdx->Remove(int(i), d.keyScratch, recno);
        }
        if (!rec || !s.ok()) {
            // Its mark stays set: the next open rebuilds it.
            d.cdx->Discard();
            break;
        }
    }
    if (d.memo) d.memo->TakeBack(0);
    const Status table = d.dbf->TakeBackAppends();
    d.tableChanged = d.changedBeforeGroup;
    // Nothing of the group is left to give back, or to call saved.
    d.uncommitted = Impl::Uncommitted();
    return table.ok() ? s : table;
}

}  // namespace xbase
