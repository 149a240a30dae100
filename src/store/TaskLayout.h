#pragma once
// The task table's fields and index tags, free of Qt: the store creates,
// opens and rebuilds ERRAN.DBF from them, and the engine benchmark builds the
// same table. Every other part of the program names a field or tag through
// the constants here.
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

namespace store {

inline constexpr const char* kTaskTableName = "ERRAN.DBF";
inline constexpr const char* kTaskIndexName = "ERRAN.CDX";

inline constexpr const char* kDateField = "DATE";
inline constexpr const char* kTimeField = "TIME";
inline constexpr const char* kDescriptField = "DESCRIPT";
inline constexpr const char* kNoteField = "NOTE";
inline constexpr const char* kDoneField = "DONE";
inline constexpr const char* kKeysField = "KEYS";

inline constexpr int kDateWidth = 8;
inline constexpr int kTimeWidth = 5;
inline constexpr int kDescriptWidth = 50;
inline constexpr int kKeysWidth = 60;

inline std::vector<xbase::FieldSpec> TaskFields() {
    return {
        {kDateField, 'C', kDateWidth, 0},
        {kTimeField, 'C', kTimeWidth, 0},
        {kDescriptField, 'C', kDescriptWidth, 0},
        {kNoteField, 'M', 10, 0},
        {kDoneField, 'L', 1, 0},
        {kKeysField, 'C', kKeysWidth, 0},
    };
}

inline constexpr const char* kDateTimeTag = "DATETIME";
inline constexpr const char* kDescriptTag = "DESCRIPT";
inline constexpr const char* kDoneTag = "DONE";
inline constexpr const char* kKeysTag = "KEYS";

struct TaskTag {
    const char* name;
    const char* key;
    const char* condition;  // "" for none
};

// The tags of ERRAN.CDX, built in this order; only DATETIME hides deleted tasks.
inline constexpr TaskTag kTaskTags[] = {
    {kDateTimeTag, "DATE+TIME", "not Deleted()"},
    {kDescriptTag, "upper(DESCRIPT)", ""},
    {kDoneTag, "DONE", ""},
    {kKeysTag, "upper(KEYS)", ""},
};

}  // namespace store
