/*
 * Opens, checks, changes and builds a compound compact index on top of CdxFile (the file and its
 * batches), CdxPageCache (pages and the free list) and CdxTree (one B-tree, either the tag
 * directory or a tag). Open checks the directory header, gathers the free page list and loads each
 * tag named in the directory's leaf chain, while Create writes a header and an empty directory
 * root as one batch. Single-entry changes run through Guarded, which marks the index broken when a
 * failing change has already touched pages. WriteChanges, SyncChanges and FinishChanges (or Flush,
 * all three at once) then write the dirty pages and headers, sync them and clear the mark, in that
 * order. BuildTag sorts the records' keys across lanes, then writes the new tree bottom-up in one
 * batch before putting it in the directory.
 */
#include "xbase/CdxIndex.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "xbase/Ascii.h"
#include "xbase/CdxBuilder.h"
#include "xbase/CdxFormat.h"
#include "xbase/CdxIndexImpl.h"
#include "xbase/CdxSorter.h"

namespace xbase {

using namespace cdx;

namespace {

// Page-cache budget for a newly opened or created index; BuildTag empties the cache so that its
// sort can use that memory.
constexpr size_t kDefaultCacheBudget = size_t(24) << 20;
// The sorter's memory is this plus 8 bytes per record: for 10^6 records, 24 MiB + 8,000,000 bytes.
constexpr size_t kSortBudget = size_t(24) << 20;  // and 8 bytes a record

// Directory keys are names blank-padded to 10 bytes: "NAME" becomes "NAME" followed by six blanks.
// CheckSpec keeps new names within 10 characters, so nothing is cut off.
std::string PaddedName(const std::string& name) {
    std::string k = name;
    k.resize(size_t(kTagNameLength), ' ');
    return k;
}

// Where the sorter may put its temporary files: "/a/b.cdx" gives "/a", "/x.cdx" gives "/", and
// "x.cdx" gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Refuses a tag spec the file cannot hold. Every message names the file and the tag.
Status CheckSpec(const std::string& file, const TagSpec& tagSpec) {
    auto bad = [&](const std::string& what) {
        return Status::Error(file + ": tag \"" + tagSpec.name + "\": " + what);
    };
    if (tagSpec.name.empty() || tagSpec.name.size() > size_t(kTagNameLength)) {
        return bad("a tag name has 1 to 10 characters");
    }
    // The first character must be a letter or _, and digits are allowed only after it: "_A1"
    // passes, "1AB" fails.
    for (size_t i = 0; i < tagSpec.name.size(); ++i) {
        const char c = tagSpec.name[i];
        const bool ok = IsAsciiLetter(c) || c == '_' || (i > 0 && IsAsciiDigit(c));
        if (!ok) return bad("a tag name is a letter or _ followed by letters, digits or _");
    }
    if (tagSpec.keyLength < 1 || tagSpec.keyLength > kMaxKeyLength) {
        return bad("key length " + std::to_string(tagSpec.keyLength) + " is not within 1 to 240");
    }
    if (tagSpec.keyExpr.empty()) return bad("the key expression is empty");
    // A zero would end the expression early in the pool, where each text is zero-terminated.
    if (tagSpec.keyExpr.find('\0') != std::string::npos ||
        tagSpec.forExpr.find('\0') != std::string::npos) {
        return bad("an expression holds a zero byte");
    }
    // Both texts and their two terminating zeros must fit the 512-byte pool, which leaves 510
    // characters for the two together.
    if (tagSpec.keyExpr.size() + tagSpec.forExpr.size() + 2 > kExprPoolSize) {
        return bad("the key and FOR expressions are longer than 510 characters together");
    }
    return Status::Ok();
}

// The text of `length` bytes (its terminating zero included) at `offset` in
// the expression pool, up to its zero; empty when it lies outside the pool.
std::string PoolText(const uint8_t* pool, size_t offset, size_t length) {
    // A zero length, or an offset at or past the pool's end, yields an empty text. The length is
    // then clipped to the pool, so the read never leaves it.
    if (length == 0 || offset >= kExprPoolSize) return std::string();
    length = std::min(length, kExprPoolSize - offset);
    const char* start = reinterpret_cast<const char*>(pool + offset);
    const void* zero = std::memchr(start, 0, length);
    // When no zero is found within the length, the whole clipped span becomes the text.
    return std::string(start, zero ? size_t(static_cast<const char*>(zero) - start) : length);
}

// Reads a tag header's key and FOR expressions. The header gives each one's
// offset in the pool and its length; a header we wrote before the offsets
// were written gives the total of both lengths where the FOR offset belongs,
// and a writer that leaves the offsets zero means the usual order (key, then
// FOR). In both cases the FOR follows the key's terminating zero.
void ReadExpressions(const uint8_t* h, std::string* keyExpr, std::string* forExpr) {
    const uint8_t* pool = h + kHdrExprPool;
    size_t keyOffset = GetLE16(h + kHdrKeyExprOffset);
    size_t keyLength = GetLE16(h + kHdrKeyExprLength);
    size_t forOffset = GetLE16(h + kHdrForExprOffset);
    const size_t forLength = GetLE16(h + kHdrForExprLength);
    // A zero key length, or a key that would run past the pool, falls back to reading the key as
    // the pool's first zero-terminated text.
    if (keyLength == 0 || keyOffset + keyLength > kExprPoolSize) {
        // No usable lengths: the key is the pool's first text.
        keyOffset = 0;
        keyLength = kExprPoolSize;
    }
    *keyExpr = PoolText(pool, keyOffset, keyLength);
    // Where the FOR sits when it directly follows the key and its zero: a key "NAME" at 0 gives 5.
    const size_t afterKey = keyOffset + keyExpr->size() + 1;
    // Example: key "NAME" (5 with its zero) and FOR "X>1" (4). The current layout stores FOR
    // offset 5. The earlier layout stored the total 9 there, and 9 == 5 + 4 flags it. The current
    // layout cannot match this test, since its FOR offset equals the key length and the FOR length
    // is at least 1.
    const bool oldTotal = keyOffset == 0 && forOffset == keyLength + forLength;
    const bool overlapsKey = forOffset < keyOffset + keyLength && forOffset + forLength > keyOffset;
    // A FOR offset that is the old total, overlaps the key or runs past the pool is replaced by
    // the position after the key.
    if (oldTotal || overlapsKey || forOffset + forLength > kExprPoolSize) forOffset = afterKey;
    *forExpr = forLength > 1 ? PoolText(pool, forOffset, forLength) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and creating

Status CdxIndex::Impl::LoadTag(const std::string& name, uint32_t header,
                               std::shared_ptr<CdxTagState>* out) {
    // Each fault message starts with the tag's name, so the report says which tag is damaged.
    const std::string what = "tag \"" + name + "\": ";
    // A tag header must be page-aligned, lie past the directory header, and have all 1024 bytes
    // inside the file.
    if (header % kPageSize != 0 || header < kHeaderSize ||
        uint64_t(header) + kHeaderSize > file->size()) {
        return Fault(what + "header offset " + std::to_string(header) +
                     " is outside the file or off a page boundary");
    }
    uint8_t h[kHeaderSize];
    XBASE_RETURN_IF_ERROR(file->Read(header, h, kHeaderSize));
    // Only compact tags can be read by the leaf and interior page code.
    if (!(h[kHdrOptions] & kOptCompact)) return Fault(what + "not a compact index tag");
    const int keyLength = GetLE16(h + kHdrKeyLength);
    if (keyLength < 1 || keyLength > kMaxKeyLength) {
        return Fault(what + "key length " + std::to_string(keyLength) + " is not within 1 to 240");
    }
    const uint32_t root = GetLE32(h + kHdrRoot);
    if (!pages->ValidPage(root)) {
        return Fault(what + "root pointer " + std::to_string(root) +
                     " is outside the file or off a page boundary");
    }
    const uint32_t freeList = GetLE32(h + kHdrFreeList);
    // Both 0 and kNoPage mean an empty free list; any other value must point at a valid page.
    if (freeList != 0 && freeList != kNoPage && !pages->ValidPage(freeList)) {
        return Fault(what + "free list pointer " + std::to_string(freeList) +
                     " is outside the file or off a page boundary");
    }
    std::string keyExpr, forExpr;
    ReadExpressions(h, &keyExpr, &forExpr);
    // A tag without a key expression cannot have its keys computed, so it is refused.
    if (keyExpr.empty()) return Fault(what + "key expression is empty or not terminated");
    auto tag = std::make_shared<CdxTagState>();
    tag->tagSpec.name = name;
    tag->tagSpec.keyExpr = std::move(keyExpr);
    tag->tagSpec.forExpr = std::move(forExpr);
    tag->tagSpec.keyLength = keyLength;
    // Any non-zero order word counts as descending.
    tag->tagSpec.descending = GetLE16(h + kHdrOrder) != 0;
    tag->tagSpec.unique = (h[kHdrOptions] & kOptUnique) != 0;
    tag->header = header;
    tag->tree.root = root;
    tag->tree.keyLength = keyLength;
    CdxPage* rootPage = nullptr;
    // Fetching the root page here makes a tag whose root cannot be read fail at Open, not at its
    // first use. The page itself is not kept.
    XBASE_RETURN_IF_ERROR(pages->Get(root, keyLength, &rootPage));
    *out = std::move(tag);
    return Status::Ok();
}

// Walks the directory's leaves left to right and loads one tag per entry, in directory (name)
// order.
Status CdxIndex::Impl::LoadDirectory() {
    CdxTree dir(pages.get(), &directory);
    uint32_t off = kNoPage;
    XBASE_RETURN_IF_ERROR(dir.EdgeLeaf(false, &off));
    // A chain longer than the file's page count must revisit a page, so that many steps is the cap
    // on the walk.
    const uint64_t maxSteps = pages->fileEnd() / kPageSize;
    CdxLeaf leaf;
    std::string prevKey;
    uint32_t prevRec = 0;
    uint32_t prevOff = kNoPage;
    for (uint64_t steps = 0; off != kNoPage; ++steps) {
        if (steps > maxSteps) return Fault("loop in the tag directory's pages");
        XBASE_RETURN_IF_ERROR(pages->ReadLeaf(off, kTagNameLength, &leaf));
        // Every leaf's left pointer must name the leaf just read, and kNoPage for the first one.
        // This catches chains that cross or skip pages.
        if (leaf.left != prevOff) {
            return Fault("tag directory page at offset " + std::to_string(off) +
                         " does not link back to the page before it");
        }
        for (int i = 0; i < leaf.count(); ++i) {
            // Entries must rise strictly across the whole chain, comparing names and then record
            // numbers (the header offsets).
            if (!prevKey.empty() && CompareEntry(prevKey.data(), prevRec, leaf.key(i),
                                                 leaf.recno(i), kTagNameLength) >= 0) {
                return Fault("tag directory out of order");
            }
            prevKey.assign(leaf.key(i), size_t(kTagNameLength));
            prevRec = leaf.recno(i);
            std::string name = prevKey;
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
            if (name.empty()) return Fault("tag directory holds a tag without a name");
            // A name already loaded is refused; otherwise FindTag would only ever see the first of
            // the two.
            for (const auto& t : tags) {
                if (t->tagSpec.name == name) return Fault("tag \"" + name + "\" appears twice");
            }
            std::shared_ptr<CdxTagState> tag;
            XBASE_RETURN_IF_ERROR(LoadTag(name, leaf.recno(i), &tag));
            tags.push_back(std::move(tag));
        }
        prevOff = off;
        off = leaf.right;
    }
    return Status::Ok();
}

CdxIndex::CdxIndex() : impl_(std::make_unique<Impl>()) {}

// A broken index is not flushed, so its pages stay as the failure left them, with the mark set.
// Errors from Flush and Close are dropped here; call Close to see them.
CdxIndex::~CdxIndex() {
    if (impl_->file && !impl_->broken && impl_->Flush().ok()) (void)impl_->file->Close();
}

namespace {

// The checks of CdxIndex::CheckHeader on a file of `size` bytes whose first
// kHeaderSize bytes (as many as there are) are `h`.
Status CheckDirectoryHeader(const std::string& path, const uint8_t* h, uint64_t size) {
    // Size is checked first: a file shorter than the header arrives here with a zeroed buffer, and
    // its length is what gets reported.
    if (size < kHeaderSize + kPageSize) {
        return Status::Error(
            path + ": too short to be a compound index (a header and a root page need 1536 bytes)");
    }
    // The compact and compound bits must both be set; other option bits are not looked at.
    if ((h[kHdrOptions] & (kOptCompact | kOptCompound)) != (kOptCompact | kOptCompound)) {
        return Status::Error(path + ": not a compound compact index (options byte " +
                             std::to_string(h[kHdrOptions]) + ")");
    }
    if (GetLE16(h + kHdrKeyLength) != kTagNameLength) {
        return Status::Error(path + ": tag directory key length is " +
                             std::to_string(GetLE16(h + kHdrKeyLength)) + ", not 10");
    }
    return Status::Ok();
}

}  // namespace

// Opens the file read-only just to check the directory header, without loading tags or pages.
Status CdxIndex::CheckHeader(const std::string& path, HeaderFacts* facts) {
    std::unique_ptr<File> file;
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::ReadOnly, &file));
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(file->Size(&size));
    uint8_t h[kHeaderSize] = {};
    size_t got = 0;
    // ReadSome reads what exists. Bytes past a short file stay zero, and CheckDirectoryHeader then
    // refuses the file for its size.
    XBASE_RETURN_IF_ERROR(file->ReadSome(0, h, sizeof h, &got));
    XBASE_RETURN_IF_ERROR(CheckDirectoryHeader(path, h, size));
    if (facts) {
        facts->madeHere = GetLE32(h + kHdrMadeMagic) == kMadeMagic;
        // The stamp is 0 when the stamp magic is missing.
        facts->stamp = GetLE32(h + kHdrStampMagic) == kStampMagic ? GetLE32(h + kHdrStamp) : 0;
    }
    return Status::Ok();
}

Status CdxIndex::Open(const std::string& path, std::unique_ptr<CdxIndex>* out) {
    std::unique_ptr<CdxIndex> index(new CdxIndex());
    Impl& m = *index->impl_;
    m.path = path;
    XBASE_RETURN_IF_ERROR(CdxFile::Open(path, &m.file));
    uint8_t h[kHeaderSize] = {};
    // A file shorter than the header is not read. The zeroed buffer then fails the size check
    // below.
    Status s = m.file->size() < kHeaderSize ? Status::Ok() : m.file->Read(0, h, kHeaderSize);
    if (s.ok()) s = CheckDirectoryHeader(path, h, m.file->size());
    if (!s.ok()) {
        m.file.reset();
        return s;
    }
    // After the page cache exists, every failure drops it before the file, leaving out untouched.
    auto fail = [&](Status st) {
        m.pages.reset();
        m.file.reset();
        return st;
    };
    m.pages = std::make_unique<CdxPageCache>(m.file.get(), kDefaultCacheBudget);
    if (GetLE32(h + kHdrStampMagic) == kStampMagic) m.stamp = GetLE32(h + kHdrStamp);
    // The table fingerprint is taken only when a stamp is present and the table magic follows it.
    if (m.stamp != 0 && GetLE32(h + kHdrTableMagic) == kTableMagic) {
        m.hasTable = true;
        m.table.size = GetLE64(h + kHdrTableSize);
        m.table.modified.seconds = int64_t(GetLE64(h + kHdrTableSeconds));
        m.table.modified.nanoseconds = GetLE32(h + kHdrTableNanoseconds);
        m.table.records = GetLE32(h + kHdrTableRecords);
        std::memcpy(m.table.date, h + kHdrTableDate, sizeof m.table.date);
    }
    m.directory.root = GetLE32(h + kHdrRoot);
    m.directory.keyLength = kTagNameLength;
    m.version = GetLE32(h + kHdrVersion);
    if (!m.pages->ValidPage(m.directory.root)) {
        return fail(m.Fault("tag directory root pointer " + std::to_string(m.directory.root) +
                            " is outside the file or off a page boundary"));
    }
    // The free list: pointers must be sound; a list whose pages are not laid
    // out as ours is left alone (those pages are simply not reused).
    std::vector<uint32_t> chain;
    uint32_t f = GetLE32(h + kHdrFreeList);
    // One flag per page of the file. A page reached twice on the free list is a loop.
    std::vector<bool> seen(size_t(m.file->size() / kPageSize), false);
    bool foreign = false;
    // The list ends at kNoPage or 0, and a pointer must pass ValidPage before its flag is indexed.
    while (f != kNoPage && f != 0) {
        if (!m.pages->ValidPage(f)) {
            return fail(m.Fault("free list pointer " + std::to_string(f) +
                                " is outside the file or off a page boundary"));
        }
        if (seen[f / kPageSize]) return fail(m.Fault("loop in the free page list"));
        seen[f / kPageSize] = true;
        uint8_t page[kPageSize];
        Status rs = m.file->Read(f, page, kPageSize);
        if (!rs.ok()) return fail(rs);
        // A free page we wrote is all zero after its next pointer. Any other byte means the list
        // was laid out by someone else: it is then not reused at all, though earlier pages were
        // checked.
        if (std::any_of(page + 4, page + kPageSize, [](uint8_t b) { return b != 0; })) {
            foreign = true;
            break;
        }
        chain.push_back(f);
        f = GetLE32(page);
    }
    if (foreign) chain.clear();
    // The chain is read from the header's head onward and handed over reversed, with the head
    // last.
    std::reverse(chain.begin(), chain.end());
    m.pages->SetFreeList(std::move(chain));
    Status ds = m.LoadDirectory();
    if (!ds.ok()) return fail(ds);
    // The mark read when the file was opened tells whether an earlier batch was cut short.
    m.interrupted = m.file->markerWasSet();
    *out = std::move(index);
    return Status::Ok();
}

// Makes a new file holding a directory header and an empty root leaf. A non-scratch file gets a
// mark that EndBatch clears once both are on the disk.
Status CdxIndex::Create(const std::string& path, std::unique_ptr<CdxIndex>* out, bool scratch) {
    std::unique_ptr<CdxIndex> index(new CdxIndex());
    Impl& m = *index->impl_;
    m.path = path;
    XBASE_RETURN_IF_ERROR(CdxFile::Create(path, scratch, &m.file));
    // 1536 bytes: the 1024-byte directory header, then the root leaf at offset 1024, which is
    // where the header's root pointer points.
    uint8_t buf[kHeaderSize + kPageSize] = {};
    PutLE32(buf + kHdrRoot, kHeaderSize);
    PutLE32(buf + kHdrFreeList, kNoPage);
    PutLE16(buf + kHdrKeyLength, uint16_t(kTagNameLength));
    buf[kHdrOptions] = kOptCompact | kOptCompound | kOptDirectory;
    buf[kHdrSignature] = kSignature;
    if (!scratch) PutLE32(buf + kHdrMark, kMarkBusy);
    PutLE32(buf + kHdrMadeMagic, kMadeMagic);
    // The empty expressions follow the layout WriteTagHeader uses: key at 0 with length 1 (just
    // its zero), FOR at 1 with length 1.
    PutLE16(buf + kHdrForExprOffset, 1);
    PutLE16(buf + kHdrForExprLength, 1);
    PutLE16(buf + kHdrKeyExprOffset, 0);
    PutLE16(buf + kHdrKeyExprLength, 1);
    CdxLeaf root;
    root.Reset(kTagNameLength);
    root.attributes = kAttrLeaf | kAttrRoot;
    root.Encode(buf + kHeaderSize);
    // One Write opens the batch (writing the mark first when it was set above). EndBatch syncs,
    // then clears the mark.
    Status s = m.file->Write(0, buf, sizeof buf);
    if (s.ok()) s = m.file->EndBatch();
    // The new file's name must stay too (a scratch file's, once renamed).
    if (s.ok() && !scratch) s = File::SyncDirectory(path);
    // Create failed on any error here, so the file it made exclusively is removed. The result of
    // Remove is ignored, because s already reports the first failure.
    if (!s.ok()) {
        // Made here (exclusively) and holding no index: it goes.
        m.file.reset();
        (void)File::Remove(path);  // the failure says what went wrong
        return s;
    }
    // The map is refreshed to cover the 1536 bytes just written before the page cache reads
    // through it.
    m.file->Refresh();
    m.pages = std::make_unique<CdxPageCache>(m.file.get(), kDefaultCacheBudget);
    // New pages are allocated after the header and root leaf.
    m.pages->SetFileEnd(sizeof buf);
    m.directory.root = kHeaderSize;
    m.directory.keyLength = kTagNameLength;
    *out = std::move(index);
    return Status::Ok();
}

// ---------------------------------------------------------------------------
// Writing

Status CdxIndex::Impl::WriteTagHeader(const CdxTagState& tag) {
    // A fresh header, zero in every byte that is not set below. The stamp and mark fields belong
    // only to the directory header.
    uint8_t h[kHeaderSize] = {};
    PutLE32(h + kHdrRoot, tag.tree.root);
    PutLE32(h + kHdrFreeList, kNoPage);
    PutLE16(h + kHdrKeyLength, uint16_t(tag.tagSpec.keyLength));
    h[kHdrOptions] = uint8_t(kOptCompact | kOptCompound | (tag.tagSpec.unique ? kOptUnique : 0) |
                             (tag.tagSpec.forExpr.empty() ? 0 : kOptFor));
    h[kHdrSignature] = kSignature;
    PutLE16(h + kHdrOrder, tag.tagSpec.descending ? 1 : 0);
    // Both lengths include the terminating zero. The FOR goes right after the key's zero: for key
    // "NAME", FOR offset and key length are both 5.
    const size_t k = tag.tagSpec.keyExpr.size() + 1;
    const size_t f = tag.tagSpec.forExpr.size() + 1;
    PutLE16(h + kHdrForExprOffset, uint16_t(k));
    PutLE16(h + kHdrForExprLength, uint16_t(f));
    PutLE16(h + kHdrKeyExprOffset, 0);
    PutLE16(h + kHdrKeyExprLength, uint16_t(k));
    std::memcpy(h + kHdrExprPool, tag.tagSpec.keyExpr.data(), k - 1);
    // The zeros between and after the texts come from the buffer's zero fill.
    std::memcpy(h + kHdrExprPool + k, tag.tagSpec.forExpr.data(), f - 1);
    return file->Write(tag.header, h, kHeaderSize);
}

Status CdxIndex::Impl::FreeTree(CdxTagState& tag) {
    std::vector<uint32_t> old;
    // A tree we cannot walk soundly keeps its pages: leaking them is safe,
    // freeing a page still in use is not.
    if (!CdxTree(pages.get(), &tag.tree).CollectPages(&old).ok()) return Status::Ok();
    // Frees every page the walk found. A failure part-way returns with the earlier pages already
    // freed.
    for (uint32_t p : old) XBASE_RETURN_IF_ERROR(pages->FreePage(p));
    return Status::Ok();
}

// Writes all pending changes, then syncs them and clears the mark: WriteChanges followed by
// EndBatch.
Status CdxIndex::Impl::Flush() {
    if (!file) return Status::Ok();
    XBASE_RETURN_IF_ERROR(WriteChanges());
    return file->EndBatch();
}

Status CdxIndex::Impl::WriteChanges() {
    // Dirty pages come first. Changed tag roots are then written into their tag headers at offset
    // 0.
    XBASE_RETURN_IF_ERROR(pages->WriteDirty());
    for (auto& t : tags) {
        if (!t->tree.rootChanged) continue;
        uint8_t r[4];
        PutLE32(r, t->tree.root);
        XBASE_RETURN_IF_ERROR(file->Write(t->header + kHdrRoot, r, 4));
        t->tree.rootChanged = false;
    }
    // The directory header's first 12 bytes (root, free-list head, version) are rewritten once per
    // call while a batch is open, so every batch raises the version by one.
    if (file->batchOpen() || directory.rootChanged) {
        ++version;
        uint8_t h[12];
        PutLE32(h + kHdrRoot, directory.root);
        PutLE32(h + kHdrFreeList, pages->freeHead());
        PutLE32(h + kHdrVersion, version);
        XBASE_RETURN_IF_ERROR(file->Write(0, h, sizeof h));
        directory.rootChanged = false;
    }
    return Status::Ok();
}

Status CdxIndex::Flush() {
    // A broken index refuses to flush, so its stale pages never reach a clean, unmarked state.
    if (impl_->broken) return impl_->Fault("an earlier change failed half-way; the index is stale");
    return impl_->Flush();
}

bool CdxIndex::stale() const {
    return impl_->broken;
}

// The index is closed even when Flush or the file's Close fails: its pages, file and tags are
// dropped, and the first error is returned.
Status CdxIndex::Close() {
    Impl& m = *impl_;
    if (!m.file) return Status::Ok();
    Status s = Flush();
    if (s.ok()) s = m.file->Close();
    m.pages.reset();
    m.file.reset();
    m.tags.clear();
    return s;
}

Status CdxIndex::SyncMark() {
    return impl_->file->SyncMark();
}

bool CdxIndex::markPending() const {
    return impl_->file->markPending();
}

Status CdxIndex::WriteChanges() {
    if (impl_->broken) return impl_->Fault("an earlier change failed half-way; the index is stale");
    return impl_->WriteChanges();
}

Status CdxIndex::SyncChanges() {
    return impl_->file->SyncPages();
}

Status CdxIndex::FinishChanges() {
    return impl_->file->ClearMark();
}

const std::string& CdxIndex::path() const {
    return impl_->path;
}
int CdxIndex::tagCount() const {
    return int(impl_->tags.size());
}

// An out-of-range number gets a shared empty spec instead of an error.
const TagSpec& CdxIndex::tag(int i) const {
    static const TagSpec kNone;
    if (i < 0 || i >= tagCount()) return kNone;
    return impl_->tags[size_t(i)]->tagSpec;
}

int CdxIndex::findTag(std::string_view name) const {
    // Lookup is by upper-cased name. BuildTag stores names upper-cased, but names loaded from a
    // file are compared exactly as they appear there.
    return impl_->FindTag(AsciiUpper(name));
}

int CdxIndex::Impl::FindTag(const std::string& name) const {
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i]->tagSpec.name == name) return int(i);
    }
    return -1;
}

uint32_t CdxIndex::stamp() const {
    return impl_->stamp;
}

// *table is written only when the header held a fingerprint.
bool CdxIndex::tableAtClose(TableFingerprint* table) const {
    if (impl_->hasTable) *table = impl_->table;
    return impl_->hasTable;
}

Status CdxIndex::Modified(File::Modified* modified) const {
    return impl_->file->Modified(modified);
}

// Writes bytes 260..299 in one piece, outside any batch, and syncs them. When table is null, those
// bytes stay zero, so the table magic is cleared along with the fingerprint.
Status CdxIndex::WriteStamp(uint32_t stamp, const TableFingerprint* table) {
    Impl& m = *impl_;
    if (m.broken) return m.Fault("an earlier change failed half-way; the index is stale");
    uint8_t bytes[kHdrTableEnd - kHdrStampMagic] = {};
    PutLE32(bytes, kStampMagic);
    PutLE32(bytes + (kHdrStamp - kHdrStampMagic), stamp);
    if (table) {
        uint8_t* t = bytes + (kHdrTableMagic - kHdrStampMagic);
        PutLE32(t, kTableMagic);
        PutLE64(t + (kHdrTableSize - kHdrTableMagic), table->size);
        PutLE64(t + (kHdrTableSeconds - kHdrTableMagic), uint64_t(table->modified.seconds));
        PutLE32(t + (kHdrTableNanoseconds - kHdrTableMagic), table->modified.nanoseconds);
        PutLE32(t + (kHdrTableRecords - kHdrTableMagic), table->records);
        std::memcpy(t + (kHdrTableDate - kHdrTableMagic), table->date, sizeof table->date);
    }
    XBASE_RETURN_IF_ERROR(m.file->WriteAndSync(kHdrStampMagic, bytes, sizeof bytes));
    // The copies in memory change only after the write and sync succeed.
    m.stamp = stamp;
    m.hasTable = table != nullptr;
    if (table) m.table = *table;
    return Status::Ok();
}

bool CdxIndex::wasInterrupted() const {
    return impl_->interrupted;
}

bool CdxIndex::writable() const {
    return impl_->file->writable();
}

const Status& CdxIndex::openForWriting() const {
    return impl_->file->openForWriting();
}

// Removes the tag's directory entry, frees its tree and its two header pages, all as one guarded
// change.
Status CdxIndex::RemoveTag(int tag) {
    Impl& m = *impl_;
    if (tag < 0 || tag >= tagCount()) return m.Fault("no tag number " + std::to_string(tag));
    // This holds its own reference, so the state outlives its erase from tags below.
    std::shared_ptr<CdxTagState> t = m.tags[size_t(tag)];
    Status s = m.Guarded([&]() -> Status {
        const std::string name = PaddedName(t->tagSpec.name);
        // The directory entry is found by its padded name and by its record number, which is the
        // header offset.
        XBASE_RETURN_IF_ERROR(CdxTree(m.pages.get(), &m.directory).Remove(name.data(), t->header));
        XBASE_RETURN_IF_ERROR(m.FreeTree(*t));
        for (uint32_t page = 0; page < kHeaderSize / kPageSize; ++page) {
            XBASE_RETURN_IF_ERROR(m.pages->FreePage(t->header + page * kPageSize));
        }
        return Status::Ok();
    });
    if (!s.ok()) return s;
    // The tag leaves the list only after every step succeeds. A failure keeps it listed, with the
    // index then broken by Guarded.
    ++t->changes;
    m.tags.erase(m.tags.begin() + tag);
    return Status::Ok();
}

Status CdxIndex::BeginChanges() {
    if (impl_->broken)
        return impl_->Fault("an earlier change failed half-way; the index needs rebuilding");
    return impl_->file->BeginBatch();
}

// Makes sure the disk has room, past the current end of the pages, for one page per tree level
// plus one for each named tag, before changes to those tags.
Status CdxIndex::ReserveRoom(const std::vector<int>& tags) {
    Impl& m = *impl_;
    if (m.broken) return m.Fault("an earlier change failed half-way; the index needs rebuilding");
    uint64_t pages = 0;
    for (int tag : tags) {
        if (tag < 0 || tag >= tagCount()) return m.Fault("no tag number " + std::to_string(tag));
        int levels = 0;
        XBASE_RETURN_IF_ERROR(CdxTree(m.pages.get(), &m.tags[size_t(tag)]->tree).Levels(&levels));
        // Example: two tags of 3 and 2 levels reserve (3 + 1) + (2 + 1) = 7 pages, which is 3584
        // bytes past fileEnd.
        pages += uint64_t(levels) + 1;
    }
    return m.file->Reserve(m.pages->fileEnd() + pages * kPageSize);
}

void CdxIndex::Discard() {
    // From here on every change, Flush and Close refuses to write. The destructor also leaves the
    // file as it is.
    impl_->broken = true;
}

void CdxIndex::SetCacheBudget(size_t bytes) {
    if (impl_->pages) impl_->pages->SetBudget(bytes);
}

// Follows a tag's leaf chain from `first` straight from the file (the map, or a read where the map
// does not cover the page). It checks each leaf's shape and back link, and that every record
// number lies in 1..recordCount.
Status CdxIndex::Impl::CheckLeafRecordNumbers(const CdxTagState& t, uint32_t first,
                                              uint32_t recordCount, uint64_t* entries) const {
    *entries = 0;
    const std::string what = "tag \"" + t.tagSpec.name + "\": ";
    const uint64_t maxSteps = pages->fileEnd() / kPageSize;
    uint32_t previous = kNoPage;
    uint8_t copy[kPageSize];
    // The step cap is the file's page count, as in LoadDirectory.
    for (uint32_t off = first, steps = 0; off != kNoPage; ++steps) {
        if (steps > maxSteps) return Fault(what + "loop in the leaf chain");
        if (!pages->ValidPage(off)) {
            return Fault(what + "leaf pointer " + std::to_string(off) +
                         " is outside the file or off a page boundary");
        }
        const uint8_t* p = file->Mapped(off, kPageSize);
        if (!p) {
            XBASE_RETURN_IF_ERROR(file->Read(off, copy, kPageSize));
            p = copy;
        }
        const int count = GetLE16(p + kNodeCount);
        const int entryBytes = p[kLeafEntryBytes];
        const uint32_t mask = GetLE32(p + kLeafRecnoMask);
        // Checking entryBytes first keeps count * entryBytes within 488, so every entry lies
        // inside the page.
        if (!(GetLE16(p + kNodeAttributes) & kAttrLeaf) || entryBytes < 1 || entryBytes > 8 ||
            count * entryBytes > kLeafSpace || GetLE32(p + kNodeLeft) != previous) {
            return Fault(what + "the leaf at offset " + std::to_string(off) + " is damaged");
        }
        *entries += uint64_t(count);
        const uint8_t* entry = p + kLeafEntries;
        for (int i = 0; i < count; ++i, entry += entryBytes) {
            // The record number lies in the entry's low four bytes (or fewer).
            uint32_t packed = 0;
            // Reads four bytes whenever they fit in the page, and the mask keeps only the
            // record-number bits. Near the page's end, only the entry's own bytes (at most four)
            // are assembled, most significant first.
            if (entry + 4 <= p + kPageSize) {
                packed = GetLE32(entry);
            } else {
                for (int b = std::min(entryBytes, 4) - 1; b >= 0; --b)
                    packed = packed << 8 | entry[b];
            }
            const uint32_t recno = packed & mask;
            // Record 0 and numbers past the table's count are both refused.
            if (recno == 0 || recno > recordCount) {
                return Fault(what + "an entry points at record " + std::to_string(recno) +
                             ", but the table has " + std::to_string(recordCount));
            }
        }
        previous = off;
        off = GetLE32(p + kNodeRight);
    }
    return Status::Ok();
}

Status CdxIndex::CheckRecordNumbers(const std::vector<int>& tags, uint32_t recordCount,
                                    std::vector<uint64_t>* entries) {
    Impl& m = *impl_;
    // The map must cover the whole file, because the lanes read pages through Mapped.
    m.file->Refresh();
    std::vector<uint32_t> first(tags.size(), kNoPage);
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] < 0 || tags[i] >= tagCount()) {
            return m.Fault("no tag number " + std::to_string(tags[i]));
        }
        // Each chain starts at its tag's leftmost leaf, which is found through the page cache
        // before the lanes start.
        XBASE_RETURN_IF_ERROR(
            CdxTree(m.pages.get(), &m.tags[size_t(tags[i])]->tree).EdgeLeaf(false, &first[i]));
    }
    // The leaf chains are read straight from the file, several at once.
    std::vector<Status> results(tags.size());
    std::vector<uint64_t> counted(tags.size(), 0);
    // Up to four lanes, never more than there are tags. Lane i checks tags i, i + lanes, and so
    // on, each writing only its own slot.
    const int lanes = int(std::min<size_t>(
        tags.size(), std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4)));
    RunLanes(lanes, [&](int lane) {
        for (size_t i = size_t(lane); i < tags.size(); i += size_t(lanes)) {
            results[i] = m.CheckLeafRecordNumbers(*m.tags[size_t(tags[i])], first[i], recordCount,
                                                  &counted[i]);
        }
    });
    // The first failure in the order of `tags` is returned, whichever lane found it.
    for (const Status& r : results) XBASE_RETURN_IF_ERROR(r);
    if (entries) *entries = std::move(counted);
    return Status::Ok();
}

Status CdxIndex::CheckTag(int tag, uint64_t* entries) {
    if (tag < 0 || tag >= tagCount()) return impl_->Fault("no tag number " + std::to_string(tag));
    uint64_t n = 0;
    // The check walks the whole tree, so the map is refreshed first to cover the current file.
    impl_->file->Refresh();
    XBASE_RETURN_IF_ERROR(CdxTree(impl_->pages.get(), &impl_->tags[size_t(tag)]->tree).Check(&n));
    if (entries) *entries = n;
    return Status::Ok();
}

// Runs one change; a failure after pages were touched leaves the index
// unusable for writing, with the file marked as interrupted.
Status CdxIndex::Impl::Guarded(const std::function<Status()>& op) {
    Impl& m = *this;
    if (m.broken) return m.Fault("an earlier change failed half-way; the index needs rebuilding");
    // The map is made writable first, because the changed pages are stored into it.
    m.file->Refresh(true);
    const uint64_t before = m.pages->changeCount();
    // The tree sets the changes-in-progress mark before its first change, so
    // changes lost with the process show as an interrupted batch, and a
    // change refused before it began leaves the file as it was.
    Status s = op();
    // Trim runs only after the change succeeded, and its failure counts like the change's own
    // failure.
    if (s.ok()) s = m.pages->Trim();
    // A failure that left the change count unchanged touched no page, so the index stays usable.
    // Otherwise it is broken, and BeginBatch keeps the file marked as interrupted; its result is
    // ignored.
    if (!s.ok() && m.pages->changeCount() != before) {
        m.broken = true;
        m.interrupted = true;
        (void)m.file->BeginBatch();
    }
    return s;
}

Status CdxIndex::Insert(int tag, std::string_view key, uint32_t recno) {
    return ChangeEntry(tag, key, recno, true);
}

Status CdxIndex::Remove(int tag, std::string_view key, uint32_t recno) {
    return ChangeEntry(tag, key, recno, false);
}

Status CdxIndex::ChangeEntry(int tag, std::string_view key, uint32_t recno, bool insert) {
    Impl& m = *impl_;
    if (tag < 0 || tag >= tagCount()) return m.Fault("no tag number " + std::to_string(tag));
    CdxTagState& t = *m.tags[size_t(tag)];
    // Keys shorter than the tag's key length are accepted and blank-padded to it. Longer ones are
    // refused.
    if (key.size() > size_t(t.tagSpec.keyLength)) {
        return m.Fault("tag \"" + t.tagSpec.name + "\": key longer than " +
                       std::to_string(t.tagSpec.keyLength) + " bytes");
    }
    if (insert && recno == 0) return m.Fault("record number 0 cannot be indexed");
    // The padded key goes into a buffer shared by all changes of this index, which avoids a new
    // allocation for each change.
    m.scratch.assign(key);
    m.scratch.resize(size_t(t.tagSpec.keyLength), ' ');
    // The change count rises before the change runs, whether or not it succeeds.
    ++t.changes;
    return m.Guarded([&] {
        CdxTree tree(m.pages.get(), &t.tree);
        return insert ? tree.Insert(m.scratch.data(), recno) : tree.Remove(m.scratch.data(), recno);
    });
}

// ---------------------------------------------------------------------------
// Bulk build

Status CdxIndex::BuildTag(const TagSpec& specIn, uint32_t recordCount,
                          const std::vector<KeyFunction>& keyOf, const ProgressHook& progress) {
    Impl& m = *impl_;
    TagSpec tagSpec = specIn;
    tagSpec.name = AsciiUpper(tagSpec.name);
    XBASE_RETURN_IF_ERROR(CheckSpec(m.path, tagSpec));
    if (keyOf.empty()) return m.Fault("tag \"" + tagSpec.name + "\": no key function");
    if (m.broken) return m.Fault("an earlier change failed half-way; the index needs rebuilding");
    // The sort gets the memory the page cache was using.
    {
        // Clearing the cache may write dirty pages. If that fails after pages changed, or with a
        // batch open, the file may hold half a change, so the index is broken.
        const uint64_t before = m.pages->changeCount();
        Status cs = m.pages->Clear();
        if (!cs.ok()) {
            if (m.pages->changeCount() != before || m.file->batchOpen()) {
                m.broken = true;
                m.interrupted = true;
            }
            return cs;
        }
    }
    int reported = 0;
    auto report = [&](uint64_t done, uint64_t total, int from, int span) {
        if (!progress) return;
        // Maps done/total onto [from, from + span] and clamps it to 1..100. Example: 50 of 200
        // with from 0 and span 60 gives 15. Only values above the last one reported reach the
        // hook.
        int p = from + (total == 0 ? span : int(uint64_t(span) * done / total));
        p = std::clamp(p, 1, 100);
        if (p > reported) {
            reported = p;
            progress(p);
        }
    };
    // Keys: 60% of the reported work, writing the pages the rest.
    const int kl = tagSpec.keyLength;
    // One lane per key function, but never more lanes than records, and at least one.
    const int lanes = std::max(1, int(std::min<size_t>(keyOf.size(), recordCount)));
    CdxSorter sorter(kl, DirectoryOf(m.path), kSortBudget + size_t(8) * recordCount, recordCount,
                     lanes);
    std::vector<Status> added(static_cast<size_t>(lanes));
    RunLanes(lanes, [&](int lane) {
        // Lane i takes the i-th of `lanes` equal slices of the records.
        const uint32_t first = uint32_t(uint64_t(recordCount) * lane / lanes) + 1;
        const uint32_t last = uint32_t(uint64_t(recordCount) * (lane + 1) / lanes);
        const uint32_t span = last - first + 1;
        // Lane 0 reports about 200 times over its slice. A step of at least 1 keeps the modulo
        // defined.
        const uint32_t step = std::max<uint32_t>(1, span / 200);
        const KeyFunction& keyFor = keyOf[size_t(lane)];
        std::vector<char> key(size_t(kl), ' ');
        for (uint32_t rec = first; rec <= last; ++rec) {
            // A record whose key function returns false adds no entry.
            if (keyFor(rec, key.data())) {
                Status s = sorter.Add(lane, key.data(), rec);
                if (!s.ok()) {
                    added[size_t(lane)] = s;
                    return;
                }
            }
            if (lane == 0 && (rec - first + 1) % step == 0) report(rec - first + 1, span, 0, 60);
        }
    });
    // Any lane's failure ends the build before the sort finishes. The file has not been touched
    // yet.
    for (const Status& s : added) XBASE_RETURN_IF_ERROR(s);
    XBASE_RETURN_IF_ERROR(sorter.Finish());
    report(1, 1, 0, 60);

    // The built pages are written into the writable map and pwrite, so the map must be writable
    // before the write phase.
    m.file->Refresh(true);
    Status s = m.WriteBuiltTag(tagSpec, recordCount, sorter,
                               [&](uint64_t done, uint64_t total) { report(done, total, 60, 40); });
    // A failed write phase may have left pages or the directory half-written: the index is broken,
    // and BeginBatch keeps the mark on the file (its result is ignored).
    if (!s.ok()) {
        m.broken = true;
        m.interrupted = true;
        (void)m.file->BeginBatch();
        return s;
    }
    report(1, 1, 0, 100);
    return Status::Ok();
}

// The write phase of a tag build, in one batch: the sorted entries become
// the tag's pages, bottom-up, and the tag takes its place in the directory.
// `written` follows the entries written of all.
Status CdxIndex::Impl::WriteBuiltTag(const TagSpec& tagSpec, uint32_t recordCount,
                                     CdxSorter& sorter,
                                     const std::function<void(uint64_t, uint64_t)>& written) {
    // Any dirty cached pages are written inside this batch, before the builder starts adding pages
    // after them.
    XBASE_RETURN_IF_ERROR(file->BeginBatch());
    XBASE_RETURN_IF_ERROR(pages->WriteDirty());
    // The largest record number fixes the leaf packing. With no records, 1 still gives the record
    // number its one bit.
    CdxBuilder builder(file.get(), pages.get(), tagSpec.keyLength,
                       std::max<uint32_t>(recordCount, 1), sorter.count());
    const uint64_t total = sorter.count();
    // The hook is called about 100 times, at entry 0 and every total/100 entries after it.
    const uint64_t every = std::max<uint64_t>(1, total / 100);
    for (uint64_t done = 0;; ++done) {
        const char* k;
        uint32_t rec;
        XBASE_RETURN_IF_ERROR(sorter.Next(&k, &rec));
        // A null key marks the end of the sorted entries.
        if (!k) break;
        XBASE_RETURN_IF_ERROR(builder.Add(k, rec));
        if (done % every == 0) written(done, total);
    }
    uint32_t root = kNoPage;
    XBASE_RETURN_IF_ERROR(builder.Finish(&root));
    XBASE_RETURN_IF_ERROR(InstallTag(tagSpec, root));
    // Flush writes the directory header and the changed pages, then syncs and clears the mark,
    // which ends the build's batch.
    return Flush();
}

// Puts the tag whose tree was built at `root` in the directory: over the tag
// of its name, whose old pages are freed, or as a new tag in name order.
Status CdxIndex::Impl::InstallTag(const TagSpec& tagSpec, uint32_t root) {
    const int existing = FindTag(tagSpec.name);
    if (existing >= 0) {
        CdxTagState& t = *tags[size_t(existing)];
        // Copies the old state before it is overwritten, so the old tree can still be walked and
        // freed afterwards.
        CdxTagState old = t;
        t.tagSpec = tagSpec;
        t.tree.root = root;
        t.tree.keyLength = tagSpec.keyLength;
        // The new root is already in the header written below, so WriteChanges must not write it
        // again.
        t.tree.rootChanged = false;
        ++t.changes;
        // The header is written, pointing at the new tree, before any old page is freed.
        XBASE_RETURN_IF_ERROR(WriteTagHeader(t));
        return FreeTree(old);
    }
    auto t = std::make_shared<CdxTagState>();
    t->tagSpec = tagSpec;
    // A new tag's header takes two fresh pages at the end of the file, not pages from the free
    // list.
    t->header = pages->AllocateAtEnd(kHeaderSize / kPageSize);
    t->tree.root = root;
    t->tree.keyLength = tagSpec.keyLength;
    XBASE_RETURN_IF_ERROR(WriteTagHeader(*t));
    const std::string name = PaddedName(tagSpec.name);
    XBASE_RETURN_IF_ERROR(CdxTree(pages.get(), &directory).Insert(name.data(), t->header));
    // Tags stay sorted by padded name, the directory's own order, so a later Open lists them the
    // same way.
    auto at = std::lower_bound(tags.begin(), tags.end(), name,
                               [](const std::shared_ptr<CdxTagState>& a, const std::string& n) {
                                   return PaddedName(a->tagSpec.name) < n;
                               });
    tags.insert(at, std::move(t));
    return Status::Ok();
}

}  // namespace xbase
