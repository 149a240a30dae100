/*
 * Keeps the pages of one compound index file in memory, indexed by page number in table_ and kept
 * on two least-recently-used lists (leaves and interiors) whose estimated bytes count against a
 * budget. Get and Fetch read pages from the file's map, or by a read when the map does not cover
 * them, and check them; Own, NewLeaf, NewInterior and MarkDirty mark pages changed and record
 * their offsets in dirty_. WriteDirty, Trim and Clear write changed pages through WritePages in
 * offset order, and dropped pages go to a spare pool that Fresh reuses. verified_ remembers, per
 * page, the key length it was last checked or written for, so later reads skip the checks.
 * fileEnd_ and free_ drive allocation and bound every pointer that is followed.
 */
#include "xbase/CdxPageCache.h"

#include <algorithm>
#include <cstring>

#include "xbase/CdxFile.h"

namespace xbase {

using namespace cdx;

// fileEnd_ starts at the file's size; allocation later moves it past pages that are not written
// yet.
CdxPageCache::CdxPageCache(CdxFile* file, size_t budgetBytes)
    : file_(file), budget_(budgetBytes), fileEnd_(file->size()) {}

CdxPageCache::~CdxPageCache() = default;

const std::string& CdxPageCache::path() const {
    return file_->path();
}

Status CdxPageCache::BeginChange() {
    return file_->BeginBatch();
}

// The 64-bit sum keeps an offset near the 32-bit limit from wrapping, so a page that would end
// past fileEnd_ is rejected.
bool CdxPageCache::ValidPage(uint32_t offset) const {
    return offset != kNoPage && offset % kPageSize == 0 && offset >= kHeaderSize &&
           uint64_t(offset) + kPageSize <= fileEnd_;
}

std::string CdxPageCache::PointerFault(uint32_t offset) const {
    return file_->path() + ": page pointer " + std::to_string(offset) +
           " is outside the file or off a page boundary";
}

Status CdxPageCache::CheckLinks(uint32_t offset, uint32_t left, uint32_t right) const {
    if (ValidLink(left) && ValidLink(right)) return Status::Ok();
    return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                         " has a sibling pointer outside the file");
}

// verified_ grows only to store a nonzero length, by half again or to i + 1 if that is larger;
// clearing an entry past the end needs nothing, because Verified already treats those entries as
// unchecked.
void CdxPageCache::SetVerified(uint32_t offset, int keyLength) {
    const size_t i = offset / kPageSize;
    if (i >= verified_.size()) {
        if (keyLength == 0) return;
        verified_.resize(std::max(i + 1, verified_.size() * 3 / 2), 0);
    }
    verified_[i] = uint8_t(keyLength);
}

// Takes the newest free page, the list head that freeHead reports, before it grows the file.
uint32_t CdxPageCache::AllocatePage() {
    if (!free_.empty()) {
        uint32_t p = free_.back();
        free_.pop_back();
        return p;
    }
    return AllocateAtEnd(1);
}

uint32_t CdxPageCache::AllocateAtEnd(uint32_t pages) {
    // Rounds the end up to a page boundary first, so a file whose size is not a page multiple
    // still gets aligned pages: an end of 3 pages plus 10 bytes gives AllocateAtEnd(2) the offset
    // of page 4 and leaves the end at page 6.
    fileEnd_ = (fileEnd_ + kPageSize - 1) / kPageSize * kPageSize;
    uint32_t p = uint32_t(fileEnd_);
    fileEnd_ += uint64_t(pages) * kPageSize;
    return p;
}

// Unlink must run first, while p->isLeaf still selects the right list. The page's bytes leave
// used_ whether it is kept or destroyed, and its table slot ends up empty either way, so Lookup
// misses it and p must not be used afterwards.
void CdxPageCache::Drop(CdxPage* p) {
    Unlink(p);
    used_ -= p->bytes;
    std::unique_ptr<CdxPage>& slot = table_[p->offset / kPageSize];
    // Keep dropped pages for reuse (their buffers are sized already, and
    // loading and dropping pages is what a cache under pressure does all day),
    // within the eighth of the budget that Trim leaves free.
    if (spareBytes_ + p->bytes <= budget_ / 8) {
        spareBytes_ += p->bytes;
        spare_.push_back(std::move(slot));
    } else {
        slot.reset();
    }
}

// A reused page keeps its leaf and interior buffers, and callers load or reset what they need.
// Zeroing bytes makes the next Charge add the page's full size to used_.
std::unique_ptr<CdxPage> CdxPageCache::Fresh(uint32_t offset) {
    std::unique_ptr<CdxPage> p;
    if (!spare_.empty()) {
        p = std::move(spare_.back());
        spare_.pop_back();
        spareBytes_ -= p->bytes;
        p->dirty = false;
        p->bytes = 0;
        p->prev = p->next = nullptr;
    } else {
        p = std::make_unique<CdxPage>();
    }
    p->offset = offset;
    return p;
}

// Any cached copy is dropped first, so a dirty copy cannot later be written over the freed page.
// The page on disk then records the previous free head, and the push onto free_ comes after the
// write so that freeHead still returns that old head at the write. If the write fails, the page is
// not on the list.
Status CdxPageCache::FreePage(uint32_t offset) {
    ++changes_;
    if (CdxPage* p = Lookup(offset)) Drop(p);
    SetVerified(offset, 0);
    uint8_t page[kPageSize] = {};
    PutLE32(page, freeHead());
    XBASE_RETURN_IF_ERROR(file_->Write(offset, page, kPageSize));
    free_.push_back(offset);
    return Status::Ok();
}

// When p sits at an end of its list, head or tail moves past it; a list of one page becomes empty.
void CdxPageCache::Unlink(CdxPage* p) {
    List& l = ListOf(p);
    if (p->prev) {
        p->prev->next = p->next;
    } else {
        l.head = p->next;
    }
    if (p->next) {
        p->next->prev = p->prev;
    } else {
        l.tail = p->prev;
    }
    p->prev = p->next = nullptr;
}

// The front is the most recently used end, and Trim evicts from the tail.
void CdxPageCache::PushFront(CdxPage* p) {
    List& l = ListOf(p);
    p->prev = nullptr;
    p->next = l.head;
    if (l.head) {
        l.head->prev = p;
    } else {
        l.tail = p;
    }
    l.head = p;
}

void CdxPageCache::Touch(CdxPage* p) {
    if (ListOf(p).head == p) return;
    Unlink(p);
    PushFront(p);
}

// An estimate: the struct, a fixed 32 bytes and the buffers both members hold. used_ changes by
// the difference, so charging a page again after it grows adds only the growth.
void CdxPageCache::Charge(CdxPage* p) {
    size_t b = sizeof(CdxPage) + 32 + p->leaf.MemoryBytes() + p->interior.MemoryBytes();
    used_ = used_ - p->bytes + b;
    p->bytes = b;
}

// The table grows by half again, so inserts at rising offsets do not reallocate every time. A page
// inserted already dirty, as NewLeaf and NewInterior make them, is counted and listed here because
// MarkDirty is not called for it.
CdxPage* CdxPageCache::Insert(std::unique_ptr<CdxPage> page) {
    CdxPage* p = page.get();
    const size_t i = p->offset / kPageSize;
    if (i >= table_.size()) table_.resize(std::max(i + 1, table_.size() * 3 / 2));
    table_[i] = std::move(page);
    PushFront(p);
    Charge(p);
    if (p->dirty) {
        ++changes_;
        dirty_.push_back(p->offset);
    }
    return p;
}

Status CdxPageCache::Load(uint32_t offset, int keyLength, CdxPage* page) {
    uint8_t copy[kPageSize];
    const uint8_t* raw = file_->Mapped(offset, kPageSize);
    if (!raw) {
        XBASE_RETURN_IF_ERROR(file_->Read(offset, copy, kPageSize));
        raw = copy;
    }
    page->offset = offset;
    // The leaf bit of the attributes word picks the decoder, and the other member is released so
    // that the page is charged only for the kind it holds.
    page->isLeaf = (GetLE16(raw + kNodeAttributes) & kAttrLeaf) != 0;
    if (page->isLeaf) {
        page->interior.Release();
        XBASE_RETURN_IF_ERROR(page->leaf.Decode(raw, keyLength, file_->path(), offset, true,
                                                !Verified(offset, keyLength)));
        SetVerified(offset, keyLength);
    } else {
        page->leaf.Release();
        XBASE_RETURN_IF_ERROR(page->interior.Load(raw, keyLength, fileEnd_, file_->path(), offset));
        SetVerified(offset, keyLength);
    }
    // On failure Get does not insert the page, so a bad page never enters the cache.
    return CheckLinks(offset, GetLE32(raw + kNodeLeft), GetLE32(raw + kNodeRight));
}

// A cached page decoded for another key length means two trees reach the same page, which is
// reported rather than shared. On a miss the pointer is checked before any read, and the page is
// cached only if Load succeeds.
Status CdxPageCache::Get(uint32_t offset, int keyLength, CdxPage** out) {
    if (CdxPage* p = Lookup(offset)) {
        if ((p->isLeaf ? p->leaf.keyLength() : p->interior.keyLength()) != keyLength) {
            return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                                 " belongs to two tags");
        }
        Touch(p);
        *out = p;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    auto page = Fresh(offset);
    XBASE_RETURN_IF_ERROR(Load(offset, keyLength, page.get()));
    *out = Insert(std::move(page));
    return Status::Ok();
}

// A clean interior page that is not cached and is covered by the map is handed out as a view of
// the map, checked once per key length, without entering the cache or the budget; a null out->page
// marks that case. Everything else goes through Get, which also reports bad pointers.
Status CdxPageCache::Fetch(uint32_t offset, int keyLength, CdxNode* out) {
    out->offset = offset;
    out->page = nullptr;
    if (!Lookup(offset) && ValidPage(offset)) {
        const uint8_t* raw = file_->Mapped(offset, kPageSize);
        if (raw && !(GetLE16(raw + kNodeAttributes) & kAttrLeaf)) {
            if (!Verified(offset, keyLength)) {
                XBASE_RETURN_IF_ERROR(
                    CdxInterior::Check(raw, keyLength, fileEnd_, file_->path(), offset));
                XBASE_RETURN_IF_ERROR(
                    CheckLinks(offset, GetLE32(raw + kNodeLeft), GetLE32(raw + kNodeRight)));
                SetVerified(offset, keyLength);
            }
            out->view.View(raw, keyLength);
            return Status::Ok();
        }
    }
    return Get(offset, keyLength, &out->page);
}

// A view is copied into a new cached interior page that owns its bytes, so changes never touch the
// read-only map; the lookup first catches a page cached since the node was fetched.
Status CdxPageCache::Own(CdxNode* node) {
    if (!node->page) {
        if (CdxPage* p = Lookup(node->offset)) {
            node->page = p;
        } else {
            auto page = Fresh(node->offset);
            page->isLeaf = false;
            page->leaf.Release();
            page->interior = node->view;
            page->interior.Own();
            node->page = Insert(std::move(page));
        }
    }
    MarkDirty(node->page);
    return Status::Ok();
}

CdxPage* CdxPageCache::NewLeaf(uint32_t offset, int keyLength) {
    auto page = Fresh(offset);
    page->isLeaf = true;
    // Set before Insert so that Insert lists the page in dirty_.
    page->dirty = true;
    page->interior.Release();
    page->leaf.Reset(keyLength);
    return Insert(std::move(page));
}

CdxPage* CdxPageCache::NewInterior(uint32_t offset, int keyLength) {
    auto page = Fresh(offset);
    page->isLeaf = false;
    page->dirty = true;
    page->leaf.Release();
    page->interior.Reset(keyLength);
    return Insert(std::move(page));
}

// An offset is listed only when a clean page turns dirty, and Charge measures the page again
// because a change may have grown it.
void CdxPageCache::MarkDirty(CdxPage* page) {
    ++changes_;
    if (!page->dirty) {
        page->dirty = true;
        dirty_.push_back(page->offset);
    }
    Charge(page);
}

// The cached copy is used only when it is a leaf for the same key length; otherwise the file's
// bytes are decoded into out, and the cache is left unchanged.
Status CdxPageCache::ReadLeaf(uint32_t offset, int keyLength, CdxLeaf* out) {
    if (const CdxPage* p = Lookup(offset); p && p->isLeaf && p->leaf.keyLength() == keyLength) {
        *out = p->leaf;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    uint8_t copy[kPageSize];
    const uint8_t* raw = file_->Mapped(offset, kPageSize);
    if (!raw) {
        XBASE_RETURN_IF_ERROR(file_->Read(offset, copy, kPageSize));
        raw = copy;
    }
    XBASE_RETURN_IF_ERROR(
        out->Decode(raw, keyLength, file_->path(), offset, false, !Verified(offset, keyLength)));
    XBASE_RETURN_IF_ERROR(CheckLinks(offset, out->left, out->right));
    SetVerified(offset, keyLength);
    return Status::Ok();
}

// Goes through Fetch, so the result may view the map; a page Fetch finds to be a leaf is reported.
Status CdxPageCache::ReadInterior(uint32_t offset, int keyLength, CdxInterior* out) {
    CdxNode node;
    XBASE_RETURN_IF_ERROR(Fetch(offset, keyLength, &node));
    if (node.isLeaf()) {
        return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                             " is a leaf where an interior page belongs");
    }
    *out = node.in();
    return Status::Ok();
}

Status CdxPageCache::PeekIsLeaf(uint32_t offset, bool* isLeaf) const {
    if (const CdxPage* p = Lookup(offset)) {
        *isLeaf = p->isLeaf;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    // The map when it covers the page: a read is a system call per tree level.
    uint8_t copy[2];
    const uint8_t* raw = file_->Mapped(offset, kPageSize);
    if (!raw) {
        XBASE_RETURN_IF_ERROR(file_->Read(offset, copy, 2));
        raw = copy;
    }
    *isLeaf = (GetLE16(raw + kNodeAttributes) & kAttrLeaf) != 0;
    return Status::Ok();
}

// Null when a cached copy exists, since it may differ from the file, or when the page was not
// verified for this key length.
const uint8_t* CdxPageCache::CheckedLeafInFile(uint32_t offset, int keyLength) const {
    if (Lookup(offset) || !Verified(offset, keyLength)) return nullptr;
    const uint8_t* raw = file_->Mapped(offset, kPageSize);
    return raw && (GetLE16(raw + kNodeAttributes) & kAttrLeaf) ? raw : nullptr;
}

// Sorting by offset lets adjacent pages form one write. A run ends at a gap or after 256 pages:
// pages 5, 6, 7 and 9 go out as one three-page write at page 5 and one write at page 9. If a write
// fails, earlier runs stay written and clean.
Status CdxPageCache::WritePages(std::vector<CdxPage*>& pages) {
    std::sort(pages.begin(), pages.end(),
              [](const CdxPage* a, const CdxPage* b) { return a->offset < b->offset; });
    // Runs of adjacent pages go out in one write.
    std::vector<uint8_t> buf;
    size_t i = 0;
    while (i < pages.size()) {
        size_t j = i;
        buf.clear();
        while (j < pages.size() && pages[j]->offset == pages[i]->offset + (j - i) * kPageSize &&
               j - i < 256) {
            CdxPage* p = pages[j];
            if (!(p->isLeaf ? p->leaf.Fits() : p->interior.Fits())) {
                return Status::Error(file_->path() + ": page at offset " +
                                     std::to_string(p->offset) + " overflows (internal)");
            }
            buf.resize(buf.size() + kPageSize);
            uint8_t* dst = buf.data() + buf.size() - kPageSize;
            if (p->isLeaf) {
                p->leaf.Encode(dst);
            } else {
                std::memcpy(dst, p->interior.bytes(), kPageSize);
            }
            ++j;
        }
        XBASE_RETURN_IF_ERROR(file_->Write(pages[i]->offset, buf.data(), buf.size()));
        for (size_t k = i; k < j; ++k) {
            pages[k]->dirty = false;
            // What we write is sound: it needs no check when read back.
            SetVerified(pages[k]->offset, pages[k]->isLeaf ? pages[k]->leaf.keyLength()
                                                           : pages[k]->interior.keyLength());
        }
        i = j;
    }
    return Status::Ok();
}

// dirty_ may repeat an offset or hold offsets of pages already written or dropped; the lookup
// keeps only live dirty pages, and removing duplicate pointers writes each page once. dirty_ is
// cleared only after every write succeeds.
Status CdxPageCache::WriteDirty() {
    std::vector<CdxPage*> pages;
    for (uint32_t off : dirty_) {
        CdxPage* p = Lookup(off);
        if (p && p->dirty) pages.push_back(p);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    XBASE_RETURN_IF_ERROR(WritePages(pages));
    dirty_.clear();
    return Status::Ok();
}

// Writing first means Drop never discards a change; the swap then frees the spare pages and the
// vector's capacity.
Status CdxPageCache::Clear() {
    XBASE_RETURN_IF_ERROR(WriteDirty());
    for (List* l : {&leaves_, &interiors_}) {
        while (l->head) Drop(l->head);
    }
    std::vector<std::unique_ptr<CdxPage>>().swap(spare_);
    spareBytes_ = 0;
    return Status::Ok();
}

// Victims come from the least recently used end of the leaves first, then of the interiors, until
// the estimate reaches the target: a budget of 800 gives a target of 700. All dirty victims are
// written in one sorted batch before any page is dropped, so a failed write drops none.
Status CdxPageCache::Trim() {
    if (used_ <= budget_) return Status::Ok();
    // Evict down to 7/8 of the budget so evictions come in batches whose
    // changed pages can be written together.
    const size_t target = budget_ - budget_ / 8;
    std::vector<CdxPage*> victims;
    size_t freed = 0;
    for (List* l : {&leaves_, &interiors_}) {
        for (CdxPage* p = l->tail; p && used_ - freed > target; p = p->prev) {
            victims.push_back(p);
            freed += p->bytes;
        }
    }
    std::vector<CdxPage*> dirty;
    for (CdxPage* p : victims) {
        if (p->dirty) dirty.push_back(p);
    }
    XBASE_RETURN_IF_ERROR(WritePages(dirty));
    for (CdxPage* p : victims) Drop(p);
    // The rebuild runs only once dirty_ exceeds four times the table size plus 64, which spreads
    // its cost over many evictions.
    if (dirty_.size() > 4 * (table_.size() + 64)) {
        // Offsets of pages written by eviction pile up; keep only live ones.
        std::vector<uint32_t> live;
        for (uint32_t off : dirty_) {
            CdxPage* p = Lookup(off);
            if (p && p->dirty) live.push_back(off);
        }
        std::sort(live.begin(), live.end());
        live.erase(std::unique(live.begin(), live.end()), live.end());
        dirty_.swap(live);
    }
    return Status::Ok();
}

}  // namespace xbase
