#include <cstring>

#include "xbase/CdxIndex.h"
#include "xbase/CdxIndexImpl.h"

namespace xbase {

using namespace cdx;

struct CdxCursor::Impl {
    CdxIndex::Impl* index = nullptr;
    std::shared_ptr<CdxTagState> tag;
    CdxLeaf leaf;
    uint32_t leafOffset = kNoPage;
    int pos = 0;
    bool valid = false;
    uint64_t seen = 0;  // the tag's change count when the leaf was read
    std::string scratch;
    CdxLeaf next;
    // After a seek that found its entry in the file's page without decoding
    // it (CdxLeaf::FindInPage): `leaf` is not filled; the page's bytes and
    // the entry's key and record number are here. The next move decodes
    // the page.
    bool undecoded = false;
    uint8_t page[kPageSize];
    std::string foundKey;
    uint32_t foundRecno = 0;

    Status NoTag() const { return Status::Error("index cursor: no such tag"); }
    Status Fault(const std::string& what) const {
        return Status::Error(index->path + ": tag \"" + tag->tagSpec.name + "\": " + what);
    }
    int keyLength() const { return tag->tagSpec.keyLength; }

    Status Load(uint32_t off) {
        valid = false;
        undecoded = false;
        XBASE_RETURN_IF_ERROR(index->pages->ReadLeaf(off, keyLength(), &leaf));
        leafOffset = off;
        seen = tag->changes;
        return Status::Ok();
    }
    Status Trimmed() { return index->pages->Trim(); }

    // Fills `leaf` from the page a seek kept undecoded.
    Status Decoded() {
        if (!undecoded) return Status::Ok();
        undecoded = false;
        Status s = leaf.Decode(page, keyLength(), index->path, leafOffset, false, false);
        if (!s.ok()) valid = false;
        return s;
    }

    // Moves to the next (forward) or previous leaf that has entries and
    // positions on its first (last) entry; invalid at the end of the chain.
    Status Step(bool forward) {
        const uint64_t maxSteps = index->pages->fileEnd() / kPageSize;
        const int kl = keyLength();
        // The entry we leave from; an empty leaf (only met in damaged or
        // foreign files) gives nothing to compare with.
        const bool haveEdge = leaf.count() > 0;
        uint32_t edgeRec = 0;
        if (haveEdge) {
            scratch.assign(forward ? leaf.key(leaf.count() - 1) : leaf.key(0), size_t(kl));
            edgeRec = forward ? leaf.recno(leaf.count() - 1) : leaf.recno(0);
        }
        uint32_t from = leafOffset;
        uint32_t off = forward ? leaf.right : leaf.left;
        for (uint64_t steps = 0; off != kNoPage; ++steps) {
            if (steps > maxSteps) {
                valid = false;
                return Fault("loop in the leaf chain");
            }
            Status s = index->pages->ReadLeaf(off, kl, &next);
            if (!s.ok()) {
                valid = false;
                return s;
            }
            if ((forward ? next.left : next.right) != from) {
                valid = false;
                return Fault("leaf pages at offsets " + std::to_string(from) + " and " +
                             std::to_string(off) + " do not link to each other");
            }
            if (next.count() > 0) {
                const int i = forward ? 0 : next.count() - 1;
                const int c =
                    haveEdge ? CompareEntry(scratch.data(), edgeRec, next.key(i), next.recno(i), kl)
                             : (forward ? -1 : 1);
                if (forward ? c >= 0 : c <= 0) {
                    valid = false;
                    return Fault("keys out of order between leaf pages at offsets " +
                                 std::to_string(from) + " and " + std::to_string(off));
                }
                std::swap(leaf, next);
                leafOffset = off;
                pos = i;
                valid = true;
                return Status::Ok();
            }
            from = off;
            off = forward ? next.right : next.left;
        }
        valid = false;
        return Status::Ok();
    }

    Status Edge(bool last) {
        valid = false;
        if (!tag) return NoTag();
        index->file->Refresh();
        uint32_t off = kNoPage;
        XBASE_RETURN_IF_ERROR(CdxTree(index->pages.get(), &tag->tree).EdgeLeaf(last, &off));
        XBASE_RETURN_IF_ERROR(Load(off));
        XBASE_RETURN_IF_ERROR(Trimmed());
        if (leaf.count() > 0) {
            pos = last ? leaf.count() - 1 : 0;
            valid = true;
            return Status::Ok();
        }
        return Step(!last);
    }

    Status Seek(std::string_view key, uint32_t recno) {
        valid = false;
        undecoded = false;
        if (!tag) return NoTag();
        index->file->Refresh();
        const size_t kl = size_t(keyLength());
        std::string k(key.substr(0, kl));
        k.resize(kl, ' ');
        uint32_t off = kNoPage;
        XBASE_RETURN_IF_ERROR(
            CdxTree(index->pages.get(), &tag->tree).FindLeaf(k.data(), recno, &off));
        if (off == kNoPage) return Trimmed();
        // A page read before is searched in place: decoding every entry of
        // it was most of a seek's time.
        if (const uint8_t* raw = index->pages->CheckedLeafInFile(off, int(kl))) {
            foundKey.resize(kl);
            int at = 0;
            XBASE_RETURN_IF_ERROR(CdxLeaf::FindInPage(raw, int(kl), k.data(), recno, index->path,
                                                      off, &at, &foundRecno, foundKey.data()));
            if (at < GetLE16(raw + kNodeCount)) {
                std::memcpy(page, raw, kPageSize);
                undecoded = true;
                leafOffset = off;
                seen = tag->changes;
                pos = at;
                valid = true;
                return Trimmed();
            }
        }
        XBASE_RETURN_IF_ERROR(Load(off));
        XBASE_RETURN_IF_ERROR(Trimmed());
        pos = leaf.LowerBound(k.data(), recno);
        if (pos < leaf.count()) {
            valid = true;
            return Status::Ok();
        }
        if (leaf.count() == 0) return Step(true);
        pos = leaf.count() - 1;
        return Step(true);
    }

    // After a change to the tag: find the current entry (or its successor)
    // again. Returns whether the very entry is still there.
    Status Refind(bool* same) {
        std::string k(leaf.key(pos), size_t(keyLength()));
        const uint32_t r = leaf.recno(pos);
        XBASE_RETURN_IF_ERROR(Seek(k, r));
        *same =
            valid && leaf.recno(pos) == r && std::memcmp(leaf.key(pos), k.data(), k.size()) == 0;
        return Status::Ok();
    }

    Status Move(bool forward) {
        if (!tag) return NoTag();
        if (!valid) return Fault("the cursor is not on an entry");
        XBASE_RETURN_IF_ERROR(Decoded());
        if (seen != tag->changes) {
            bool same = false;
            XBASE_RETURN_IF_ERROR(Refind(&same));
            if (forward) {
                if (!valid || !same) return Status::Ok();  // already on the successor
            } else if (!valid) {
                return Edge(true);  // the entry and all after it are gone
            }
        }
        if (forward ? pos + 1 < leaf.count() : pos > 0) {
            pos += forward ? 1 : -1;
            return Status::Ok();
        }
        return Step(forward);
    }
};

CdxCursor::CdxCursor(CdxIndex* index, int tag) : impl_(std::make_unique<Impl>()) {
    if (index && tag >= 0 && tag < index->tagCount()) {
        impl_->index = index->impl_.get();
        impl_->tag = index->impl_->tags[size_t(tag)];
    }
}

CdxCursor::~CdxCursor() = default;
CdxCursor::CdxCursor(CdxCursor&&) noexcept = default;
CdxCursor& CdxCursor::operator=(CdxCursor&&) noexcept = default;

Status CdxCursor::First() {
    return impl_->Edge(false);
}
Status CdxCursor::Last() {
    return impl_->Edge(true);
}
Status CdxCursor::Seek(std::string_view key, uint32_t recno) {
    return impl_->Seek(key, recno);
}
Status CdxCursor::Next() {
    return impl_->Move(true);
}
Status CdxCursor::Prev() {
    return impl_->Move(false);
}

bool CdxCursor::valid() const {
    return impl_ && impl_->valid;
}

std::string_view CdxCursor::key() const {
    if (!valid()) return {};
    if (impl_->undecoded) return impl_->foundKey;
    return std::string_view(impl_->leaf.key(impl_->pos), size_t(impl_->keyLength()));
}

uint32_t CdxCursor::recno() const {
    if (!valid()) return 0;
    return impl_->undecoded ? impl_->foundRecno : impl_->leaf.recno(impl_->pos);
}

uint32_t CdxCursor::recnoAhead(int n, int step) const {
    if (!valid() || impl_->undecoded) return 0;
    const int i = impl_->pos + (step > 0 ? n : -n);
    return i >= 0 && i < impl_->leaf.count() ? impl_->leaf.recno(i) : 0;
}

}  // namespace xbase
