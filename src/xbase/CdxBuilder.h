#pragma once
// Writes a whole compact index tree bottom-up from entries given in order:
// leaves filled one after another (written in contiguous batches), and each
// finished page's largest entry passed up to the level above, which fills
// the same way. The last page left on the top level is the root.

#include <cstdint>
#include <vector>

#include "xbase/CdxFormat.h"
#include "xbase/Status.h"

namespace xbase {

class CdxFile;
class CdxPageCache;

class CdxBuilder {
  public:
    // Leaves are packed for record numbers up to `maxRecno`.
    CdxBuilder(CdxFile* file, CdxPageCache* pages, int keyLength, uint32_t maxRecno,
               uint64_t expectedEntries);
    CdxBuilder(const CdxBuilder&) = delete;
    CdxBuilder& operator=(const CdxBuilder&) = delete;

    // REQUIRES: (key, recno) above every entry added before; recno <= maxRecno.
    Status Add(const char* key, uint32_t recno);
    // Writes what is left and gives the root page.
    Status Finish(uint32_t* root);

  private:
    struct Level {
        std::vector<uint8_t> current;  // page being filled
        int count = 0;
        std::vector<uint8_t> pending;  // finished page waiting for its right sibling
        uint32_t pendingOffset = cdx::kNoPage;
        uint32_t lastOffset = cdx::kNoPage;
        uint64_t finished = 0;
    };
    Status StartLeaf();
    Status EndLeaf();
    Status PushUp(size_t level, const char* key, uint32_t recno, uint32_t child);
    Status EndInterior(size_t level);
    Status WriteChunk();

    CdxFile* file_;
    CdxPageCache* pages_;
    const int keyLength_;
    const cdx::LeafPacking packing_;
    uint64_t entriesLeft_;
    uint64_t entriesDone_ = 0;

    // Leaves under construction: a chunk of contiguous pages.
    std::vector<uint8_t> chunk_;
    uint32_t chunkBase_ = cdx::kNoPage;
    uint32_t chunkPages_ = 0;  // reserved
    uint32_t chunkUsed_ = 0;   // leaves started in it
    uint8_t* leaf_ = nullptr;  // the leaf being filled
    uint32_t leafOffset_ = cdx::kNoPage;
    int leafCount_ = 0;
    int leafUsed_ = 0;
    int keyEnd_ = 0;
    std::vector<char> prevKey_;
    int prevTrail_ = 0;
    uint32_t prevRecno_ = 0;
    uint64_t leaves_ = 0;
    uint32_t lastLeafOffset_ = cdx::kNoPage;

    std::vector<Level> levels_;  // levels_[0] is the first interior level
};

}  // namespace xbase
