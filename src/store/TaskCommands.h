#pragma once
// The main window's commands on the current task, as one store call each, so
// that a command handler only asks, calls, reports an error and refreshes its
// buttons. Every command is an error, and changes nothing, when the table is
// closed or the list is empty.

#include "xbase/Status.h"

namespace store {

class TodoTable;

// Appends a copy of the current task, not done; the copy becomes current (it
// has the same DATE+TIME key, so it stands next to the original). An error,
// and nothing appended, when the current task's note cannot be read.
xbase::Status CloneCurrentTask(TodoTable& table);

// Turns the current task's done flag over; it stays current, at its place.
// The rest of the task is written back as it was (a note that cannot be read
// stays as it is).
xbase::Status ToggleCurrentTaskDone(TodoTable& table);

// Deletes the current task. The task that followed it in the list becomes
// current; when it was the last one, the one before it; when none is left the
// list is empty.
xbase::Status DeleteCurrentTask(TodoTable& table);

}  // namespace store
