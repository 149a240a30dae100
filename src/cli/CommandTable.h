#pragma once
// The task table as a command opens and reads it. The open is the store's
// (OpenTaskTable): exclusive, the index mended when it must be; what fails is
// told on standard error, a table held by a running Errandor in the words
// users see for it.

#include <vector>

#include "cli/CommandContext.h"
#include "store/Task.h"

namespace store {
class TodoTable;
}

namespace cli {

enum class MissingTable {
    Create,  // a command that adds tasks makes the table as the window does
    Leave,   // a command that only reads finds no tasks and creates nothing
};

enum class Opened {
    Yes,
    Missing,  // no table, and MissingTable::Leave
    Failed,   // told on standard error
};

// Opens the task table of the context's folder into `table` (constructed on
// that folder). What the open mended is told on standard error too.
Opened OpenCommandTable(store::TodoTable& table, MissingTable missing,
                        const CommandContext& context);

enum class Notes {
    Leave,          // notes are left empty
    Require,        // a note that cannot be read is a failure
    WhereReadable,  // a task whose note cannot be read is left out
};

// The listed tasks of the open `table`, in its order (date, then time).
// False, after a message, when a task (or a required note) cannot be read.
bool ReadListedTasks(store::TodoTable& table, Notes notes, const CommandContext& context,
                     std::vector<store::Task>* tasks);

}  // namespace cli
