#pragma once
// The store tests' fixture: a temporary data directory, and small helpers to
// see the table's rows, the engine's own walk and the files on disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <vector>

#include "store/TodoTable.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "xbase/WorkArea.h"

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(temp_.IsValid()); }

    QString Dir() const { return temp_.Dir(); }

    // The listed record numbers, top to bottom.
    static std::vector<uint32_t> ListedRecNos(const store::TodoTable& table) {
        std::vector<uint32_t> recnos;
        for (int row = 0; row < table.RowCount(); ++row) recnos.push_back(table.RecNoOfRow(row));
        return recnos;
    }

    // The record numbers the engine visits in its current order and filter.
    static std::vector<uint32_t> EngineWalk(store::TodoTable& table) {
        std::vector<uint32_t> recnos;
        xbase::WorkArea& area = table.WorkArea();
        EXPECT_TRUE(area.GoTop().ok());
        while (!area.Eof()) {
            recnos.push_back(area.RecNo());
            if (!area.Skip(1).ok()) break;
        }
        return recnos;
    }

    // The contents of every file in `dir` (the data directory by default).
    QMap<QString, QByteArray> DirectoryBytes(QString dir = QString()) const {
        if (dir.isEmpty()) dir = Dir();
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile file(dir + name);
            if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
        }
        return files;
    }

    // Whether the files in `now` are those in `before`, byte for byte, but
    // for zeros after their ends (space the engine reserves ahead, which its
    // close cuts off).
    static ::testing::AssertionResult HoldWhatTheyHeld(const QMap<QString, QByteArray>& before,
                                                       const QMap<QString, QByteArray>& now) {
        if (now.keys() != before.keys()) {
            return ::testing::AssertionFailure()
                   << "files " << now.keys().join(' ').toStdString() << " instead of "
                   << before.keys().join(' ').toStdString();
        }
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QByteArray& after = now[it.key()];
            const QByteArray tail = after.mid(it.value().size());
            if (!after.startsWith(it.value()) || tail.count('\0') != tail.size()) {
                return ::testing::AssertionFailure() << it.key().toStdString() << " changed";
            }
        }
        return ::testing::AssertionSuccess();
    }

    TempDir temp_;
};
