#pragma once
// One interior page of a compact index tree, kept in its on-disk form: entries
// of key, record number and child page at fixed places, so a lookup is a
// binary search on the page bytes and an edit moves bytes within the page.
// The buffer has room for one entry over the page's capacity, which a split
// removes before the page is written.

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/CdxFormat.h"
#include "xbase/Status.h"

namespace xbase {

class CdxInterior {
  public:
    CdxInterior() = default;
    CdxInterior(const CdxInterior&) = default;
    CdxInterior& operator=(const CdxInterior&) = default;

    // An empty page (no entries, no siblings, not root).
    void Reset(int keyLength);
    // Copies and checks an interior page: attributes, entry count, child pointers
    // (page aligned, inside [kHeaderSize, fileEnd)), strictly ascending entries.
    Status Load(const uint8_t* page, int keyLength, uint64_t fileEnd, const std::string& file,
                uint32_t offset);
    // The page as written to disk. REQUIRES: Fits().
    const uint8_t* bytes() const { return buf_.data(); }

    int keyLength() const { return keyLength_; }
    int count() const { return cdx::get16(buf_.data() + cdx::kNodeCount); }
    int capacity() const { return cdx::kInteriorSpace / (keyLength_ + 8); }
    bool Fits() const { return count() <= capacity(); }

    uint16_t attributes() const { return cdx::get16(buf_.data() + cdx::kNodeAttributes); }
    void setAttributes(uint16_t a) { cdx::put16(buf_.data() + cdx::kNodeAttributes, a); }
    uint32_t left() const { return cdx::get32(buf_.data() + cdx::kNodeLeft); }
    uint32_t right() const { return cdx::get32(buf_.data() + cdx::kNodeRight); }
    void setLeft(uint32_t p) { cdx::put32(buf_.data() + cdx::kNodeLeft, p); }
    void setRight(uint32_t p) { cdx::put32(buf_.data() + cdx::kNodeRight, p); }

    const char* key(int i) const { return reinterpret_cast<const char*>(Entry(i)); }
    uint32_t recno(int i) const { return cdx::get32be(Entry(i) + keyLength_); }
    uint32_t child(int i) const { return cdx::get32be(Entry(i) + keyLength_ + 4); }

    // First entry not below (key, recno); count() when every entry is below.
    int LowerBound(const char* key, uint32_t recno) const;
    bool KeyIs(int i, const char* key, uint32_t recno) const;
    void SetKey(int i, const char* key, uint32_t recno);
    void Insert(int pos, const char* key, uint32_t recno, uint32_t child);
    void Erase(int pos);
    // Entries [from, count) move to `right` (which is reset first).
    void MoveTailTo(int from, CdxInterior* right);
    void AppendAll(const CdxInterior& next);

    size_t MemoryBytes() const { return sizeof(CdxInterior) + buf_.capacity(); }

  private:
    uint8_t* Entry(int i) { return buf_.data() + cdx::kInteriorEntries + size_t(i) * Stride(); }
    const uint8_t* Entry(int i) const {
        return buf_.data() + cdx::kInteriorEntries + size_t(i) * Stride();
    }
    size_t Stride() const { return size_t(keyLength_) + 8; }
    void SetCount(int n) { cdx::put16(buf_.data() + cdx::kNodeCount, uint16_t(n)); }

    int keyLength_ = 0;
    std::vector<uint8_t> buf_;
};

}  // namespace xbase
