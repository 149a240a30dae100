#include "support/TaskFiles.h"

#include <QFile>
#include <algorithm>
#include <string>

#include "store/TaskLayout.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/QtPrinting.h"
#include "xbase/CdxFormat.h"
#include "xbase/WorkArea.h"

void AddTask(store::TodoTable& table, const store::Task& task) {
    const xbase::Status posted = table.PostTask(task, store::PostMode::Append);
    ASSERT_TRUE(posted.ok()) << posted.message() << " posting " << ::testing::PrintToString(task);
}

::testing::AssertionResult WriteTasks(const QString& dir, const std::vector<store::Task>& tasks) {
    store::TodoTable table(dir);
    const store::OpenResult opened = store::OpenTaskTable(table);
    if (!opened.ok()) return ::testing::AssertionFailure() << opened.message.toStdString();
    // One durable commit for them all.
    xbase::Status posted = table.WorkArea().BeginGroupCommit();
    for (std::size_t i = 0; posted.ok() && i < tasks.size(); ++i) {
        posted = table.PostTask(tasks[i], store::PostMode::Append);
    }
    if (posted.ok()) posted = table.WorkArea().EndGroupCommit();
    if (!posted.ok()) return ::testing::AssertionFailure() << posted.message();
    table.Close();
    return ::testing::AssertionSuccess();
}

std::vector<store::Task> ListedTasks(store::TodoTable& table) {
    std::vector<store::Task> tasks;
    const int current = table.CurrentRow();
    for (int row = 0; row < table.RowCount(); ++row) {
        table.GotoRow(row);
        store::Task task;
        EXPECT_TRUE(table.ReadCurrentTask(&task).ok()) << "row " << row;
        tasks.push_back(task);
    }
    if (current >= 0) table.GotoRow(current);
    return tasks;
}

std::vector<store::Task> ReadTasks(const QString& dir) {
    store::TodoTable table(dir);
    const store::OpenResult opened = store::OpenTaskTable(table);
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
        block = static_cast<uint32_t>(std::stoul(area.GetString(store::kNoteField)));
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

::testing::AssertionResult ChangeBehindTheIndex(const QString& dir, uint32_t recno,
                                                const char* field, const QByteArray& text) {
    int offset = 0, width = 1, recordSize = 0;
    {
        xbase::WorkArea area;
        const xbase::Status used = area.Use(QFile::encodeName(dir + "ERRAN.DBF").toStdString());
        if (!used.ok()) return ::testing::AssertionFailure() << used.message();
        if (field) {
            const int index = area.FieldIndex(field);
            if (index < 0) return ::testing::AssertionFailure() << "no field " << field;
            offset = area.Fields()[size_t(index)].offset;
            width = area.Fields()[size_t(index)].width;
        }
        recordSize = area.RecordSize();
    }
    QFile file(dir + "ERRAN.DBF");
    if (!file.open(QIODevice::ReadWrite)) return ::testing::AssertionFailure() << "no ERRAN.DBF";
    // The header's length is little-endian at bytes 8 and 9.
    const QByteArray header = file.read(10);
    const int headerLength = uchar(header[8]) | uchar(header[9]) << 8;
    if (!file.seek(headerLength + qint64(recordSize) * (recno - 1) + offset) ||
        file.write(text.leftJustified(width, ' ', true)) != width) {
        return ::testing::AssertionFailure() << "could not change record " << recno;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DamageDateTimeIndexEnd(const QString& dir) {
    namespace cdx = xbase::cdx;
    QFile file(dir + "ERRAN.CDX");
    if (!file.open(QIODevice::ReadWrite)) return ::testing::AssertionFailure() << "no ERRAN.CDX";
    const QByteArray bytes = file.readAll();
    auto le = [&](qint64 at, int size) {
        quint32 v = 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | uchar(bytes[at + i]);
        return v;
    };
    auto be32 = [&](qint64 at) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | uchar(bytes[at + i]);
        return v;
    };
    // The tag's header lies just before its expression pool.
    const qint64 pool = bytes.indexOf(QByteArray("DATE+TIME", 10));
    if (pool < qint64(cdx::kHdrExprPool)) return ::testing::AssertionFailure() << "no DATETIME";
    const qint64 header = pool - qint64(cdx::kHdrExprPool);
    const int keyLength = int(le(header + cdx::kHdrKeyLength, 2));
    // Down the last child of every interior page to the last leaf.
    qint64 page = le(header + cdx::kHdrRoot, 4);
    for (int depth = 0; !(le(page + cdx::kNodeAttributes, 2) & cdx::kAttrLeaf); ++depth) {
        const int count = int(le(page + cdx::kNodeCount, 2));
        if (depth > 8 || count == 0) return ::testing::AssertionFailure() << "odd tree";
        const qint64 last = page + cdx::kInteriorEntries + qint64(count - 1) * (keyLength + 8);
        page = be32(last + keyLength + 4);
    }
    // Every record-number bit of the last entry set: a record past the end.
    const int count = int(le(page + cdx::kNodeCount, 2));
    const int entryBytes = uchar(bytes[page + cdx::kLeafEntryBytes]);
    const quint32 mask = le(page + cdx::kLeafRecnoMask, 4);
    const qint64 entry = page + cdx::kLeafEntries + qint64(count - 1) * entryBytes;
    QByteArray changed = bytes.mid(entry, std::min(entryBytes, 4));
    for (int i = 0; i < changed.size(); ++i)
        changed[i] = char(uchar(changed[i]) | (mask >> (8 * i)));
    if (count == 0 || !file.seek(entry) || file.write(changed) != changed.size()) {
        return ::testing::AssertionFailure() << "could not change the last leaf";
    }
    return ::testing::AssertionSuccess();
}
