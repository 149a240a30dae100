#pragma once
// The tasks the main window lists, as the report walks them: the task view's
// current task, then the next, in the view's order under the installed
// filter, until the view is past its last task. The walk moves the view's
// current task; whoever starts it puts the view on its first task and brings
// it back afterwards (TReportSetup::DoPrint).
//
// A task that cannot be read ends the report with an error naming the file
// and the record (thrown as TaskReadError, which the report run catches). A
// note that cannot be read (a damaged memo) prints as an empty note: the
// task's line still prints, and the notes pane says why the note is missing.
//
// REQUIRES: `table` is open and outlives the walk.

#include <stdexcept>

#include "print/TaskRowSource.h"

namespace store {
class TodoTable;
}  // namespace store

namespace print {

struct TaskReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TodoTableRows : public TaskRowSource {
  public:
    explicit TodoTableRows(store::TodoTable& table) : table_(table) {}

    bool HasCurrentTask() const override;
    store::Task CurrentTask() const override;
    void Next() override;

  private:
    store::TodoTable& table_;
};

}  // namespace print
