#pragma once
// The pages of one compound index file in memory: reading and checking them,
// keeping the recently used ones decoded within a byte budget, allocating and
// freeing pages, and writing changed pages back.
//
// Changed pages stay in memory until WriteDirty (or until the budget forces
// them out, which writes them). Pages handed out by Get stay valid until the
// next Trim; callers trim only between whole operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    CdxInterior interior;  // otherwise
    size_t bytes = 0;      // memory charged to the budget
    CdxPage* prev = nullptr;
    CdxPage* next = nullptr;
};

class CdxPageCache {
  public:
    CdxPageCache(CdxFile* file, size_t budgetBytes);
    ~CdxPageCache();
    CdxPageCache(const CdxPageCache&) = delete;
    CdxPageCache& operator=(const CdxPageCache&) = delete;

    const std::string& path() const;
    void SetBudget(size_t bytes) { budget_ = bytes; }
    // Counts changes made through the cache (pages marked, made or freed).
    uint64_t changeCount() const { return changes_; }

    // Free pages, oldest first (the last one is the list head), and the end of
    // the file in pages as allocation sees it.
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
    // Puts a page on the free list; its cached copy, if any, is discarded.
    Status FreePage(uint32_t offset);

    // The page at `offset`, from memory or read and checked.
    Status Get(uint32_t offset, int keyLength, CdxPage** out);
    // A new page, already marked changed.
    CdxPage* NewLeaf(uint32_t offset, int keyLength);
    CdxPage* NewInterior(uint32_t offset, int keyLength);
    void MarkDirty(CdxPage* page);

    // Copies of a page for readers that should not disturb the cache (cursors,
    // checks): the cached version when there is one, else decoded from the file.
    Status ReadLeaf(uint32_t offset, int keyLength, CdxLeaf* out) const;
    Status ReadInterior(uint32_t offset, int keyLength, CdxInterior* out) const;
    // Reads the raw page and tells whether it is a leaf (no checks beyond that).
    Status PeekIsLeaf(uint32_t offset, bool* isLeaf) const;

    // Writes every changed page, in file order.
    Status WriteDirty();
    // Evicts least recently used pages (leaves first) until within budget.
    Status Trim();

  private:
    Status Load(uint32_t offset, int keyLength, CdxPage* page) const;
    Status WritePages(std::vector<CdxPage*>& pages);
    CdxPage* Insert(std::unique_ptr<CdxPage> page);
    void Unlink(CdxPage* p);
    void PushFront(CdxPage* p);
    void Touch(CdxPage* p);
    void Charge(CdxPage* p);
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
    std::unordered_map<uint32_t, std::unique_ptr<CdxPage>> pages_;
    List leaves_;
    List interiors_;
};

}  // namespace xbase
