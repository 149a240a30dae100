#pragma once
// errandor --export-ical and errandor --import-ical.

#include <QString>

#include "cli/CommandContext.h"

namespace cli {

// Writes every listed task, in the list's order, as a VTODO of one VCALENDAR
// to `file` ("-": standard output). A file is replaced only once the whole
// calendar is written. No table: a calendar without to-dos.
int ExportCalendar(const QString& file, const CommandContext& context);

// Adds the VTODOs of `file` ("-": standard input) as tasks, in the file's
// order, in one durable commit, creating the table when there is none. The
// whole file is read and checked first; a file that is not iCalendar (its
// line named), text the task file cannot store (each task and its
// characters named), or a failure to write adds nothing. A task equal in all
// six fields to one in the table is skipped. The report on standard output
// counts what was added, skipped and left out.
int ImportCalendar(const QString& file, const CommandContext& context);

}  // namespace cli
