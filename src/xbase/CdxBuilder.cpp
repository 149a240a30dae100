#include "xbase/CdxBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "xbase/CdxFile.h"
#include "xbase/CdxLeaf.h"
#include "xbase/CdxPageCache.h"

namespace xbase {

using namespace cdx;

namespace {

constexpr uint32_t kMaxChunkPages = 256;

}  // namespace

CdxBuilder::CdxBuilder(CdxFile* file, CdxPageCache* pages, int keyLength, uint32_t maxRecno,
                       uint64_t expectedEntries)
    : file_(file),
      pages_(pages),
      keyLength_(keyLength),
      packing_(leafPackingFor(keyLength, maxRecno)),
      entriesLeft_(expectedEntries),
      prevKey_(size_t(keyLength), ' ') {}

Status CdxBuilder::WriteChunk() {
    if (chunkUsed_ == 0) return Status::Ok();
    const size_t bytes = size_t(chunkUsed_) * kPageSize;
    XBASE_RETURN_IF_ERROR(file_->Write(chunkBase_, chunk_.data(), bytes));
    // The disk takes the pages while the build goes on: the sync at its end
    // then has little left to wait for.
    file_->StartWriteback(chunkBase_, bytes);
    return Status::Ok();
}

Status CdxBuilder::StartLeaf() {
    uint8_t* prevLeaf = nullptr;
    if (lastLeafOffset_ != kNoPage) {
        prevLeaf = chunk_.data() + (lastLeafOffset_ - chunkBase_);
    }
    if (chunkUsed_ == chunkPages_) {
        // Size the next chunk by the leaves still to come.
        uint64_t perLeaf;
        if (leaves_ > 0) {
            perLeaf = std::max<uint64_t>(1, entriesDone_ / leaves_);
        } else {
            perLeaf = uint64_t(kLeafSpace) / uint64_t(packing_.entryBytes + keyLength_);
            perLeaf = std::max<uint64_t>(1, perLeaf);
        }
        const uint64_t want = entriesLeft_ / perLeaf + 2;
        const uint32_t n =
            uint32_t(std::min<uint64_t>(kMaxChunkPages, std::max<uint64_t>(1, want)));
        const uint32_t base = pages_->AllocateAtEnd(n);
        if (prevLeaf) {
            PutLE32(prevLeaf + kNodeRight, base);
            XBASE_RETURN_IF_ERROR(WriteChunk());
        }
        chunkBase_ = base;
        chunkPages_ = n;
        chunkUsed_ = 0;
        chunk_.assign(size_t(n) * kPageSize, 0);
    } else if (prevLeaf) {
        PutLE32(prevLeaf + kNodeRight, chunkBase_ + chunkUsed_ * kPageSize);
    }
    leafOffset_ = chunkBase_ + chunkUsed_ * kPageSize;
    leaf_ = chunk_.data() + size_t(chunkUsed_) * kPageSize;
    ++chunkUsed_;
    PutLE16(leaf_ + kNodeAttributes, kAttrLeaf);
    PutLE32(leaf_ + kNodeLeft, lastLeafOffset_);
    PutLE32(leaf_ + kNodeRight, kNoPage);
    putLeafPacking(leaf_, packing_);
    leafCount_ = 0;
    leafUsed_ = 0;
    keyEnd_ = int(kPageSize);
    return Status::Ok();
}

Status CdxBuilder::EndLeaf() {
    PutLE16(leaf_ + kNodeCount, uint16_t(leafCount_));
    PutLE16(leaf_ + kLeafFreeSpace, uint16_t(kLeafSpace - leafUsed_));
    ++leaves_;
    lastLeafOffset_ = leafOffset_;
    leaf_ = nullptr;
    if (leafCount_ == 0) return Status::Ok();  // only the empty tree has one
    return PushUp(0, prevKey_.data(), prevRecno_, leafOffset_);
}

Status CdxBuilder::Add(const char* key, uint32_t recno) {
    if (!leaf_) XBASE_RETURN_IF_ERROR(StartLeaf());
    const int trail = TrailingBlanks(key, keyLength_);
    int dup = 0;
    if (leafCount_ > 0) {
        dup = CommonPrefix(prevKey_.data(), key,
                           std::min(keyLength_ - prevTrail_, keyLength_ - trail));
    }
    int need = packing_.entryBytes + keyLength_ - dup - trail;
    if (leafUsed_ + need > kLeafSpace) {
        XBASE_RETURN_IF_ERROR(EndLeaf());
        XBASE_RETURN_IF_ERROR(StartLeaf());
        dup = 0;
        need = packing_.entryBytes + keyLength_ - trail;
    }
    uint64_t v = uint64_t(recno) | uint64_t(dup) << packing_.recnoBits |
                 uint64_t(trail) << (packing_.recnoBits + packing_.countBits);
    uint8_t* e = leaf_ + kLeafEntries + size_t(leafCount_) * size_t(packing_.entryBytes);
    if (e + 8 <= leaf_ + keyEnd_ && std::endian::native == std::endian::little) {
        // One store: the bytes past the entry get zeros (v fits the entry),
        // and they are free space or this entry's key, written below.
        std::memcpy(e, &v, 8);
    } else {
        for (int b = 0; b < packing_.entryBytes; ++b) {
            e[b] = uint8_t(v);
            v >>= 8;
        }
    }
    const int stored = keyLength_ - dup - trail;
    keyEnd_ -= stored;
    std::memcpy(leaf_ + keyEnd_, key + dup, size_t(stored));
    ++leafCount_;
    leafUsed_ += need;
    std::memcpy(prevKey_.data(), key, size_t(keyLength_));
    prevTrail_ = trail;
    prevRecno_ = recno;
    ++entriesDone_;
    if (entriesLeft_ > 0) --entriesLeft_;
    return Status::Ok();
}

Status CdxBuilder::PushUp(size_t level, const char* key, uint32_t recno, uint32_t child) {
    if (levels_.size() <= level) {
        levels_.emplace_back();
        levels_.back().current.assign(kPageSize, 0);
        PutLE32(levels_.back().current.data() + kNodeLeft, kNoPage);
        PutLE32(levels_.back().current.data() + kNodeRight, kNoPage);
    }
    const int capacity = kInteriorSpace / (keyLength_ + 8);
    if (levels_[level].count == capacity) XBASE_RETURN_IF_ERROR(EndInterior(level));
    Level& l = levels_[level];
    uint8_t* e = l.current.data() + kInteriorEntries + size_t(l.count) * size_t(keyLength_ + 8);
    std::memcpy(e, key, size_t(keyLength_));
    PutBE32(e + keyLength_, recno);
    PutBE32(e + keyLength_ + 4, child);
    ++l.count;
    return Status::Ok();
}

Status CdxBuilder::EndInterior(size_t level) {
    const uint32_t off = pages_->AllocateAtEnd(1);
    std::vector<uint8_t> done;
    {
        Level& l = levels_[level];
        PutLE16(l.current.data() + kNodeCount, uint16_t(l.count));
        PutLE32(l.current.data() + kNodeLeft, l.lastOffset);
        if (!l.pending.empty()) {
            PutLE32(l.pending.data() + kNodeRight, off);
            XBASE_RETURN_IF_ERROR(file_->Write(l.pendingOffset, l.pending.data(), kPageSize));
        }
        l.pending.swap(l.current);
        l.pendingOffset = off;
        l.lastOffset = off;
        ++l.finished;
        l.current.assign(kPageSize, 0);
        PutLE32(l.current.data() + kNodeLeft, kNoPage);
        PutLE32(l.current.data() + kNodeRight, kNoPage);
        l.count = 0;
    }
    const uint8_t* p = levels_[level].pending.data();
    const int n = GetLE16(p + kNodeCount);
    const uint8_t* last = p + kInteriorEntries + size_t(n - 1) * size_t(keyLength_ + 8);
    std::vector<char> key(reinterpret_cast<const char*>(last),
                          reinterpret_cast<const char*>(last) + keyLength_);
    return PushUp(level + 1, key.data(), GetBE32(last + keyLength_), off);
}

Status CdxBuilder::Finish(uint32_t* root) {
    if (leaves_ == 0 && !leaf_) XBASE_RETURN_IF_ERROR(StartLeaf());
    if (leaf_) XBASE_RETURN_IF_ERROR(EndLeaf());
    if (leaves_ == 1) {
        uint8_t* only = chunk_.data() + (lastLeafOffset_ - chunkBase_);
        PutLE16(only + kNodeAttributes, kAttrLeaf | kAttrRoot);
        levels_.clear();
        *root = lastLeafOffset_;
    }
    XBASE_RETURN_IF_ERROR(WriteChunk());
    // Give back the chunk's unused pages.
    const uint64_t chunkEnd = uint64_t(chunkBase_) + uint64_t(chunkPages_) * kPageSize;
    if (pages_->fileEnd() == chunkEnd) {
        pages_->SetFileEnd(uint64_t(chunkBase_) + uint64_t(chunkUsed_) * kPageSize);
    } else {
        for (uint32_t s = chunkUsed_; s < chunkPages_; ++s) {
            XBASE_RETURN_IF_ERROR(pages_->FreePage(chunkBase_ + s * kPageSize));
        }
    }
    if (leaves_ == 1) return Status::Ok();
    for (size_t level = 0; level < levels_.size(); ++level) {
        if (levels_[level].count > 0) XBASE_RETURN_IF_ERROR(EndInterior(level));
        Level& l = levels_[level];
        if (l.finished == 1) {
            PutLE16(l.pending.data() + kNodeAttributes, kAttrRoot);
            XBASE_RETURN_IF_ERROR(file_->Write(l.pendingOffset, l.pending.data(), kPageSize));
            *root = l.pendingOffset;
            return Status::Ok();
        }
        XBASE_RETURN_IF_ERROR(file_->Write(l.pendingOffset, l.pending.data(), kPageSize));
    }
    return Status::Error(file_->path() + ": index build ended without a root (internal)");
}

}  // namespace xbase
