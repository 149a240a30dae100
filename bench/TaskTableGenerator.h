#pragma once
// The generated task table the store and filter benchmarks run on.
//
// `records` tasks, fixed seed: one in twenty undated, the rest on a day of
// 1990-2029; two in three with a time; DESCRIPT "Task number i"; KEYS
// "home,garden" or "work", one each at random; one in four done; one in fifty
// with a two-line note. The four tags are built after the appends.

#include <QString>

// Creates ERRAN.DBF, its memo and its index in `dir` (ending in '/'). False
// when the engine refused a step.
bool GenerateTaskTable(const QString& dir, int records);
