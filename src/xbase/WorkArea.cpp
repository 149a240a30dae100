#include "xbase/WorkArea.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "xbase/CdxIndex.h"
#include "xbase/CdxSorter.h"
#include "xbase/DbfFormat.h"
#include "xbase/DbfTable.h"
#include "xbase/Expression.h"
#include "xbase/File.h"
#include "xbase/MemoFile.h"
#include "xbase/MemoFormat.h"
#include "xbase/TableFiles.h"
#include "xbase/TablePacker.h"
#include "xbase/UndoJournal.h"

namespace xbase {

namespace {

// Overwrites waiting to be written (see DbfTable.h) are written once there
// are this many, so that a long run of changes keeps little in memory.
constexpr size_t kMostHeldBack = 4096;

// Seeks read the deletion mark of the record they land on, up to this many;
// after that every record's mark is read at once (it costs about as much as
// this many records read one at a time at random places).
constexpr uint32_t kLoneLooks = 512;

// How far ahead in key order a filtered walk prefetches records.
constexpr int kPrefetchDistance = 4;

// A tag build reads a table of this many records or more in slices at the
// same time, one a processor up to kMaxSlices: below it a thread costs more
// than it saves.
constexpr uint32_t kRecordsPerSlice = 50000;
constexpr unsigned kMaxSlices = 4;

// The index's page cache may use 20 MiB plus 8 bytes a record (the heap of any
// operation stays under 32 MiB plus 8 bytes a record; the rest of the work
// area needs little), capped where a larger cache stops paying. At 10^6 tasks
// that holds the pages a pass of scattered changes touches: with 4 MiB less,
// marking every tenth record deleted writes evicted pages back all the way.

size_t IndexCacheBudget(uint32_t records) {
    return std::min<size_t>((size_t(20) << 20) + size_t(records) * 8, size_t(64) << 20);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The name of a file, for messages.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An expression as written, for comparing two spellings of it: letters
// raised, blanks dropped (outside quoted text, where neither matters).
std::string Normalised(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ') continue;
        out.push_back(quoted ? c : char(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

// The legal contents of a logical field.
bool LegalLogical(std::string_view text) {
    if (text.empty()) return true;
    if (!std::all_of(text.begin() + 1, text.end(), [](char c) { return c == ' '; })) return false;
    return std::string_view("TtFfYyNn? ").find(text[0]) != std::string_view::npos;
}

// The undo journal of a table.
std::string JournalPath(const std::string& tableTarget) {
    return tableTarget + ".undo";
}

// Where a rebuilt index is written, beside the index it replaces once whole.
std::string RebuildPath(const std::string& indexTarget) {
    return indexTarget + ".new";
}

// Whether a tag's condition is exactly "not deleted" (as the task list's tag
// has it): such a tag holds one entry for each record without the mark.
bool ConditionIsNotDeleted(std::string_view condition) {
    const std::string c = Normalised(condition);
    return c == "NOTDELETED()" || c == ".NOT.DELETED()" || c == "!DELETED()";
}

std::string BlankRecord(const std::vector<FieldInfo>& fields, size_t length) {
    std::string record(length, ' ');
    for (const FieldInfo& f : fields) {
        if (f.type == 'L') record[size_t(f.offset)] = 'F';
    }
    return record;
}

}  // namespace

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
    bool grouping = false;      // between BeginGroupCommit and EndGroupCommit
    bool tableChanged = false;  // records were written since the open
    // Between BeginIndexRebuild and EndIndexRebuild: where the new index is
    // built, and whether the old one may be opened again should the new one
    // not be kept (it was sound when closed and no pack has removed it).
    std::string rebuildPath;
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

    // The deletion marks of all records, a bit each, so that a walk with
    // deleted records hidden and no filter tells them apart without reading
    // each record at its random place in the table: read in one pass through
    // the table when first needed, and kept by every record written.
    std::vector<uint64_t> deletedBits;
    bool deletedBitsRead = false;
    uint32_t loneLooks = 0;  // marks read one at a time (see HiddenAsDeleted)

    // --- helpers ---------------------------------------------------------

    bool open() const { return dbf != nullptr; }
    const std::vector<FieldInfo>& fields() const { return dbf->fields(); }

    int FieldIndex(std::string_view name) const {
        if (!dbf) return -1;
        const auto& fs = dbf->fields();
        for (size_t i = 0; i < fs.size(); ++i) {
            if (SameName(fs[i].name, name)) return int(i);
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

    // A big table is read in slices at the same time. `odd` (when given)
    // gets the records whose flag is neither the mark nor blank.
    Status ReadDeletedBits(std::vector<uint32_t>* odd = nullptr) {
        const int lanes =
            dbf->recordCount() < kRecordsPerSlice
                ? 1
                : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxSlices));
        XBASE_RETURN_IF_ERROR(dbf->ReadDeletionMarks(&deletedBits, lanes, odd));
        deletedBitsRead = true;
        return Status::Ok();
    }

    // Records without the deletion mark. REQUIRES: deletedBitsRead.
    uint32_t LiveCount() const {
        uint64_t deleted = 0;
        for (uint64_t word : deletedBits) deleted += uint64_t(__builtin_popcountll(word));
        return dbf->recordCount() - uint32_t(deleted);
    }

    // Whether record n (which exists) is hidden by the deleted setting. A
    // lone look (a seek) reads the record's own mark, unless there have been
    // so many that reading every record's costs less.
    Status HiddenAsDeleted(uint32_t n, bool lone, bool* hidden) {
        *hidden = false;
        if (!hideDeleted) return Status::Ok();
        if (lone && !deletedBitsRead && ++loneLooks < kLoneLooks) {
            Status s;
            const char* rec = RecordBytes(n, &s);
            if (!rec) return s;
            *hidden = rec[0] == dbf::kRecordDeleted;
            return Status::Ok();
        }
        if (!deletedBitsRead) XBASE_RETURN_IF_ERROR(ReadDeletedBits());
        *hidden = (deletedBits[n / 64] >> (n % 64)) & 1;
        return Status::Ok();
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

    // --- index -----------------------------------------------------------

    // Compiles a tag's key and condition for this table; an error says why
    // the tag cannot be kept current here.
    Status CompileTag(const TagSpec& tagSpec, Tag* tag) const {
        tag->tagSpec = tagSpec;
        Status s = Expression::Compile(tagSpec.keyExpr, fields(), &tag->key);
        if (!s.ok()) return Status::Error("key \"" + tagSpec.keyExpr + "\": " + s.message());
        if (tag->key.width() != tagSpec.keyLength) {
            return Status::Error("key length " + std::to_string(tagSpec.keyLength) +
                                 " disagrees with its expression \"" + tagSpec.keyExpr + "\" (" +
                                 std::to_string(tag->key.width()) + ")");
        }
        if (!tagSpec.forExpr.empty()) {
            s = Expression::Compile(tagSpec.forExpr, fields(), &tag->condition);
            if (!s.ok() || tag->condition.type() != Expression::Type::Logical) {
                return Status::Error("condition \"" + tagSpec.forExpr + "\" " +
                                     (s.ok() ? "is not logical" : s.message()));
            }
        }
        return Status::Ok();
    }

    // Loads the tags of the open index, in its directory order. Tags that
    // cannot be compiled are an error, unless `unusable` collects them (their
    // number and why) and they are loaded without expressions.
    Status LoadTags(std::vector<std::pair<int, std::string>>* unusable = nullptr) {
        tags.clear();
        for (int i = 0; i < cdx->tagCount(); ++i) {
            Tag tag;
            Status s = CompileTag(cdx->tag(i), &tag);
            if (!s.ok()) {
                if (!unusable) return Status::Error("tag " + cdx->tag(i).name + ": " + s.message());
                unusable->emplace_back(i, s.message());
                tag = Tag();
                tag.tagSpec = cdx->tag(i);
            }
            tags.push_back(std::move(tag));
        }
        return Status::Ok();
    }

    // Whether the index matches the records: no tag may hold an entry for a
    // record past the table's end (every record number is read); every tag
    // must hold the last record exactly when its condition admits it (the
    // record most likely to be missing after an interrupted append or
    // another program's append); a tag without a condition must hold one
    // entry a record, and one whose condition is "not deleted" at least one a
    // record without the mark (an index of an older state of the table, or
    // kept by a program that read the marks otherwise, holds other counts).
    // Tags in `skip` are not looked at.
    // REQUIRES: deletedBitsRead.
    Status CheckTagsAgainstTable(const std::vector<std::pair<int, std::string>>& skip) {
        const uint32_t count = dbf->recordCount();
        std::vector<int> checked;
        for (size_t i = 0; i < tags.size(); ++i) {
            if (std::none_of(skip.begin(), skip.end(),
                             [&](const auto& u) { return u.first == int(i); })) {
                checked.push_back(int(i));
            }
        }
        std::vector<uint64_t> entries;
        XBASE_RETURN_IF_ERROR(cdx->CheckRecordNumbers(checked, count, &entries));
        XBASE_RETURN_IF_ERROR(CheckLastRecord(checked));
        const uint32_t live = LiveCount();
        for (size_t k = 0; k < checked.size(); ++k) {
            const TagSpec& spec = tags[size_t(checked[k])].tagSpec;
            auto holds = [&](uint32_t records, const char* what) {
                return Status::Error("tag " + spec.name + " holds " + std::to_string(entries[k]) +
                                     " entries for " + std::to_string(records) + what);
            };
            if (spec.unique) continue;  // one entry a key
            if (spec.forExpr.empty() && entries[k] != count) return holds(count, " records");
            // More entries are deleted records kept by a program that ignored
            // the condition: a walk hides them by their own mark.
            if (ConditionIsNotDeleted(spec.forExpr) && entries[k] < live) {
                return holds(live, " records not deleted");
            }
        }
        return Status::Ok();
    }

    // Whether every tag in `checked` holds the last record exactly when its
    // condition admits it.
    Status CheckLastRecord(const std::vector<int>& checked) {
        const uint32_t count = dbf->recordCount();
        if (count == 0) return Status::Ok();
        std::string key;
        for (int i : checked) {
            const Tag& tag = tags[size_t(i)];
            Status s;
            const char* rec = RecordBytes(count, &s);
            if (!rec) return s;
            bool expected = Included(tag, rec);
            tag.key.EvalKey(rec, &key);
            CdxCursor c(cdx.get(), i);
            XBASE_RETURN_IF_ERROR(c.Seek(key, count));
            bool present = c.valid() && c.recno() == count && c.key() == key;
            if (present != expected) {
                return Status::Error("tag " + tag.tagSpec.name + " does not match record " +
                                     std::to_string(count));
            }
        }
        return Status::Ok();
    }

    // Opens the structural index, if its file exists, without changing it. An
    // index that cannot be opened for writing is an error (the file may be
    // sound: it is left alone), and so is what is no index of ours: a file
    // that is not a regular one (a pipe would block the open), or a file a
    // link leads to that does not even begin as an index (the link's owner
    // keeps something else there). A damaged index is closed and `*damage`
    // says why, so that it is dropped once the table is accepted.
    Status ProbeIndex(std::string* damage) {
        damage->clear();
        const std::string& target = files.indexTarget();
        if (!File::Exists(target)) return Status::Ok();
        const std::string name = NameOf(files.index());
        Status s = CdxIndex::CheckHeader(target);
        if (s.isNotOurFile()) {
            return Status::NotOurFile(name + " is not a regular file, so it cannot be the index; " +
                                      "it is left as it is. Move it away, and the index is " +
                                      "built again.");
        }
        if (!s.ok() && !s.isIoError() && target != files.index()) {
            return Status::NotOurFile(name + " is a link to " + target + ", which is not an " +
                                      "index (" + s.message() + "); it is left as it is. " +
                                      "Remove the link, and the index is built again.");
        }
        if (s.ok() || !s.isIoError()) s = CdxIndex::Open(target, &cdx);
        if (!s.ok()) {
            cdx.reset();
            if (s.isIoError() || s.isNotOurFile()) return s;
            *damage = s.message();
            return Status::Ok();
        }
        if (!cdx->writable()) {
            Status refused = cdx->openForWriting();
            cdx->Discard();
            cdx.reset();
            return refused;
        }
        cdx->SetCacheBudget(IndexCacheBudget(dbf->recordCount()));
        return Status::Ok();
    }

    // Deletes the index file (through its link): it cannot be trusted.
    Status DropIndex(const std::string& reason) {
        if (cdx) cdx->Discard();
        cdx.reset();
        tags.clear();
        report.droppedReason = reason;
        XBASE_RETURN_IF_ERROR(File::Remove(files.indexTarget()));
        return File::SyncDirectory(files.indexTarget());
    }

    // Decides, the table accepted, what of the probed index can be trusted:
    // drops a damaged, interrupted or stale index (and any index when records
    // carry `oddFlags`, which programs read in different ways), removes tags
    // that cannot be evaluated here, loads the rest and lists the expected
    // tags missing.
    // REQUIRES: deletedBitsRead.
    Status SettleIndex(const std::string& damage, size_t oddFlags,
                       const std::vector<ExpectedTag>& expected) {
        if (!damage.empty()) {
            XBASE_RETURN_IF_ERROR(DropIndex(damage));
        } else if (cdx && oddFlags > 0) {
            XBASE_RETURN_IF_ERROR(DropIndex(std::to_string(oddFlags) + " records of " +
                                            dbf->name() + " have a damaged deletion flag"));
        } else if (cdx && cdx->wasInterrupted()) {
            XBASE_RETURN_IF_ERROR(DropIndex("it was being changed when its program stopped"));
        } else if (cdx) {
            std::vector<std::pair<int, std::string>> unusable;
            Status s = LoadTags(&unusable);
            if (s.ok()) s = CheckTagsAgainstTable(unusable);
            if (s.ok() && cdx->stamp() != 0 && dbf->stamp() != 0 && cdx->stamp() != dbf->stamp()) {
                s = Status::Error("it was closed with another state of " + dbf->name() +
                                  " (an older copy put back beside it?)");
            }
            if (!s.ok()) {
                if (s.isIoError()) return s;
                XBASE_RETURN_IF_ERROR(DropIndex(s.message()));
            } else if (!unusable.empty()) {
                std::vector<IndexReport::DroppedTag> dropped;
                for (auto it = unusable.rbegin(); s.ok() && it != unusable.rend(); ++it) {
                    dropped.insert(dropped.begin(), {cdx->tag(it->first).name, it->second});
                    s = cdx->RemoveTag(it->first);
                }
                if (s.ok()) s = cdx->Flush();
                if (s.ok()) s = LoadTags();
                if (s.isIoError()) return s;
                if (s.ok()) {
                    report.droppedTags = std::move(dropped);
                } else {
                    // A directory too damaged to take the removal.
                    XBASE_RETURN_IF_ERROR(DropIndex(s.message()));
                }
            }
        }
        for (const ExpectedTag& want : expected) {
            const int i = cdx ? cdx->findTag(want.name) : -1;
            const bool same = i >= 0 && Normalised(cdx->tag(i).keyExpr) == Normalised(want.key) &&
                              Normalised(cdx->tag(i).forExpr) == Normalised(want.condition);
            if (!same) report.missingTags.push_back(want.name);
        }
        return Status::Ok();
    }

    // Sets blank the deletion flags that are neither blank nor the mark
    // (damage): they read as not deleted, and now every program reads them
    // so. Runs after any index that counted them otherwise was dropped.
    Status MendDeletionFlags(const std::vector<uint32_t>& odd) {
        for (uint32_t n : odd) XBASE_RETURN_IF_ERROR(dbf->ClearDeletionFlag(n));
        report.mendedDeletionFlags = uint32_t(odd.size());
        tableChanged = tableChanged || !odd.empty();
        return Status::Ok();
    }

    // Ties the index to the table at close (DbfFormat.h). After a session
    // that changed the table: a new stamp in both, the index's first
    // (synced), so that an index put back later beside this table, or this
    // index beside another state of it, does not match; should the table's
    // not follow, the two differ and the index is only rebuilt without need.
    // A table changed without its index (or with one that takes no more
    // changes) gets a new stamp alone. An index built for an unchanged table
    // takes the table's stamp.
    Status Stamp() {
        const bool indexSound = cdx && !cdx->stale() && !indexDirty;
        uint32_t stamp = dbf->stamp();
        if (tableChanged || (stamp == 0 && indexSound)) stamp = NewStamp();
        if (indexSound && cdx->stamp() != stamp) XBASE_RETURN_IF_ERROR(cdx->WriteStamp(stamp));
        if (dbf->stamp() == stamp) return Status::Ok();
        return dbf->WriteStamp(stamp);  // synced when the table closes
    }

    // A stamp that is neither 0 nor the table's: drawn from the clock.
    uint32_t NewStamp() const {
        uint64_t x = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                     (uint64_t(dbf->stamp()) << 32);
        uint32_t stamp = 0;
        while (stamp == 0 || stamp == dbf->stamp()) {
            // splitmix64: every bit of the time moves every bit of the stamp.
            x += 0x9E3779B97F4A7C15u;
            uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            stamp = uint32_t(z ^ (z >> 31));
        }
        return stamp;
    }

    // Opens the index file as the structural index and loads its tags; an
    // index left marked as being changed is not opened (it may be stale).
    Status OpenIndexFile(const std::string& path) {
        Status s = CdxIndex::Open(path, &cdx);
        if (s.ok() && cdx->wasInterrupted()) {
            s = Status::StaleIndex(NameOf(path) + ": it was being changed when it was closed");
        }
        if (s.ok()) {
            cdx->SetCacheBudget(IndexCacheBudget(dbf->recordCount()));
            s = LoadTags();
        }
        if (!s.ok()) {
            if (cdx) cdx->Discard();
            cdx.reset();
            tags.clear();
        }
        return s;
    }

    // Ends a rebuild without keeping the new index: its file goes, and the
    // old index is opened again when `reopen` and it may be.
    Status AbandonRebuild(bool reopen) {
        if (cdx) cdx->Discard();
        cdx.reset();
        tags.clear();
        order = 0;
        cursor = CdxCursor();
        cursorSynced = false;
        indexDirty = false;
        Status s = File::Remove(rebuildPath);
        rebuildPath.clear();
        if (reopen && reopenOld && File::Exists(files.indexTarget())) {
            const Status opened = OpenIndexFile(files.indexTarget());
            if (s.ok()) s = opened;
        }
        reopenOld = false;
        if (s.ok()) s = SyncStructuralFlag();
        return s;
    }

    // The header's structural flag follows whether the index is there.
    Status SyncStructuralFlag() {
        const uint8_t flags = dbf->tableFlags();
        return dbf->SetTableFlags(cdx ? uint8_t(flags | dbf::kFlagStructuralIndex)
                                      : uint8_t(flags & ~dbf::kFlagStructuralIndex));
    }

    // Marks the index as having changes in progress (on the disk) before the
    // first table write whose index entries follow.
    Status BeginIndexChange() {
        if (!cdx) return Status::Ok();
        indexDirty = true;
        return cdx->BeginChanges();
    }

    // Writes the changed index pages and syncs them, then clears the mark.
    Status FlushIndex() {
        if (!cdx || !indexDirty) return Status::Ok();
        XBASE_RETURN_IF_ERROR(cdx->Flush());
        indexDirty = false;
        return Status::Ok();
    }

    // Makes every change so far durable, in the order that keeps the files
    // sound, with the syncs that may run together in two rounds:
    //   1. new note blocks (and the memo's next-free pointer), appended
    //      records, the index's mark and the journal's old records;
    //   2. the overwrites that waited for them and the header's new count,
    //      with the index pages;
    // then the journal is emptied and the index's mark cleared (neither
    // needs a sync of its own).
    Status CommitDurably() {
        // Posts into a table whose file has been deleted would vanish with it.
        if (dirty || dbf->unsynced() || dbf->heldBack() > 0) {
            XBASE_RETURN_IF_ERROR(dbf->file().CheckLinked());
        }
        XBASE_RETURN_IF_ERROR(WriteCurrent());
        if (memo) XBASE_RETURN_IF_ERROR(memo->WriteHeader());
        std::vector<std::function<Status()>> syncs;
        if (memo && memo->unsynced()) syncs.push_back([this] { return memo->Sync(); });
        if (dbf->unsynced()) syncs.push_back([this] { return dbf->Sync(); });
        if (cdx && cdx->markPending()) syncs.push_back([this] { return cdx->SyncMark(); });
        if (dbf->journalPending()) syncs.push_back([this] { return dbf->SyncJournal(); });
        XBASE_RETURN_IF_ERROR(File::SyncTogether(syncs));

        XBASE_RETURN_IF_ERROR(dbf->WriteHeldBack());
        XBASE_RETURN_IF_ERROR(dbf->WriteCount());
        const bool indexPages = cdx && indexDirty;
        if (indexPages) XBASE_RETURN_IF_ERROR(cdx->WriteChanges());
        syncs.clear();
        if (dbf->unsynced()) syncs.push_back([this] { return dbf->Sync(); });
        if (indexPages) syncs.push_back([this] { return cdx->SyncChanges(); });
        XBASE_RETURN_IF_ERROR(File::SyncTogether(syncs));
        // The table is whole now: the journal is done with, and the mark can go.
        XBASE_RETURN_IF_ERROR(dbf->FinishCommit());
        if (indexPages) {
            XBASE_RETURN_IF_ERROR(cdx->FinishChanges());
            indexDirty = false;
        }
        return Status::Ok();
    }

    // Before an index is closed to be replaced: changes not yet written are
    // dropped rather than written into a file about to go (its
    // changes-in-progress mark is set, so should it stay, the next open
    // drops it). True when the index is sound and wholly written, and so may
    // serve again should its replacement fail.
    bool DropUnwrittenIndexChanges() {
        if (!cdx) return false;
        if (indexDirty) {
            cdx->Discard();
            indexDirty = false;
            return false;
        }
        return !cdx->stale();
    }

    Status CloseIndex() {
        Status s = FlushIndex();
        cdx.reset();
        tags.clear();
        order = 0;
        cursor = CdxCursor();
        cursorSynced = false;
        return s;
    }

    // --- writing ---------------------------------------------------------

    // Writes the buffered record. Whatever the write takes from the disk is
    // taken first: new note blocks, room for a new record, the index's
    // changes (old entries out, new ones in) with room for their pages; then
    // the record and, for a new record, the count (in memory: the header
    // follows at commit). A refusal on the way (a full disk, an index that
    // does not hold the record's old keys) undoes what went before, so the
    // files hold what they held and the change stays buffered as it was.
    Status WriteCurrent() {
        if (!dirty) return Status::Ok();
        const auto& fs = fields();
        const uint32_t memoMark = memo ? memo->nextFree() : 0;
        std::string unwritten;  // the record before note blocks were set in it
        if (!pendingMemos.empty()) unwritten = record;
        auto refuse = [&](Status why) {
            if (memo) memo->TakeBack(memoMark);
            if (!pendingMemos.empty()) record = std::move(unwritten);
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
        Status written = appended ? dbf->AppendRecord(record.data())
                                  : dbf->WriteRecord(recno, record.data(), wait);
        if (!written.ok()) {
            UndoKeyChanges(applied, target);
            return refuse(written);
        }
        recno = target;
        // The index's cache grows with the table.
        if (appended && cdx && recno % 65536 == 0) {
            cdx->SetCacheBudget(IndexCacheBudget(recno));
        }
        NoteDeletion(recno, record[0] == dbf::kRecordDeleted);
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
    Status ChangeKeys(size_t i, uint32_t target) {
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
    void UndoKeyChanges(size_t count, uint32_t target) {
        for (size_t i = count; i-- > 0;) {
            const KeyChange& c = changes[i];
            if ((c.insert && !cdx->Remove(int(i), c.newKey, target).ok()) ||
                (c.remove && !cdx->Insert(int(i), c.oldKey, target).ok())) {
                cdx->Discard();
                return;
            }
        }
    }

    // Makes durable what held-back overwrites wait for (new note blocks, the
    // index's mark, the journal's old records, all synced at once), then
    // writes them.
    Status WriteHeldBack() {
        if (memo) XBASE_RETURN_IF_ERROR(memo->WriteHeader());
        std::vector<std::function<Status()>> syncs;
        if (memo && memo->unsynced()) syncs.push_back([this] { return memo->Sync(); });
        if (cdx && cdx->markPending()) syncs.push_back([this] { return cdx->SyncMark(); });
        if (dbf->journalPending()) syncs.push_back([this] { return dbf->SyncJournal(); });
        XBASE_RETURN_IF_ERROR(File::SyncTogether(syncs));
        return dbf->WriteHeldBack();
    }

    // Every move starts by writing the buffered record (durable at the next
    // Commit or Close).
    Status BeforeMove() { return WriteCurrent(); }

    // --- moving ----------------------------------------------------------

    Tag* CurrentTag() { return order > 0 ? &tags[size_t(order - 1)] : nullptr; }

    // Moves the cursor from its position (inclusive) in `step` direction to
    // the first visible record and loads it; false when there is none. `lone`
    // for a move that is not part of a walk (a seek).
    Status SettleCursor(int step, bool* found, bool lone = false) {
        *found = false;
        const bool check = VisibilityNeedsRecord();
        while (cursor.valid()) {
            if (cursor.recno() < 1 || cursor.recno() > dbf->recordCount()) {
                return Status::StaleIndex(NameOf(cdx->path()) + ": tag " +
                                          tags[size_t(order - 1)].tagSpec.name +
                                          " points at record " + std::to_string(cursor.recno()) +
                                          ", which does not exist");
            }
            if (!check) {
                bool hidden = false;
                XBASE_RETURN_IF_ERROR(HiddenAsDeleted(cursor.recno(), lone, &hidden));
                if (hidden) {
                    XBASE_RETURN_IF_ERROR(step > 0 ? cursor.Next() : cursor.Prev());
                    continue;
                }
                Position(cursor.recno());
                cursorSynced = true;
                *found = true;
                return Status::Ok();
            }
            // Records come in key order, at random places in the table: ask
            // for one a few entries ahead so its cache miss overlaps the work
            // on this one.
            if (uint32_t ahead = cursor.recnoAhead(kPrefetchDistance, step)) {
                if (const char* p = dbf->MappedRecord(ahead)) __builtin_prefetch(p);
            }
            Status s;
            const char* rec = RecordBytes(cursor.recno(), &s);
            if (!rec) return s;
            if (Visible(rec)) {
                Position(cursor.recno());  // read again only if the caller asks
                cursorSynced = true;
                *found = true;
                return Status::Ok();
            }
            XBASE_RETURN_IF_ERROR(step > 0 ? cursor.Next() : cursor.Prev());
        }
        return Status::Ok();
    }

    // Natural order: the first visible record from `from` in `step` direction.
    Status ScanNatural(int64_t from, int step, bool* found) {
        *found = false;
        const int64_t count = dbf->recordCount();
        const bool check = VisibilityNeedsRecord();
        for (int64_t n = from; n >= 1 && n <= count; n += step) {
            if (!check) {
                bool hidden = false;
                XBASE_RETURN_IF_ERROR(HiddenAsDeleted(uint32_t(n), false, &hidden));
                if (hidden) continue;
                Position(uint32_t(n));
                *found = true;
                return Status::Ok();
            }
            Status s;
            const char* rec = RecordBytes(uint32_t(n), &s);
            if (!rec) return s;
            if (Visible(rec)) {
                Position(uint32_t(n));
                *found = true;
                return Status::Ok();
            }
        }
        return Status::Ok();
    }

    Status Top(bool* found) {
        if (CurrentTag()) {
            XBASE_RETURN_IF_ERROR(cursor.First());
            return SettleCursor(1, found);
        }
        return ScanNatural(1, 1, found);
    }

    Status Bottom(bool* found) {
        if (CurrentTag()) {
            XBASE_RETURN_IF_ERROR(cursor.Last());
            return SettleCursor(-1, found);
        }
        return ScanNatural(dbf->recordCount(), -1, found);
    }

    // Positions the cursor for the current record: on its entry when the tag
    // holds it, else on the entry that follows where it would be.
    Status SyncCursor(bool* onCurrent) {
        Tag* tag = CurrentTag();
        EnsureLoaded();
        tag->key.EvalKey(record.data(), &keyScratch);
        XBASE_RETURN_IF_ERROR(cursor.Seek(keyScratch, recno));
        *onCurrent = cursor.valid() && cursor.recno() == recno && cursor.key() == keyScratch;
        return Status::Ok();
    }

    Status StepForward() {
        bool found = false;
        if (CurrentTag()) {
            bool onCurrent = false;
            if (!cursorSynced) {
                XBASE_RETURN_IF_ERROR(SyncCursor(&onCurrent));
            } else {
                onCurrent = cursor.valid() && cursor.recno() == recno;
            }
            if (onCurrent) XBASE_RETURN_IF_ERROR(cursor.Next());
            XBASE_RETURN_IF_ERROR(SettleCursor(1, &found));
        } else {
            XBASE_RETURN_IF_ERROR(ScanNatural(int64_t(recno) + 1, 1, &found));
        }
        if (!found) SetEof();
        bof = false;
        return Status::Ok();
    }

    Status StepBack() {
        bool found = false;
        if (eof) {
            XBASE_RETURN_IF_ERROR(Bottom(&found));
        } else if (CurrentTag()) {
            bool onCurrent = false;
            if (!cursorSynced) XBASE_RETURN_IF_ERROR(SyncCursor(&onCurrent));
            if (cursor.valid()) {
                XBASE_RETURN_IF_ERROR(cursor.Prev());
            } else {
                XBASE_RETURN_IF_ERROR(cursor.Last());
            }
            XBASE_RETURN_IF_ERROR(SettleCursor(-1, &found));
        } else {
            XBASE_RETURN_IF_ERROR(ScanNatural(int64_t(recno) - 1, -1, &found));
        }
        if (found) {
            bof = false;
            return Status::Ok();
        }
        // Before the first record: stay on the top one with Bof set.
        XBASE_RETURN_IF_ERROR(Top(&found));
        if (!found) SetEof();
        bof = true;
        return Status::Ok();
    }
};

WorkArea::WorkArea() : impl_(std::make_unique<Impl>()) {}

WorkArea::~WorkArea() {
    Close();
}

Status WorkArea::Create(const std::string& dbfPath, const std::vector<FieldSpec>& fields,
                        int memoBlockSize) {
    XBASE_RETURN_IF_ERROR(File::CheckPath(dbfPath));
    std::vector<FieldInfo> layout;
    Status s = DbfTable::Layout(fields, &layout);
    if (!s.ok()) return Status::Error(dbfPath + ": " + s.message());
    TableFiles files;
    XBASE_RETURN_IF_ERROR(TableFiles::Resolve(dbfPath, &files));
    std::string existing;
    const size_t slash = dbfPath.find_last_of('/');
    XBASE_RETURN_IF_ERROR(TableFiles::FindIgnoringCase(
        slash == std::string::npos ? "." : (slash == 0 ? "/" : dbfPath.substr(0, slash)),
        NameOf(dbfPath), &existing));
    if (File::Exists(dbfPath) || (!existing.empty() && File::Exists(existing))) {
        return Status::Error(NameOf(dbfPath) + ": the table already exists");
    }
    if (files.tableTarget() != dbfPath || !existing.empty()) {
        // A link (or a name in another case) leading to no file: creating
        // the table would put it where the link's owner did not mean it.
        return Status::Error(NameOf(dbfPath) + ": cannot create: it is a link to " +
                             files.tableTarget() + ", which does not exist");
    }
    const bool withMemo =
        std::any_of(layout.begin(), layout.end(), [](const FieldInfo& f) { return f.type == 'M'; });
    if (withMemo) {
        // A memo file without its table belongs to nothing: it is replaced
        // (where its link points, when it is one).
        std::string image;
        XBASE_RETURN_IF_ERROR(MemoFile::EmptyImage(uint32_t(memoBlockSize), &image));
        bool missing = false;
        std::string target;
        XBASE_RETURN_IF_ERROR(TableFiles::FollowLinks(files.memo(), &target, &missing));
        if (missing && target != files.memo()) {
            return Status::Error(NameOf(files.memo()) + ": cannot create: it is a link to " +
                                 target + ", which does not exist");
        }
        XBASE_RETURN_IF_ERROR(TableFiles::WriteWhole(target, image));
    }
    // The table appears under its name only when complete, and stays.
    return TableFiles::WriteWhole(dbfPath, DbfTable::EmptyImage(layout));
}

namespace {

// Whether `dbf` has the fields the caller expects; an error naming the first
// that it lacks or holds otherwise.
Status CheckFields(const DbfTable& dbf, const std::vector<FieldSpec>& expected) {
    for (const FieldSpec& want : expected) {
        const FieldInfo* have = nullptr;
        for (const FieldInfo& f : dbf.fields()) {
            if (SameName(f.name, want.name)) have = &f;
        }
        const char type = char(std::toupper(static_cast<unsigned char>(want.type)));
        if (!have) return Status::Error(dbf.name() + ": has no field " + want.name);
        if (have->type != type) {
            return Status::Error(dbf.name() + ": field " + have->name + " has type " +
                                 std::string(1, have->type) + ", not " + std::string(1, type));
        }
        if (type == 'C' && have->width != want.width) {
            return Status::Error(dbf.name() + ": field " + have->name + " is " +
                                 std::to_string(have->width) + " characters wide, not " +
                                 std::to_string(want.width));
        }
    }
    return Status::Ok();
}

}  // namespace

Status WorkArea::Use(const std::string& dbfPath, const UseOptions& options) {
    Close();
    Impl& d = *impl_;
    d.report = IndexReport();
    TableFiles files;
    XBASE_RETURN_IF_ERROR(TableFiles::Resolve(dbfPath, &files));

    // First look, changing nothing: the table must be one we can use.
    std::unique_ptr<File> file;
    XBASE_RETURN_IF_ERROR(File::Open(files.tableTarget(), File::Mode::ReadWrite, &file));
    XBASE_RETURN_IF_ERROR(file->LockExclusive());
    const std::string journal = JournalPath(files.tableTarget());
    std::unique_ptr<DbfTable> dbf;
    XBASE_RETURN_IF_ERROR(DbfTable::Open(std::move(file), journal, &dbf));
    XBASE_RETURN_IF_ERROR(CheckFields(*dbf, options.fields));
    std::unique_ptr<MemoFile> memo;
    if (dbf->hasMemo()) {
        if (!File::Exists(files.memoTarget())) {
            return Status::Error(dbf->name() + ": its memo file " + NameOf(files.memo()) +
                                 " is missing");
        }
        XBASE_RETURN_IF_ERROR(MemoFile::Open(files.memoTarget(), &memo));
    }
    std::vector<UndoJournal::Entry> undo;
    XBASE_RETURN_IF_ERROR(UndoJournal::Read(journal, &undo));
    d.files = files;
    d.dbf = std::move(dbf);
    d.memo = std::move(memo);
    std::string damage;
    Status s = d.ProbeIndex(&damage);
    if (!s.ok()) {
        d.memo.reset();
        d.dbf.reset();
        return s;
    }

    // The table is accepted: finish what was interrupted.
    auto fail = [&](Status failure) {
        Close();
        return failure;
    };
    TablePacker packer(files.tableTarget(), files.memoTarget());
    bool swapped = false;
    if (!(s = packer.Recover(&swapped)).ok()) return fail(s);
    if (swapped) {
        // The packed files are the table now; the index belonged to the old.
        if (d.cdx) d.cdx->Discard();
        d.cdx.reset();
        d.memo.reset();
        d.dbf.reset();
        if (!(s = File::Open(files.tableTarget(), File::Mode::ReadWrite, &file)).ok() ||
            !(s = file->LockExclusive()).ok() ||
            !(s = DbfTable::Open(std::move(file), journal, &d.dbf)).ok()) {
            return fail(s);
        }
        if (d.dbf->hasMemo() && !(s = MemoFile::Open(files.memoTarget(), &d.memo)).ok()) {
            return fail(s);
        }
        undo.clear();
        if (damage.empty()) damage = "the table was packed after it was built";
    }
    d.tableChanged = swapped || !undo.empty();
    // Records kept before an overwrite that never completed go back.
    if (!(s = UndoJournal::PutBack(undo, d.dbf->file())).ok()) return fail(s);
    if (!(s = File::Remove(journal)).ok()) return fail(s);
    if (!(s = d.dbf->CutReserve()).ok()) return fail(s);
    if (d.memo && !(s = d.memo->CutReserve()).ok()) return fail(s);
    // An index rebuilt beside the old one that never got to replace it.
    if (!(s = File::Remove(RebuildPath(files.indexTarget()))).ok()) return fail(s);

    d.blank = BlankRecord(d.dbf->fields(), d.dbf->recordLength());
    d.loneLooks = 0;
    d.filter = Expression();
    d.filterText.clear();
    d.order = 0;
    d.indexDirty = false;
    // Every record's deletion flag is read now: the index is checked against
    // the count of live records, damaged flags are found, and the first walk
    // needs the marks anyway.
    std::vector<uint32_t> odd;
    s = d.ReadDeletedBits(&odd);
    if (s.ok()) s = d.SettleIndex(damage, odd.size(), options.tags);
    if (s.ok()) s = d.MendDeletionFlags(odd);
    if (s.ok()) s = d.SyncStructuralFlag();
    if (s.ok()) s = d.CommitDurably();
    if (s.ok()) s = GoTop();
    if (!s.ok()) return fail(s);
    return Status::Ok();
}

const IndexReport& WorkArea::IndexState() const {
    return impl_->report;
}

void WorkArea::Close() {
    Impl& d = *impl_;
    if (!d.open()) return;
    // Best effort: a failure here has nowhere to go; whatever did not reach
    // the disk is found by the next Use.
    d.grouping = false;
    if (!d.rebuildPath.empty()) (void)d.AbandonRebuild(false);
    if (d.CommitDurably().ok()) (void)d.Stamp();
    d.tableChanged = false;
    (void)d.CloseIndex();
    (void)d.dbf->Close();
    if (d.memo) (void)d.memo->Close();
    d.memo.reset();
    d.dbf.reset();
    d.deletedBitsRead = false;
    std::vector<uint64_t>().swap(d.deletedBits);
    d.filter = Expression();
    d.filterText.clear();
    d.recno = 0;
    d.eof = d.bof = true;
    d.record.clear();
    d.original.clear();
    d.pendingMemos.clear();
    d.dirty = d.appended = false;
}

bool WorkArea::isOpen() const {
    return impl_->open();
}
const std::string& WorkArea::path() const {
    return impl_->files.table();
}
std::string WorkArea::MemoPath() const {
    return impl_->files.memoTarget();
}
const std::string& WorkArea::DroppedIndexReason() const {
    return impl_->report.droppedReason;
}

int WorkArea::FieldCount() const {
    return impl_->open() ? int(impl_->fields().size()) : 0;
}

const std::vector<FieldInfo>& WorkArea::Fields() const {
    static const std::vector<FieldInfo> none;
    return impl_->open() ? impl_->fields() : none;
}

int WorkArea::FieldIndex(std::string_view name) const {
    return impl_->FieldIndex(name);
}

int WorkArea::RecordSize() const {
    return impl_->open() ? int(impl_->dbf->recordLength()) : 0;
}

int WorkArea::TagArea(std::string_view tagName) const {
    const Impl& d = *impl_;
    for (size_t i = 0; i < d.tags.size(); ++i) {
        if (SameName(d.tags[i].tagSpec.name, tagName)) return int(i) + 1;
    }
    return 0;
}

Status WorkArea::SetOrder(int order) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (order < 0 || order > int(d.tags.size())) {
        return Status::Error(d.dbf->name() + ": there is no order " + std::to_string(order));
    }
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    d.order = order;
    d.cursor = order > 0 ? CdxCursor(d.cdx.get(), order - 1) : CdxCursor();
    d.cursorSynced = false;
    return Status::Ok();
}

int WorkArea::IndexOrder() const {
    return impl_->order;
}

std::string WorkArea::IndexPath() const {
    return impl_->files.indexTarget();
}

bool WorkArea::HasIndex() const {
    return impl_->cdx != nullptr;
}

Status WorkArea::CloseIndexes() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.WriteCurrent());
    XBASE_RETURN_IF_ERROR(d.CloseIndex());
    return d.dbf->SetTableFlags(uint8_t(d.dbf->tableFlags() & ~dbf::kFlagStructuralIndex));
}

Status WorkArea::IndexTag(const std::string& tagName, const std::string& keyExpr,
                          const std::string& forExpr, bool descending) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    const std::string where = d.dbf->name() + ": tag " + tagName + ": ";
    if (descending) return Status::Error(where + "descending tags are not supported");
    if (tagName.empty() || tagName.size() > 10) {
        return Status::Error(where + "a tag name has 1 to 10 characters");
    }
    XBASE_RETURN_IF_ERROR(d.BeforeMove());

    Impl::Tag tag;
    Status s = Expression::Compile(keyExpr, d.fields(), &tag.key);
    if (!s.ok()) return Status::Error(where + "key \"" + keyExpr + "\": " + s.message());
    if (tag.key.width() < 1 || tag.key.width() > 240) {
        return Status::Error(where + "key \"" + keyExpr + "\" is " +
                             std::to_string(tag.key.width()) + " bytes long, not 1 to 240");
    }
    if (!forExpr.empty()) {
        s = Expression::Compile(forExpr, d.fields(), &tag.condition);
        if (!s.ok()) return Status::Error(where + "condition \"" + forExpr + "\": " + s.message());
        if (tag.condition.type() != Expression::Type::Logical) {
            return Status::Error(where + "condition \"" + forExpr + "\" is not logical");
        }
    }
    tag.tagSpec.name = tagName;
    for (char& c : tag.tagSpec.name) c = char(std::toupper(static_cast<unsigned char>(c)));
    tag.tagSpec.keyExpr = keyExpr;
    tag.tagSpec.forExpr = forExpr;
    tag.tagSpec.keyLength = tag.key.width();

    // A big table is read in slices at the same time, one a processor. Each
    // slice evaluates with expressions of its own (an expression keeps a work
    // buffer) and reads records into a buffer of its own.
    struct Slice {
        Expression key, condition;
        std::string scratch;
        Status status;
    };
    const uint32_t records = d.dbf->recordCount();
    const int slices =
        records < kRecordsPerSlice
            ? 1
            : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxSlices));
    std::vector<Slice> slice(static_cast<size_t>(slices));
    std::vector<CdxIndex::KeyFunction> keyOf;
    slice[0].key = std::move(tag.key);
    slice[0].condition = std::move(tag.condition);
    for (Slice& sl : slice) {
        if (&sl != &slice[0]) {
            // The texts compiled above: they compile again the same way.
            XBASE_RETURN_IF_ERROR(Expression::Compile(keyExpr, d.fields(), &sl.key));
            if (!forExpr.empty()) {
                XBASE_RETURN_IF_ERROR(Expression::Compile(forExpr, d.fields(), &sl.condition));
            }
        }
        keyOf.push_back([&d, &sl](uint32_t n, char* out) {
            Status rs;
            const char* rec = d.dbf->Record(n, &sl.scratch, &rs);
            if (!rec) {
                if (sl.status.ok()) sl.status = rs;
                return false;
            }
            if (!sl.condition.empty() && !sl.condition.EvalLogical(rec)) return false;
            sl.key.EvalKey(rec, out);
            return true;
        });
    }

    std::string currentTag = d.order > 0 ? d.tags[size_t(d.order - 1)].tagSpec.name : std::string();
    if (!d.cdx) {
        if (!d.rebuildPath.empty()) {
            XBASE_RETURN_IF_ERROR(CdxIndex::Create(d.rebuildPath, &d.cdx));
        } else if (File::Exists(d.files.indexTarget())) {
            XBASE_RETURN_IF_ERROR(CdxIndex::Open(d.files.indexTarget(), &d.cdx));
        } else {
            XBASE_RETURN_IF_ERROR(CdxIndex::Create(d.files.indexTarget(), &d.cdx));
        }
        d.cdx->SetCacheBudget(IndexCacheBudget(d.dbf->recordCount()));
        XBASE_RETURN_IF_ERROR(
            d.dbf->SetTableFlags(uint8_t(d.dbf->tableFlags() | dbf::kFlagStructuralIndex)));
    }
    d.indexDirty = true;  // BuildTag marks the file; FlushIndex clears the mark

    s = d.cdx->BuildTag(tag.tagSpec, records, keyOf, d.progress);
    for (const Slice& sl : slice) {
        if (s.ok()) s = sl.status;
    }
    if (s.ok()) s = d.FlushIndex();
    // The tag list is read back from the index so that order numbers follow
    // its directory.
    Status loaded = d.LoadTags();
    if (s.ok()) s = loaded;
    d.order = 0;
    d.cursor = CdxCursor();
    d.cursorSynced = false;
    if (!currentTag.empty()) {
        int n = TagArea(currentTag);
        if (n > 0) {
            d.order = n;
            d.cursor = CdxCursor(d.cdx.get(), n - 1);
        }
    }
    return s;
}

Status WorkArea::Pack() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    // The pack copies the table as it stands, committed or not: what reaches
    // the disk is the packed copy, or (should the pack not complete) the
    // table as the last Commit left it.
    XBASE_RETURN_IF_ERROR(d.WriteCurrent());
    // The index describes the old records. It stays, closed, while the packed
    // files are written (a pack that fails, say on a full disk, leaves table
    // and index as they were), and goes just before the swap, so that an
    // interruption after that leaves the old table without an index (rebuilt
    // at open). So does an index being rebuilt: it describes them too.
    bool reopen = false;
    if (d.cdx && d.rebuildPath.empty()) {
        reopen = d.DropUnwrittenIndexChanges();
        XBASE_RETURN_IF_ERROR(d.CloseIndex());
    }
    auto dropIndex = [&d]() -> Status {
        if (!d.rebuildPath.empty()) {
            if (d.cdx) d.cdx->Discard();
            d.cdx.reset();
            d.tags.clear();
            d.indexDirty = false;
            XBASE_RETURN_IF_ERROR(File::Remove(d.rebuildPath));
        }
        d.reopenOld = false;
        XBASE_RETURN_IF_ERROR(File::Remove(d.files.indexTarget()));
        XBASE_RETURN_IF_ERROR(File::SyncDirectory(d.files.indexTarget()));
        return d.dbf->SetTableFlags(uint8_t(d.dbf->tableFlags() & ~dbf::kFlagStructuralIndex));
    };

    // Written beside the files the names lead to, and renamed over them.
    TablePacker packer(d.files.tableTarget(), d.files.memoTarget());
    std::unique_ptr<File> packed;
    Status s = packer.Pack(*d.dbf, d.memo.get(), d.progress, dropIndex, &packed);
    if (!s.ok()) {
        // The old table stands, and with it its index, unless it was dropped.
        if (reopen && File::Exists(d.files.indexTarget())) {
            (void)d.OpenIndexFile(d.files.indexTarget());
        }
        return s;
    }
    // The packed table is in place and locked: reopen through it. The old
    // table's journal (if any) names the old file: it is never put back.
    d.tableChanged = true;
    d.SetEof();
    d.deletedBitsRead = false;
    (void)d.dbf->DropJournal();
    d.dbf.reset();
    d.memo.reset();
    XBASE_RETURN_IF_ERROR(
        DbfTable::Open(std::move(packed), JournalPath(d.files.tableTarget()), &d.dbf));
    if (d.dbf->hasMemo()) XBASE_RETURN_IF_ERROR(MemoFile::Open(d.files.memoTarget(), &d.memo));
    return GoTop();
}

Status WorkArea::BeginIndexRebuild() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (!d.rebuildPath.empty()) return Status::Error(d.dbf->name() + ": a rebuild is under way");
    XBASE_RETURN_IF_ERROR(d.WriteCurrent());
    // The old index may serve again only if it was sound and wholly written.
    const bool sound = d.DropUnwrittenIndexChanges();
    d.reopenOld = d.CloseIndex().ok() && sound;
    d.rebuildPath = RebuildPath(d.files.indexTarget());
    Status s = File::Remove(d.rebuildPath);  // left by an earlier rebuild
    if (!s.ok()) (void)d.AbandonRebuild(true);
    return s;
}

Status WorkArea::EndIndexRebuild(bool keep) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (d.rebuildPath.empty()) return Status::Error(d.dbf->name() + ": no rebuild is under way");
    if (!keep || !d.cdx) {
        Status s = d.AbandonRebuild(true);
        if (keep && s.ok()) s = Status::Error(d.dbf->name() + ": no index tag was built");
        return s;
    }
    const std::string currentTag =
        d.order > 0 ? d.tags[size_t(d.order - 1)].tagSpec.name : std::string();
    // Whole and on the disk before it takes the index's name.
    Status s = d.cdx->Close();
    d.cdx.reset();
    d.tags.clear();
    d.order = 0;
    d.cursor = CdxCursor();
    d.cursorSynced = false;
    d.indexDirty = false;
    if (s.ok()) s = File::Rename(d.rebuildPath, d.files.indexTarget());
    if (!s.ok()) {
        (void)d.AbandonRebuild(true);
        return s;
    }
    d.rebuildPath.clear();
    d.reopenOld = false;
    s = File::SyncDirectory(d.files.indexTarget());
    if (s.ok()) s = d.OpenIndexFile(d.files.indexTarget());
    if (s.ok() && !currentTag.empty()) {
        if (const int n = TagArea(currentTag); n > 0) {
            d.order = n;
            d.cursor = CdxCursor(d.cdx.get(), n - 1);
        }
    }
    const Status flagged = d.SyncStructuralFlag();
    return s.ok() ? flagged : s;
}

void WorkArea::SetProgressHook(ProgressHook hook) {
    impl_->progress = std::move(hook);
}

Status WorkArea::QueryTest(const std::string& expr) const {
    const Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (expr.empty()) return Status::Ok();
    Expression e;
    XBASE_RETURN_IF_ERROR(Expression::Compile(expr, d.fields(), &e));
    if (e.type() != Expression::Type::Logical) {
        return Status::Error("filter \"" + expr + "\" is not a logical expression");
    }
    return Status::Ok();
}

Status WorkArea::Query(const std::string& expr) {
    Impl& d = *impl_;
    XBASE_RETURN_IF_ERROR(QueryTest(expr));
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    Expression e;
    if (!expr.empty()) XBASE_RETURN_IF_ERROR(Expression::Compile(expr, d.fields(), &e));
    d.filter = std::move(e);
    d.filterText = expr;
    return Status::Ok();
}

const std::string& WorkArea::Filter() const {
    return impl_->filterText;
}

void WorkArea::ReleaseResidentPages() {
    if (!impl_->open()) return;
    impl_->dbf->file().ReleaseResidentPages();
    if (impl_->memo) impl_->memo->file().ReleaseResidentPages();
}

void WorkArea::SetDeleted(bool hideDeleted) {
    impl_->hideDeleted = hideDeleted;
}
bool WorkArea::DeletedHidden() const {
    return impl_->hideDeleted;
}
void WorkArea::SetSoftSeek(bool on) {
    impl_->softSeek = on;
}
bool WorkArea::SoftSeek() const {
    return impl_->softSeek;
}
void WorkArea::SetSysProp(int code, int value) {
    impl_->sysProps[code] = value;
}

int WorkArea::SysProp(int code) const {
    auto it = impl_->sysProps.find(code);
    return it == impl_->sysProps.end() ? 0 : it->second;
}

bool WorkArea::Seek(std::string_view key) {
    Impl& d = *impl_;
    if (!d.open() || !d.CurrentTag()) return false;
    if (!d.BeforeMove().ok()) return false;
    const int length = d.CurrentTag()->tagSpec.keyLength;
    // The part of `key` beyond the tag's key can only match blanks.
    std::string_view head = key.substr(0, std::min(key.size(), size_t(length)));
    bool tailBlank =
        std::all_of(key.begin() + long(head.size()), key.end(), [](char c) { return c == ' '; });
    bool found = false;
    if (!d.cursor.Seek(head).ok() || !d.SettleCursor(1, &found, true).ok()) {
        d.SetEof();
        return false;
    }
    d.bof = false;
    if (found && tailBlank && d.cursor.key().substr(0, head.size()) == head) return true;
    if (!found || !d.softSeek) d.SetEof();
    return false;
}

uint32_t WorkArea::RecordCount() const {
    const Impl& d = *impl_;
    if (!d.open()) return 0;
    return d.dbf->recordCount() + (d.appended ? 1 : 0);
}

Status WorkArea::Go(uint32_t recno) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    if (recno < 1 || recno > d.dbf->recordCount()) {
        return Status::Error(d.dbf->name() + ": record " + std::to_string(recno) +
                             " does not exist");
    }
    XBASE_RETURN_IF_ERROR(d.LoadRecord(recno));
    d.bof = false;
    d.cursorSynced = false;
    return Status::Ok();
}

uint32_t WorkArea::RecNo() const {
    const Impl& d = *impl_;
    if (!d.open()) return 0;
    return d.eof ? RecordCount() + 1 : d.recno;
}

Status WorkArea::GoTop() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    bool found = false;
    XBASE_RETURN_IF_ERROR(d.Top(&found));
    if (!found) d.SetEof();
    d.bof = !found;
    return Status::Ok();
}

Status WorkArea::GoBottom() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    bool found = false;
    XBASE_RETURN_IF_ERROR(d.Bottom(&found));
    if (!found) d.SetEof();
    d.bof = !found;
    return Status::Ok();
}

Status WorkArea::Skip(int64_t count) {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    if (count == 0) {
        if (!d.eof) XBASE_RETURN_IF_ERROR(d.LoadRecord(d.recno));
        return Status::Ok();
    }
    for (; count > 0; --count) {
        if (d.eof) break;
        XBASE_RETURN_IF_ERROR(d.StepForward());
    }
    for (; count < 0; ++count) {
        XBASE_RETURN_IF_ERROR(d.StepBack());
        if (d.bof) break;
    }
    return Status::Ok();
}

bool WorkArea::Bof() const {
    return impl_->bof;
}
bool WorkArea::Eof() const {
    return impl_->eof;
}

bool WorkArea::IsDeleted() const {
    const Impl& d = *impl_;
    if (!d.open() || d.eof) return false;
    d.EnsureLoaded();
    return d.record[0] == dbf::kRecordDeleted;
}

std::string WorkArea::GetString(std::string_view field) const {
    const Impl& d = *impl_;
    int i = d.FieldIndex(field);
    if (i < 0 || d.eof) return std::string();
    const FieldInfo& f = d.fields()[size_t(i)];
    d.EnsureLoaded();
    return d.record.substr(size_t(f.offset), size_t(f.width));
}

std::string WorkArea::GetTrimString(std::string_view field) const {
    std::string s = GetString(field);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool WorkArea::GetLogical(std::string_view field) const {
    const Impl& d = *impl_;
    int i = d.FieldIndex(field);
    if (i < 0 || d.eof) return false;
    d.EnsureLoaded();
    char c = d.record[size_t(d.fields()[size_t(i)].offset)];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string WorkArea::GetMemo(std::string_view field) const {
    std::string text;
    if (!GetMemo(field, &text).ok()) text.clear();
    return text;
}

Status WorkArea::GetMemo(std::string_view field, std::string* text) const {
    const Impl& d = *impl_;
    text->clear();
    if (!d.open()) return d.NotOpen();
    int i = d.FieldIndex(field);
    if (i < 0) return d.NoField(field);
    const FieldInfo& f = d.fields()[size_t(i)];
    if (f.type != 'M') {
        return Status::Error(d.dbf->name() + ": field " + f.name + " is not a memo field");
    }
    if (d.eof) return Status::Ok();
    auto pending = d.pendingMemos.find(i);
    if (pending != d.pendingMemos.end()) {
        *text = pending->second;
        return Status::Ok();
    }
    uint32_t block = 0;
    d.EnsureLoaded();
    if (!dbf::ParseMemoBlock(d.record.data() + f.offset, f.width, &block)) {
        return Status::Error(d.dbf->name() + ": record " + std::to_string(d.recno) +
                             ": memo field " + f.name + " does not hold a block number");
    }
    Status s = d.memo->Read(block, text);
    if (!s.ok()) {
        text->clear();
        return Status::Error(s.message() + " (record " + std::to_string(d.recno) + ", field " +
                             f.name + ")");
    }
    return Status::Ok();
}

std::string_view WorkArea::RecordBytes() const {
    impl_->EnsureLoaded();
    return impl_->record;
}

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
    return Status::Ok();
}

Status WorkArea::EndGroupCommit() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    d.grouping = false;
    return d.CommitDurably();
}

}  // namespace xbase
