#pragma once
// A FoxPro compound index file (.CDX): a tag directory and one compact B-tree
// per tag, 512-byte pages. Keys are fixed-length byte strings compared with
// memcmp (machine collation); entries with equal keys are ordered by record
// number. The index knows nothing of expressions: the work area evaluates keys
// and FOR conditions and hands the bytes in.
//
// Every read checks what it reads: a page pointer past the end of the file, a
// loop in a sibling chain or a descent, a node whose counts do not fit its page
// all come back as an error status naming the file, never as a crash. Open
// checks the headers, the tag directory and each tag's root; deeper pages are
// checked when first read (CheckTag reads them all).
//
// Pages are read through a read-only map of the file; changed pages stay in a
// bounded cache until Flush (or until the cache is full). The key length of a
// tag is fixed; a key given shorter is padded with blanks. The descending flag
// is stored in the tag header; pages are kept in ascending order either way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Field.h"
#include "xbase/Status.h"
#include "xbase/TableFingerprint.h"

namespace xbase {

struct TagSpec {
    std::string name;     // up to 10 characters, stored upper case
    std::string keyExpr;  // stored in the tag header, not evaluated here
    std::string forExpr;  // empty when the tag has no condition
    int keyLength = 0;    // 1 to 240
    bool descending = false;
    bool unique = false;  // one entry per key (another engine's kind of tag)
    // Character keys drop trailing blanks in leaf pages; logical keys ("T"/"F")
    // are character keys of length 1.
};

class CdxIndex;

// A position in one tag. Moving past either end leaves the cursor invalid.
// After a change to the tag (Insert, Remove, BuildTag) a cursor finds its
// place again by its current key and record number on the next move: Next
// and Prev then go to the neighbours of that entry (or of where it was).
// A cursor must not outlive its index.
class CdxCursor {
  public:
    explicit CdxCursor(CdxIndex* index = nullptr, int tag = -1);
    ~CdxCursor();
    CdxCursor(CdxCursor&&) noexcept;
    CdxCursor& operator=(CdxCursor&&) noexcept;

    Status First();
    Status Last();
    // Positions on the first entry whose (key, recno) is not below (key, recno);
    // a key shorter than the tag's key length is padded with blanks. With
    // recno 0 that is the first entry with a key not below `key`.
    Status Seek(std::string_view key, uint32_t recno = 0);
    Status Next();
    Status Prev();

    bool valid() const;
    std::string_view key() const;  // key padded to the tag's key length
    uint32_t recno() const;
    // The record number `n` entries further in `step` direction within the
    // current leaf, or 0 past its ends (a hint for prefetching).
    uint32_t recnoAhead(int n, int step) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class CdxIndex {
  public:
    ~CdxIndex();
    CdxIndex(const CdxIndex&) = delete;
    CdxIndex& operator=(const CdxIndex&) = delete;

    // Opens an existing compound index and checks its headers and tag directory.
    // Opening writes nothing: a damaged file is left as it is.
    static Status Open(const std::string& path, std::unique_ptr<CdxIndex>* out);
    // Creates a compound index with no tags; fails if the file exists (and
    // leaves no file when it fails after making it). A
    // `scratch` index becomes the index only when renamed after its Close
    // (a rebuild beside the old one): nothing marks or syncs its changes
    // before Close, which makes it durable whole.
    static Status Create(const std::string& path, std::unique_ptr<CdxIndex>* out,
                         bool scratch = false);
    // Whether the file at `path` begins as a compound index does: long
    // enough for the tag directory's header and root page, a compound compact
    // header, tag names for keys. An error saying why not (Open gives the
    // same); nothing is written. A file that passes and still fails to open
    // is a damaged index; one that fails is no index at all. `facts` (when
    // given) gets what the header of one that passes says of its maker.
    struct HeaderFacts {
        bool madeHere = false;  // made by this engine (CdxFormat.h)
        uint32_t stamp = 0;     // the stamp our close shares with the table; 0 for none
    };
    static Status CheckHeader(const std::string& path, HeaderFacts* facts = nullptr);

    const std::string& path() const;
    int tagCount() const;
    const TagSpec& tag(int i) const;           // in tag-directory order (by name)
    int findTag(std::string_view name) const;  // case-insensitive; -1 when absent

    // Writes the tagSpec.keyLength bytes of record `recno`'s key to `key`, or
    // returns false for a record the FOR condition leaves out.
    using KeyFunction = std::function<bool(uint32_t recno, char* key)>;

    // Adds a tag (replacing one of the same name) built bottom-up from the keys
    // `keyOf` gives for records 1..recordCount. Reports progress 1..100
    // through `progress` when it is set. A new tag takes its place in name
    // order, so the numbers of the tags after it grow by one. Keys are sorted
    // within a memory budget of 24 MiB and 8 bytes a record (runs spill to a
    // temporary file in the index's directory).
    //
    // Given several key functions, the records are split into as many slices
    // read at the same time: the first on the calling thread (which alone
    // reports progress), each other on a thread of its own, so each function
    // must be safe to call while the others run.
    Status BuildTag(const TagSpec& tagSpec, uint32_t recordCount,
                    const std::vector<KeyFunction>& keyOf, const ProgressHook& progress);
    Status BuildTag(const TagSpec& tagSpec, uint32_t recordCount, const KeyFunction& keyOf,
                    const ProgressHook& progress) {
        return BuildTag(tagSpec, recordCount, std::vector<KeyFunction>{keyOf}, progress);
    }

    // Removes a tag: its directory entry, header and pages (which go on the
    // free list). The numbers of the tags after it drop by one; cursors on it
    // become invalid.
    Status RemoveTag(int tag);

    // B-tree maintenance: inserts or removes one entry, splitting and merging
    // pages as needed. Inserting an entry that is there already, or removing
    // one that is not, is an error and changes nothing.
    Status Insert(int tag, std::string_view key, uint32_t recno);
    Status Remove(int tag, std::string_view key, uint32_t recno);

    // Marks the file as having changes in progress (done by Insert, Remove and
    // BuildTag too). Call it before writing a table record whose index
    // entries follow, so that a crash in between shows up at the next open.
    Status BeginChanges();
    // Makes room on the disk for the pages that one more Insert into each of
    // `tags` may add (a split on every level of its tree and a new root), so
    // that writing the changed pages cannot fail for want of space. An
    // error, with nothing changed, when the disk cannot give it.
    Status ReserveRoom(const std::vector<int>& tags);
    // Writes every changed page to the file, syncs it, then clears the
    // changes-in-progress mark. The destructor flushes too. Refused once a
    // change failed half-way.
    Status Flush();
    // The same in steps, so that the syncs can run beside other files':
    // make the mark durable (it must be before any page reaches the disk:
    // a page write does it first), write the changed pages, sync them, clear
    // the mark.
    Status SyncMark();
    bool markPending() const;  // the mark is written but not yet durable
    Status WriteChanges();
    Status SyncChanges();
    Status FinishChanges();  // REQUIRES: SyncChanges after the last WriteChanges
    // Drops the changed pages not yet written: the destructor then writes
    // nothing. Only for a file about to be removed whose changes-in-progress
    // mark is set, so that it reads as interrupted if it stays.
    void Discard();
    // True once a change failed half-way (or Discard was called): the index
    // no longer matches its table and takes no more changes or flushes.
    bool stale() const;
    // Flushes, cuts off the room to grow and syncs the file, and closes it:
    // the index takes no more calls. An error (the file closed all the same)
    // when the index is stale or a write fails.
    Status Close();

    // True when the file was opened with its changes-in-progress mark set: a
    // batch of page writes was interrupted, so the index may be stale and
    // should be rebuilt. A failed write, or a change that failed half-way,
    // leaves the mark set too, and the index then refuses further changes.
    bool wasInterrupted() const;
    // The stamp our close shares with the table (DbfFormat.h); 0 for none.
    uint32_t stamp() const;
    // The table as our close left it beside this index (CdxFormat.h); false
    // when the file holds none.
    bool tableAtClose(TableFingerprint* table) const;
    // The file's modification time now.
    Status Modified(File::Modified* modified) const;
    // Writes a new stamp, with the table as the close leaves it (none when
    // null), and syncs them. REQUIRES: no changes in progress.
    Status WriteStamp(uint32_t stamp, const TableFingerprint* table);
    // Whether the file could be opened for writing, and if not, why not.
    bool writable() const;
    const Status& openForWriting() const;

    // Reads the record numbers of every entry of the tags, straight from the
    // leaf pages in the file (no key is decoded; several tags at once), and
    // fails naming the first that is 0 or above `recordCount`, or a leaf
    // chain that is damaged. `entries` (when given) gets each tag's number of
    // entries, in the order of `tags`.
    // REQUIRES: no change made since the last Flush (it reads the file).
    Status CheckRecordNumbers(const std::vector<int>& tags, uint32_t recordCount,
                              std::vector<uint64_t>* entries = nullptr);

    // Reads every page of the tag and checks the whole tree: every leaf at one
    // depth, sibling links, interior keys, order. Counts the entries.
    Status CheckTag(int tag, uint64_t* entries = nullptr);

    // Memory the page cache may hold (default 24 MB); changed pages pushed out
    // are written early.
    void SetCacheBudget(size_t bytes);

  private:
    friend class CdxCursor;
    CdxIndex();
    Status ChangeEntry(int tag, std::string_view key, uint32_t recno, bool insert);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
