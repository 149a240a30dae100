#pragma once
// errandor --list and errandor --add.

#include <QString>
#include <optional>

#include "cli/CommandContext.h"

namespace cli {

// Prints every listed task in the list's order, one a line, its fields
// separated by tabs: date "yyyy-mm-dd", time "hh:mm" (each empty when none),
// "x" when done or "-", description, key words. A tab or line break inside
// a text is printed as a blank, so that a task stays one line. No table:
// nothing printed, nothing created.
int ListTasks(const CommandContext& context);

// A task as the command line gives it.
struct NewTask {
    QString description;
    std::optional<QString> date;  // "yyyy-mm-dd" or the user's short date form; "" for none
    std::optional<QString> time;  // "hh:mm" (24-hour) or the user's time form; "" for none
    QString keys;
    QString note;
    bool done = false;
};

// Adds the task, creating the table when there is none. Refused, with the
// task editor's message and nothing written: a date or time that does not
// parse, a text that does not fit its field, characters the task file
// cannot store.
int AddTask(const NewTask& task, const CommandContext& context);

}  // namespace cli
