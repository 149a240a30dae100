#pragma once
// Opening the task table as the program does it, at the main window's first
// activation and after the Rebuild Indexes command: a missing index is built
// in the "Rebuild Indexes" progress window, and a failure is said to the user
// ("Unable to open or create ERRAN.DBF" in the plain box when no table could
// be created, "We were unable to open the Todo file: ERRAN.DBF" in the
// information box otherwise, after a box naming the file the user must move
// when that is why). What the open mended (damaged deletion marks, an index
// it could not trust, tags removed or missing) is told in an information box.

#include "store/TodoTable.h"

// True when the table is open; on false it is closed and the caller ends the
// run. From then on a change that meets a stale index calls `mender` (by
// default the rebuild without a word), and what the checks of a trusted open
// drop is rebuilt in the progress window.
bool OpenTaskTableInteractive(store::TodoTable& table, store::TodoTable::IndexMender mender = {});
