#pragma once
// The compound index's view of its file: page reads and writes through the
// engine's file layer, grouped in batches.
//
// A batch of changes first writes the changes-in-progress mark in the
// tag-directory header, which is synced before any page of the batch is
// written (by the first page write, or earlier with SyncMark); EndBatch syncs
// the pages and only then clears the mark. A file found with the mark set was
// interrupted mid-batch and may be stale.
//
// A scratch file (an index built beside the one it is to replace, which
// becomes the index only when renamed after its Close) has no batches to
// mark: it carries no mark, and is made durable once, by Close.
//
// Once a write fails the file refuses every later write, so an interrupted
// batch is never half-repaired behind the caller's back. (Tests interrupt
// writes through File::FailWritesAfter.)
//
// Reads come from a shared map of the file. Before the first change the file
// is extended with allocated space to give it room to grow, so that writing
// a page into it cannot fail for want of disk space. A tag build's pieces
// (tens of megabytes of new pages) are written with pwrite, which the map
// sees at once: the first store into each page of a shared map costs a
// write fault, several times the system call. The few pages a change
// dirties are stores into the map: a system call each would cost more (an
// append of 10^6 records writes hundreds of thousands of them). Close cuts
// the file back to the pages in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xbase/File.h"
#include "xbase/Status.h"

namespace xbase {

class CdxFile {
  public:
    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    // Opens an existing file (read-write when allowed, else read-only).
    static Status Open(const std::string& path, std::unique_ptr<CdxFile>* out);
    // Creates a new file; fails if it exists.
    static Status Create(const std::string& path, bool scratch, std::unique_ptr<CdxFile>* out);

    const std::string& path() const { return file_->path(); }
    uint64_t size() const { return size_; }
    Status Modified(File::Modified* modified) const {
        uint64_t size = 0;
        return file_->State(&size, modified);
    }
    bool markerWasSet() const { return markerWasSet_; }
    bool scratch() const { return scratch_; }

    // Reads exactly n bytes; reading past the end is an error.
    Status Read(uint64_t offset, void* buf, size_t n) const;
    // The bytes [offset, offset + n) in place, when they lie in the file and
    // in the read-only map; nullptr otherwise (then Read them). Valid until
    // the next Refresh.
    const uint8_t* Mapped(uint64_t offset, size_t n) const {
        if (!map_ || offset + n > size_ || offset + n > mapSize_) return nullptr;
        return map_ + offset;
    }
    // Makes the map cover the whole file again (it is made with room to grow,
    // so this rarely maps anew); `forWriting` makes it writable first. Call
    // only while no mapped bytes are in use.
    void Refresh(bool forWriting = false);
    // Makes sure the file has room, allocated on the disk, for pages up to
    // `end`, so that no page written below it can fail for want of space:
    // the writable map is made to cover it (with room to grow when the disk
    // has it). An error, and nothing written, when the disk cannot give it.
    Status Reserve(uint64_t end);
    // Cuts off the room to grow that a writable map added and syncs the file.
    // REQUIRES: no batch open.
    Status Close();
    // Whether the file could be opened for writing; when not, why.
    bool writable() const { return writable_; }
    const Status& openForWriting() const { return openForWriting_; }
    // Writes n bytes, opening a batch first when none is open.
    Status Write(uint64_t offset, const void* buf, size_t n);
    // Writes n bytes that no page depends on (a header field) outside any
    // batch, and syncs the file.
    Status WriteAndSync(uint64_t offset, const void* buf, size_t n);
    // Starts writing pages of a bulk build to the disk ahead of the sync.
    void StartWriteback(uint64_t offset, uint64_t n) { file_->StartWriteback(offset, n); }
    // Opens a batch (writes the mark) unless one is open.
    Status BeginBatch();
    // Makes the mark of the open batch durable.
    Status SyncMark();
    bool markPending() const { return batchOpen_ && !markDurable_; }
    // Ends the open batch (if any): syncs the file, then clears the mark.
    Status EndBatch();
    // The same in two steps, so that the sync can run beside others: sync
    // the pages, then clear the mark. REQUIRES: SyncPages returned OK since
    // the batch's last page write.
    Status SyncPages();
    Status ClearMark();
    bool batchOpen() const { return batchOpen_; }

  private:
    CdxFile(std::unique_ptr<File> file, uint64_t size, bool writable);
    // Maps the file writable with `capacity` bytes allocated.
    Status MapWritable(uint64_t capacity);
    Status RawWrite(uint64_t offset, const void* buf, size_t n);
    Status SyncOrFail();  // a failed sync counts as a failed write

    std::unique_ptr<File> file_;
    uint64_t size_ = 0;
    bool writable_ = false;
    Status openForWriting_;
    bool batchOpen_ = false;
    bool markDurable_ = false;
    bool written_ = false;  // since the file was opened or last closed
    bool markerWasSet_ = false;
    bool failed_ = false;
    bool scratch_ = false;
    const uint8_t* map_ = nullptr;
    uint64_t mapSize_ = 0;
    bool extended_ = false;  // the file has room to grow past size_
};

}  // namespace xbase
