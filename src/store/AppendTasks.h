#pragma once
// Many new tasks as one change: an import adds all of its tasks or none.

#include <vector>

#include "store/Task.h"
#include "xbase/Status.h"

namespace store {

class TodoTable;

// Appends `tasks` to the open `table` in order, in one durable commit. When
// the store refuses one of them (a full disk, a text the table cannot store)
// none is added: the table, its memo and its index hold what they held, and
// the error is returned. The last task appended becomes current.
xbase::Status AppendTasks(TodoTable& table, const std::vector<Task>& tasks);

}  // namespace store
