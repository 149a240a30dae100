#include "support/TaskFiles.h"

#include <QFile>
#include <string>

#include "store/TaskLayout.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/QtPrinting.h"
#include "xbase/WorkArea.h"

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

::testing::AssertionResult DamageNote(const QString& dir, uint32_t recno) {
    uint32_t block = 0;
    {
        xbase::WorkArea area;
        const xbase::Status used = area.Use(QFile::encodeName(dir + "ERRAN.DBF").toStdString());
        if (!used.ok()) return ::testing::AssertionFailure() << used.message();
        if (!area.Go(recno).ok()) return ::testing::AssertionFailure() << "no record " << recno;
        block = static_cast<uint32_t>(std::stoul(area.GetString(kNoteField)));
    }
    QFile memo(dir + "ERRAN.FPT");
    if (!memo.open(QIODevice::ReadWrite)) return ::testing::AssertionFailure() << "no memo file";
    // The block size is big-endian at bytes 6 and 7 of the header; a block
    // starts with its type and its length, four big-endian bytes each.
    const QByteArray header = memo.read(8);
    const int blockSize = (uchar(header[6]) << 8) | uchar(header[7]);
    if (block == 0 || !memo.seek(qint64(block) * blockSize + 4) ||
        memo.write(QByteArray("\x7f\xff\xff\xff", 4)) != 4) {
        return ::testing::AssertionFailure() << "record " << recno << " has no note to damage";
    }
    return ::testing::AssertionSuccess();
}
