#pragma once
// The tasks a report walks, in the order they are listed: the report reads
// the current task, then moves on, until there is no current task. The main
// window's task view supplies them in the program; tests and benchmarks use
// TaskRowList.
//
// REQUIRES: CurrentTask() only while HasCurrentTask().

#include "store/Task.h"

namespace print {

class TaskRowSource {
  public:
    virtual ~TaskRowSource() = default;
    virtual bool HasCurrentTask() const = 0;
    virtual store::Task CurrentTask() const = 0;
    virtual void Next() = 0;
};

}  // namespace print
