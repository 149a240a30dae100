#pragma once
// The one mapping between a Task and the record that stores it: the six
// fields (TaskLayout.h) are named here and nowhere else in the store.
//
// A TaskRecord holds a task's field values in their stored forms: texts in
// the table's code page (DbfText.h) without the blanks that pad them, the
// note with CR LF line ends. FromTask encodes a whole task first, refusing it
// before anything is written when a text cannot be stored; Write then only
// hands the values to the work area. Read and ToTask go the other way.

#include <string>

#include "store/Task.h"
#include "xbase/Status.h"

namespace xbase {
class WorkArea;
}

namespace store {

struct TaskRecord {
    std::string date = {};  // "yyyymmdd" or empty
    std::string time = {};  // "hh:nn" or empty
    std::string descript = {};
    std::string note = {};  // CR LF line ends
    bool done = false;
    std::string keys = {};

    // Task -> field values. An error, naming the characters, when a text
    // holds one the table's code page cannot store; `record` is then left
    // as it was.
    static xbase::Status FromTask(const Task& task, TaskRecord* record);
    // Field values -> Task.
    Task ToTask() const;

    // Reads the current record of `area`. A note that cannot be read (a
    // damaged memo file) is left empty and its error, naming the file,
    // record and field, goes to `noteStatus`; the other five fields are read
    // all the same. Without `noteStatus` the note is not read at all.
    static TaskRecord Read(const xbase::WorkArea& area, xbase::Status* noteStatus);

    // Writes the values into the current record of `area`, buffered (the
    // caller commits). The note is written only when its stored bytes
    // differ (a note read with lone line feeds is written again with CR LF),
    // and an empty note never replaces a stored note that cannot be read: a
    // note is never lost because it could not be shown. Descript and keys
    // are cut to their fields' widths.
    xbase::Status Write(xbase::WorkArea& area) const;

    bool operator==(const TaskRecord&) const = default;
};

}  // namespace store
