#pragma once
// The directory of the running program file, where the task table, its index,
// ERRAN.INI and the help files live.

#include <QString>

namespace store {

// The program's directory ending in '/'; the current directory when no
// application object exists.
QString ProgramDirectory();

}  // namespace store
