#pragma once
// One task as the windows and the store pass it: the six stored fields in
// their stored forms. Read the current task with TodoTable::ReadCurrentTask
// and write one with TodoTable::PostTask (an edit of the current record or an
// append, all six fields in one post).
//
// Texts hold no trailing blanks (the table pads them); the store cuts
// descript and keys to their field widths (TaskLayout.h) when it writes them.

#include <QString>

namespace store {

// Every member has an initializer, so a task may name only its first fields:
// Task{"19980305", "", "Dentist"}.
struct Task {
    QString date = {};  // "yyyymmdd", or empty for a task without a date
    QString time = {};  // "hh:nn" on a 24-hour clock, or empty
    QString descript = {};
    QString note = {};  // lines separated by '\n'
    bool done = false;
    QString keys = {};  // key words separated by commas

    bool operator==(const Task&) const = default;
};

// How PostTask writes a task.
enum class PostMode {
    EditCurrent,  // over the current record
    Append,       // as a new record
};

}  // namespace store
