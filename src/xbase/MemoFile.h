#pragma once
// A FoxPro memo file (.FPT) opened for reading and in-place maintenance: memo
// texts are read by block number, and a rewritten text goes back into its own
// blocks when it fits, else into new blocks at the end of the file.
//
// Every read checks the block number and the stored length against the file,
// so a damaged pointer or length comes back as an error naming the file.
//
// Like the table, the file is read and written through a shared map and
// extended ahead in steps; Close cuts it back to its last block.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/File.h"
#include "xbase/Status.h"

namespace xbase {

class MemoFile {
  public:
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // Creates an empty memo file; fails if the file exists.
    static Status Create(const std::string& path, uint32_t blockSize);
    // Opens and checks an existing memo file read-write.
    static Status Open(const std::string& path, std::unique_ptr<MemoFile>* out);

    const std::string& path() const { return file_->path(); }
    uint32_t blockSize() const { return blockSize_; }
    // The first block after the header: no memo starts below it.
    uint32_t firstBlock() const { return firstBlock_; }

    // Reads the text of the memo starting at `block` (block 0: no memo, empty).
    Status Read(uint32_t block, std::string* text) const;
    // Writes `text` as a memo that replaces the one at `oldBlock` (0 when there
    // was none) and sets `*block` to where it now starts: `oldBlock` when the
    // text fits its blocks, a new block otherwise, 0 for an empty text. New
    // blocks are written before the header's next-free pointer moves past them.
    Status Write(uint32_t oldBlock, std::string_view text, uint32_t* block);
    Status Sync() { return file_->Sync(); }
    // Cuts off the space reserved ahead and syncs.
    Status Close();

    // Bytes a memo of `length` bytes occupies, rounded up to whole blocks.
    static uint64_t StoredSize(uint64_t length, uint32_t blockSize);

  private:
    MemoFile() = default;
    Status ReadBlockHeader(uint32_t block, uint32_t* type, uint32_t* length) const;
    Status Damaged(const std::string& what) const;
    Status Reserve(uint64_t end);

  public:
    File& file() { return *file_; }

  private:
    std::unique_ptr<File> file_;
    uint32_t blockSize_ = 0;
    uint32_t firstBlock_ = 0;
    uint32_t nextFree_ = 0;
    uint64_t size_ = 0;      // the memo file's end: what reads are checked against
    uint64_t fileSize_ = 0;  // bytes on disk, reserved space included
    bool extended_ = false;
};

}  // namespace xbase
