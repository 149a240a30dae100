#include "store/AppendTasks.h"

#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

namespace store {

xbase::Status AppendTasks(TodoTable& table, const std::vector<Task>& tasks) {
    if (!table.Active()) return table.NotOpen();
    xbase::WorkArea& area = table.WorkArea();
    // Whatever waits to be written goes first, outside the group.
    XBASE_RETURN_IF_ERROR(area.Commit());
    XBASE_RETURN_IF_ERROR(area.BeginGroupCommit());
    for (const Task& task : tasks) {
        const xbase::Status posted = table.PostTask(task, PostMode::Append);
        if (!posted.ok()) {
            const xbase::Status abandoned = area.AbandonGroupCommit();
            table.Refresh();
            if (abandoned.ok()) return posted;
            return xbase::Status::Error(posted.message() + "; " + abandoned.message());
        }
    }
    return area.EndGroupCommit();
}

}  // namespace store
