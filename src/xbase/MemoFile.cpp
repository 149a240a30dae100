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

Status MemoFile::Create(const std::string& path, uint32_t blockSize) {
    if (blockSize == 0 || blockSize > 0xFFFF) {
        return Status::Error(path + ": memo block size " + std::to_string(blockSize) +
                             " is not between 1 and 65535");
    }
    std::unique_ptr<File> file;
    XBASE_RETURN_IF_ERROR(File::Open(path, File::Mode::CreateNew, &file));
    uint32_t firstBlock = uint32_t(RoundUp(fpt::kHeaderSize, blockSize) / blockSize);
    std::vector<unsigned char> header(size_t(firstBlock) * blockSize, 0);
    PutBE32(&header[fpt::kNextFreeOffset], firstBlock);
    PutBE16(&header[fpt::kBlockSizeOffset], uint16_t(blockSize));
    return file->Write(0, header.data(), header.size());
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
    memo->nextFree_ = GetBE32(header + fpt::kNextFreeOffset);
    if (memo->blockSize_ == 0) return memo->Damaged("block size is 0");
    memo->firstBlock_ = uint32_t(RoundUp(fpt::kHeaderSize, memo->blockSize_) / memo->blockSize_);
    if (memo->nextFree_ < memo->firstBlock_) {
        return memo->Damaged("next free block " + std::to_string(memo->nextFree_) +
                             " lies inside the header");
    }
    if (uint64_t(memo->nextFree_) * memo->blockSize_ > RoundUp(memo->size_, memo->blockSize_)) {
        return memo->Damaged("next free block " + std::to_string(memo->nextFree_) +
                             " lies past the end of the file");
    }
    memo->fileSize_ = memo->size_;
    if (!memo->file_->MapWritable(memo->size_).ok()) (void)memo->file_->Map(0);
    *out = std::move(memo);
    return Status::Ok();
}

Status MemoFile::Damaged(const std::string& what) const {
    return Status::Error(file_->name() + ": damaged memo file: " + what);
}

Status MemoFile::Reserve(uint64_t end) {
    return file_->MapWritableFor(end, &fileSize_, &extended_);
}

Status MemoFile::Close() {
    Status s;
    if (extended_) {
        s = file_->Truncate(size_);
        if (s.ok()) {
            fileSize_ = size_;
            extended_ = false;
        }
    }
    Status synced = file_->Sync();
    return s.ok() ? synced : s;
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

Status MemoFile::Write(uint32_t oldBlock, std::string_view text, uint32_t* block) {
    if (text.empty()) {
        *block = 0;  // the old blocks stay unused until the next pack
        return Status::Ok();
    }
    if (text.size() > 0xFFFFFFFFu - fpt::kBlockHeaderSize) {
        return Status::Error(file_->name() + ": memo text of " + std::to_string(text.size()) +
                             " bytes is too long");
    }
    uint64_t needed = StoredSize(text.size(), blockSize_);
    uint32_t target = 0;
    if (oldBlock != 0) {
        uint32_t type = 0, length = 0;
        // A damaged old memo is simply not reused.
        if (ReadBlockHeader(oldBlock, &type, &length).ok() &&
            needed <= StoredSize(length, blockSize_)) {
            target = oldBlock;
        }
    }
    bool fresh = target == 0;
    if (fresh) target = nextFree_;
    uint64_t blocks = needed / blockSize_;
    if (fresh && uint64_t(target) + blocks > 0xFFFFFFFFu) {
        return Status::Error(file_->name() + ": memo file is full");
    }

    // New memos are padded to whole blocks so that the file ends on a block.
    std::string bytes(fresh ? needed : fpt::kBlockHeaderSize + text.size(), '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    PutBE32(head, fpt::kTypeText);
    PutBE32(head + 4, uint32_t(text.size()));
    std::memcpy(bytes.data() + fpt::kBlockHeaderSize, text.data(), text.size());
    uint64_t offset = uint64_t(target) * blockSize_;
    XBASE_RETURN_IF_ERROR(Reserve(offset + bytes.size()));
    XBASE_RETURN_IF_ERROR(file_->Write(offset, bytes));
    if (offset + bytes.size() > size_) size_ = offset + bytes.size();

    if (fresh) {
        unsigned char next[4];
        PutBE32(next, uint32_t(target + blocks));
        XBASE_RETURN_IF_ERROR(file_->Write(fpt::kNextFreeOffset, next, sizeof next));
        nextFree_ = uint32_t(target + blocks);
    }
    *block = target;
    return Status::Ok();
}

}  // namespace xbase
