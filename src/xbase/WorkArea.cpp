#include "xbase/WorkArea.h"

#include <algorithm>
#include <cstring>

#include "xbase/Ascii.h"
#include "xbase/File.h"
#include "xbase/MemoFormat.h"
#include "xbase/TablePacker.h"
#include "xbase/WorkAreaImpl.h"

namespace xbase {

namespace {

// Seeks read the deletion mark of the record they land on, up to this many;
// after that every record's mark is read at once (it costs about as much as
// this many records read one at a time at random places).
constexpr uint32_t kLoneLooks = 512;

// How far ahead in key order a filtered walk prefetches records.
constexpr int kPrefetchDistance = 4;

}  // namespace

// Whether record n (which exists) is hidden by the deleted setting. A
// lone look (a seek) reads the record's own mark, unless there have been
// so many that reading every record's costs less.
Status WorkArea::Impl::HiddenAsDeleted(uint32_t n, bool lone, bool* hidden) {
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

// Moves the cursor from its position (inclusive) in `step` direction to
// the first visible record and loads it; false when there is none. `lone`
// for a move that is not part of a walk (a seek).
Status WorkArea::Impl::SettleCursor(int step, bool* found, bool lone) {
    *found = false;
    const bool check = VisibilityNeedsRecord();
    while (cursor.valid()) {
        if (cursor.recno() < 1 || cursor.recno() > dbf->recordCount()) {
            return Status::StaleIndex(NameOf(cdx->path()) + ": tag " +
                                      tags[size_t(order - 1)].tagSpec.name + " points at record " +
                                      std::to_string(cursor.recno()) + ", which does not exist");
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
Status WorkArea::Impl::ScanNatural(int64_t from, int step, bool* found) {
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

Status WorkArea::Impl::Top(bool* found) {
    if (CurrentTag()) {
        XBASE_RETURN_IF_ERROR(cursor.First());
        return SettleCursor(1, found);
    }
    return ScanNatural(1, 1, found);
}

Status WorkArea::Impl::Bottom(bool* found) {
    if (CurrentTag()) {
        XBASE_RETURN_IF_ERROR(cursor.Last());
        return SettleCursor(-1, found);
    }
    return ScanNatural(dbf->recordCount(), -1, found);
}

// Positions the cursor for the current record: on its entry when the tag
// holds it, else on the entry that follows where it would be.
Status WorkArea::Impl::SyncCursor(bool* onCurrent) {
    Tag* tag = CurrentTag();
    EnsureLoaded();
    tag->key.EvalKey(record.data(), &keyScratch);
    XBASE_RETURN_IF_ERROR(cursor.Seek(keyScratch, recno));
    *onCurrent = cursor.valid() && cursor.recno() == recno && cursor.key() == keyScratch;
    return Status::Ok();
}

Status WorkArea::Impl::StepForward() {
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

Status WorkArea::Impl::StepBack() {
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

// Opens the index file as the structural index and loads its tags; an
// index left marked as being changed is not opened (it may be stale).
Status WorkArea::Impl::OpenIndexFile(const std::string& path) {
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
Status WorkArea::Impl::AbandonRebuild(bool reopen) {
    if (cdx) cdx->Discard();
    cdx.reset();
    tags.clear();
    order = 0;
    cursor = CdxCursor();
    cursorSynced = false;
    indexDirty = false;
    // Only a file this rebuild made is removed: whatever else stands under
    // the name is someone else's.
    Status s = rebuildMade ? File::Remove(rebuildPath) : Status::Ok();
    rebuildPath.clear();
    rebuildMade = false;
    if (reopen && reopenOld && File::Exists(files.indexTarget())) {
        const Status opened = OpenIndexFile(files.indexTarget());
        if (s.ok()) s = opened;
    }
    reopenOld = false;
    if (s.ok()) s = SyncStructuralFlag();
    return s;
}

// Before an index is closed to be replaced: changes not yet written are
// dropped rather than written into a file about to go (its
// changes-in-progress mark is set, so should it stay, the next open
// drops it). True when the index is sound and wholly written, and so may
// serve again should its replacement fail.
bool WorkArea::Impl::DropUnwrittenIndexChanges() {
    if (!cdx) return false;
    if (indexDirty) {
        cdx->Discard();
        indexDirty = false;
        return false;
    }
    return !cdx->stale();
}

Status WorkArea::Impl::CloseIndex() {
    IndexGoes();
    Status s = FlushIndex();
    cdx.reset();
    tags.clear();
    order = 0;
    cursor = CdxCursor();
    cursorSynced = false;
    return s;
}

namespace {

// How many names a rebuild tries beside the index.
constexpr int kRebuildNames = 20;

}  // namespace

std::string RebuildName(const std::string& indexTarget, int n) {
    return indexTarget + ".new" + (n > 1 ? std::to_string(n) : std::string());
}

std::vector<std::string> RebuildNamesTaken(const std::string& indexTarget) {
    std::vector<std::string> taken;
    for (int n = 1; n <= kRebuildNames; ++n) {
        if (TableFiles::Taken(RebuildName(indexTarget, n))) {
            taken.push_back(RebuildName(indexTarget, n));
        }
    }
    return taken;
}

WorkArea::WorkArea() : impl_(std::make_unique<Impl>()) {}

WorkArea::~WorkArea() {
    Close();
}

bool WorkArea::IsOpen() const {
    return impl_->open();
}
const std::string& WorkArea::TablePath() const {
    return impl_->files.table();
}
std::string WorkArea::MemoPath() const {
    return impl_->files.memoTarget();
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
        if (SameIgnoringCase(d.tags[i].tagSpec.name, tagName)) return int(i) + 1;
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

int WorkArea::Order() const {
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
    d.IndexGoes();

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
    tag.tagSpec.name = AsciiUpper(tagName);
    tag.tagSpec.keyExpr = keyExpr;
    tag.tagSpec.forExpr = forExpr;
    tag.tagSpec.keyLength = tag.key.width();

    // A big table is read in slices at the same time, one a processor. Each
    // slice evaluates with expressions of its own (an expression keeps a work
    // buffer) and reads its records, which it takes in order, a piece of the
    // table at a time into a buffer of its own.
    struct Slice {
        Expression key, condition;
        std::vector<char> piece;
        uint32_t first = 0, count = 0;  // the records the piece holds
        Status status;
    };
    const uint32_t length = d.dbf->recordLength();
    const uint32_t perPiece = std::max<uint32_t>(1, (uint32_t(1) << 20) / length);
    const uint32_t records = d.dbf->recordCount();
    std::vector<Slice> slice(static_cast<size_t>(ReadingSlices(records)));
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
        keyOf.push_back([&d, &sl, length, perPiece, records](uint32_t n, char* out) {
            if (n < sl.first || n - sl.first >= sl.count) {
                sl.first = n;
                sl.count = std::min(perPiece, records - n + 1);
                sl.piece.resize(size_t(sl.count) * length);
                Status rs = d.dbf->ReadRecords(n, sl.count, sl.piece.data());
                if (!rs.ok()) {
                    sl.count = 0;
                    if (sl.status.ok()) sl.status = rs;
                    return false;
                }
            }
            const char* rec = sl.piece.data() + size_t(n - sl.first) * length;
            if (!sl.condition.empty() && !sl.condition.EvalLogical(rec)) return false;
            sl.key.EvalKey(rec, out);
            return true;
        });
    }

    std::string currentTag = d.order > 0 ? d.tags[size_t(d.order - 1)].tagSpec.name : std::string();
    if (!d.cdx) {
        if (!d.rebuildPath.empty()) {
            // Made anew (O_EXCL): never over a file of someone else's.
            XBASE_RETURN_IF_ERROR(CdxIndex::Create(d.rebuildPath, &d.cdx, true));
            d.rebuildMade = true;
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
            if (d.rebuildMade) XBASE_RETURN_IF_ERROR(File::Remove(d.rebuildPath));
            d.rebuildMade = false;
        }
        d.reopenOld = false;
        XBASE_RETURN_IF_ERROR(File::Remove(d.files.indexTarget()));
        XBASE_RETURN_IF_ERROR(File::SyncDirectory(d.files.indexTarget()));
        return d.dbf->SetTableFlags(uint8_t(d.dbf->tableFlags() & ~dbf::kFlagStructuralIndex));
    };

    // Written beside the files the names lead to, and renamed over them.
    TablePacker packer(d.files.tableTarget(), d.files.memoTarget());
    std::unique_ptr<File> packed;
    TablePacker::Tie tie;
    tie.stamp = d.NewStamp();
    for (const auto& [recno, why] : d.doubtedNotes) tie.doubted.push_back(recno);
    Status s = packer.Pack(*d.dbf, d.memo.get(), tie, d.progress, dropIndex, &packed);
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
    d.uncommitted = Impl::Uncommitted();  // the packed files are on the disk, whole
    d.notDurable = false;
    d.SetEof();
    d.deletedBitsRead = false;
    (void)d.dbf->DropJournal();
    d.dbf.reset();
    d.memo.reset();
    XBASE_RETURN_IF_ERROR(
        DbfTable::Open(std::move(packed), JournalPath(d.files.tableTarget()), &d.dbf));
    if (d.dbf->hasMemo()) XBASE_RETURN_IF_ERROR(MemoFile::Open(d.files.memoTarget(), &d.memo));
    // The notes in doubt were packed first, and the memo's tie tells them.
    XBASE_RETURN_IF_ERROR(d.CheckMemoTie());
    return GoTop();
}

Status WorkArea::BeginIndexRebuild() {
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (!d.rebuildPath.empty()) return Status::Error(d.dbf->name() + ": a rebuild is under way");
    // The old index serves again should the new one not be made (a full
    // disk): its changes (a refused change's, taken back, say) reach the
    // disk after the table's, as at any commit. One that failed half-way
    // cannot serve.
    XBASE_RETURN_IF_ERROR(d.cdx && !d.cdx->stale() ? d.CommitDurably() : d.WriteCurrent());
    // The old index may serve again only if it was sound and wholly written.
    const bool sound = d.DropUnwrittenIndexChanges();
    d.reopenOld = d.CloseIndex().ok() && sound;
    // A name of its own: whatever an earlier rebuild (or anyone) left under
    // the others stays as it is.
    d.rebuildMade = false;
    for (int n = 1; n <= kRebuildNames && d.rebuildPath.empty(); ++n) {
        const std::string name = RebuildName(d.files.indexTarget(), n);
        if (!TableFiles::Taken(name)) d.rebuildPath = name;
    }
    if (d.rebuildPath.empty()) {
        const Status none = Status::Error(
            NameOf(d.files.index()) + ": no free name to build the index beside it (" +
            NameOf(RebuildName(d.files.indexTarget(), 1)) + " and the like are taken)");
        (void)d.AbandonRebuild(true);  // reopens the old index; the failure is the news
        return none;
    }
    return Status::Ok();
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
    d.rebuildMade = false;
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

void WorkArea::SetDeletedHidden(bool hideDeleted) {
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

Status WorkArea::Seek(std::string_view key, bool* found) {
    if (found) *found = false;
    Impl& d = *impl_;
    if (!d.open()) return d.NotOpen();
    if (!d.CurrentTag()) {
        return Status::Error(d.dbf->name() + ": a seek needs an index order; none is selected");
    }
    XBASE_RETURN_IF_ERROR(d.BeforeMove());
    const int length = d.CurrentTag()->tagSpec.keyLength;
    // The part of `key` beyond the tag's key can only match blanks.
    std::string_view head = key.substr(0, std::min(key.size(), size_t(length)));
    bool tailBlank =
        std::all_of(key.begin() + long(head.size()), key.end(), [](char c) { return c == ' '; });
    bool landed = false;
    Status looked = d.cursor.Seek(head);
    if (looked.ok()) looked = d.SettleCursor(1, &landed, true);
    if (!looked.ok()) {
        d.SetEof();
        return looked;
    }
    d.bof = false;
    if (landed && tailBlank && d.cursor.key().substr(0, head.size()) == head) {
        if (found) *found = true;
        return Status::Ok();
    }
    if (!landed || !d.softSeek) d.SetEof();
    return Status::Ok();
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
    if (auto doubted = d.doubtedNotes.find(d.recno); doubted != d.doubtedNotes.end()) {
        return Status::Error(NameOf(d.memo->path()) + ": the note of record " +
                             std::to_string(d.recno) + " " + doubted->second + " (field " + f.name +
                             ")");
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

}  // namespace xbase
