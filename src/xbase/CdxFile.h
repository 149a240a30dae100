#pragma once
// The one door through which the compound index reads and writes its file.
//
// Writes come in batches: the first write of a batch first sets the
// changes-in-progress marker in the tag-directory header, and EndBatch clears
// it once every write of the batch is done. A file found with the marker set
// was interrupted mid-batch and may be stale.
//
// Once a write fails the file refuses every later write, so an interrupted
// batch is never half-repaired behind the caller's back. Tests simulate an
// interruption by limiting the number of writes the process may still do.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    static Status Create(const std::string& path, std::unique_ptr<CdxFile>* out);

    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    bool markerWasSet() const { return markerWasSet_; }

    // Reads exactly n bytes; reading past the end is an error.
    Status Read(uint64_t offset, void* buf, size_t n) const;
    // Writes n bytes, opening a batch first when none is open.
    Status Write(uint64_t offset, const void* buf, size_t n);
    // Opens a batch (sets the marker) unless one is open.
    Status BeginBatch();
    // Ends the open batch (if any): clears the marker.
    Status EndBatch();
    bool batchOpen() const { return batchOpen_; }

    // Process-wide: allow only `writes` more writes to any index file, then
    // fail every one as an interrupted process would. Negative lifts the limit.
    static void SetWriteLimitForTesting(int64_t writes);

  private:
    CdxFile(std::string path, int fd, uint64_t size, bool writable);
    Status RawWrite(uint64_t offset, const void* buf, size_t n);
    Status WriteFailed(const std::string& what);

    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    bool writable_ = false;
    bool batchOpen_ = false;
    bool markerWasSet_ = false;
    bool failed_ = false;
};

}  // namespace xbase
