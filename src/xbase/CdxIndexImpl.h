#pragma once
// Private state of CdxIndex, shared by CdxIndex.cpp and CdxCursor.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/CdxFile.h"
#include "xbase/CdxIndex.h"
#include "xbase/CdxPageCache.h"
#include "xbase/CdxTree.h"

namespace xbase {

class CdxSorter;

// One tag as the index keeps it. Cursors hold on to it, so a tag keeps its
// identity when others are added before it in the directory.
struct CdxTagState {
    TagSpec tagSpec;
    uint32_t header = 0;  // file offset of the tag header
    CdxTreeRoot tree;
    uint64_t changes = 0;  // bumped by every change; cursors compare it
};

struct CdxIndex::Impl {
    std::string path;
    std::unique_ptr<CdxFile> file;
    std::unique_ptr<CdxPageCache> pages;
    CdxTreeRoot directory;
    uint32_t version = 0;
    bool interrupted = false;
    uint32_t stamp = 0;
    bool hasTable = false;  // `table` holds the table as our close left it
    TableFingerprint table;
    bool broken = false;                             // a change failed half-way: no more writes
    std::string scratch;                             // a key padded to its tag's length
    std::vector<std::shared_ptr<CdxTagState>> tags;  // directory order

    Status LoadDirectory();
    // The tag of this name (in capitals), or -1.
    int FindTag(const std::string& name) const;
    Status LoadTag(const std::string& name, uint32_t header, std::shared_ptr<CdxTagState>* out);
    Status WriteTagHeader(const CdxTagState& tag);
    Status FreeTree(CdxTagState& tag);
    Status Flush();
    Status WriteChanges();
    // Reads the record numbers of a tag's leaves from `first` on (see
    // CdxIndex::CheckRecordNumbers) and counts them. Reads only the file:
    // safe beside others.
    Status CheckLeafRecordNumbers(const CdxTagState& tag, uint32_t first, uint32_t recordCount,
                                  uint64_t* entries) const;
    Status WriteBuiltTag(const TagSpec& tagSpec, uint32_t recordCount, CdxSorter& sorter,
                         const std::function<void(uint64_t done, uint64_t total)>& written);
    Status InstallTag(const TagSpec& tagSpec, uint32_t root);
    Status Guarded(const std::function<Status()>& op);
    Status Fault(const std::string& what) const { return Status::Error(path + ": " + what); }
};

}  // namespace xbase
