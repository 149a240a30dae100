#pragma once
// The files of one table as the engine works on them: the table (.DBF), its
// memo file (.FPT) and its structural index (.CDX).
//
// Names: the memo file and the index are the table's base name with the
// extension FPT and CDX, found beside the table whatever the case of their
// names (erran.fpt, Erran.Cdx, ...). Two files whose names differ only in
// case are an error, never a guess. A file that is not there yet gets the
// upper-case name (ERRAN.FPT, ERRAN.CDX), which is where it is created.
//
// Links: each name is followed through symbolic links to its target, the file
// that is read and written. A file is replaced by writing its new contents
// beside the target and renaming them over it, so a link stays a link and the
// data stays in the folder it points into.

#include <string>
#include <string_view>

#include "xbase/Status.h"

namespace xbase {

class TableFiles {
  public:
    // Finds the memo file and index of the table at `tablePath` (which need
    // not exist yet) and follows all three names through their links.
    static Status Resolve(const std::string& tablePath, TableFiles* out);

    const std::string& table() const { return table_; }  // as given
    const std::string& tableTarget() const { return tableTarget_; }
    const std::string& memo() const { return memo_; }  // found, or the name to create
    const std::string& memoTarget() const { return memoTarget_; }
    const std::string& index() const { return index_; }
    const std::string& indexTarget() const { return indexTarget_; }

    // Finds the file called `name` in `directory` whatever the case of its
    // name: `*found` is its path, empty when there is none. Two or more
    // names that match are an error naming them (WorkArea::FindTable, for
    // the store to find the table itself).
    static Status FindIgnoringCase(const std::string& directory, std::string_view name,
                                   std::string* found);
    // Whether `path` itself is a symbolic link.
    static bool IsLink(const std::string& path);
    // Whether anything (a file, a folder, a link even to nothing) is named `path`.
    static bool Taken(const std::string& path);
    // Follows `path` through symbolic links to the file they lead to.
    // `*missing` is set when no file is there (a link to nothing, or no file
    // at all); `*target` is then where the file would be.
    static Status FollowLinks(const std::string& path, std::string* target, bool* missing);
    // Replaces (or creates) the file at `target` with `bytes` as one step: the
    // bytes are written beside it into a file made for them (never over a
    // file already there), synced, and renamed over it, and the folder is
    // synced so that the new file stays.
    static Status WriteWhole(const std::string& target, std::string_view bytes);

  private:
    std::string table_, tableTarget_;
    std::string memo_, memoTarget_;
    std::string index_, indexTarget_;
};

}  // namespace xbase
