// Creating and opening a table: the first look that changes nothing, the
// recovery of what was interrupted, the checks of the index against the
// table and what they drop; and the close that stamps table and index alike.

#include <algorithm>
#include <chrono>

#include "xbase/Ascii.h"
#include "xbase/DbfFormat.h"
#include "xbase/File.h"
#include "xbase/MemoFormat.h"
#include "xbase/TablePacker.h"
#include "xbase/UndoJournal.h"
#include "xbase/WorkAreaImpl.h"

namespace xbase {

namespace {

// An expression as written, for comparing two spellings of it: letters
// raised, blanks dropped (outside quoted text, where neither matters).
std::string Normalised(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ') continue;
        out.push_back(quoted ? c : AsciiUpper(c));
    }
    return out;
}

// Whether a tag's condition is exactly "not deleted" (as the task list's tag
// has it): such a tag holds one entry for each record without the mark.
bool ConditionIsNotDeleted(std::string_view condition) {
    const std::string c = Normalised(condition);
    return c == "NOTDELETED()" || c == ".NOT.DELETED()" || c == "!DELETED()";
}

// Whether `index` holds `want` with its key and condition (compared
// without regard to case and blanks).
bool HoldsTag(const CdxIndex& index, const ExpectedTag& want) {
    const int i = index.findTag(want.name);
    return i >= 0 && Normalised(index.tag(i).keyExpr) == Normalised(want.key) &&
           Normalised(index.tag(i).forExpr) == Normalised(want.condition);
}

bool HoldsTags(const CdxIndex& index, const std::vector<ExpectedTag>& expected) {
    return std::all_of(expected.begin(), expected.end(),
                       [&](const ExpectedTag& want) { return HoldsTag(index, want); });
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BlankRecord(const std::vector<FieldInfo>& fields, size_t length) {
    std::string record(length, ' ');
    for (const FieldInfo& f : fields) {
        if (f.type == 'L') record[size_t(f.offset)] = 'F';
    }
    return record;
}

// Whether `dbf` has the fields the caller expects; an error naming the first
// that it lacks or holds otherwise.
Status CheckFields(const DbfTable& dbf, const std::vector<FieldSpec>& expected) {
    for (const FieldSpec& want : expected) {
        const FieldInfo* have = nullptr;
        for (const FieldInfo& f : dbf.fields()) {
            if (SameIgnoringCase(f.name, want.name)) have = &f;
        }
        const char type = AsciiUpper(want.type);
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

// A big table is read in slices at the same time. `odd` (when given)
// gets the records whose flag is neither the mark nor blank.
Status WorkArea::Impl::ReadDeletedBits(std::vector<uint32_t>* odd) {
    XBASE_RETURN_IF_ERROR(
        dbf->ReadDeletionMarks(&deletedBits, ReadingSlices(dbf->recordCount()), odd));
    deletedBitsRead = true;
    return Status::Ok();
}

// Compiles a tag's key and condition for this table; an error says why
// the tag cannot be kept current here.
Status WorkArea::Impl::CompileTag(const TagSpec& tagSpec, Tag* tag) const {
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
Status WorkArea::Impl::LoadTags(std::vector<std::pair<int, std::string>>* unusable) {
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
Status WorkArea::Impl::CheckTagsAgainstTable(const std::vector<std::pair<int, std::string>>& skip) {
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
        const TagSpec& tag = tags[size_t(checked[k])].tagSpec;
        auto holds = [&](uint32_t records, const char* what) {
            return Status::Error("tag " + tag.name + " holds " + std::to_string(entries[k]) +
                                 " entries for " + std::to_string(records) + what);
        };
        if (tag.unique) continue;  // one entry a key
        if (tag.forExpr.empty() && entries[k] != count) return holds(count, " records");
        // More entries are deleted records kept by a program that ignored
        // the condition: a walk hides them by their own mark.
        if (ConditionIsNotDeleted(tag.forExpr) && entries[k] < live) {
            return holds(live, " records not deleted");
        }
    }
    return Status::Ok();
}

// Whether every tag in `checked` holds the last record exactly when its
// condition admits it.
Status WorkArea::Impl::CheckLastRecord(const std::vector<int>& checked) {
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
// sound: it is left alone), and so is what is no index of ours: what is not
// a regular file (a pipe would block the open, a socket cannot be opened), a
// link to nothing, or a file a link leads to that is not this table's index
// (not even an index, or another program's: it holds neither the tags
// expected nor the table's stamp), which its owner keeps there. A damaged
// index is closed and `*damage` says why, so that it is dropped once the
// table is accepted.
Status WorkArea::Impl::ProbeIndex(std::string* damage) {
    damage->clear();
    const std::string& target = files.indexTarget();
    const std::string name = NameOf(files.index());
    const bool link = target != files.index();
    auto notThroughLink = [&](const std::string& what) {
        return Status::NotOurFile(name + " is a link to " + target + ", which " + what +
                                  "; it is left as it is. Remove the link, and the index is " +
                                  "built again.");
    };
    if (!File::Exists(target)) return link ? notThroughLink("does not exist") : Status::Ok();
    Status s = File::IsRegularFile(target) ? Status::Ok() : Status::NotOurFile(name);
    CdxIndex::HeaderFacts facts;
    if (s.ok()) s = CdxIndex::CheckHeader(target, &facts);
    if (s.isNotOurFile()) {
        return Status::NotOurFile(name + " is not a regular file, so it cannot be the index; " +
                                  "it is left as it is. Move it away, and the index is " +
                                  "built again.");
    }
    if (!s.ok() && !s.isIoError() && link) {
        return notThroughLink("is not an index (" + s.message() + ")");
    }
    if (s.ok() || !s.isIoError()) s = CdxIndex::Open(target, &cdx);
    if (link && (facts.stamp == 0 || facts.stamp != dbf->stamp()) && !s.isIoError() &&
        !(s.ok() && HoldsTags(*cdx, expectedTags))) {
        // Another program's index (or one too damaged to tell): its owner
        // would lose it if it were rebuilt here.
        if (cdx) cdx->Discard();
        cdx.reset();
        return notThroughLink(
            "is not an index of this table (" +
            (s.ok() ? std::string("it holds other tags and not its stamp") : s.message()) + ")");
    }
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

// Removes what an index rebuild stopped half-way left beside the index:
// only regular files under the rebuild's names that begin as an index made
// here, and only in the table's own folder (never through a link into
// another). What cannot be removed stays: a later rebuild takes a name of
// its own.
void WorkArea::Impl::RemoveLeftoverRebuilds() {
    const std::string& target = files.indexTarget();
    const std::string folder = DirectoryOf(target);
    if (folder != DirectoryOf(files.table()) && folder != DirectoryOf(files.tableTarget())) return;
    bool removed = false;
    for (const std::string& path : RebuildNamesTaken(target)) {
        CdxIndex::HeaderFacts facts;
        if (!File::IsRegularFile(path) || TableFiles::IsLink(path) ||
            !CdxIndex::CheckHeader(path, &facts).ok() || !facts.madeHere) {
            continue;
        }
        // One that stays costs nothing but its room.
        removed = File::Remove(path).ok() || removed;
    }
    // Lost, the removal only leaves the file to be removed at the next open.
    if (removed) (void)File::SyncDirectory(target);
}

// Whether the memo file is this table's: our close ties it to the stamp it
// gives the table (MemoFile.h). When that is not sure (the table has a
// stamp and the memo file another one, or none; or notes were found in
// doubt before), every record's note pointer is read once. The next free
// block goes past the highest block a record points at, so that no new
// note is written over one (a pointer further past the file's end than the
// file is long is damage, not a note, and is not kept from). The notes that
// cannot be read, or may belong to another task, are not served as their
// records' (doubtedNotes), and the close ties the file so that the next
// open reads them again.
Status WorkArea::Impl::CheckMemoTie() {
    doubtedNotes.clear();
    memoLeftUntied = false;
    report.memoChecked = false;
    report.unreadableNotes = report.doubtfulNotes = 0;
    if (!memo) return Status::Ok();
    const MemoFile::Tie found = memo->tie();
    memoTie = found;
    const uint32_t stamp = dbf->stamp();
    if (stamp == 0) return Status::Ok();
    const bool tied = found.stamp == stamp || (found.previous != 0 && found.previous == stamp);
    if (tied && found.doubtedBelow == 0) return Status::Ok();
    // Saved with another state of the table, every note is in doubt.
    const bool another = !tied && found.stamp != 0;
    const uint32_t doubtedBelow = another ? 0xFFFFFFFFu : found.doubtedBelow;

    struct Note {
        uint32_t block, blocks, recno;
    };
    std::vector<Note> notes;
    std::vector<int> memoFields;
    for (size_t i = 0; i < fields().size(); ++i) {
        if (fields()[i].type == 'M') memoFields.push_back(int(i));
    }
    std::vector<bool> live;  // by record number - 1
    std::map<uint32_t, std::string> unreadable;
    const uint32_t count = dbf->recordCount();
    const uint32_t length = dbf->recordLength();
    const uint64_t farthest = uint64_t(memo->nextFree()) * 2 +
                              std::max<uint64_t>(1, (uint64_t(1) << 20) / memo->blockSize());
    uint64_t highest = memo->nextFree();
    const uint32_t perPiece = std::max<uint32_t>(1, (uint32_t(1) << 20) / length);
    std::vector<char> piece;
    for (uint32_t first = 1; first <= count; first += perPiece) {
        const uint32_t n = std::min(perPiece, count - first + 1);
        piece.resize(size_t(n) * length);
        XBASE_RETURN_IF_ERROR(dbf->ReadRecords(first, n, piece.data()));
        for (uint32_t k = 0; k < n; ++k) {
            const char* rec = piece.data() + size_t(k) * length;
            const uint32_t recno = first + k;
            live.push_back(rec[0] != dbf::kRecordDeleted);
            for (int f : memoFields) {
                const FieldInfo& field = fields()[size_t(f)];
                uint32_t block = 0;
                // A field without a block number is an error on reading already.
                if (!dbf::ParseMemoBlock(rec + field.offset, field.width, &block) || block == 0) {
                    continue;
                }
                uint32_t blocks = 0;
                const Status at = memo->NoteAt(block, &blocks);
                if (at.isIoError()) return at;
                if (!at.ok()) {
                    unreadable[recno] = "cannot be read: " + at.message();
                    if (block < farthest)
                        highest = std::max<uint64_t>(highest, uint64_t(block) + 1);
                    continue;
                }
                highest = std::max<uint64_t>(highest, uint64_t(block) + blocks);
                notes.push_back({block, blocks, recno});
            }
        }
    }
    // Blocks that two records point at are one's note at most.
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.block < b.block; });
    std::vector<bool> shared(notes.size(), false);
    uint64_t reach = 0;
    size_t reacher = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].block < reach) shared[i] = shared[reacher] = true;
        if (uint64_t(notes[i].block) + notes[i].blocks > reach) {
            reach = uint64_t(notes[i].block) + notes[i].blocks;
            reacher = i;
        }
    }
    // In a file without a tie, notes that others' blocks overlap put every
    // note up to the last of them in doubt: which is whose cannot be told,
    // and once one of them has a note of its own, nothing would show it.
    uint32_t sharedBelow = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (shared[i]) sharedBelow = std::max(sharedBelow, notes[i].block + notes[i].blocks);
    }
    const uint32_t below = std::max(doubtedBelow, sharedBelow);
    const std::string otherTask =
        "may belong to another task (" +
        (another ? NameOf(memo->path()) + " was saved with another state of " + dbf->name()
                 : std::string("another record points at its blocks")) +
        ")";
    for (const Note& note : notes) {
        if (note.block >= below) continue;
        doubtedNotes[note.recno] = otherTask;
        if (live[note.recno - 1]) ++report.doubtfulNotes;
    }
    for (auto& [recno, why] : unreadable) {
        if (live[recno - 1]) ++report.unreadableNotes;
        doubtedNotes[recno] = std::move(why);
    }
    report.memoChecked = true;
    // Past the blocks records point at, in the file too, so that the next
    // open keeps them: a disk that cannot give the room leaves the file
    // untied, to be read again.
    memoLeftUntied = !memo->RaiseNextFree(uint32_t(std::min<uint64_t>(highest, 0xFFFFFFFFu))).ok();
    // This session's notes go from here on; those below stay in doubt.
    memoTie.doubtedBelow = another ? memo->nextFree() : below;
    return Status::Ok();
}

// Deletes the index file (through its link): it cannot be trusted.
Status WorkArea::Impl::DropIndex(const std::string& reason) {
    IndexGoes();
    if (cdx) cdx->Discard();
    cdx.reset();
    tags.clear();
    report.droppedReason = reason;
    XBASE_RETURN_IF_ERROR(File::Remove(files.indexTarget()));
    return File::SyncDirectory(files.indexTarget());
}

// Whether the index may be trusted as our last close left it: it carries
// the table as that close recorded it (TableFingerprint.h), the table is
// still exactly so, both carry the same stamp, and the index's own
// modification time is still the one that close gave it (the table's: any
// later write of the index, ours or another program's, moves it). Then its tags are
// loaded, and only the last record is looked up in them: `*trusted` says
// whether all went so. Anything else leaves the decision to SettleIndex.
Status WorkArea::Impl::TrustIndexAsClosed(const TableFingerprint& found, bool* trusted) {
    *trusted = false;
    TableFingerprint closed;
    if (!cdx || cdx->wasInterrupted() || !cdx->tableAtClose(&closed) || !(closed == found) ||
        cdx->stamp() == 0 || cdx->stamp() != dbf->stamp()) {
        return Status::Ok();
    }
    File::Modified indexModified;
    XBASE_RETURN_IF_ERROR(cdx->Modified(&indexModified));
    if (!(indexModified == closed.modified)) return Status::Ok();
    std::vector<std::pair<int, std::string>> unusable;
    Status s = LoadTags(&unusable);
    std::vector<int> all(tags.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    if (s.ok() && unusable.empty()) s = CheckLastRecord(all);
    if (s.isIoError()) return s;
    *trusted = s.ok() && unusable.empty();
    report.trustedAsClosed = *trusted;
    return Status::Ok();
}

// Decides, the table accepted, what of the probed index can be trusted:
// drops a damaged, interrupted or stale index (and any index when records
// carry `oddFlags`, which programs read in different ways), removes tags
// that cannot be evaluated here and loads the rest.
// REQUIRES: deletedBitsRead.
Status WorkArea::Impl::SettleIndex(const std::string& damage, size_t oddFlags) {
    if (!damage.empty()) {
        XBASE_RETURN_IF_ERROR(DropIndex(damage));
    } else if (cdx && oddFlags > 0) {
        XBASE_RETURN_IF_ERROR(DropIndex(std::to_string(oddFlags) + " records of " + dbf->name() +
                                        " have a damaged deletion flag"));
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
    return Status::Ok();
}

// Lists the expected tags that the index lacks or holds otherwise.
void WorkArea::Impl::ListMissingTags(const std::vector<ExpectedTag>& expected) {
    for (const ExpectedTag& want : expected) {
        if (!cdx || !HoldsTag(*cdx, want)) report.missingTags.push_back(want.name);
    }
}

// Sets blank the deletion flags that are neither blank nor the mark
// (damage): they read as not deleted, and now every program reads them
// so. Runs after any index that counted them otherwise was dropped.
Status WorkArea::Impl::MendDeletionFlags(const std::vector<uint32_t>& odd) {
    for (uint32_t n : odd) XBASE_RETURN_IF_ERROR(dbf->ClearDeletionFlag(n));
    report.mendedDeletionFlags = uint32_t(odd.size());
    tableChanged = tableChanged || !odd.empty();
    return Status::Ok();
}

// The header's structural flag follows whether the index is there.
Status WorkArea::Impl::SyncStructuralFlag() {
    const uint8_t flags = dbf->tableFlags();
    return dbf->SetTableFlags(cdx ? uint8_t(flags | dbf::kFlagStructuralIndex)
                                  : uint8_t(flags & ~dbf::kFlagStructuralIndex));
}

// Closes table and index tied together (DbfFormat.h). After a session
// that changed the table: a new stamp in both, so that an index put back
// later beside this table, or this index beside another state of it, does
// not match. The table's goes first, with its close; then, the table
// synced, the index's (synced), with the table as it is then
// (TableFingerprint.h), and the index's modification time set to the
// table's, so that the next open may trust the pair as this close leaves it
// and see any later write of the index; should the index's not follow, the two differ and the
// index is only rebuilt without need. A table changed without its index
// (or with one that takes no more changes) gets a new stamp alone. An
// index built for an unchanged table takes the table's stamp. A table seen
// changed by another program while open, or whose file times have no
// fraction of a second (a file system that cannot tell two changes in one
// second apart), gets no fingerprint. After a commit that failed nothing
// is stamped.
Status WorkArea::Impl::CloseStamped(bool committed) {
    const bool indexSound = committed && cdx && !cdx->stale() && !indexDirty;
    const uint32_t before = dbf->stamp();
    uint32_t stamp = before;
    if (committed && (tableChanged || (stamp == 0 && indexSound))) stamp = NewStamp();
    Status s = Status::Ok();
    if (committed && memo && stamp != 0 && !memoLeftUntied) {
        // The memo file first: a stop between the two leaves the table with
        // the stamp the memo file keeps as the one before.
        MemoFile::Tie tie = memoTie;
        tie.previous = stamp != before ? before : memo->tie().stamp == before ? tie.previous : 0;
        tie.stamp = stamp;
        if (!(tie == memo->tie())) {
            s = memo->WriteTie(tie);
            if (s.ok()) s = memo->Commit();
        }
    }
    if (s.ok() && stamp != before) s = dbf->WriteStamp(stamp);
    const Status tableClosed = dbf->Close();
    if (s.ok()) s = tableClosed;
    TableFingerprint table;
    bool fingerprinted = false;
    if (s.ok() && indexSound) {
        s = dbf->Fingerprint(&table);
        fingerprinted = s.ok() && dbf->onlyOurChanges() && table.modified.nanoseconds != 0;
        TableFingerprint had;
        const bool hadOne = cdx->tableAtClose(&had);
        if (s.ok() && (cdx->stamp() != stamp || hadOne != fingerprinted ||
                       (fingerprinted && !(had == table)))) {
            s = cdx->WriteStamp(stamp, fingerprinted ? &table : nullptr);
        }
    }
    const Status indexClosed = CloseIndex();
    if (fingerprinted && indexClosed.ok()) {
        // Refused (a file of another owner), the time only costs the next
        // open its full check.
        (void)File::SetModified(files.indexTarget(), table.modified);
    }
    // The lock goes with the table's file: whoever changes the table or the
    // index next must leave another modification time than the one recorded.
    if (fingerprinted) File::WaitPastModification(table.modified);
    return s.ok() ? indexClosed : s;
}

// A stamp that is neither 0 nor the table's: drawn from the clock.
uint32_t WorkArea::Impl::NewStamp() const {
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

Status WorkArea::FindTable(const std::string& directory, std::string_view name,
                           std::string* found) {
    return TableFiles::FindIgnoringCase(directory, name, found);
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
    TableFingerprint found;  // the table as this open finds it
    XBASE_RETURN_IF_ERROR(dbf->Fingerprint(&found));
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
    d.expectedTags = options.tags;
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
    if (!(s = d.dbf->PutBack(undo)).ok()) return fail(s);
    if (!(s = File::Remove(journal)).ok()) return fail(s);
    if (!(s = d.dbf->CutReserve()).ok()) return fail(s);
    if (d.memo && !(s = d.memo->CutReserve()).ok()) return fail(s);
    if (!(s = d.CheckMemoTie()).ok()) return fail(s);
    // An index rebuilt beside the old one that never got to replace it.
    d.RemoveLeftoverRebuilds();

    d.blank = BlankRecord(d.dbf->fields(), d.dbf->recordLength());
    d.loneLooks = 0;
    d.filter = Expression();
    d.filterText.clear();
    d.order = 0;
    d.indexDirty = false;
    // Unless the index and the table are as our last close left them, every
    // record's deletion flag is read now: the index is checked against the
    // count of live records, and damaged flags are found.
    bool trusted = false;
    if (damage.empty() && !swapped && undo.empty()) s = d.TrustIndexAsClosed(found, &trusted);
    std::vector<uint32_t> odd;
    if (s.ok() && !trusted) s = d.ReadDeletedBits(&odd);
    if (s.ok() && !trusted) s = d.SettleIndex(damage, odd.size());
    if (s.ok()) d.ListMissingTags(options.tags);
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

Status WorkArea::CheckTrustedOpen() {
    Impl& d = *impl_;
    if (!d.open() || !d.report.trustedAsClosed || d.grouping) return Status::Ok();
    // The checks read the files: what was changed since goes to them first.
    XBASE_RETURN_IF_ERROR(d.CommitDurably());
    d.report.trustedAsClosed = false;
    std::vector<uint32_t> odd;
    XBASE_RETURN_IF_ERROR(d.ReadDeletedBits(&odd));
    if (d.cdx) {
        std::string why;
        if (!odd.empty()) {
            why = std::to_string(odd.size()) + " records of " + d.dbf->name() +
                  " have a damaged deletion flag";
        } else if (Status s = d.CheckTagsAgainstTable({}); !s.ok()) {
            if (s.isIoError()) return s;
            why = s.message();
        }
        if (!why.empty()) {
            XBASE_RETURN_IF_ERROR(d.DropIndex(why));
            d.order = 0;
            d.cursor = CdxCursor();
            d.cursorSynced = false;
            d.report.missingTags.clear();
            d.ListMissingTags(d.expectedTags);
        }
    }
    XBASE_RETURN_IF_ERROR(d.MendDeletionFlags(odd));
    // The current record is read again: its flag may have been mended.
    if (!d.eof && !d.dirty) d.loaded = false;
    XBASE_RETURN_IF_ERROR(d.SyncStructuralFlag());
    return d.CommitDurably();
}

const std::string& WorkArea::DroppedIndexReason() const {
    return impl_->report.droppedReason;
}

void WorkArea::Close() {
    Impl& d = *impl_;
    if (!d.open()) return;
    // Best effort: a failure here has nowhere to go; whatever did not reach
    // the disk is found by the next Use.
    d.grouping = false;
    if (!d.rebuildPath.empty()) (void)d.AbandonRebuild(false);
    (void)d.CloseStamped(d.CommitDurably().ok());
    d.tableChanged = false;
    d.uncommitted = Impl::Uncommitted();
    d.notDurable = false;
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

}  // namespace xbase
