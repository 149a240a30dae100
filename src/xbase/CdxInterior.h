#pragma once
// One interior page of a compact index tree in its on-disk form: entries of
// key, record number and child page at fixed places, so a lookup is a binary
// search on the page bytes.
//
// A CdxInterior either views page bytes it does not own (a page read in place
// from the file map, valid while the map is) or owns a copy it may edit. An
// owned buffer has room for one entry over the page's capacity, which a split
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
    CdxInterior(const CdxInterior& other) { *this = other; }
    CdxInterior& operator=(const CdxInterior& other);

    // Checks an interior page: attributes, entry count, child pointers (page
    // aligned, inside [kHeaderSize, fileEnd)), strictly ascending entries.
    static Status Check(const uint8_t* page, int keyLength, uint64_t fileEnd,
                        const std::string& file, uint32_t offset);

    // An owned empty page (no entries, no siblings, not root).
    void Reset(int keyLength);
    // Checks the page and keeps an owned copy.
    Status Load(const uint8_t* page, int keyLength, uint64_t fileEnd, const std::string& file,
                uint32_t offset);
    // Views checked page bytes without copying them.
    void View(const uint8_t* page, int keyLength);
    // Turns a view into an owned copy.
    void Own();
    bool owned() const { return !buf_.empty(); }

    // The page as written to disk. REQUIRES: Fits().
    const uint8_t* bytes() const { return data_; }

    int keyLength() const { return keyLength_; }
    int count() const { return GetLE16(data_ + cdx::kNodeCount); }
    int capacity() const { return cdx::kInteriorSpace / (keyLength_ + 8); }
    bool Fits() const { return count() <= capacity(); }

    uint16_t attributes() const { return GetLE16(data_ + cdx::kNodeAttributes); }
    uint32_t left() const { return GetLE32(data_ + cdx::kNodeLeft); }
    uint32_t right() const { return GetLE32(data_ + cdx::kNodeRight); }

    const char* key(int i) const { return reinterpret_cast<const char*>(Entry(i)); }
    uint32_t recno(int i) const { return GetBE32(Entry(i) + keyLength_); }
    uint32_t child(int i) const { return GetBE32(Entry(i) + keyLength_ + 4); }

    // First entry not below (key, recno); count() when every entry is below.
    int LowerBound(const char* key, uint32_t recno) const;
    bool KeyIs(int i, const char* key, uint32_t recno) const;

    // Edits. REQUIRES: owned().
    void setAttributes(uint16_t a) { PutLE16(buf_.data() + cdx::kNodeAttributes, a); }
    void setLeft(uint32_t p) { PutLE32(buf_.data() + cdx::kNodeLeft, p); }
    void setRight(uint32_t p) { PutLE32(buf_.data() + cdx::kNodeRight, p); }
    void SetKey(int i, const char* key, uint32_t recno);
    void Insert(int pos, const char* key, uint32_t recno, uint32_t child);
    void Erase(int pos);
    // Entries [from, count) move to `right` (which is reset first).
    void MoveTailTo(int from, CdxInterior* right);
    void AppendAll(const CdxInterior& next);

    // Gives back the owned buffer (the object is then an empty view).
    void Release() {
        std::vector<uint8_t>().swap(buf_);
        data_ = nullptr;
    }

    size_t MemoryBytes() const { return sizeof(CdxInterior) + buf_.capacity(); }

  private:
    const uint8_t* Entry(int i) const {
        return data_ + cdx::kInteriorEntries + size_t(i) * Stride();
    }
    uint8_t* MutableEntry(int i) {
        return buf_.data() + cdx::kInteriorEntries + size_t(i) * Stride();
    }
    size_t Stride() const { return size_t(keyLength_) + 8; }
    void SetCount(int n) { PutLE16(buf_.data() + cdx::kNodeCount, uint16_t(n)); }

    int keyLength_ = 0;
    const uint8_t* data_ = nullptr;  // buf_.data() when owned
    std::vector<uint8_t> buf_;
};

}  // namespace xbase
