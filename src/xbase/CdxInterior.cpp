/*
 * Reads, checks and edits interior pages of the index tree, either in place over page bytes the
 * caller keeps alive or in a private buffer with room for one entry beyond the page's capacity.
 * Load checks a page before copying it. Edits work only on an owned buffer: they shift fixed-size
 * entries of key, big-endian record number and big-endian child offset, then rewrite the header
 * count. Insert may leave one entry too many, which MoveTailTo then moves into a fresh page.
 */
#include "xbase/CdxInterior.h"

#include <cstring>

#include "xbase/CdxLeaf.h"

namespace xbase {

using namespace cdx;

namespace {
// Header, a full page of entries and one entry more (at most 240 + 8 bytes).
constexpr size_t kBufferSize = kInteriorEntries + kInteriorSpace + kMaxKeyLength + 8;
}  // namespace

CdxInterior& CdxInterior::operator=(const CdxInterior& other) {
    if (this == &other) return *this;
    keyLength_ = other.keyLength_;
    buf_ = other.buf_;
    // A copy of a view views the same page bytes, but a copy of an owned page must point at its
    // own new buffer rather than at the other's.
    data_ = buf_.empty() ? other.data_ : buf_.data();
    return *this;
}

Status CdxInterior::Check(const uint8_t* page, int keyLength, uint64_t fileEnd,
                          const std::string& file, uint32_t offset) {
    auto fault = [&](const std::string& what) {
        return Status::Error(file + ": index page at offset " + std::to_string(offset) + ": " +
                             what);
    };
    const uint16_t attributes = GetLE16(page + kNodeAttributes);
    if (attributes > kAttrRoot) return fault("unknown page attributes");
    const int n = GetLE16(page + kNodeCount);
    if (n < 1) return fault("interior page without entries");
    if (n > kInteriorSpace / (keyLength + 8)) return fault("entry count does not fit the page");
    const size_t stride = size_t(keyLength) + 8;
    const uint8_t* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = page + kInteriorEntries + size_t(i) * stride;
        const uint32_t c = GetBE32(e + keyLength + 4);
        // The sum is taken in 64 bits so that a child near the top of the 32-bit range cannot wrap
        // below fileEnd. The whole child page, not only its first byte, must lie inside the file.
        if (c % kPageSize != 0 || c < kHeaderSize || uint64_t(c) + kPageSize > fileEnd) {
            return fault("child pointer " + std::to_string(c) + " of entry " + std::to_string(i) +
                         " is outside the file or off a page boundary");
        }
        // An equal neighbour is rejected too, because entries must rise strictly by key and then
        // by record number.
        if (prev && CompareEntry(reinterpret_cast<const char*>(prev), GetBE32(prev + keyLength),
                                 reinterpret_cast<const char*>(e), GetBE32(e + keyLength),
                                 keyLength) >= 0) {
            return fault("keys out of order at entry " + std::to_string(i));
        }
        prev = e;
    }
    return Status::Ok();
}

void CdxInterior::Reset(int keyLength) {
    keyLength_ = keyLength;
    // The zeroed buffer gives count 0 and attributes 0, so the page is neither leaf nor root until
    // setAttributes is called.
    buf_.assign(kBufferSize, 0);
    data_ = buf_.data();
    setLeft(kNoPage);
    setRight(kNoPage);
}

Status CdxInterior::Load(const uint8_t* page, int keyLength, uint64_t fileEnd,
                         const std::string& file, uint32_t offset) {
    XBASE_RETURN_IF_ERROR(Check(page, keyLength, fileEnd, file, offset));
    View(page, keyLength);
    Own();
    return Status::Ok();
}

void CdxInterior::View(const uint8_t* page, int keyLength) {
    keyLength_ = keyLength;
    buf_.clear();
    buf_.shrink_to_fit();
    data_ = page;
}

void CdxInterior::Own() {
    if (owned()) return;
    std::vector<uint8_t> b(kBufferSize, 0);
    // Only the header and the count() entries are copied, and the rest of the buffer stays zero;
    // Erase and MoveTailTo keep it that way by zeroing the slots they free.
    const size_t used = kInteriorEntries + size_t(count()) * Stride();
    std::memcpy(b.data(), data_, used);  // bytes past the entries are not ours to keep
    buf_.swap(b);
    data_ = buf_.data();
}

int CdxInterior::LowerBound(const char* k, uint32_t rec) const {
    int lo = 0, hi = count();
    // lo only moves past entries below (k, rec) and hi only falls onto entries not below, so they
    // meet at the first entry not below; an empty page gives 0.
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (CompareEntry(key(mid), recno(mid), k, rec, keyLength_) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

bool CdxInterior::KeyIs(int i, const char* k, uint32_t rec) const {
    return recno(i) == rec && std::memcmp(key(i), k, size_t(keyLength_)) == 0;
}

void CdxInterior::SetKey(int i, const char* k, uint32_t rec) {
    uint8_t* e = MutableEntry(i);
    // memmove is used because k may point at an entry of this same page.
    std::memmove(e, k, size_t(keyLength_));
    PutBE32(e + keyLength_, rec);
}

void CdxInterior::Insert(int pos, const char* k, uint32_t rec, uint32_t c) {
    const int n = count();
    uint8_t* e = MutableEntry(pos);
    // Entries from pos on move one stride right. The buffer's spare slot gives room when the page
    // is already full, which leaves count() above capacity() until a split.
    std::memmove(e + Stride(), e, size_t(n - pos) * Stride());
    std::memcpy(e, k, size_t(keyLength_));
    PutBE32(e + keyLength_, rec);
    PutBE32(e + keyLength_ + 4, c);
    SetCount(n + 1);
}

void CdxInterior::Erase(int pos) {
    const int n = count();
    uint8_t* e = MutableEntry(pos);
    std::memmove(e, e + Stride(), size_t(n - pos - 1) * Stride());
    // The vacated last slot is zeroed so that the written page carries no stale bytes past its
    // entries.
    std::memset(MutableEntry(n - 1), 0, Stride());
    SetCount(n - 1);
}

void CdxInterior::MoveTailTo(int from, CdxInterior* r) {
    const int n = count();
    r->Reset(keyLength_);
    std::memcpy(r->MutableEntry(0), Entry(from), size_t(n - from) * Stride());
    r->SetCount(n - from);
    std::memset(MutableEntry(from), 0, size_t(n - from) * Stride());
    SetCount(from);
}

void CdxInterior::AppendAll(const CdxInterior& next) {
    const int n = count();
    const int m = next.count();
    // This copies next's entries without checking their order or the total count, so the caller
    // must ensure both.
    std::memcpy(MutableEntry(n), next.Entry(0), size_t(m) * Stride());
    SetCount(n + m);
}

}  // namespace xbase
