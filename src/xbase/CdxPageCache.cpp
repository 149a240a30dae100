#include "xbase/CdxPageCache.h"

#include <algorithm>
#include <cstring>

#include "xbase/CdxFile.h"

namespace xbase {

using namespace cdx;

CdxPageCache::CdxPageCache(CdxFile* file, size_t budgetBytes)
    : file_(file), budget_(budgetBytes), fileEnd_(file->size()) {
    pages_.reserve(4096);
}

CdxPageCache::~CdxPageCache() = default;

const std::string& CdxPageCache::path() const {
    return file_->path();
}

bool CdxPageCache::ValidPage(uint32_t offset) const {
    return offset != kNoPage && offset % kPageSize == 0 && offset >= kHeaderSize &&
           uint64_t(offset) + kPageSize <= fileEnd_;
}

std::string CdxPageCache::PointerFault(uint32_t offset) const {
    return file_->path() + ": page pointer " + std::to_string(offset) +
           " is outside the file or off a page boundary";
}

uint32_t CdxPageCache::AllocatePage() {
    if (!free_.empty()) {
        uint32_t p = free_.back();
        free_.pop_back();
        return p;
    }
    return AllocateAtEnd(1);
}

uint32_t CdxPageCache::AllocateAtEnd(uint32_t pages) {
    fileEnd_ = (fileEnd_ + kPageSize - 1) / kPageSize * kPageSize;
    uint32_t p = uint32_t(fileEnd_);
    fileEnd_ += uint64_t(pages) * kPageSize;
    return p;
}

Status CdxPageCache::FreePage(uint32_t offset) {
    ++changes_;
    auto it = pages_.find(offset);
    if (it != pages_.end()) {
        CdxPage* p = it->second.get();
        Unlink(p);
        used_ -= p->bytes;
        pages_.erase(it);
    }
    uint8_t page[kPageSize] = {};
    put32(page, freeHead());
    XBASE_RETURN_IF_ERROR(file_->Write(offset, page, kPageSize));
    free_.push_back(offset);
    return Status::Ok();
}

void CdxPageCache::Unlink(CdxPage* p) {
    List& l = ListOf(p);
    if (p->prev)
        p->prev->next = p->next;
    else
        l.head = p->next;
    if (p->next)
        p->next->prev = p->prev;
    else
        l.tail = p->prev;
    p->prev = p->next = nullptr;
}

void CdxPageCache::PushFront(CdxPage* p) {
    List& l = ListOf(p);
    p->prev = nullptr;
    p->next = l.head;
    if (l.head)
        l.head->prev = p;
    else
        l.tail = p;
    l.head = p;
}

void CdxPageCache::Touch(CdxPage* p) {
    if (ListOf(p).head == p) return;
    Unlink(p);
    PushFront(p);
}

void CdxPageCache::Charge(CdxPage* p) {
    size_t b =
        sizeof(CdxPage) + 48 + (p->isLeaf ? p->leaf.MemoryBytes() : p->interior.MemoryBytes());
    used_ = used_ - p->bytes + b;
    p->bytes = b;
}

CdxPage* CdxPageCache::Insert(std::unique_ptr<CdxPage> page) {
    CdxPage* p = page.get();
    if (p->dirty) ++changes_;
    pages_[p->offset] = std::move(page);
    PushFront(p);
    Charge(p);
    return p;
}

Status CdxPageCache::Load(uint32_t offset, int keyLength, CdxPage* page) const {
    uint8_t raw[kPageSize];
    XBASE_RETURN_IF_ERROR(file_->Read(offset, raw, kPageSize));
    page->offset = offset;
    page->isLeaf = (get16(raw + kNodeAttributes) & kAttrLeaf) != 0;
    if (page->isLeaf) {
        XBASE_RETURN_IF_ERROR(page->leaf.Decode(raw, keyLength, file_->path(), offset, true));
    } else {
        XBASE_RETURN_IF_ERROR(page->interior.Load(raw, keyLength, fileEnd_, file_->path(), offset));
    }
    if (!ValidLink(get32(raw + kNodeLeft)) || !ValidLink(get32(raw + kNodeRight))) {
        return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                             " has a sibling pointer outside the file");
    }
    return Status::Ok();
}

Status CdxPageCache::Get(uint32_t offset, int keyLength, CdxPage** out) {
    auto it = pages_.find(offset);
    if (it != pages_.end()) {
        CdxPage* p = it->second.get();
        if ((p->isLeaf ? p->leaf.keyLength() : p->interior.keyLength()) != keyLength) {
            return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                                 " belongs to two tags");
        }
        Touch(p);
        *out = p;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    auto page = std::make_unique<CdxPage>();
    XBASE_RETURN_IF_ERROR(Load(offset, keyLength, page.get()));
    *out = Insert(std::move(page));
    return Status::Ok();
}

CdxPage* CdxPageCache::NewLeaf(uint32_t offset, int keyLength) {
    auto page = std::make_unique<CdxPage>();
    page->offset = offset;
    page->isLeaf = true;
    page->dirty = true;
    page->leaf.Reset(keyLength);
    return Insert(std::move(page));
}

CdxPage* CdxPageCache::NewInterior(uint32_t offset, int keyLength) {
    auto page = std::make_unique<CdxPage>();
    page->offset = offset;
    page->isLeaf = false;
    page->dirty = true;
    page->interior.Reset(keyLength);
    return Insert(std::move(page));
}

void CdxPageCache::MarkDirty(CdxPage* page) {
    ++changes_;
    page->dirty = true;
    Charge(page);
}

Status CdxPageCache::ReadLeaf(uint32_t offset, int keyLength, CdxLeaf* out) const {
    auto it = pages_.find(offset);
    if (it != pages_.end() && it->second->isLeaf && it->second->leaf.keyLength() == keyLength) {
        *out = it->second->leaf;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    uint8_t raw[kPageSize];
    XBASE_RETURN_IF_ERROR(file_->Read(offset, raw, kPageSize));
    XBASE_RETURN_IF_ERROR(out->Decode(raw, keyLength, file_->path(), offset, false));
    if (!ValidLink(out->left) || !ValidLink(out->right)) {
        return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                             " has a sibling pointer outside the file");
    }
    return Status::Ok();
}

Status CdxPageCache::ReadInterior(uint32_t offset, int keyLength, CdxInterior* out) const {
    auto it = pages_.find(offset);
    if (it != pages_.end() && !it->second->isLeaf &&
        it->second->interior.keyLength() == keyLength) {
        *out = it->second->interior;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    uint8_t raw[kPageSize];
    XBASE_RETURN_IF_ERROR(file_->Read(offset, raw, kPageSize));
    XBASE_RETURN_IF_ERROR(out->Load(raw, keyLength, fileEnd_, file_->path(), offset));
    if (!ValidLink(out->left()) || !ValidLink(out->right())) {
        return Status::Error(file_->path() + ": page at offset " + std::to_string(offset) +
                             " has a sibling pointer outside the file");
    }
    return Status::Ok();
}

Status CdxPageCache::PeekIsLeaf(uint32_t offset, bool* isLeaf) const {
    auto it = pages_.find(offset);
    if (it != pages_.end()) {
        *isLeaf = it->second->isLeaf;
        return Status::Ok();
    }
    if (!ValidPage(offset)) return Status::Error(PointerFault(offset));
    uint8_t raw[4];
    XBASE_RETURN_IF_ERROR(file_->Read(offset, raw, 4));
    *isLeaf = (get16(raw) & kAttrLeaf) != 0;
    return Status::Ok();
}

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
            buf.resize(buf.size() + kPageSize);
            uint8_t* dst = buf.data() + buf.size() - kPageSize;
            const bool fits = pages[j]->isLeaf ? pages[j]->leaf.Fits() : pages[j]->interior.Fits();
            if (!fits) {
                return Status::Error(file_->path() + ": page at offset " +
                                     std::to_string(pages[j]->offset) + " overflows (internal)");
            }
            if (pages[j]->isLeaf) {
                pages[j]->leaf.Encode(dst);
            } else {
                std::memcpy(dst, pages[j]->interior.bytes(), kPageSize);
            }
            ++j;
        }
        XBASE_RETURN_IF_ERROR(file_->Write(pages[i]->offset, buf.data(), buf.size()));
        for (size_t k = i; k < j; ++k) pages[k]->dirty = false;
        i = j;
    }
    return Status::Ok();
}

Status CdxPageCache::WriteDirty() {
    std::vector<CdxPage*> dirty;
    for (auto& [off, p] : pages_) {
        if (p->dirty) dirty.push_back(p.get());
    }
    return WritePages(dirty);
}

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
    for (CdxPage* p : victims) {
        Unlink(p);
        used_ -= p->bytes;
        pages_.erase(p->offset);
    }
    return Status::Ok();
}

}  // namespace xbase
