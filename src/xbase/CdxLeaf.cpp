/*
 * Decodes leaf pages of the compact index into full-length keys and record numbers, edits them,
 * and encodes them back. On the page, fixed-width little-endian entries follow the header; each
 * packs a record number, a count of leading bytes shared with the previous key and a count of
 * dropped trailing blanks. The remaining key bytes are stored backwards from the page's end.
 * Insert, Erase and Rebookkeep keep dup_, trail_, stored_ and maxRecno_ in step, so UsedBytes
 * tells whether the leaf fits without encoding it, while FindInPage searches a page without
 * decoding it.
 */
#include "xbase/CdxLeaf.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xbase {

using namespace cdx;

namespace {

// Decoding copies and fills keys eight bytes at a time instead of calling
// memcpy/memset for every few bytes (most of a seek's time went there). These
// may read and write up to 7 bytes past n: callers leave that room, and the
// bytes past n are written again afterwards.
void CopyWords(char* dst, const void* src, int n) {
    const char* s = static_cast<const char*>(src);
    // For example, n = 5 copies one 8-byte word, and n = 0 copies nothing.
    for (int i = 0; i < n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        std::memcpy(dst + i, &w, 8);
    }
}

void FillBlanks(char* dst, int n) {
    const uint64_t blanks = 0x2020202020202020ull;
    for (int i = 0; i < n; i += 8) std::memcpy(dst + i, &blanks, 8);
}

// The little-endian number in the n (1 to 8) bytes at p, which lie at `at`
// in a page: one load when eight bytes fit in the page.
uint64_t LoadEntry(const uint8_t* p, size_t at, int n) {
    uint64_t v = 0;
    // Masking with (1 << 8n) - 1 keeps the n low bytes, for example 0xFFFFFF when n = 3. The n = 8
    // case is taken whole because a 64-bit shift is undefined.
    if (at + 8 <= kPageSize && std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
        return n == 8 ? v : v & ((uint64_t(1) << (8 * n)) - 1);
    }
    // Near the page's end, or on a big-endian machine, the value is built up from its highest byte
    // down.
    for (int b = n - 1; b >= 0; --b) v = (v << 8) | p[b];
    return v;
}

// A leaf page's entry count and how its entries are packed, as its header
// says (unchecked).
struct LeafHeader {
    int count;
    uint32_t recMask;
    uint8_t dupMask, trailMask;
    int recBits, dupBits, trailBits, entryBytes;
};

LeafHeader ReadLeafHeader(const uint8_t* page) {
    // These initializers follow the field order of LeafHeader, which the structured bindings in
    // Decode and FindInPage also depend on.
    return {GetLE16(page + kNodeCount), GetLE32(page + kLeafRecnoMask), page[kLeafDupMask],
            page[kLeafTrailMask],       page[kLeafRecnoBits],           page[kLeafDupBits],
            page[kLeafTrailBits],       page[kLeafEntryBytes]};
}

Status LeafFault(const std::string& file, uint32_t offset, const std::string& what) {
    return Status::Error(file + ": leaf page at offset " + std::to_string(offset) + ": " + what);
}

}  // namespace

void CdxLeaf::Reset(int keyLength) {
    keyLength_ = keyLength;
    count_ = 0;
    keys_.clear();
    recnos_.clear();
    dup_.clear();
    trail_.clear();
    stored_ = 0;
    maxRecno_ = 0;
    attributes = kAttrLeaf;
    left = kNoPage;
    right = kNoPage;
}

int CdxLeaf::Trailing(const char* key) const {
    return TrailingBlanks(key, keyLength_);
}

// Leading bytes `key` may share with `prev`: never into the previous key's
// dropped trailing blanks, never into its own.
int CdxLeaf::Shared(int prevTrail, const char* prev, const char* key, int trail) const {
    // Example with keyLength 10: prev "ABC" (7 trailing blanks) and key "ABCD" (6) give limit 3,
    // and so dup 3. The limit keeps dup + trail within keyLength, which Decode demands.
    int limit = std::min(keyLength_ - prevTrail, keyLength_ - trail);
    return CommonPrefix(prev, key, limit);
}

// Recomputes every compression count from the keys themselves. This is needed after whole ranges
// of entries move, when a first entry gains or loses its predecessor.
void CdxLeaf::Rebookkeep() {
    dup_.resize(size_t(count_));
    trail_.resize(size_t(count_));
    stored_ = 0;
    maxRecno_ = 0;
    for (int i = 0; i < count_; ++i) {
        int t = Trailing(key(i));
        int d = i == 0 ? 0 : Shared(trail_[size_t(i) - 1], key(i - 1), key(i), t);
        trail_[size_t(i)] = uint8_t(t);
        dup_[size_t(i)] = uint8_t(d);
        stored_ += keyLength_ - d - t;
        maxRecno_ = std::max(maxRecno_, recnos_[size_t(i)]);
    }
}

Status CdxLeaf::Decode(const uint8_t* page, int keyLength, const std::string& file, uint32_t offset,
                       bool forEdit, bool checkOrder) {
    auto fault = [&](const std::string& what) { return LeafFault(file, offset, what); };
    keyLength_ = keyLength;
    attributes = GetLE16(page + kNodeAttributes);
    left = GetLE32(page + kNodeLeft);
    right = GetLE32(page + kNodeRight);
    if (attributes > 3 || !(attributes & kAttrLeaf)) return fault("not a leaf page");
    const auto [count, recMask, dupMask, trailMask, recBits, dupBits, trailBits, entryBytes] =
        ReadLeafHeader(page);
    // An empty page has no entries to unpack, so its packing fields go unchecked.
    if (count > 0) {
        if (entryBytes < 1 || entryBytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 ||
            trailBits > 8 || recBits + dupBits + trailBits > entryBytes * 8) {
            return fault("impossible entry packing");
        }
        if (recMask != maskOf(recBits) || dupMask != maskOf(dupBits) ||
            trailMask != maskOf(trailBits)) {
            return fault("entry masks do not match their bit counts");
        }
        if (count * entryBytes > kLeafSpace) return fault("entry count does not fit the page");
    }
    count_ = count;
    // Room past the last key for the word-wise copies; cut off at the end.
    keys_.resize(size_t(count) * size_t(keyLength) + 8);
    recnos_.resize(size_t(count));
    // For editing, the page's own counts are the bookkeeping: they are a valid
    // packing of these keys, and entries inserted later are packed by ours.
    dup_.resize(forEdit ? size_t(count) : 0);
    trail_.resize(forEdit ? size_t(count) : 0);
    stored_ = 0;
    maxRecno_ = 0;
    // Key bytes are taken backwards from the page's end, with entry i's bytes just below entry
    // i-1's. keyEnd must stay at or above the end of the entry area.
    int keyEnd = int(kPageSize);
    const int entriesEnd = int(kLeafEntries) + count * entryBytes;
    for (int i = 0; i < count; ++i) {
        const size_t at = kLeafEntries + size_t(i) * size_t(entryBytes);
        const uint64_t v = LoadEntry(page + at, at, entryBytes);
        const uint32_t rec = uint32_t(v & recMask);
        const int dup = int((v >> recBits) & dupMask);
        const int trail = int((v >> (recBits + dupBits)) & trailMask);
        if (rec == 0) return fault("entry " + std::to_string(i) + " has record number 0");
        // The first entry has no predecessor to share with, so its dup must be 0; this also keeps
        // the copy below from reading before keys_.
        if (dup + trail > keyLength || (i == 0 && dup != 0)) {
            return fault("entry " + std::to_string(i) + " has impossible key counts");
        }
        const int stored = keyLength - dup - trail;
        keyEnd -= stored;
        if (keyEnd < entriesEnd) return fault("key bytes overrun the entries");
        char* k = keys_.data() + size_t(i) * size_t(keyLength);
        // Left to right: each step's overshoot lands where the next writes.
        CopyWords(k, k - keyLength, dup);
        // The word-wise copy reads up to 7 bytes past the stored bytes, so it is used only when
        // those bytes still lie inside the page.
        if (keyEnd + ((stored + 7) & ~7) <= int(kPageSize)) {
            CopyWords(k + dup, page + keyEnd, stored);
        } else {
            std::memcpy(k + dup, page + keyEnd, size_t(stored));  // the page's last bytes
        }
        // Up to 7 blanks of overshoot land either in the next key's slot, which is written next,
        // or in the 8 spare bytes that are cut off after the loop.
        FillBlanks(k + dup + stored, trail);
        recnos_[size_t(i)] = rec;
        if (checkOrder && i > 0 &&
            CompareEntry(k - keyLength, recnos_[size_t(i) - 1], k, rec, keyLength) >= 0) {
            return fault("keys out of order at entry " + std::to_string(i));
        }
        // Without forEdit, dup_ and trail_ stay empty and stored_ stays zero, so such a leaf can
        // be searched but not encoded.
        if (forEdit) {
            dup_[size_t(i)] = uint8_t(dup);
            trail_[size_t(i)] = uint8_t(trail);
            stored_ += stored;
            if (rec > maxRecno_) maxRecno_ = rec;
        }
    }
    keys_.resize(size_t(count) * size_t(keyLength));
    return Status::Ok();
}

void CdxLeaf::Encode(uint8_t* page) const {
    // The packing follows the actual highest record number rather than maxRecno_, which Erase
    // never lowers, so after erasures the entries may become narrower.
    uint32_t maxRec = 0;
    for (int i = 0; i < count_; ++i) maxRec = std::max(maxRec, recnos_[size_t(i)]);
    const LeafPacking p = leafPackingFor(keyLength_, maxRec);
    std::memset(page, 0, kPageSize);
    PutLE16(page + kNodeAttributes, attributes);
    PutLE16(page + kNodeCount, uint16_t(count_));
    PutLE32(page + kNodeLeft, left);
    PutLE32(page + kNodeRight, right);
    putLeafPacking(page, p);
    int keyEnd = int(kPageSize);
    uint8_t* e = page + kLeafEntries;
    for (int i = 0; i < count_; ++i) {
        const int dup = dup_[size_t(i)];
        const int trail = trail_[size_t(i)];
        // dup and trail both use countBits: dup starts at bit recnoBits and trail at recnoBits +
        // countBits. The bytes are then written lowest first.
        uint64_t v = uint64_t(recnos_[size_t(i)]) | uint64_t(dup) << p.recnoBits |
                     uint64_t(trail) << (p.recnoBits + p.countBits);
        for (int b = 0; b < p.entryBytes; ++b) {
            e[b] = uint8_t(v);
            v >>= 8;
        }
        e += p.entryBytes;
        const int stored = keyLength_ - dup - trail;
        keyEnd -= stored;
        std::memcpy(page + keyEnd, key(i) + dup, size_t(stored));
    }
    const int used = count_ * p.entryBytes + stored_;
    // The free-space field is clamped at 0 instead of wrapping if the leaf does not fit.
    PutLE16(page + kLeafFreeSpace, uint16_t(used <= kLeafSpace ? kLeafSpace - used : 0));
}

int CdxLeaf::LowerBound(const char* k, uint32_t rec) const {
    int lo = 0, hi = count_;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (CompareEntry(key(mid), recnos_[size_t(mid)], k, rec, keyLength_) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

Status CdxLeaf::FindInPage(const uint8_t* page, int keyLength, const char* key, uint32_t recno,
                           const std::string& file, uint32_t offset, int* pos, uint32_t* foundRecno,
                           char* found) {
    auto fault = [&](const std::string& what) { return LeafFault(file, offset, what); };
    const auto [count, recMask, dupMask, trailMask, recBits, dupBits, trailBits, entryBytes] =
        ReadLeafHeader(page);
    *pos = count;
    if (count == 0) return Status::Ok();
    if (entryBytes < 1 || entryBytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 ||
        count * entryBytes > kLeafSpace) {
        return fault("impossible entry packing");
    }
    // `key` holds only blanks from `keyEnd` on.
    const int keyEnd = keyLength - TrailingBlanks(key, keyLength);
    const int entriesEnd = int(kLeafEntries) + count * entryBytes;
    // The entries before the one at hand are all below (key, recno), the
    // last of them sharing its first `shared` bytes with `key`.
    int shared = 0;
    int keyAt = int(kPageSize);
    for (int i = 0; i < count; ++i) {
        const size_t at = kLeafEntries + size_t(i) * size_t(entryBytes);
        const uint64_t v = LoadEntry(page + at, at, entryBytes);
        const int dup = int((v >> recBits) & dupMask);
        const int trail = int((v >> (recBits + dupBits)) & trailMask);
        const int stored = keyLength - dup - trail;
        keyAt -= stored;
        // The unsigned comparison also catches a negative stored count, that is, dup + trail above
        // keyLength.
        if (unsigned(stored) > unsigned(keyLength) || keyAt < entriesEnd) {
            return fault("entry " + std::to_string(i) + " has impossible key counts");
        }
        // Sharing byte `shared` with the entry before, which is below `key`
        // there: so is this one.
        if (dup > shared) continue;
        // Its bytes from `dup` on are the stored ones, then blanks; those
        // before are `key`'s.
        const char* bytes = reinterpret_cast<const char*>(page) + keyAt;
        // The entry's first dup bytes equal key's, since dup is at most shared. Example with
        // keyLength 4 and key "ABD ": entry "ABC " (dup 0) differs at byte 2, giving order -1 and
        // shared 2; then "ABCX" (dup 3) is skipped as below; then "ABE " (dup 2) is above at its
        // first stored byte, so the result is position 2.
        const int same = CommonPrefix(bytes, key + dup, stored);
        int order = 0;
        if (same < stored) {
            order = uint8_t(bytes[same]) < uint8_t(key[dup + same]) ? -1 : 1;
            shared = dup + same;
        } else {
            // Every stored byte matched, so the entry's remaining bytes are blanks, and key is
            // scanned for a non-blank byte before keyEnd. If there is none, the keys are equal and
            // shared becomes keyLength, so no later entry can be skipped.
            int j = dup + stored;
            while (j < keyEnd && key[j] == ' ') ++j;
            order = j < keyEnd ? (uint8_t(' ') < uint8_t(key[j]) ? -1 : 1) : 0;
            shared = j < keyEnd ? j : keyLength;
        }
        const uint32_t rec = uint32_t(v & recMask);
        // When the keys are equal, record numbers decide, so the first entry with rec >= recno is
        // returned.
        if (order > 0 || (order == 0 && rec >= recno)) {
            *pos = i;
            *foundRecno = rec;
            // The found key is rebuilt from key's own shared prefix, then the stored bytes, then
            // the dropped blanks.
            std::memcpy(found, key, size_t(dup));
            std::memcpy(found + dup, bytes, size_t(stored));
            std::memset(found + dup + stored, ' ', size_t(trail));
            return Status::Ok();
        }
    }
    return Status::Ok();
}

void CdxLeaf::Insert(int pos, const char* k, uint32_t rec) {
    const size_t kl = size_t(keyLength_);
    keys_.insert(keys_.begin() + ptrdiff_t(size_t(pos) * kl), k, k + kl);
    recnos_.insert(recnos_.begin() + pos, rec);
    const int t = Trailing(k);
    // The new entry shares bytes with its predecessor. The entry after it now follows the new key,
    // so its dup and its share of stored_ are recomputed.
    const int d = pos == 0 ? 0 : Shared(trail_[size_t(pos) - 1], key(pos - 1), k, t);
    dup_.insert(dup_.begin() + pos, uint8_t(d));
    trail_.insert(trail_.begin() + pos, uint8_t(t));
    ++count_;
    stored_ += keyLength_ - d - t;
    if (pos + 1 < count_) {
        const size_t n = size_t(pos) + 1;
        stored_ += dup_[n];
        dup_[n] = uint8_t(Shared(t, k, key(pos + 1), trail_[n]));
        stored_ -= dup_[n];
    }
    // maxRecno_ only ever grows; it is an upper bound, not the exact maximum.
    maxRecno_ = std::max(maxRecno_, rec);
}

void CdxLeaf::Erase(int pos) {
    const size_t kl = size_t(keyLength_);
    stored_ -= keyLength_ - dup_[size_t(pos)] - trail_[size_t(pos)];
    keys_.erase(keys_.begin() + ptrdiff_t(size_t(pos) * kl),
                keys_.begin() + ptrdiff_t(size_t(pos + 1) * kl));
    recnos_.erase(recnos_.begin() + pos);
    dup_.erase(dup_.begin() + pos);
    trail_.erase(trail_.begin() + pos);
    --count_;
    if (pos < count_) {
        const size_t n = size_t(pos);
        stored_ += dup_[n];
        // The entry now at pos has a new predecessor, or none at position 0, so its dup and
        // stored_ are recomputed.
        dup_[n] = pos == 0 ? 0 : uint8_t(Shared(trail_[n - 1], key(pos - 1), key(pos), trail_[n]));
        stored_ -= dup_[n];
    }
}

void CdxLeaf::MoveTailTo(int from, CdxLeaf* r) {
    r->Reset(keyLength_);
    const size_t kl = size_t(keyLength_);
    r->count_ = count_ - from;
    r->keys_.assign(keys_.begin() + ptrdiff_t(size_t(from) * kl), keys_.end());
    r->recnos_.assign(recnos_.begin() + from, recnos_.end());
    count_ = from;
    keys_.resize(size_t(from) * kl);
    recnos_.resize(size_t(from));
    // Both leaves are rebookkept, because the right leaf's first entry loses its predecessor and
    // must store its whole key.
    Rebookkeep();
    r->Rebookkeep();
}

void CdxLeaf::AppendAll(const CdxLeaf& next) {
    keys_.insert(keys_.end(), next.keys_.begin(), next.keys_.end());
    recnos_.insert(recnos_.end(), next.recnos_.begin(), next.recnos_.end());
    count_ += next.count_;
    // Rebookkeep lets next's first entry share bytes with our last key, at the cost of walking
    // every entry.
    Rebookkeep();
}

int CdxLeaf::UsedBytes() const {
    // Larger record numbers can need wider entries, so the entry size follows maxRecno_.
    return count_ * leafPackingFor(keyLength_, maxRecno_).entryBytes + stored_;
}

int CdxLeaf::UsedBytesAfterAppend(const char* k, uint32_t rec) const {
    const int t = Trailing(k);
    // This measures the append without changing the leaf, taking the new key's share against the
    // current last key.
    const int d = count_ == 0 ? 0 : Shared(trail_[size_t(count_) - 1], key(count_ - 1), k, t);
    return (count_ + 1) * leafPackingFor(keyLength_, std::max(maxRecno_, rec)).entryBytes +
           stored_ + keyLength_ - d - t;
}

int CdxLeaf::UsedBytesMergedWith(const CdxLeaf& next) const {
    int stored = stored_ + next.stored_;
    // next's first entry has dup 0 inside next, but once merged it may share bytes with our last
    // key, which saves those bytes. This needs next's own trail_ bookkeeping.
    if (count_ > 0 && next.count_ > 0) {
        stored -= Shared(trail_[size_t(count_) - 1], key(count_ - 1), next.key(0), next.trail_[0]);
    }
    return (count_ + next.count_) *
               leafPackingFor(keyLength_, std::max(maxRecno_, next.maxRecno_)).entryBytes +
           stored;
}

int CdxLeaf::HalfPoint() const {
    const int eb = leafPackingFor(keyLength_, maxRecno_).entryBytes;
    // Example: four entries of 10 bytes each give UsedBytes 40 and half 20; the running total
    // reaches 20 at i = 1, so the split falls at 2.
    const int half = UsedBytes() / 2;
    int acc = 0;
    for (int i = 0; i < count_; ++i) {
        acc += eb + keyLength_ - dup_[size_t(i)] - trail_[size_t(i)];
        // The clamp leaves at least one entry on each side.
        if (acc >= half) return std::clamp(i + 1, 1, count_ - 1);
    }
    return std::max(1, count_ - 1);
}

void CdxLeaf::Release() {
    Reset(keyLength_);
    // clear() keeps the vectors' capacity, so swapping with empty vectors is what frees the
    // memory.
    std::vector<char>().swap(keys_);
    std::vector<uint32_t>().swap(recnos_);
    std::vector<uint8_t>().swap(dup_);
    std::vector<uint8_t>().swap(trail_);
}

size_t CdxLeaf::MemoryBytes() const {
    // Each recnos_ element is 4 bytes.
    return sizeof(CdxLeaf) + keys_.capacity() + recnos_.capacity() * 4 + dup_.capacity() +
           trail_.capacity();
}

}  // namespace xbase
