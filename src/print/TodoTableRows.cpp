#include "print/TodoTableRows.h"

#include "store/TodoTable.h"

namespace print {

bool TodoTableRows::HasCurrentTask() const {
    return !table_.IsEmpty() && !table_.Eof();
}

store::Task TodoTableRows::CurrentTask() const {
    store::Task task;
    xbase::Status noteStatus;
    const xbase::Status read = table_.ReadCurrentTask(&task, &noteStatus);
    if (!read.ok()) throw TaskReadError(read.message());
    return task;
}

void TodoTableRows::Next() {
    table_.Next();
}

}  // namespace print
