#include "store/TaskCommands.h"

#include "store/Task.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"

namespace store {

xbase::Status CloneCurrentTask(TodoTable& table) {
    Task task;
    XBASE_RETURN_IF_ERROR(table.ReadCurrentTask(&task));
    task.done = false;
    return table.PostTask(task, PostMode::Append);
}

xbase::Status ToggleCurrentTaskDone(TodoTable& table) {
    Task task;
    // A note that cannot be read is posted empty, which leaves it as stored.
    xbase::Status noteRead;
    XBASE_RETURN_IF_ERROR(table.ReadCurrentTask(&task, &noteRead));
    task.done = !task.done;
    return table.PostTask(task, PostMode::EditCurrent);
}

xbase::Status DeleteCurrentTask(TodoTable& table) {
    if (table.IsEmpty()) return table.Delete();  // the table's own error
    TodoApollo apollo(table);
    const uint32_t deleted = apollo.RecNo();
    table.Next();
    const uint32_t successor = apollo.RecNo();
    XBASE_RETURN_IF_ERROR(apollo.Go(deleted));
    XBASE_RETURN_IF_ERROR(table.Delete());
    // When the deleted task was the last one the successor is the deleted
    // record itself; the move fails and the table's own choice stands.
    (void)apollo.Go(successor);
    return xbase::Status::Ok();
}

}  // namespace store
