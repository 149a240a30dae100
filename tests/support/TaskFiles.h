#pragma once
// Writing and checking tasks through the real store, over the one Task value.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "store/Task.h"

namespace store {
class TodoTable;
}  // namespace store

// Appends `task` to the open `table` (it becomes current); fails the test
// when the store refuses.
void AddTask(store::TodoTable& table, const store::Task& task);

// Creates the task table in `dir` (ending in '/') when it is missing, appends
// `tasks` in order and closes it again.
::testing::AssertionResult WriteTasks(const QString& dir, const std::vector<store::Task>& tasks);

// The listed tasks of the open `table`, top to bottom; the current task stays
// current.
std::vector<store::Task> ListedTasks(store::TodoTable& table);

// The listed tasks of the task table in `dir`, in DATETIME order.
std::vector<store::Task> ReadTasks(const QString& dir);

// Makes the note of record `recno` of the closed task table in `dir`
// unreadable: its memo block claims more bytes than the memo file holds.
::testing::AssertionResult DamageNote(const QString& dir, uint32_t recno);

// Writes `text` (cut or padded with blanks) into field `field` of record
// `recno` of the closed task table in `dir`, or into the record's deletion
// flag when `field` is null, as another program would: the index is not told.
::testing::AssertionResult ChangeBehindTheIndex(const QString& dir, uint32_t recno,
                                                const char* field, const QByteArray& text);

// Makes the last entry of the DATETIME tag of ERRAN.CDX in `dir` point past
// the end of the table, in place: a table open on it meets the damage when a
// walk reaches that entry.
::testing::AssertionResult DamageDateTimeIndexEnd(const QString& dir);
