#pragma once
// The task table's fields and index tags, free of Qt: the store creates and
// rebuilds ERRAN.DBF from them, and the engine benchmark builds the same table.
//
// Record layout, in field order:
//   DATE      C  8   "yyyymmdd" or blanks
//   TIME      C  5   "hh:nn" (24-hour clock) or blanks
//   DESCRIPT  C 50   one-line description
//   NOTE      M 10   free text in the memo file
//   DONE      L  1   true when done; never set reads as false
//   KEYS      C 60   comma-separated key words

#include <vector>

#include "xbase/Field.h"

inline std::vector<xbase::FieldSpec> TaskFields() {
    return {
        {"DATE", 'C', 8, 0},  {"TIME", 'C', 5, 0}, {"DESCRIPT", 'C', 50, 0},
        {"NOTE", 'M', 10, 0}, {"DONE", 'L', 1, 0}, {"KEYS", 'C', 60, 0},
    };
}

struct TaskTag {
    const char* name;
    const char* key;
    const char* condition;  // "" for none
};

// The tags of ERRAN.CDX, built in this order; only DATETIME hides deleted tasks.
inline constexpr TaskTag kTaskTags[] = {
    {"DATETIME", "DATE+TIME", "not Deleted()"},
    {"DESCRIPT", "upper(DESCRIPT)", ""},
    {"DONE", "DONE", ""},
    {"KEYS", "upper(KEYS)", ""},
};
