#include "xbase/MemoFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "xbase/MemoFormat.h"

namespace xbase {

namespace {

uint64_t RoundUp(uint64_t n, uint64_t unit) {
    return (n + unit - 1) / unit * unit;
}

// The file grows ahead of its memos by an eighth of its size, at least 1 MiB.

}  // namespace

MemoFile::~MemoFile() = default;

uint64_t MemoFile::StoredSize(uint64_t length, uint32_t blockSize) {
    return RoundUp(fpt::kBlockHeaderSize + length, blockSize);
}

Status MemoFile::EmptyImage(uint32_t blockSize, std::string* image) {
    if (blockSize == 0 || blockSize > 0xFFFF) {
        return Status::Error("memo block size " + std::to_string(blockSize) +
                             " is not between 1 and 65535");
    }
    uint32_t firstBlock = uint32_t(RoundUp(fpt::kHeaderSize, blockSize) / blockSize);
    image->assign(size_t(firstBlock) * blockSize, '\0');
    auto* header = reinterpret_cast<uint8_t*>(image->data());
    PutBE32(header + fpt::kNextFreeOffset, firstBlock);
    PutBE16(header + fpt::kBlockSizeOffset, uint16_t(blockSize));
    return Status::Ok();
}

Status MemoFile::Open(const std::string& path, std::unique_ptr<MemoFile>* out) {
    out->reset();
    std::unique_ptr<MemoFile> memo(new MemoFile);
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::ReadWrite, &memo->file_));
    XBASE_RETURN_IF_ERROR(memo->file_->Size(&memo->size_));
    if (memo->size_ < fpt::kHeaderSize) {
        return memo->Damaged("truncated header (" + std::to_string(memo->size_) + " bytes)");
    }
    unsigned char header[fpt::kHeaderSize];
    XBASE_RETURN_IF_ERROR(memo->file_->Read(0, header, sizeof header));
    memo->blockSize_ = GetBE16(header + fpt::kBlockSizeOffset);
    const uint32_t nextFree = GetBE32(header + fpt::kNextFreeOffset);
    if (memo->blockSize_ == 0) return memo->Damaged("block size is 0");
    memo->firstBlock_ = uint32_t(RoundUp(fpt::kHeaderSize, memo->blockSize_) / memo->blockSize_);
    if (nextFree < memo->firstBlock_) {
        return memo->Damaged("next free block " + std::to_string(nextFree) +
                             " lies inside the header");
    }
    memo->headerNextFree_ = nextFree;
    if (GetBE32(header + fpt::kTieMagicOffset) == fpt::kTieMagic) {
        memo->tie_.stamp = GetBE32(header + fpt::kTieStampOffset);
        memo->tie_.previous = GetBE32(header + fpt::kTiePreviousOffset);
        memo->tie_.doubtedBelow = GetBE32(header + fpt::kTieDoubtedBelowOffset);
    }
    memo->fileSize_ = memo->size_;
    if (!memo->file_->MapWritable(memo->size_).ok()) (void)memo->file_->Map(0);
    XBASE_RETURN_IF_ERROR(memo->FindEnd(nextFree));
    *out = std::move(memo);
    return Status::Ok();
}

Status MemoFile::FindEnd(uint32_t headerNextFree) {
    const uint64_t fileBlocks = RoundUp(size_, blockSize_) / blockSize_;
    uint64_t next = std::min<uint64_t>(headerNextFree, fileBlocks);
    // Past the pointer only zeros may lie; a byte that is not moves it on.
    uint64_t end = 0;
    XBASE_RETURN_IF_ERROR(file_->EndOfData(next * blockSize_, size_, &end));
    next = RoundUp(end, blockSize_) / blockSize_;
    if (next > 0xFFFFFFFFu) return Damaged("the file is longer than its block numbers reach");
    nextFree_ = uint32_t(std::max<uint64_t>(next, firstBlock_));
    // Reads may reach the last whole block; a note ends inside the file.
    size_ = std::min<uint64_t>(size_, uint64_t(nextFree_) * blockSize_);
    return Status::Ok();
}

Status MemoFile::Damaged(const std::string& what) const {
    return Status::Error(file_->name() + ": damaged memo file: " + what);
}

Status MemoFile::Reserve(uint64_t end) {
    return file_->MapWritableFor(end, &fileSize_, &extended_);
}

void MemoFile::TakeBack(uint32_t block) {
    // The header on the disk may already count blocks up to its pointer.
    block = std::max(block, headerNextFree_);
    // Written through the map, which covers them: nothing can refuse it,
    // and zeros past the next free block are space reserved ahead anyway.
    (void)ZeroFrom(block);
    nextFree_ = std::min(block, nextFree_);
}

Status MemoFile::GiveBack(uint32_t block) {
    XBASE_RETURN_IF_ERROR(ZeroFrom(block));
    nextFree_ = std::min(block, nextFree_);
    return WriteHeader();
}

Status MemoFile::ZeroFrom(uint32_t block) {
    if (block >= nextFree_) return Status::Ok();
    const std::string zeros(size_t(nextFree_ - block) * blockSize_, '\0');
    return file_->Write(uint64_t(block) * blockSize_, zeros.data(), zeros.size());
}

Status MemoFile::WriteHeader() {
    if (nextFree_ == headerNextFree_) return Status::Ok();
    unsigned char next[4];
    PutBE32(next, nextFree_);
    XBASE_RETURN_IF_ERROR(Reserve(fpt::kHeaderSize));
    XBASE_RETURN_IF_ERROR(file_->Write(fpt::kNextFreeOffset, next, sizeof next));
    headerNextFree_ = nextFree_;
    unsynced_ = true;
    return Status::Ok();
}

Status MemoFile::WriteTie(const Tie& tie) {
    unsigned char bytes[fpt::kTieEnd - fpt::kTieMagicOffset] = {};
    if (tie.stamp != 0) {
        PutBE32(bytes, fpt::kTieMagic);
        PutBE32(bytes + (fpt::kTieStampOffset - fpt::kTieMagicOffset), tie.stamp);
        PutBE32(bytes + (fpt::kTiePreviousOffset - fpt::kTieMagicOffset), tie.previous);
        PutBE32(bytes + (fpt::kTieDoubtedBelowOffset - fpt::kTieMagicOffset), tie.doubtedBelow);
    }
    XBASE_RETURN_IF_ERROR(Reserve(fpt::kHeaderSize));
    XBASE_RETURN_IF_ERROR(file_->Write(fpt::kTieMagicOffset, bytes, sizeof bytes));
    tie_ = tie.stamp != 0 ? tie : Tie();
    unsynced_ = true;
    return Status::Ok();
}

Status MemoFile::RaiseNextFree(uint32_t block) {
    if (block <= nextFree_) return Status::Ok();
    nextFree_ = block;
    return Reserve(uint64_t(block) * blockSize_);
}

Status MemoFile::NoteAt(uint32_t block, uint32_t* blocks) const {
    uint32_t type = 0, length = 0;
    XBASE_RETURN_IF_ERROR(ReadBlockHeader(block, &type, &length));
    if (type != fpt::kTypeText && type != fpt::kTypePicture) {
        return Damaged("memo block " + std::to_string(block) + " does not begin a note (type " +
                       std::to_string(type) + ")");
    }
    *blocks = uint32_t(StoredSize(length, blockSize_) / blockSize_);
    return Status::Ok();
}

Status MemoFile::Sync() {
    if (!unsynced_) return Status::Ok();
    XBASE_RETURN_IF_ERROR(file_->Sync());
    unsynced_ = false;
    return Status::Ok();
}

Status MemoFile::Commit() {
    XBASE_RETURN_IF_ERROR(WriteHeader());
    return Sync();
}

Status MemoFile::CutReserve() {
    const uint64_t end = uint64_t(nextFree_) * blockSize_;
    if (fileSize_ <= end) return Status::Ok();
    XBASE_RETURN_IF_ERROR(file_->Truncate(end));
    fileSize_ = end;
    size_ = std::min(size_, end);
    extended_ = false;
    unsynced_ = true;
    return Status::Ok();
}

Status MemoFile::Close() {
    Status s = Commit();
    if (s.ok()) s = CutReserve();
    if (s.ok()) s = Commit();
    return s;
}

Status MemoFile::ReadBlockHeader(uint32_t block, uint32_t* type, uint32_t* length) const {
    if (block < firstBlock_) {
        return Damaged("memo block " + std::to_string(block) + " lies inside the header");
    }
    uint64_t offset = uint64_t(block) * blockSize_;
    if (offset + fpt::kBlockHeaderSize > size_) {
        return Damaged("memo block " + std::to_string(block) + " lies past the end of the file");
    }
    unsigned char head[fpt::kBlockHeaderSize];
    XBASE_RETURN_IF_ERROR(file_->Read(offset, head, sizeof head));
    *type = GetBE32(head);
    *length = GetBE32(head + 4);
    if (*type == 0 && *length == 0) {
        return Damaged("memo block " + std::to_string(block) + " holds no note");
    }
    if (offset + fpt::kBlockHeaderSize + *length > size_) {
        return Damaged("memo at block " + std::to_string(block) + " claims " +
                       std::to_string(*length) + " bytes, past the end of the file");
    }
    return Status::Ok();
}

Status MemoFile::Read(uint32_t block, std::string* text) const {
    text->clear();
    if (block == 0) return Status::Ok();
    uint32_t type = 0, length = 0;
    XBASE_RETURN_IF_ERROR(ReadBlockHeader(block, &type, &length));
    text->resize(length);
    return file_->Read(uint64_t(block) * blockSize_ + fpt::kBlockHeaderSize, text->data(), length);
}

Status MemoFile::Write(std::string_view text, uint32_t* block) {
    if (text.empty()) {
        *block = 0;
        return Status::Ok();
    }
    if (text.size() > 0xFFFFFFFFu - fpt::kBlockHeaderSize) {
        return Status::Error(file_->name() + ": memo text of " + std::to_string(text.size()) +
                             " bytes is too long");
    }
    const uint64_t needed = StoredSize(text.size(), blockSize_);
    const uint32_t target = nextFree_;
    const uint64_t blocks = needed / blockSize_;
    if (uint64_t(target) + blocks > 0xFFFFFFFFu) {
        return Status::Error(file_->name() + ": memo file is full");
    }
    // Padded to whole blocks so that the file ends on a block.
    std::string bytes(needed, '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    PutBE32(head, fpt::kTypeText);
    PutBE32(head + 4, uint32_t(text.size()));
    std::memcpy(bytes.data() + fpt::kBlockHeaderSize, text.data(), text.size());
    const uint64_t offset = uint64_t(target) * blockSize_;
    XBASE_RETURN_IF_ERROR(Reserve(offset + bytes.size()));
    XBASE_RETURN_IF_ERROR(file_->Write(offset, bytes));
    size_ = std::max(size_, offset + bytes.size());
    nextFree_ = uint32_t(target + blocks);
    unsynced_ = true;
    *block = target;
    return Status::Ok();
}

}  // namespace xbase
