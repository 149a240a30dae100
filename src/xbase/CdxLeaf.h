#pragma once
// One leaf page of a compact index tree, decoded: the keys unpacked to their
// full length, one after another, with their record numbers. The leaf keeps
// the byte count its compressed form needs, so callers can tell whether it
// still fits its page after an insert without encoding it.
//
// Entries are kept in (key, record number) order, strictly ascending. Keys
// are compared with memcmp; a key's dropped trailing bytes are blanks.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xbase/CdxFormat.h"
#include "xbase/Status.h"

namespace xbase {

class CdxLeaf {
  public:
    CdxLeaf() = default;
    CdxLeaf(const CdxLeaf&) = default;
    CdxLeaf& operator=(const CdxLeaf&) = default;

    // An empty leaf (no entries, no siblings).
    void Reset(int keyLength);

    // Decodes and checks a leaf page: packing, counts, that the keys fit the
    // page and come in strictly ascending order. `file` and `offset` only name
    // the page in an error. With `forEdit` the leaf is ready for Insert/Erase.
    // Without `checkOrder` the order is trusted (a page we checked or wrote).
    Status Decode(const uint8_t* page, int keyLength, const std::string& file, uint32_t offset,
                  bool forEdit, bool checkOrder = true);
    // Writes the page. REQUIRES: Fits(), and the leaf was decoded for edit or
    // built with Insert/Append.
    void Encode(uint8_t* page) const;

    int keyLength() const { return keyLength_; }
    int count() const { return count_; }
    const char* key(int i) const { return keys_.data() + size_t(i) * size_t(keyLength_); }
    uint32_t recno(int i) const { return recnos_[size_t(i)]; }

    uint16_t attributes = cdx::kAttrLeaf;
    uint32_t left = cdx::kNoPage;
    uint32_t right = cdx::kNoPage;

    // First position whose entry is not below (key, recno); count() if none.
    int LowerBound(const char* key, uint32_t recno) const;

    // The same in a leaf page whose key order was checked before, without
    // decoding the page: an entry is compared with `key` only from the first
    // byte it does not share with the entry before it, and not at all when
    // that entry already differed from `key` before that byte. Gives the
    // entry's place (the page's count when every entry is below), and when
    // there is one, its record number and key (keyLength bytes to `found`).
    // `file` and `offset` only name the page in an error.
    // REQUIRES: `key` holds keyLength bytes.
    static Status FindInPage(const uint8_t* page, int keyLength, const char* key, uint32_t recno,
                             const std::string& file, uint32_t offset, int* pos,
                             uint32_t* foundRecno, char* found);

    void Insert(int pos, const char* key, uint32_t recno);
    void Erase(int pos);
    // Entries [from, count) move to `right` (which is reset first).
    void MoveTailTo(int from, CdxLeaf* right);
    // Appends every entry of `next`, whose entries all sort after ours.
    void AppendAll(const CdxLeaf& next);

    // Bytes the entry area needs (at most cdx::kLeafSpace to fit).
    int UsedBytes() const;
    bool Fits() const { return UsedBytes() <= cdx::kLeafSpace; }
    // UsedBytes() after appending (key, recno) at the end.
    int UsedBytesAfterAppend(const char* key, uint32_t recno) const;
    // UsedBytes() of this leaf followed by `next`.
    int UsedBytesMergedWith(const CdxLeaf& next) const;
    // Position that splits the leaf into two halves of about equal size.
    int HalfPoint() const;

    // Gives back all memory (the leaf is then empty).
    void Release();

    // Approximate heap bytes held, for the page cache's budget.
    size_t MemoryBytes() const;

  private:
    int Trailing(const char* key) const;
    int Shared(int prevTrail, const char* prev, const char* key, int trail) const;
    void Rebookkeep();

    int keyLength_ = 0;
    int count_ = 0;
    std::vector<char> keys_;
    std::vector<uint32_t> recnos_;
    // Compression bookkeeping, by our rules (see CdxFormat.h).
    std::vector<uint8_t> dup_;
    std::vector<uint8_t> trail_;
    int stored_ = 0;         // key bytes stored, all entries
    uint32_t maxRecno_ = 0;  // upper bound of the record numbers held
};

// Length of the common prefix of a and b, at most n, compared a word at a time.
inline int CommonPrefix(const char* a, const char* b, int n) {
    int i = 0;
    while (i + 8 <= n) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + (__builtin_ctzll(x ^ y) >> 3);
        i += 8;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Number of blanks that end the n-byte key. Keys are often mostly trailing
// blanks (a short text in a wide field), so whole words are compared first.
inline int TrailingBlanks(const char* key, int n) {
    const uint64_t blanks = 0x2020202020202020ull;
    int end = n;
    while (end >= 8) {
        uint64_t w;
        std::memcpy(&w, key + end - 8, 8);
        if (w != blanks) break;
        end -= 8;
    }
    while (end > 0 && key[end - 1] == ' ') --end;
    return n - end;
}

// memcmp's order of two n-byte keys, compared eight bytes at a time (the
// last eight overlapping the ones before): keys are short, and a call to
// memcmp for each step of a search cost more than the comparing.
inline int CompareKeys(const char* a, const char* b, int n) {
    if (n < 8 || std::endian::native != std::endian::little) {
        return std::memcmp(a, b, size_t(n));
    }
    auto order = [](uint64_t x, uint64_t y) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
        return x < y ? -1 : 1;
    };
    uint64_t x, y;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return order(x, y);
    }
    if (i == n) return 0;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y ? 0 : order(x, y);
}

// Three-way comparison of index entries: key bytes, then record number.
inline int CompareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, int keyLength) {
    const int c = CompareKeys(a, b, keyLength);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace xbase
