#pragma once
// The command line: `errandor` with arguments does one job on the task table
// of its folder and ends, without a window or a display (QtCore only).
//
//   errandor --help | -h          the usage, on standard output
//   errandor --version            "Errandor" and the version
//   errandor --list               every listed task, one a line
//   errandor --add TEXT [--date D] [--time T] [--keys WORDS] [--note TEXT] [--done]
//   errandor --export-ical FILE   every task as an iCalendar to-do ("-": standard output)
//   errandor --import-ical FILE   the to-dos of FILE as tasks ("-": standard input)
//
// Results go to standard output, messages to standard error. A table held by
// a running Errandor is refused at once, and nothing is written.

#include <QStringList>

#include "cli/CommandContext.h"

namespace cli {

// Whether `arguments` (the program's name first) ask for a command rather
// than the window: anything but the window options Qt itself takes
// ("-platform xcb", "-style fusion", "-reverse", ...) is a command line, a
// misspelt one included, so that it is answered rather than ignored.
bool AsksForCommand(const QStringList& arguments);

// Runs the command `arguments` (the program's name first, as
// QCoreApplication::arguments() gives them) and returns the exit status
// (ExitStatus in CommandContext.h).
// REQUIRES: a QCoreApplication exists.
int RunCommandLine(const QStringList& arguments, const CommandContext& context);

}  // namespace cli
