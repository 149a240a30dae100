#pragma once
// The old contents of table records that a change overwrites in place, kept
// in a small file beside the table (<table>.undo) until the change is on the
// disk, so that an interruption can put them back.
//
// Why a journal, and why only for some records. A record of the table lives at
// a fixed place, so a change to it can only overwrite it. The system writes
// the page cache back in 4 KiB pages, each whole or not at all, and in any
// order; so a record inside one page comes back after a power cut either old
// or new, and either is a state the other files agree with: its note blocks
// are on the disk before the record is written (notes always go to new
// blocks), and an index whose entries it changes carries its
// changes-in-progress mark until its pages are. A record that straddles two
// pages could come back half old and half new. Such a record's old bytes (and
// the new ones) go here first: the journal is synced before the record is
// overwritten, and emptied once the table is synced after the change. The
// next open puts back the old bytes of a record it finds torn, half old and
// half new: the change had not been committed. A record found wholly old or
// wholly new is whole and stays; so a journal whose emptying did not reach
// the disk does no harm, and emptying it needs no sync.
//
// Entries are added without a sync (Add), given the record's new bytes
// (SetNew), and made durable in one sync for many of them (Sync): the table
// holds back the overwrites until then.
//
// The journal holds whole records only, so between changes (and for any other
// program reading the table) the table file is a plain FoxPro table.
//
// Layout (integers little-endian):
//   0   8  magic "XBUNDO02"
//   8   4  number of entries
//   12  4  bytes of entries that follow the header
//   16  8  checksum: FNV-1a (64 bits) of the entries, then of bytes 0..15
//   24  8  zero
//   32  entries, each: u64 offset in the table, u32 length, the old bytes,
//       the new bytes
// A journal that is empty, shorter than it says or whose checksum does not
// match was never completed: nothing had been overwritten yet. An entry is
// put back only where the table holds, in each 4 KiB page the record
// touches, its old or its new bytes, and not all old nor all new: so a
// journal that outlived its table (one a pack has replaced, the journal's
// removal lost) changes nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/File.h"
#include "xbase/Status.h"

namespace xbase {

class UndoJournal {
  public:
    struct Entry {
        uint64_t offset = 0;
        std::string before, after;  // the old and the new bytes
    };

    explicit UndoJournal(std::string path) : path_(std::move(path)) {}
    ~UndoJournal();
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    const std::string& path() const { return path_; }

    // Reads the journal left at `path`: the entries of a complete journal,
    // none otherwise. Changes nothing.
    static Status Read(const std::string& path, std::vector<Entry>* entries);
    // Puts the old bytes back where `table` holds a record torn between an
    // entry's old and new bytes (see above), and syncs it.
    static Status PutBack(const std::vector<Entry>& entries, File& table);

    // Whether the bytes at `offset` are held (durable or not).
    bool Holds(uint64_t offset) const { return entries_.count(offset) != 0; }
    // Adds the current bytes [offset, offset + size) of `table`; durable at
    // the next Sync, whose room on the disk is taken now (the file is
    // extended with allocated space), so that the Sync cannot fail for want
    // of space. An error, with nothing added, when the disk cannot give it.
    // REQUIRES: not held yet.
    Status Add(File& table, uint64_t offset, size_t size);
    // Gives back what Add took for `offset`: the change it was kept for was
    // refused before it reached the table. A file made for it alone goes.
    Status GiveBack(uint64_t offset);
    // Forgets every entry the same way: the changes they were kept for were
    // given back before any of them reached the table.
    Status Forget();
    // The bytes about to be written at `offset`. REQUIRES: held.
    void SetNew(uint64_t offset, std::string_view bytes);
    // Makes every entry as it stands durable.
    Status Sync();
    // Forgets what the journal holds: the table is synced and the changes are
    // committed.
    Status Clear();
    bool empty() const { return entries_.empty(); }
    // Removes the journal file and syncs its folder (at a clean close, or
    // once its table has been replaced).
    Status Remove();

  private:
    // The bytes the next Sync writes.
    uint64_t ImageSize() const;
    // Removes the journal's file, made since the last commit and holding
    // nothing of one.
    Status DropFile();

    std::string path_;
    std::unique_ptr<File> file_;
    std::map<uint64_t, Entry> entries_;  // by offset
    bool unsynced_ = false;
    bool made_ = false;  // the file was made since the last Clear
};

}  // namespace xbase
