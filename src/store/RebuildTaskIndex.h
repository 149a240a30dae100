#pragma once
// The index rebuild job: re-creates the task table's compound index
// (ERRAN.CDX) from scratch, optionally after packing the table (removing the
// deleted-marked tasks for good). The progress window of the Rebuild Indexes
// command and the open step run it; it shows nothing itself.
//
// The job freezes the table's views while it works, shows deleted records to
// the engine and clears the filter, closes the index, packs when asked, builds
// the four tags (TaskLayout.h) in order into a new index file and puts it in
// the old one's place, and selects DATETIME; then it hides deleted records
// again, restores the filter and the order that were in force (the order as
// numbered before the index was closed) and releases the views.
//
// The old index stays until the new one is whole: a tag that cannot be built
// (a full disk, say) stops the job, the new file is removed and the old index
// is open again, as it was, unless a pack removed it with the records it
// described (the next open then builds it). The first failure is returned;
// the restoring steps run whatever failed.
//
// REQUIRES: `table` is open.

#include <functional>

#include "xbase/Status.h"

namespace store {

class TodoTable;

enum class RebuildPhase {
    Packing,   // removing deleted tasks; reports run 1..100 once
    Indexing,  // building the tags; reports run 1..100 once per tag
};

// Told what the job does while it runs, on the caller's thread from inside
// the engine's operations. Both members may be empty.
struct RebuildListener {
    std::function<void(RebuildPhase phase)> phaseStarted;
    std::function<void(int percent)> progress;  // 1..100 of the running pack or tag build
};

xbase::Status RebuildTaskIndex(TodoTable& table, bool packAlso,
                               const RebuildListener& listener = {});

}  // namespace store
