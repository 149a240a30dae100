#pragma once
// The pages of one compound index file as the trees use them: reading and
// checking, allocating and freeing, and writing changed pages back.
//
// Clean interior pages are read in place from the file's read-only map (each
// checked once, then trusted: only we write the file). Leaves are decoded, and
// changed pages of both kinds live in memory until WriteDirty, or until the
// byte budget pushes them out, which writes them. Pages handed out stay valid
// until the next Trim or Refresh; callers do those only between operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/CdxInterior.h"
#include "xbase/CdxLeaf.h"
#include "xbase/Status.h"

namespace xbase {

class CdxFile;

struct CdxPage {
    uint32_t offset = 0;
    bool isLeaf = false;
    bool dirty = false;
    CdxLeaf leaf;          // when isLeaf
    CdxInterior interior;  // otherwise (always owned)
    size_t bytes = 0;      // memory charged to the budget
    CdxPage* prev = nullptr;
    CdxPage* next = nullptr;
};

// A page as a tree walk sees it: held in memory (`page`), or a clean interior
// page viewed in place (`view`).
struct CdxNode {
    uint32_t offset = 0;
    CdxPage* page = nullptr;
    CdxInterior view;
    bool isLeaf() const { return page && page->isLeaf; }
    const CdxInterior& in() const { return page ? page->interior : view; }
};

class CdxPageCache {
  public:
    CdxPageCache(CdxFile* file, size_t budgetBytes);
    ~CdxPageCache();
    CdxPageCache(const CdxPageCache&) = delete;
    CdxPageCache& operator=(const CdxPageCache&) = delete;

    const std::string& path() const;
    void SetBudget(size_t bytes) { budget_ = bytes; }
    // Call before the first change of an operation: marks the file as having
    // changes in progress (a no-op while that mark is on).
    Status BeginChange();
    // Counts changes made through the cache (pages marked, made or freed).
    uint64_t changeCount() const { return changes_; }

    // Free pages, oldest first (the last one is the list head), and the end of
    // the file as allocation sees it.
    void SetFreeList(std::vector<uint32_t> freePages) { free_ = std::move(freePages); }
    uint32_t freeHead() const { return free_.empty() ? cdx::kNoPage : free_.back(); }
    uint64_t fileEnd() const { return fileEnd_; }
    void SetFileEnd(uint64_t end) { fileEnd_ = end; }

    // A page pointer we may follow: page aligned and inside [kHeaderSize, fileEnd).
    bool ValidPage(uint32_t offset) const;
    // A sibling pointer we may follow: kNoPage or a valid page.
    bool ValidLink(uint32_t offset) const { return offset == cdx::kNoPage || ValidPage(offset); }

    uint32_t AllocatePage();                 // reuses a free page when there is one
    uint32_t AllocateAtEnd(uint32_t pages);  // contiguous pages at the end of the file
    // Puts a page on the free list; its copy in memory, if any, is dropped.
    Status FreePage(uint32_t offset);

    // The page for reading (leaves come decoded and held in memory).
    Status Fetch(uint32_t offset, int keyLength, CdxNode* out);
    // Makes the node's page an owned copy in memory and marks it changed.
    Status Own(CdxNode* node);
    // The page held in memory (read and checked if need be).
    Status Get(uint32_t offset, int keyLength, CdxPage** out);
    // A new page, already marked changed.
    CdxPage* NewLeaf(uint32_t offset, int keyLength);
    CdxPage* NewInterior(uint32_t offset, int keyLength);
    void MarkDirty(CdxPage* page);

    // Copies of a page for readers that keep them (cursors, checks): the version
    // in memory when there is one, else decoded from the file (and its key
    // order checked the first time only). A copy of an interior page may view
    // the map (valid until the next Refresh).
    Status ReadLeaf(uint32_t offset, int keyLength, CdxLeaf* out);
    Status ReadInterior(uint32_t offset, int keyLength, CdxInterior* out);
    // Whether the page is a leaf (nothing else is checked).
    Status PeekIsLeaf(uint32_t offset, bool* isLeaf) const;
    // The bytes of a leaf page in the file's map, when the file holds the
    // page as it is (no changed copy in memory) and the page was checked
    // before, or written by us, for a tree of that key length; null
    // otherwise (then ReadLeaf it). Valid until the next Refresh.
    const uint8_t* CheckedLeafInFile(uint32_t offset, int keyLength) const;

    // Writes every changed page, in file order.
    Status WriteDirty();
    // Evicts least recently used pages (leaves first) until within budget.
    Status Trim();
    // Writes every changed page and empties the cache (before a bulk build,
    // which wants the memory).
    Status Clear();

  private:
    CdxPage* Lookup(uint32_t offset) const {
        const size_t i = offset / cdx::kPageSize;
        return i < table_.size() ? table_[i].get() : nullptr;
    }
    Status Load(uint32_t offset, int keyLength, CdxPage* page);
    Status CheckLinks(uint32_t offset, uint32_t left, uint32_t right) const;
    Status WritePages(std::vector<CdxPage*>& pages);
    CdxPage* Insert(std::unique_ptr<CdxPage> page);
    std::unique_ptr<CdxPage> Fresh(uint32_t offset);
    void Drop(CdxPage* page);
    void Unlink(CdxPage* p);
    void PushFront(CdxPage* p);
    void Touch(CdxPage* p);
    void Charge(CdxPage* p);
    // A page checked (or written by us) for a tree of that key length: an
    // interior page fully, a leaf for key order.
    bool Verified(uint32_t offset, int keyLength) const {
        const size_t i = offset / cdx::kPageSize;
        return i < verified_.size() && verified_[i] == keyLength;
    }
    void SetVerified(uint32_t offset, int keyLength);  // 0: not checked
    std::string PointerFault(uint32_t offset) const;

    struct List {
        CdxPage* head = nullptr;
        CdxPage* tail = nullptr;
    };
    List& ListOf(CdxPage* p) { return p->isLeaf ? leaves_ : interiors_; }

    CdxFile* file_;
    size_t budget_;
    size_t used_ = 0;
    uint64_t changes_ = 0;
    uint64_t fileEnd_ = 0;
    std::vector<uint32_t> free_;
    std::vector<std::unique_ptr<CdxPage>> table_;  // by page number
    std::vector<uint8_t> verified_;                // by page number: key length checked for
    std::vector<std::unique_ptr<CdxPage>> spare_;  // dropped pages kept for reuse
    size_t spareBytes_ = 0;
    std::vector<uint32_t> dirty_;  // offsets of pages marked changed
    List leaves_;
    List interiors_;
};

}  // namespace xbase
