#include "xbase/CdxInterior.h"

#include <cstring>

#include "xbase/CdxLeaf.h"

namespace xbase {

using namespace cdx;

namespace {
// Header, a full page of entries and one entry more (at most 240 + 8 bytes).
constexpr size_t kBufferSize = kInteriorEntries + kInteriorSpace + kMaxKeyLength + 8;
}  // namespace

void CdxInterior::Reset(int keyLength) {
    keyLength_ = keyLength;
    buf_.assign(kBufferSize, 0);
    setLeft(kNoPage);
    setRight(kNoPage);
}

Status CdxInterior::Load(const uint8_t* page, int keyLength, uint64_t fileEnd,
                         const std::string& file, uint32_t offset) {
    auto fault = [&](const std::string& what) {
        return Status::Error(file + ": index page at offset " + std::to_string(offset) + ": " +
                             what);
    };
    keyLength_ = keyLength;
    buf_.assign(kBufferSize, 0);
    std::memcpy(buf_.data(), page, kPageSize);
    if (attributes() > kAttrRoot) return fault("unknown page attributes");
    const int n = count();
    if (n < 1) return fault("interior page without entries");
    if (n > capacity()) return fault("entry count does not fit the page");
    for (int i = 0; i < n; ++i) {
        const uint32_t c = child(i);
        if (c % kPageSize != 0 || c < kHeaderSize || uint64_t(c) + kPageSize > fileEnd) {
            return fault("child pointer " + std::to_string(c) + " of entry " + std::to_string(i) +
                         " is outside the file or off a page boundary");
        }
        if (i > 0 && CompareEntry(key(i - 1), recno(i - 1), key(i), recno(i), keyLength) >= 0) {
            return fault("keys out of order at entry " + std::to_string(i));
        }
    }
    // Bytes past the last entry are not ours to keep.
    std::memset(buf_.data() + kInteriorEntries + size_t(n) * Stride(), 0,
                kBufferSize - kInteriorEntries - size_t(n) * Stride());
    return Status::Ok();
}

int CdxInterior::LowerBound(const char* k, uint32_t rec) const {
    int lo = 0, hi = count();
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
    uint8_t* e = Entry(i);
    std::memcpy(e, k, size_t(keyLength_));
    put32be(e + keyLength_, rec);
}

void CdxInterior::Insert(int pos, const char* k, uint32_t rec, uint32_t c) {
    const int n = count();
    uint8_t* e = Entry(pos);
    std::memmove(e + Stride(), e, size_t(n - pos) * Stride());
    std::memcpy(e, k, size_t(keyLength_));
    put32be(e + keyLength_, rec);
    put32be(e + keyLength_ + 4, c);
    SetCount(n + 1);
}

void CdxInterior::Erase(int pos) {
    const int n = count();
    uint8_t* e = Entry(pos);
    std::memmove(e, e + Stride(), size_t(n - pos - 1) * Stride());
    std::memset(Entry(n - 1), 0, Stride());
    SetCount(n - 1);
}

void CdxInterior::MoveTailTo(int from, CdxInterior* r) {
    const int n = count();
    r->Reset(keyLength_);
    std::memcpy(r->Entry(0), Entry(from), size_t(n - from) * Stride());
    r->SetCount(n - from);
    std::memset(Entry(from), 0, size_t(n - from) * Stride());
    SetCount(from);
}

void CdxInterior::AppendAll(const CdxInterior& next) {
    const int n = count();
    const int m = next.count();
    std::memcpy(Entry(n), next.Entry(0), size_t(m) * Stride());
    SetCount(n + m);
}

}  // namespace xbase
