#pragma once
// Finding, creating and opening the task table ERRAN.DBF (its fields and
// tags are in TaskLayout.h).

#include <QString>

class TodoTable;

inline constexpr const char* kTaskTableName = "ERRAN.DBF";
inline constexpr const char* kTaskIndexName = "ERRAN.CDX";

// Creates an empty task table (and its memo file) in `directory` (ending in
// '/'). True only when the engine reported success and the file now exists.
bool CreateTaskTable(const QString& directory);

// Finds or creates the task table in `table`'s data directory and opens it
// for the run: exclusive, every declared field present with its type and
// width, index rebuilt without packing when ERRAN.CDX is missing, DATETIME
// order, system property 1303 = 3, first record current. On failure shows
// "Unable to open or create ERRAN.DBF" (table could not be created) or "We
// were unable to open the Todo file: ERRAN.DBF", leaves the table closed and
// the files untouched, and returns false.
bool OpenTaskTable(TodoTable& table);
