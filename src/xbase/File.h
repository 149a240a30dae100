#pragma once
// The one file layer that every engine read and write goes through: whole-buffer
// positioned reads and writes (retrying on EINTR and short transfers), size,
// truncate, fdatasync, rename, remove, an exclusive lock and an optional
// read-only map of the file.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLK): it belongs to
// this open of the file, so a second open of the same file fails to lock even
// inside the same process, and it follows the file (the inode) across renames.
//
// A path holding a NUL byte is refused by every call that takes one (the
// system would cut it short and name another file).
//
// Growing: a file that must grow for a writable map grows ahead of what is
// needed; when the disk cannot give that much, it grows by exactly what the
// write needs.
//
// Test hooks: FailWritesAfter(n) makes every state-changing call after the
// n-th (Write, Truncate, Create, Rename, Remove) fail without touching the
// disk, as if the process had died at that point. Reads keep working, so a
// test can close what it has open and look at the files as they were left.
// SetObserver hands every change to files (and every sync) to an observer in
// the order made, so that a test can rebuild what the disk may hold after a
// power cut. LimitGrowth makes the disk look nearly full, FailSyncsOf a disk
// that takes writes but fails to flush one file's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/Status.h"

namespace xbase {

class File {
  public:
    // When the system last saw the file's data change, as it records it.
    struct Modified {
        int64_t seconds = 0;
        uint32_t nanoseconds = 0;
        bool operator==(const Modified&) const = default;
    };
    // Sees the changes made to files (see the test hooks above). Paths are
    // as the engine names the files.
    class Observer {
      public:
        virtual ~Observer() = default;
        virtual void Created(const std::string& path) = 0;  // a new, empty file
        virtual void Wrote(const std::string& path, uint64_t offset, const void* data,
                           size_t size) = 0;
        virtual void Resized(const std::string& path, uint64_t size) = 0;
        virtual void Synced(const std::string& path) = 0;  // data and size are on the disk
        virtual void Renamed(const std::string& from, const std::string& to) = 0;
        virtual void Removed(const std::string& path) = 0;
        virtual void DirectorySynced(const std::string& directory) = 0;
    };

    enum class Mode {
        ReadOnly,
        ReadWrite,  // the file must exist
        CreateNew,  // read-write; fails if the file exists
        Replace,    // read-write; created, or emptied when it exists
    };

    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static Status Open(const std::string& path, Mode mode, std::unique_ptr<File>* out);

    const std::string& path() const { return path_; }
    // The file's name without its directory, for messages.
    std::string name() const;

    // Reads come from the map when it covers them, else from the file.
    // Reads exactly `size` bytes at `offset`; reaching the end first is an error.
    Status Read(uint64_t offset, void* buffer, size_t size) const;
    // Reads up to `size` bytes at `offset`; `*got` tells how many (fewer only at
    // the end of the file).
    Status ReadSome(uint64_t offset, void* buffer, size_t size, size_t* got) const;
    // The same from the file itself, past the map: for reading a large part
    // of a mapped file in big pieces, which costs here several times less
    // than touching its pages through the map.
    Status ReadSomeDirect(uint64_t offset, void* buffer, size_t size, size_t* got) const;
    Status Write(uint64_t offset, const void* buffer, size_t size);
    Status Write(uint64_t offset, std::string_view bytes) {
        return Write(offset, bytes.data(), bytes.size());
    }
    // Writes with pwrite even where a writable map covers the range (the map
    // sees the bytes at once: both share the page cache). For scattered small
    // overwrites: the first store into each clean page of a shared map takes a
    // write fault, which costs more than the system call.
    Status WriteThrough(uint64_t offset, const void* buffer, size_t size);
    Status Size(uint64_t* size) const;
    // The size and the modification time, read together.
    Status State(uint64_t* size, Modified* modified) const;
    // Where the bytes of [from, to) that are not zero end: `*end` is just past
    // the last one, `from` when all are zero (space reserved ahead).
    Status EndOfData(uint64_t from, uint64_t to, uint64_t* end) const;
    Status Truncate(uint64_t size);
    // fdatasync: the file's data (and the size) reach the disk.
    Status Sync();
    // Starts writing [offset, offset + size) to the disk without waiting, so
    // that a later Sync of a file written in bulk has less left to wait for.
    // Makes nothing durable; a failure is ignored (the Sync still writes).
    void StartWriteback(uint64_t offset, uint64_t size);
    // An error when the file has been deleted (its last name removed, e.g.
    // with its folder) since it was opened: what is written to it would
    // vanish when it is closed.
    Status CheckLinked() const;

    // Takes the exclusive lock on the whole file without waiting; an InUse
    // error when anyone (this process included, through another open) holds
    // a lock on it.
    Status LockExclusive();

    // Maps the first `size` bytes of the file read-only (shared, so writes made
    // through Write are seen), populated at once. Replaces an earlier map.
    // size 0 unmaps.
    Status Map(uint64_t size);
    // Extends the file to `capacity` bytes with allocated space when it is
    // shorter, so that writes inside it cannot fail for want of disk space.
    // An extension counts as a write for the test hook.
    Status Reserve(uint64_t capacity);
    // Maps the first `capacity` bytes read-write (shared), first extending the
    // file to `capacity` with allocated space when it is shorter, so that stores
    // into the map cannot fail for want of disk space. From then on Write
    // stores into the map when it covers the range: the bytes reach the page
    // cache, as with pwrite, without a system call. A writable map grows where
    // it is; a read-only one is replaced (and kept mapped until Unmap, so that
    // the switch costs no time per page). Mapping writes nothing; an extension
    // counts as a write for the test hook.
    Status MapWritable(uint64_t capacity);
    // Makes the writable map cover [0, end). A file that must grow for it grows
    // ahead by an eighth (at least 1 MiB), so that appends extend it rarely;
    // `*fileSize` follows and `*extended` is set when the file grew. Close
    // should cut the file back to its real end when `*extended` is set.
    Status MapWritableFor(uint64_t end, uint64_t* fileSize, bool* extended);
    bool mapWritable() const { return mapWritable_; }
    const char* mapData() const { return map_; }
    uint64_t mapSize() const { return mapSize_; }
    // The mapped bytes at [offset, offset + size), or null when the map does not
    // cover them.
    const char* MappedAt(uint64_t offset, size_t size) const {
        return map_ != nullptr && offset <= mapSize_ && size <= mapSize_ - offset ? map_ + offset
                                                                                  : nullptr;
    }

    // Drops the mapped pages from this process's resident set. The maps are
    // shared file maps, so nothing is lost: the pages stay in the system's
    // page cache (changed ones still to be written) and come back on the next
    // access.
    void ReleaseResidentPages();

    // The path now names this file (after a rename of the file on disk).
    void setPath(std::string path) { path_ = std::move(path); }

    static bool Exists(const std::string& path);
    // Whether what `path` names (through its links) is a regular file: not
    // a folder, a pipe, a socket or a device.
    static bool IsRegularFile(const std::string& path);
    // An error naming the path when it holds a NUL byte.
    static Status CheckPath(const std::string& path);
    // Atomically replaces `to` with `from`.
    static Status Rename(const std::string& from, const std::string& to);
    // Removing a file that is not there is no error.
    static Status Remove(const std::string& path);
    // Makes renames and removals in the directory of `path` durable.
    static Status SyncDirectory(const std::string& path);
    // Returns once a file changed from now on shows another modification
    // time than `modified`: the system takes file times from a clock that
    // moves in steps of a few milliseconds, so a change in the same step as
    // the one that left `modified` would leave it as it was. Waits a step
    // at most.
    static void WaitPastModification(const Modified& modified);
    // Sets the modification time of the file at `path` (not synced).
    static Status SetModified(const std::string& path, const Modified& modified);
    // Runs the given syncs (of different files) at the same time and returns
    // the first failure. The disk then flushes them together, which costs
    // little more than one. An observer may be called from these threads.
    static Status SyncTogether(const std::vector<std::function<Status()>>& syncs);

    // Test hook (see above). n < 0 switches it off and resets the count.
    static void FailWritesAfter(int64_t n);
    // State-changing calls made since the hook was last set.
    static int64_t WritesDone();
    // Test hook: every Sync of a file whose path ends in `nameEnd` fails (an
    // I/O error, as a failing disk gives) and syncs nothing; "" ends it.
    static void FailSyncsOf(const std::string& nameEnd);
    // Test hook: the observer sees every later change; null ends observing.
    static void SetObserver(Observer* observer);
    // Test hook: files may grow by `bytes` in all from now on (as if that
    // were what is free on the disk); a negative value lifts the limit.
    static void LimitGrowth(int64_t bytes);

  private:
    File(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void Unmap();
    Status Pwrite(uint64_t offset, const void* buffer, size_t size);
    Status Fail(const char* what) const;  // error naming the file and errno

    std::string path_;
    int fd_ = -1;
    const char* map_ = nullptr;
    uint64_t mapSize_ = 0;
    bool mapWritable_ = false;
    std::vector<std::pair<const char*, uint64_t>> retired_;  // replaced maps, kept until Unmap
};

}  // namespace xbase
