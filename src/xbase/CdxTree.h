#pragma once
// B-tree maintenance on one compact index tree (a tag, or the tag directory)
// through the page cache.
//
// Invariants kept: every leaf at the same depth; entries strictly ascending
// by (key, record number) along the leaf chain; each interior entry holds the
// largest entry under its child; siblings at each level linked both ways; the
// root, and only the root, carries the root attribute.

#include <cstdint>
#include <vector>

#include "xbase/Status.h"

namespace xbase {

class CdxPageCache;
struct CdxNode;
struct CdxPage;

struct CdxTreeRoot {
    uint32_t root = 0;
    int keyLength = 0;
    bool rootChanged = false;  // the header's root pointer needs writing
};

class CdxTree {
  public:
    CdxTree(CdxPageCache* pages, CdxTreeRoot* tree) : pages_(pages), tree_(tree) {}

    // REQUIRES: key points at keyLength bytes.
    Status Insert(const char* key, uint32_t recno);
    Status Remove(const char* key, uint32_t recno);

    // The leaf holding the first entry not below (key, recno), or kNoPage when
    // every entry is below it.
    Status FindLeaf(const char* key, uint32_t recno, uint32_t* leaf);
    // The first or last leaf of the tree.
    Status EdgeLeaf(bool last, uint32_t* leaf);
    // How many levels the tree has (1 when its root is a leaf).
    Status Levels(int* levels);
    // Every page of the tree (for freeing it). Stops with an error on damage.
    Status CollectPages(std::vector<uint32_t>* out);
    // Full check: leaf depth, sibling links, interior keys, order. Counts entries.
    Status Check(uint64_t* entries);

  private:
    struct Step;
    Status Descend(const char* key, uint32_t recno, bool clampToLast, std::vector<Step>* path,
                   bool* pastEnd);
    Status PathTo(CdxPage* page, std::vector<Step>* path);
    Status FixOverflow(CdxPage* page, int insertPos);
    Status Split(std::vector<Step>& path, int insertPos);
    Status Rebalance(std::vector<Step>& path);
    Status CollapseRoot();
    Status Unlink(CdxPage* page);
    Status DescendToLeaf(const char* key, uint32_t recno, bool last, bool byKey, uint32_t* leaf,
                         int* levels = nullptr);
    Status Fault(const std::string& what) const;

    CdxPageCache* pages_;
    CdxTreeRoot* tree_;
};

}  // namespace xbase
