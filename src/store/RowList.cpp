#include "store/RowList.h"

#include <algorithm>
#include <tuple>

namespace store {

void RowList::Clear(int keyWidth) {
    keyWidth_ = keyWidth;
    size_ = 0;
    chunks_.clear();
    firstRow_.clear();
}

void RowList::PushBack(std::string_view key, uint32_t recno) {
    if (chunks_.empty() || static_cast<int>(chunks_.back().recnos.size()) >= kChunkTarget) {
        chunks_.emplace_back();
        chunks_.back().recnos.reserve(kChunkTarget);
        chunks_.back().keys.reserve(static_cast<std::size_t>(kChunkTarget) * keyWidth_);
        firstRow_.push_back(size_);
    }
    chunks_.back().recnos.push_back(recno);
    chunks_.back().keys.append(key.substr(0, keyWidth_));
    ++size_;
}

std::pair<int, int> RowList::Locate(int row) const {
    auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), row);
    const int chunk = static_cast<int>(it - firstRow_.begin()) - 1;
    return {chunk, row - firstRow_[chunk]};
}

std::string_view RowList::ChunkKey(const Chunk& chunk, int i) const {
    return std::string_view(chunk.keys).substr(static_cast<std::size_t>(i) * keyWidth_, keyWidth_);
}

uint32_t RowList::RecNoAt(int row) const {
    auto [c, i] = Locate(row);
    return chunks_[c].recnos[i];
}

std::string_view RowList::KeyAt(int row) const {
    auto [c, i] = Locate(row);
    return ChunkKey(chunks_[c], i);
}

bool RowList::Less(std::string_view keyA, uint32_t recA, std::string_view keyB,
                   uint32_t recB) const {
    const int cmp = keyA.compare(keyB);  // byte order: char_traits<char> compares as unsigned
    return cmp < 0 || (cmp == 0 && recA < recB);
}

int RowList::LowerBoundInChunk(const Chunk& chunk, std::string_view key, uint32_t recno) const {
    int lo = 0;
    int hi = static_cast<int>(chunk.recnos.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Less(ChunkKey(chunk, mid), chunk.recnos[mid], key, recno)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int RowList::LowerBound(std::string_view key, uint32_t recno) const {
    // The first chunk whose last entry is not less than (key, recno).
    int lo = 0;
    int hi = static_cast<int>(chunks_.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const Chunk& chunk = chunks_[mid];
        const int last = static_cast<int>(chunk.recnos.size()) - 1;
        if (Less(ChunkKey(chunk, last), chunk.recnos[last], key, recno)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == static_cast<int>(chunks_.size())) return size_;
    return firstRow_[lo] + LowerBoundInChunk(chunks_[lo], key, recno);
}

int RowList::Find(std::string_view key, uint32_t recno) const {
    const int row = LowerBound(key, recno);
    if (row < size_ && RecNoAt(row) == recno && KeyAt(row) == key.substr(0, keyWidth_)) return row;
    return -1;
}

int RowList::FindByScan(uint32_t recno) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const auto& recnos = chunks_[c].recnos;
        auto it = std::find(recnos.begin(), recnos.end(), recno);
        if (it != recnos.end()) return firstRow_[c] + static_cast<int>(it - recnos.begin());
    }
    return -1;
}

void RowList::RecountFrom(int chunk) {
    firstRow_.resize(chunks_.size());
    int row =
        chunk > 0 ? firstRow_[chunk - 1] + static_cast<int>(chunks_[chunk - 1].recnos.size()) : 0;
    for (std::size_t c = chunk; c < chunks_.size(); ++c) {
        firstRow_[c] = row;
        row += static_cast<int>(chunks_[c].recnos.size());
    }
}

int RowList::Insert(std::string_view key, uint32_t recno) {
    key = key.substr(0, keyWidth_);
    if (chunks_.empty()) {
        PushBack(key, recno);
        return 0;
    }
    const int row = LowerBound(key, recno);
    // An entry after the last goes to the last chunk; otherwise into the chunk
    // holding the entry now at `row`.
    int c;
    int i;
    if (row == size_) {
        c = static_cast<int>(chunks_.size()) - 1;
        i = static_cast<int>(chunks_[c].recnos.size());
    } else {
        std::tie(c, i) = Locate(row);
    }
    Chunk& chunk = chunks_[c];
    chunk.recnos.insert(chunk.recnos.begin() + i, recno);
    chunk.keys.insert(static_cast<std::size_t>(i) * keyWidth_, key);
    ++size_;
    if (static_cast<int>(chunk.recnos.size()) > kChunkMax) {
        Chunk tail;
        tail.recnos.assign(chunk.recnos.begin() + kChunkTarget, chunk.recnos.end());
        tail.keys = chunk.keys.substr(static_cast<std::size_t>(kChunkTarget) * keyWidth_);
        chunk.recnos.resize(kChunkTarget);
        chunk.keys.resize(static_cast<std::size_t>(kChunkTarget) * keyWidth_);
        chunks_.insert(chunks_.begin() + c + 1, std::move(tail));
    }
    RecountFrom(c);
    return row;
}

void RowList::RemoveAt(int row) {
    auto [c, i] = Locate(row);
    Chunk& chunk = chunks_[c];
    chunk.recnos.erase(chunk.recnos.begin() + i);
    chunk.keys.erase(static_cast<std::size_t>(i) * keyWidth_, keyWidth_);
    --size_;
    if (chunk.recnos.empty()) chunks_.erase(chunks_.begin() + c);
    RecountFrom(c);
}

}  // namespace store
