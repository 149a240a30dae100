#pragma once
// A TaskRowSource over tasks held in memory, starting on the first.

#include <utility>
#include <vector>

#include "print/TaskRowSource.h"

namespace print {

class TaskRowList : public TaskRowSource {
  public:
    explicit TaskRowList(std::vector<store::Task> tasks) : tasks_(std::move(tasks)) {}

    bool HasCurrentTask() const override { return current_ < tasks_.size(); }
    store::Task CurrentTask() const override { return tasks_[current_]; }
    void Next() override { ++current_; }

    // How many tasks the walk has left behind.
    std::size_t Position() const { return current_; }

  private:
    std::vector<store::Task> tasks_;
    std::size_t current_ = 0;
};

}  // namespace print
