#pragma once
// A temporary data directory, the message boxes answered and recorded, and
// small helpers to write and read tasks through the real table.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <vector>

#include "store/Helpers.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

struct Task {
    QString date = {};  // stored form "yyyymmdd" or empty
    QString time = {};  // stored form "hh:nn" or empty
    QString descript = {};
    bool done = false;
    QString keys = {};
    QString note = {};
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir_.isValid());
        dir_ = tempDir_.path() + QLatin1Char('/');
        previousHandler_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            boxes_.push_back(request);
            return confirmAnswer_;
        });
    }
    void TearDown() override { SetMessageBoxHandler(previousHandler_); }

    const QString& Dir() const { return dir_; }

    // Appends a task and posts it; the new task is current.
    static void AddTask(TodoTable& table, const Task& task) {
        table.Append();
        table.SetFieldText("DESCRIPT", task.descript);
        table.SetFieldText("NOTE", task.note);
        table.SetFieldText("KEYS", task.keys);
        table.SetFieldText("DATE", task.date);
        table.SetFieldText("TIME", task.time);
        if (task.done) table.SetFieldLogical("DONE", true);
        ASSERT_TRUE(table.Post().ok());
    }

    // The listed record numbers, top to bottom.
    static std::vector<uint32_t> ListedRecNos(const TodoTable& table) {
        std::vector<uint32_t> recnos;
        for (int row = 0; row < table.RowCount(); ++row) recnos.push_back(table.RecNoOfRow(row));
        return recnos;
    }

    // The record numbers the engine visits in its current order and filter.
    static std::vector<uint32_t> EngineWalk(TodoTable& table) {
        std::vector<uint32_t> recnos;
        xbase::WorkArea& area = table.WorkArea();
        EXPECT_TRUE(area.GoTop().ok());
        while (!area.Eof()) {
            recnos.push_back(area.RecNo());
            if (!area.Skip(1).ok()) break;
        }
        return recnos;
    }

    // The contents of every file in the data directory.
    QMap<QString, QByteArray> DirectoryBytes() const {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir_).entryList(QDir::Files)) {
            QFile file(dir_ + name);
            if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
        }
        return files;
    }

    QTemporaryDir tempDir_;
    QString dir_;
    std::vector<MessageBoxRequest> boxes_;
    bool confirmAnswer_ = true;
    MessageBoxHandler previousHandler_;
};
