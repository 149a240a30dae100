#pragma once
// What a table file is at one moment, as much as tells it apart from the same
// file changed since: its size and modification time as the system records
// them, and its header's record count and date of last update. Our close
// writes the table's into the index (CdxFormat.h) once the table is synced,
// and gives the index the table's modification time; an open that finds
// both still so trusts the index as that close left it. Another program's
// change moves a modification time (and mostly the table's size, count or
// date too); a copy put back keeps them only when whoever put it back kept
// the time.

#include <cstdint>

#include "xbase/File.h"

namespace xbase {

struct TableFingerprint {
    uint64_t size = 0;
    File::Modified modified;
    uint32_t records = 0;
    uint8_t date[3] = {0, 0, 0};  // year - 1900, month, day
    bool operator==(const TableFingerprint&) const = default;
};

}  // namespace xbase
