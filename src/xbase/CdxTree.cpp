/*
 * Keeps a B+ tree of index pages ordered by (key, record number), where each interior entry holds
 * the largest entry of its child and each level's pages are chained by left and right sibling
 * links. Insert and Remove walk down with Descend, which collects a path of Steps from the root to
 * a leaf. Insert updates the parent keys, then splits overfull pages through FixOverflow and
 * Split. Remove erases the entry, then merges or frees pages through Rebalance and CollapseRoot.
 * Every change goes through pages_: BeginChange comes first, and Own and MarkDirty come before a
 * page is altered; a new root is recorded in tree_->root with rootChanged set. CollectPages and
 * Check walk the tree level by level and stop on loops or on depth beyond kMaxDepth.
 */
#include "xbase/CdxTree.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "xbase/CdxFormat.h"
#include "xbase/CdxPageCache.h"

namespace xbase {

using namespace cdx;

// One page on a path from the root. Split and Rebalance take path[n - 2] as a page's parent and
// its index as the parent entry that points to the page.
struct CdxTree::Step {
    CdxNode node;
    int index = -1;  // the entry followed in an interior page; -1 at the leaf
};

namespace {

// Leaves are measured in bytes, interior pages by entry count rounded up to half: with a capacity
// of 7, the limit is (7 + 1) / 2 = 4, so a page with 3 entries is underfull.
bool Underfull(const CdxPage* p) {
    return p->isLeaf ? p->leaf.UsedBytes() < kLeafSpace / 2
                     : p->interior.count() < (p->interior.capacity() + 1) / 2;
}

// These helpers pick the leaf or interior form of a page by isLeaf, so the split, merge and unlink
// code can handle both kinds alike.
bool Fits(const CdxPage* p) {
    return p->isLeaf ? p->leaf.Fits() : p->interior.Fits();
}
int CountOf(const CdxPage* p) {
    return p->isLeaf ? p->leaf.count() : p->interior.count();
}

uint32_t LeftOf(const CdxPage* p) {
    return p->isLeaf ? p->leaf.left : p->interior.left();
}
uint32_t RightOf(const CdxPage* p) {
    return p->isLeaf ? p->leaf.right : p->interior.right();
}
void SetLeft(CdxPage* p, uint32_t o) {
    if (p->isLeaf) {
        p->leaf.left = o;
    } else {
        p->interior.setLeft(o);
    }
}
void SetRight(CdxPage* p, uint32_t o) {
    if (p->isLeaf) {
        p->leaf.right = o;
    } else {
        p->interior.setRight(o);
    }
}
uint16_t AttributesOf(const CdxPage* p) {
    return p->isLeaf ? p->leaf.attributes : p->interior.attributes();
}
void SetAttributes(CdxPage* p, uint16_t a) {
    if (p->isLeaf) {
        p->leaf.attributes = a;
    } else {
        p->interior.setAttributes(a);
    }
}
// Gives the page's last entry, which is its largest. The page must hold at least one entry;
// Rebalance deals with empty pages before it gets here.
void MaxOf(const CdxPage* p, const char** key, uint32_t* recno) {
    if (p->isLeaf) {
        *key = p->leaf.key(p->leaf.count() - 1);
        *recno = p->leaf.recno(p->leaf.count() - 1);
    } else {
        *key = p->interior.key(p->interior.count() - 1);
        *recno = p->interior.recno(p->interior.count() - 1);
    }
}

}  // namespace

// Prefixes the index file's path so that every tree error names the file.
Status CdxTree::Fault(const std::string& what) const {
    return Status::Error(pages_->path() + ": " + what);
}

// Builds `path` from the root. At each interior page it follows the first entry not below (key,
// recno), which is the child whose largest entry bounds it. When (key, recno) lies past every key,
// clampToLast follows the last child; otherwise the call sets pastEnd and leaves the path ending
// at that interior page.
Status CdxTree::Descend(const char* key, uint32_t recno, bool clampToLast, std::vector<Step>* path,
                        bool* pastEnd) {
    path->clear();
    path->reserve(16);
    *pastEnd = false;
    uint32_t off = tree_->root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        // If an offset already on the path comes up again, the pages form a cycle. Without this
        // check the walk would only stop at kMaxDepth.
        for (const Step& s : *path) {
            if (s.node.offset == off) {
                return Fault("loop in the index pages at offset " + std::to_string(off));
            }
        }
        path->emplace_back();
        Step& st = path->back();
        XBASE_RETURN_IF_ERROR(pages_->Fetch(off, tree_->keyLength, &st.node));
        if (st.node.isLeaf()) return Status::Ok();
        const CdxInterior& in = st.node.in();
        int i = in.LowerBound(key, recno);
        if (i == in.count()) {
            if (!clampToLast) {
                *pastEnd = true;
                return Status::Ok();
            }
            // Follows the last child, so a new overall largest entry goes into the last leaf.
            i = in.count() - 1;
        }
        st.index = i;
        off = in.child(i);
    }
    return Fault("index tree deeper than " + std::to_string(kMaxDepth) +
                 " levels (a loop in the pages)");
}

// Rebuilds the path to `page` after earlier splits have made any old path stale. Each ancestor's
// key is at least the page's largest entry, so descending by that entry passes through every
// ancestor and reaches the page itself.
Status CdxTree::PathTo(CdxPage* page, std::vector<Step>* path) {
    const char* k;
    uint32_t r;
    MaxOf(page, &k, &r);
    std::string key(k, size_t(tree_->keyLength));
    bool pastEnd = false;
    XBASE_RETURN_IF_ERROR(Descend(key.data(), r, false, path, &pastEnd));
    // A page is found by its largest entry: it is one of the pages passed on
    // the way to that entry.
    for (size_t i = 0; !pastEnd && i < path->size(); ++i) {
        if ((*path)[i].node.offset == page->offset) {
            path->resize(i + 1);
            // Split changes this page, so it must be held in memory.
            if (!(*path)[i].node.page) XBASE_RETURN_IF_ERROR(pages_->Own(&(*path)[i].node));
            return Status::Ok();
        }
    }
    return Fault("page at offset " + std::to_string(page->offset) +
                 " cannot be reached by its own largest key");
}

// Walks down to a leaf without reading the leaf itself: by key (the leaf with
// the first entry not below it; kNoPage when every entry is below), or to
// the first or last leaf.
Status CdxTree::DescendToLeaf(const char* key, uint32_t recno, bool last, bool byKey,
                              uint32_t* leaf, int* levels) {
    uint32_t off = tree_->root;
    CdxNode node;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        // Counts pages from the root, so a root that is itself a leaf gives 1.
        if (levels) *levels = depth + 1;
        bool isLeaf = false;
        // Checks the leaf mark before fetching, so the leaf itself is never read in full.
        XBASE_RETURN_IF_ERROR(pages_->PeekIsLeaf(off, &isLeaf));
        if (isLeaf) {
            *leaf = off;
            return Status::Ok();
        }
        XBASE_RETURN_IF_ERROR(pages_->Fetch(off, tree_->keyLength, &node));
        if (node.isLeaf()) {
            *leaf = off;
            return Status::Ok();
        }
        const CdxInterior& in = node.in();
        int i;
        if (byKey) {
            i = in.LowerBound(key, recno);
            if (i == in.count()) {
                *leaf = kNoPage;
                return Status::Ok();
            }
        } else {
            // Without a key, the walk follows the first or last child down to the edge leaf.
            i = last ? in.count() - 1 : 0;
        }
        off = in.child(i);
    }
    return Fault("index tree deeper than " + std::to_string(kMaxDepth) +
                 " levels (a loop in the pages)");
}

Status CdxTree::Levels(int* levels) {
    uint32_t leaf = kNoPage;
    return DescendToLeaf(nullptr, 0, false, false, &leaf, levels);
}

Status CdxTree::FindLeaf(const char* key, uint32_t recno, uint32_t* leaf) {
    return DescendToLeaf(key, recno, false, true, leaf);
}

Status CdxTree::EdgeLeaf(bool last, uint32_t* leaf) {
    return DescendToLeaf(nullptr, 0, last, false, leaf);
}

Status CdxTree::Insert(const char* key, uint32_t recno) {
    // One vector per thread, reused, so a path is not reallocated on every call.
    static thread_local std::vector<Step> path;  // kept: no allocation per call
    bool pastEnd = false;
    XBASE_RETURN_IF_ERROR(Descend(key, recno, true, &path, &pastEnd));
    CdxPage* leafPage = path.back().node.page;
    CdxLeaf& leaf = leafPage->leaf;
    const int pos = leaf.LowerBound(key, recno);
    // An entry equal in both key and record number is refused before anything changes.
    if (pos < leaf.count() &&
        CompareEntry(leaf.key(pos), leaf.recno(pos), key, recno, tree_->keyLength) == 0) {
        return Fault("record " + std::to_string(recno) + " is already in the index under that key");
    }
    // Starts the change before the first page is modified.
    XBASE_RETURN_IF_ERROR(pages_->BeginChange());
    const size_t n = path.size();
    // An entry that falls between two leaves goes at the end of the left one
    // when it has room: appends in key order then fill pages instead of
    // splitting off nearly empty ones.
    if (pos == 0 && n >= 2 && path[n - 2].index > 0) {
        Step& parent = path[n - 2];
        const int i = parent.index;
        CdxPage* left = nullptr;
        XBASE_RETURN_IF_ERROR(pages_->Get(parent.node.in().child(i - 1), tree_->keyLength, &left));
        // Only past the left leaf's largest entry: in a damaged tree the
        // parent's key for the left leaf may lie below what the leaf holds,
        // and the entry would land out of order.
        const int last = left->isLeaf ? left->leaf.count() - 1 : -1;
        if (left->isLeaf && last >= 0 &&
            CompareEntry(left->leaf.key(last), left->leaf.recno(last), key, recno,
                         tree_->keyLength) < 0 &&
            left->leaf.UsedBytesAfterAppend(key, recno) <= kLeafSpace) {
            left->leaf.Insert(left->leaf.count(), key, recno);
            pages_->MarkDirty(left);
            XBASE_RETURN_IF_ERROR(pages_->Own(&parent.node));
            // The new entry becomes the left leaf's largest. Because i - 1 is not the parent's
            // last entry, keys further up stay the same.
            parent.node.page->interior.SetKey(i - 1, key, recno);
            return Status::Ok();
        }
    }
    leaf.Insert(pos, key, recno);
    pages_->MarkDirty(leafPage);
    // At the end of the leaf, the entry is the leaf's new largest.
    if (pos == leaf.count() - 1) {
        // New largest entry of the leaf: the keys above it follow.
        for (size_t l = n - 1; l-- > 0;) {
            Step& s = path[l];
            const int i = s.index;
            if (s.node.in().KeyIs(i, key, recno)) break;
            XBASE_RETURN_IF_ERROR(pages_->Own(&s.node));
            s.node.page->interior.SetKey(i, key, recno);
            if (i != s.node.page->interior.count() - 1) break;
        }
    }
    // Only after the keys are right: the splits that follow find pages by their largest entries.
    if (!leaf.Fits()) return FixOverflow(leafPage, pos);
    return Status::Ok();
}

// Splits `page` until it fits. insertPos steers only the first cut; when the right half still
// overflows, it is split recursively.
Status CdxTree::FixOverflow(CdxPage* page, int insertPos) {
    std::vector<Step> path;
    while (!Fits(page)) {
        // The path is rebuilt each round because a split can change the ancestors or add a new
        // root.
        XBASE_RETURN_IF_ERROR(PathTo(page, &path));
        XBASE_RETURN_IF_ERROR(Split(path, insertPos));
        insertPos = -1;
        CdxPage* right = nullptr;
        XBASE_RETURN_IF_ERROR(pages_->Get(RightOf(page), tree_->keyLength, &right));
        if (!Fits(right)) XBASE_RETURN_IF_ERROR(FixOverflow(right, -1));
    }
    return Status::Ok();
}

// Splits the last page of `path` (held in memory) in two, the new page to
// its right, and enters the new page in the parent (splitting that in turn
// when full).
Status CdxTree::Split(std::vector<Step>& path, int insertPos) {
    CdxPage* page = path.back().node.page;
    const uint32_t oldRight = RightOf(page);
    CdxPage* rightSibling = nullptr;
    if (oldRight != kNoPage) {
        XBASE_RETURN_IF_ERROR(pages_->Get(oldRight, tree_->keyLength, &rightSibling));
        // Sibling pages of different kinds mean the tree is damaged; the split stops before
        // anything changes.
        if (rightSibling->isLeaf != page->isLeaf) {
            return Fault("pages at offsets " + std::to_string(page->offset) + " and " +
                         std::to_string(oldRight) + " are siblings of different kinds");
        }
    }
    // The parent gains an entry, so it is taken into memory first.
    if (path.size() >= 2) XBASE_RETURN_IF_ERROR(pages_->Own(&path[path.size() - 2].node));
    const uint32_t newOff = pages_->AllocatePage();
    CdxPage* fresh = nullptr;
    if (page->isLeaf) {
        CdxLeaf& leaf = page->leaf;
        const int n = leaf.count();
        int k;
        // Appending at the end leaves n - 1 entries here and puts only the new one in the fresh
        // page. With an insert at 0, one entry stays here and the rest move. Either way the
        // untouched side stays full.
        if (insertPos == n - 1) {
            k = n - 1;  // appending: keep this page full
        } else if (insertPos == 0) {
            k = 1;
        } else {
            k = leaf.HalfPoint();
        }
        fresh = pages_->NewLeaf(newOff, tree_->keyLength);
        leaf.MoveTailTo(k, &fresh->leaf);
        // Leaves are limited by bytes, not by count, so a lopsided cut can still overflow; the
        // leaf then gathers everything back and cuts at the half point.
        if (!leaf.Fits() || !fresh->leaf.Fits()) {
            // A lopsided cut did not do it; fall back to halves.
            leaf.AppendAll(fresh->leaf);
            leaf.MoveTailTo(leaf.HalfPoint(), &fresh->leaf);
        }
        fresh->leaf.attributes = kAttrLeaf;
    } else {
        CdxInterior& in = page->interior;
        fresh = pages_->NewInterior(newOff, tree_->keyLength);
        // Interior halves: with 9 entries the cut is at (9 + 1) / 2 = 5.
        in.MoveTailTo((in.count() + 1) / 2, &fresh->interior);
        fresh->interior.setAttributes(0);
    }
    // Links the fresh page in between `page` and its old right neighbour.
    SetLeft(fresh, page->offset);
    SetRight(fresh, oldRight);
    SetRight(page, newOff);
    if (rightSibling) {
        SetLeft(rightSibling, newOff);
        pages_->MarkDirty(rightSibling);
    }
    pages_->MarkDirty(page);
    pages_->MarkDirty(fresh);

    const char* leftKey;
    uint32_t leftRec;
    MaxOf(page, &leftKey, &leftRec);
    const char* rightKey;
    uint32_t rightRec;
    MaxOf(fresh, &rightKey, &rightRec);
    // Splitting the root: a new root takes two entries, one for each half, and the old root loses
    // its root mark.
    if (path.size() == 1) {
        SetAttributes(page, uint16_t(AttributesOf(page) & ~kAttrRoot));
        CdxPage* root = pages_->NewInterior(pages_->AllocatePage(), tree_->keyLength);
        root->interior.setAttributes(kAttrRoot);
        root->interior.Insert(0, leftKey, leftRec, page->offset);
        root->interior.Insert(1, rightKey, rightRec, newOff);
        tree_->root = root->offset;
        tree_->rootChanged = true;
        return Status::Ok();
    }
    Step& parent = path[path.size() - 2];
    const int i = parent.index;
    CdxInterior& in = parent.node.page->interior;
    // Key i takes the left half's new largest entry. The fresh page's largest equals the old
    // page's, so the parent's own largest entry does not change.
    in.SetKey(i, leftKey, leftRec);
    in.Insert(i + 1, rightKey, rightRec, newOff);
    pages_->MarkDirty(parent.node.page);
    // An overfull parent is split in turn; insertPos -1 cuts it in halves.
    if (!in.Fits()) {
        path.pop_back();
        XBASE_RETURN_IF_ERROR(Split(path, -1));
    }
    return Status::Ok();
}

Status CdxTree::Remove(const char* key, uint32_t recno) {
    static thread_local std::vector<Step> path;  // kept: no allocation per call
    bool pastEnd = false;
    // No clamping: an entry past every key cannot be in the tree.
    XBASE_RETURN_IF_ERROR(Descend(key, recno, false, &path, &pastEnd));
    auto notFound = [&] {
        return Fault("record " + std::to_string(recno) + " is not in the index under that key");
    };
    if (pastEnd) return notFound();
    CdxPage* leafPage = path.back().node.page;
    CdxLeaf& leaf = leafPage->leaf;
    const int pos = leaf.LowerBound(key, recno);
    if (pos == leaf.count() ||
        CompareEntry(leaf.key(pos), leaf.recno(pos), key, recno, tree_->keyLength) != 0) {
        return notFound();
    }
    XBASE_RETURN_IF_ERROR(pages_->BeginChange());
    leaf.Erase(pos);
    pages_->MarkDirty(leafPage);
    return Rebalance(path);
}

// Joins the page's neighbours to each other; the page's own links are left unchanged.
Status CdxTree::Unlink(CdxPage* page) {
    const uint32_t l = LeftOf(page);
    const uint32_t r = RightOf(page);
    CdxPage* left = nullptr;
    CdxPage* right = nullptr;
    if (l != kNoPage) XBASE_RETURN_IF_ERROR(pages_->Get(l, tree_->keyLength, &left));
    if (r != kNoPage) XBASE_RETURN_IF_ERROR(pages_->Get(r, tree_->keyLength, &right));
    if (left) {
        SetRight(left, r);
        pages_->MarkDirty(left);
    }
    if (right) {
        SetLeft(right, l);
        pages_->MarkDirty(right);
    }
    return Status::Ok();
}

// Walks up from the leaf of `path` after a removal: drops emptied pages,
// brings parent keys up to date, merges an underfull page into a sibling
// under the same parent when the two fit in one page, and shrinks the root.
// Every page below level 0 that this visits has changed, so it is in memory.
Status CdxTree::Rebalance(std::vector<Step>& path) {
    // Works from the leaf upward. Reaching level 0 hands over to CollapseRoot.
    for (int l = int(path.size()) - 1; l >= 0; --l) {
        if (l == 0) return CollapseRoot();
        CdxPage* page = path[size_t(l)].node.page;
        Step& up = path[size_t(l) - 1];
        const int i = up.index;
        // An emptied page is unlinked, freed and erased from its parent. The parent has then
        // changed, so the next level is checked as well.
        if (CountOf(page) == 0) {
            XBASE_RETURN_IF_ERROR(pages_->Own(&up.node));
            XBASE_RETURN_IF_ERROR(Unlink(page));
            XBASE_RETURN_IF_ERROR(pages_->FreePage(page->offset));
            up.node.page->interior.Erase(i);
            continue;
        }
        bool changed = false;
        const char* mk;
        uint32_t mr;
        MaxOf(page, &mk, &mr);
        // When the removed entry was the page's largest, the parent key follows the new largest.
        if (!up.node.in().KeyIs(i, mk, mr)) {
            XBASE_RETURN_IF_ERROR(pages_->Own(&up.node));
            up.node.page->interior.SetKey(i, mk, mr);
            changed = true;
        }
        if (Underfull(page) && up.node.in().count() > 1) {
            const CdxInterior& pin = up.node.in();
            // Pairs the page with its right neighbour, or with its left one when it is the
            // parent's last child. For example, with 3 children and i = 2, the pair is 1 and 2.
            const int li = i + 1 < pin.count() ? i : i - 1;
            const int ri = li + 1;
            CdxPage* left = nullptr;
            CdxPage* right = nullptr;
            XBASE_RETURN_IF_ERROR(pages_->Get(pin.child(li), tree_->keyLength, &left));
            XBASE_RETURN_IF_ERROR(pages_->Get(pin.child(ri), tree_->keyLength, &right));
            if (left->isLeaf != page->isLeaf || right->isLeaf != page->isLeaf) {
                return Fault("sibling pages of different kinds under the page at offset " +
                             std::to_string(up.node.offset));
            }
            const bool fits =
                page->isLeaf
                    ? left->leaf.UsedBytesMergedWith(right->leaf) <= kLeafSpace
                    : left->interior.count() + right->interior.count() <= left->interior.capacity();
            if (fits) {
                // The page past the merged right page must have its left link pointed at the
                // surviving page.
                const uint32_t rr = RightOf(right);
                CdxPage* beyond = nullptr;
                if (rr != kNoPage)
                    XBASE_RETURN_IF_ERROR(pages_->Get(rr, tree_->keyLength, &beyond));
                XBASE_RETURN_IF_ERROR(pages_->Own(&up.node));
                CdxInterior& parent = up.node.page->interior;
                if (page->isLeaf) {
                    left->leaf.AppendAll(right->leaf);
                } else {
                    left->interior.AppendAll(right->interior);
                }
                SetRight(left, rr);
                pages_->MarkDirty(left);
                if (beyond) {
                    SetLeft(beyond, left->offset);
                    pages_->MarkDirty(beyond);
                }
                // Copies the key first because Erase shifts the parent's entries. The merged
                // page's largest entry is the right page's old largest, which is the parent's key
                // ri.
                std::string rk(parent.key(ri), size_t(tree_->keyLength));
                const uint32_t rrec = parent.recno(ri);
                parent.SetKey(li, rk.data(), rrec);
                parent.Erase(ri);
                XBASE_RETURN_IF_ERROR(pages_->FreePage(right->offset));
                changed = true;
            }
        }
        // A level that did not change leaves the keys above it correct, so the walk stops.
        if (!changed) return Status::Ok();
    }
    return Status::Ok();
}

Status CdxTree::CollapseRoot() {
    // Runs as a loop because removing a root with a single child can expose another interior page
    // with a single child.
    for (int guard = 0; guard < kMaxDepth; ++guard) {
        CdxPage* root = nullptr;
        XBASE_RETURN_IF_ERROR(pages_->Get(tree_->root, tree_->keyLength, &root));
        if (root->isLeaf) return Status::Ok();
        const int n = root->interior.count();
        if (n >= 2) return Status::Ok();
        const uint32_t old = root->offset;
        // An interior root with no entries is replaced by a new empty leaf marked as root.
        if (n == 0) {
            CdxPage* leaf = pages_->NewLeaf(pages_->AllocatePage(), tree_->keyLength);
            leaf->leaf.attributes = kAttrLeaf | kAttrRoot;
            tree_->root = leaf->offset;
        } else {
            CdxPage* child = nullptr;
            XBASE_RETURN_IF_ERROR(pages_->Get(root->interior.child(0), tree_->keyLength, &child));
            // The only child becomes the root: it gets the root mark and no siblings.
            SetAttributes(child, uint16_t(AttributesOf(child) | kAttrRoot));
            SetLeft(child, kNoPage);
            SetRight(child, kNoPage);
            pages_->MarkDirty(child);
            tree_->root = child->offset;
        }
        tree_->rootChanged = true;
        XBASE_RETURN_IF_ERROR(pages_->FreePage(old));
    }
    return Fault("index tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Gathers every page offset level by level, starting at the root. The `seen` bitmap rejects any
// page reached twice, and depth is capped at kMaxDepth.
Status CdxTree::CollectPages(std::vector<uint32_t>* out) {
    const uint64_t pageCount = pages_->fileEnd() / kPageSize;
    std::vector<bool> seen(size_t(pageCount), false);
    std::vector<uint32_t> level{tree_->root};
    CdxInterior in;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        for (uint32_t off : level) {
            if (!pages_->ValidPage(off))
                return Fault("page pointer " + std::to_string(off) + " is outside the file");
            if (seen[off / kPageSize])
                return Fault("page at offset " + std::to_string(off) + " is reached twice");
            seen[off / kPageSize] = true;
            out->push_back(off);
        }
        bool isLeaf = false;
        // Reads only the first page of the level to decide whether the whole level is leaves.
        XBASE_RETURN_IF_ERROR(pages_->PeekIsLeaf(level.front(), &isLeaf));
        if (isLeaf) return Status::Ok();
        std::vector<uint32_t> next;
        for (uint32_t off : level) {
            // One reused buffer; each child offset is copied out before the next read.
            XBASE_RETURN_IF_ERROR(pages_->ReadInterior(off, tree_->keyLength, &in));
            for (int i = 0; i < in.count(); ++i) next.push_back(in.child(i));
        }
        level.swap(next);
    }
    return Fault("index tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Checks the whole tree level by level and counts the leaf entries in *entries. Each Expect
// carries the parent key that must equal the page's largest entry.
Status CdxTree::Check(uint64_t* entries) {
    const int kl = tree_->keyLength;
    struct Expect {
        uint32_t page;
        std::string key;  // empty for the root
        uint32_t recno;
    };
    std::vector<Expect> level{{tree_->root, std::string(), 0}};
    const uint64_t pageCount = pages_->fileEnd() / kPageSize;
    std::vector<bool> seen(size_t(pageCount), false);
    CdxLeaf leaf;
    CdxInterior in;
    *entries = 0;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        bool isLeaf = false;
        XBASE_RETURN_IF_ERROR(pages_->PeekIsLeaf(level.front().page, &isLeaf));
        std::string prevKey;
        uint32_t prevRec = 0;
        bool havePrev = false;
        std::vector<Expect> next;
        for (size_t j = 0; j < level.size(); ++j) {
            const uint32_t off = level[j].page;
            const std::string where = "page at offset " + std::to_string(off);
            if (!pages_->ValidPage(off)) return Fault(where + " is outside the file");
            if (seen[off / kPageSize]) return Fault(where + " is reached twice");
            seen[off / kPageSize] = true;
            // The sibling links must match the page order that the parents give for this level.
            const uint32_t wantLeft = j == 0 ? kNoPage : level[j - 1].page;
            const uint32_t wantRight = j + 1 == level.size() ? kNoPage : level[j + 1].page;
            int n;
            uint16_t attr;
            uint32_t left, right;
            const char* firstKey = nullptr;
            uint32_t firstRec = 0;
            const char* lastKey = nullptr;
            uint32_t lastRec = 0;
            if (isLeaf) {
                XBASE_RETURN_IF_ERROR(pages_->ReadLeaf(off, kl, &leaf));
                n = leaf.count();
                attr = leaf.attributes;
                left = leaf.left;
                right = leaf.right;
                if (n > 0) {
                    firstKey = leaf.key(0);
                    firstRec = leaf.recno(0);
                    lastKey = leaf.key(n - 1);
                    lastRec = leaf.recno(n - 1);
                }
                *entries += uint64_t(n);
            } else {
                XBASE_RETURN_IF_ERROR(pages_->ReadInterior(off, kl, &in));
                n = in.count();
                attr = in.attributes();
                left = in.left();
                right = in.right();
                firstKey = in.key(0);
                firstRec = in.recno(0);
                lastKey = in.key(n - 1);
                lastRec = in.recno(n - 1);
                for (int i = 0; i < n; ++i) {
                    next.push_back({in.child(i), std::string(in.key(i), size_t(kl)), in.recno(i)});
                }
            }
            if (left != wantLeft || right != wantRight)
                return Fault(where + " has wrong sibling links");
            // The root mark belongs to depth 0 and to no other page.
            if (((attr & kAttrRoot) != 0) != (depth == 0))
                return Fault(where + " has a wrong root mark");
            // Only the root may be empty, which happens when the tree holds no entries.
            if (n == 0) {
                if (depth != 0) return Fault(where + " is empty");
                continue;
            }
            if (depth > 0 &&
                CompareEntry(lastKey, lastRec, level[j].key.data(), level[j].recno, kl) != 0) {
                return Fault(where + ": its parent's key is not its largest key");
            }
            // Keys must rise strictly from page to page across a level.
            if (havePrev && CompareEntry(prevKey.data(), prevRec, firstKey, firstRec, kl) >= 0) {
                return Fault(where + ": keys out of order with the page before it");
            }
            // Copied because `leaf` and `in` are overwritten by the next page read.
            prevKey.assign(lastKey, size_t(kl));
            prevRec = lastRec;
            havePrev = true;
        }
        if (isLeaf) return Status::Ok();
        level.swap(next);
    }
    return Fault("index tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

}  // namespace xbase
