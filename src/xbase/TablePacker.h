#pragma once
// Packing a table: the records without a deletion mark (and their memo texts)
// are copied into new files beside the old ones, which are then swapped in.
//
// The swap is made safe against an interruption at any point by a journal file
// beside the table (<table>.swap). The order is:
//   1. write <table>.packed and <memo>.packed completely and flush them;
//   2. let the caller drop what describes the old records (the index);
//   3. write the journal and flush it (and the directory): from here on the
//      new files are the table;
//   4. rename <memo>.packed over the memo file, <table>.packed over the table;
//   5. delete the journal.
// Recover, run before a table is opened, finishes a swap whose journal is
// complete (step 3 again for whatever is still there) and otherwise throws the
// half-written new files away, so the table read is always wholly the old or
// wholly the new one.
//
// The new table file is locked before it is renamed into place, so the table
// stays locked throughout.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/DbfTable.h"
#include "xbase/Field.h"
#include "xbase/File.h"
#include "xbase/MemoFile.h"
#include "xbase/Status.h"

namespace xbase {

class TablePacker {
  public:
    // The files of one table: the memo path is used only when the table has
    // memo fields.
    TablePacker(std::string dbfPath, std::string memoPath);

    // What ties the packed files together: a new stamp for the packed table
    // (DbfFormat.h), which the packed memo file carries too (MemoFile.h), so
    // that neither is taken for the old table's; and the records whose notes
    // are in doubt (may belong to another task): their notes go first, and
    // the packed memo file's tie keeps them in doubt.
    struct Tie {
        uint32_t stamp = 0;
        std::vector<uint32_t> doubted;  // record numbers, ascending
    };

    // Writes the packed table and swaps it in. On success `*newTable` is the
    // new table file, open and locked, under the table's own path; the old
    // table object should then be dropped. The structural flag of the new
    // header is clear: the index belongs to the old records. `beforeSwap`
    // runs once the packed files are whole, just before the swap; should it
    // fail, the pack stops there and the old table stands.
    Status Pack(DbfTable& table, const MemoFile* memo, const Tie& tie, const ProgressHook& progress,
                const std::function<Status()>& beforeSwap, std::unique_ptr<File>* newTable);

    // Completes or rolls back an interrupted swap (see above). `*swapped` tells
    // whether a packed table was put in place (its old index is then stale).
    // REQUIRES: the caller holds the table's lock.
    Status Recover(bool* swapped);

    std::string journalPath() const { return dbfPath_ + ".swap"; }
    static std::string PackedPath(const std::string& path) { return path + ".packed"; }

  private:
    Status WriteFiles(DbfTable& table, const MemoFile* memo, const Tie& tie,
                      const ProgressHook& progress, File& newDbf, File* newMemo);

    std::string dbfPath_;
    std::string memoPath_;
};

}  // namespace xbase
