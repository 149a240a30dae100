#pragma once
// A FoxPro memo file (.FPT) opened for reading and appending: memo texts are
// read by block number, and every text written goes to new blocks at the end
// of the file (the next free block). A text is never overwritten in place, so
// a note that a committed record points at stays as it is until the record
// points elsewhere; blocks left behind are reclaimed by a pack.
//
// Every read checks the block number and the stored length against the file,
// so a damaged pointer or length comes back as an error naming the file.
//
// The next-free pointer in the header is trusted only as far as the file
// bears it out: Open moves it past every byte that is not zero after it (a
// note written there by a program that did not get to move the pointer, or a
// pointer damaged to lie below live notes) and back to the file's end when it
// lies past it (a header that reached the disk before the file's growth).
// Reading the bytes after the pointer is the whole cost: nothing for a file
// that was closed, the space reserved ahead (up to 1 MiB or an eighth of the
// file) after a program that was stopped.
//
// Like the table, the file is read and written through a shared map and
// extended ahead in steps; CutReserve and Close cut it back to its last block.
// Commit writes the header's pointer and syncs the file.
//
// The tie (MemoFormat.h): our close writes into the header the stamp it
// gives the table, so that an open tells a memo file put back from another
// state of the table (or another table's) from the one that belongs to it.
// A block whose header is all zeros holds no note (a note is never stored
// so): reading it is an error, as for a block past the end.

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

    // The bytes of an empty memo file.
    static Status EmptyImage(uint32_t blockSize, std::string* image);
    // Opens and checks an existing memo file read-write. Nothing is written.
    static Status Open(const std::string& path, std::unique_ptr<MemoFile>* out);

    // What the header ties the file to (MemoFormat.h); all 0 for none.
    struct Tie {
        uint32_t stamp = 0;
        uint32_t previous = 0;
        uint32_t doubtedBelow = 0;
        bool operator==(const Tie&) const = default;
    };

    const std::string& path() const { return file_->path(); }
    const Tie& tie() const { return tie_; }
    // Writes `tie` into the header (durable at the next Commit).
    Status WriteTie(const Tie& tie);
    uint32_t blockSize() const { return blockSize_; }
    // The first block after the header: no memo starts below it.
    uint32_t firstBlock() const { return firstBlock_; }
    uint32_t nextFree() const { return nextFree_; }

    // Reads the text of the memo starting at `block` (block 0: no memo, empty).
    Status Read(uint32_t block, std::string* text) const;
    // Whether a note begins at `block` and can be read: `*blocks` gets the
    // blocks it takes; otherwise an error says why not (as Read would, or
    // that its type is neither text nor picture).
    Status NoteAt(uint32_t block, uint32_t* blocks) const;
    // Moves the next free block up to `block`, so that no new note is
    // written over blocks below it (a record points there); the file grows
    // to it (zeros, which hold no note), so that the next open keeps it. An
    // error when the disk cannot give the room (the pointer moves all the
    // same, for this session).
    Status RaiseNextFree(uint32_t block);
    // Writes `text` as a new memo and sets `*block` to where it starts (0 for
    // an empty text, which takes no blocks).
    Status Write(std::string_view text, uint32_t* block);
    // Takes back the blocks from `block` (a nextFree() of before) on: their
    // texts were written for a change that was then refused, and no record
    // points at them. Their bytes are zeroed (the file holds what it held);
    // the next text goes there, and Close cuts them off. Blocks the header
    // on the disk already counts stay counted.
    void TakeBack(uint32_t block);
    // The same for the texts of a commit that failed before any of it was
    // durable: the header's pointer goes back too.
    Status GiveBack(uint32_t block);
    // Whether blocks were written since the last sync.
    bool unsynced() const { return unsynced_; }
    // Writes the header's next-free pointer (when it moved).
    Status WriteHeader();
    Status Sync();
    // Both.
    Status Commit();
    // Cuts the file back to its next free block (space reserved ahead, zeros).
    Status CutReserve();
    // Commits, cuts off the space reserved ahead and syncs.
    Status Close();

    // Bytes a memo of `length` bytes occupies, rounded up to whole blocks.
    static uint64_t StoredSize(uint64_t length, uint32_t blockSize);

    File& file() { return *file_; }

  private:
    MemoFile() = default;
    Status ReadBlockHeader(uint32_t block, uint32_t* type, uint32_t* length) const;
    Status Damaged(const std::string& what) const;
    Status Reserve(uint64_t end);
    Status FindEnd(uint32_t headerNextFree);
    // Zeros the blocks from `block` to the next free one.
    Status ZeroFrom(uint32_t block);

    std::unique_ptr<File> file_;
    uint32_t blockSize_ = 0;
    uint32_t firstBlock_ = 0;
    uint32_t nextFree_ = 0;
    uint32_t headerNextFree_ = 0;  // as the header on the disk has it
    uint64_t size_ = 0;            // the memo file's end: what reads are checked against
    uint64_t fileSize_ = 0;        // bytes on disk, reserved space included
    bool extended_ = false;
    bool unsynced_ = false;
    Tie tie_;
};

}  // namespace xbase
