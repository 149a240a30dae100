#include "support/TaskFiles.h"

#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/QtPrinting.h"

void AddTask(TodoTable& table, const Task& task) {
    const xbase::Status posted = table.PostTask(task, PostMode::Append);
    ASSERT_TRUE(posted.ok()) << posted.message() << " posting " << ::testing::PrintToString(task);
}

::testing::AssertionResult WriteTasks(const QString& dir, const std::vector<Task>& tasks) {
    TodoTable table(dir);
    const OpenResult opened = OpenTaskTable(table);
    if (!opened.ok()) return ::testing::AssertionFailure() << opened.message.toStdString();
    for (const Task& task : tasks) {
        const xbase::Status posted = table.PostTask(task, PostMode::Append);
        if (!posted.ok()) return ::testing::AssertionFailure() << posted.message();
    }
    table.Close();
    return ::testing::AssertionSuccess();
}

std::vector<Task> ListedTasks(TodoTable& table) {
    std::vector<Task> tasks;
    const int current = table.CurrentRow();
    for (int row = 0; row < table.RowCount(); ++row) {
        table.GotoRow(row);
        Task task;
        EXPECT_TRUE(table.ReadCurrentTask(&task).ok()) << "row " << row;
        tasks.push_back(task);
    }
    if (current >= 0) table.GotoRow(current);
    return tasks;
}

std::vector<Task> ReadTasks(const QString& dir) {
    TodoTable table(dir);
    const OpenResult opened = OpenTaskTable(table);
    EXPECT_TRUE(opened.ok()) << opened.message.toStdString();
    return ListedTasks(table);
}
