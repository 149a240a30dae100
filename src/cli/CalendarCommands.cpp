/*
 * Carries out --export-ical and --import-ical on the task table. Export reads the listed tasks, or
 * none when there is no table, turns them into one calendar with WriteCalendar, and writes it to
 * standard output or to a file through QSaveFile. Import reads all of its input and checks it
 * twice, first as iCalendar with ReadCalendar and then for characters the task file cannot store,
 * before it opens the table. It then skips file tasks already in the table by counting TaskUid
 * keys, appends the rest in one AppendTasks call, and prints a report built from the CalendarRead.
 * Failures are written to standard error through Tell, results to standard output through Put, and
 * each command returns an ExitStatus value.
 */
#include "cli/CalendarCommands.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/ICalendar.h"
#include "forms/Today.h"
#include "store/AppendTasks.h"
#include "store/DbfText.h"
#include "store/TodoTable.h"

namespace cli {

namespace {

// The file name that means a standard stream rather than a file: standard output for export,
// standard input for import.
const char* const kStandardStream = "-";
const char* const kStandardInput = "standard input";
const char* const kCannotRead = "Cannot read %1: %2";
const char* const kCannotWrite = "Cannot write %1: %2";
const char* const kNotCalendar = "%1, line %2: %3";
// Heads the list of kUnstorableTask lines, one for each task that holds characters the store
// cannot keep; the import then stops before the table is opened.
const char* const kUnstorable =
    "The task file cannot store some characters of these tasks, so nothing was imported:";
// Filled with the task's line in the file, its Shown summary and the output of
// CharactersWithCodes.
const char* const kUnstorableTask = "  line %1, \"%2\": %3";
// Filled with the message of the failed AppendTasks status; the table is already closed when it is
// written.
const char* const kNothingImported = "Nothing was imported: %1";

// The report of an import, one sentence a line.
const char* const kExported = "Exported %1 to %2.";
// The first line of every import report; %2 is the file name, or "standard input" for "-".
const char* const kImported = "Imported %1 from %2.";
// The singular and plural pairs below are chosen by Counted, so that 1 gets its own sentence and
// any other count fills %1.
const char* const kSkippedOne = "1 task was already in the list and was skipped.";
const char* const kSkipped = "%1 tasks were already in the list and were skipped.";
// Repeating to-dos keep no rule; each becomes a single task.
const char* const kRepeatsOne = "1 task repeats: imported once.";
const char* const kRepeats = "%1 tasks repeat: each imported once.";
const char* const kAlarmsOne = "1 task had alarms: left out.";
const char* const kAlarms = "%1 tasks had alarms: left out.";
// Lists the components of the file that are neither VTODO nor VTIMEZONE, as Components names them.
const char* const kLeftOutBeside = "Left out: %1.";
// Lists the properties dropped from added tasks, each with the number of tasks that had it.
const char* const kLeftOutOfTasks = "Left out of the tasks: %1.";
// One line per unknown zone name; %2 is the number of added tasks whose times used that zone.
const char* const kUnknownZone =
    "The time zone \"%1\" is unknown: the times of %2 were taken as written.";
// Followed by kLongDescription and kLongKeys lines for the tasks whose text was cut to fit its
// field and kept whole in the note.
const char* const kKeptInNote = "Too long for their fields, so kept whole at the head of the note:";
const char* const kLongDescription = "  line %1: the description \"%2\"";
const char* const kLongKeys = "  line %1: the key words of \"%2\"";

// "1 task", "3 tasks", "no tasks".
QString Tasks(int count) {
    // Zero reads as "no tasks", so that the first report line stays a sentence, as in "Imported no
    // tasks from a.ics."
    if (count == 0) return QStringLiteral("no tasks");
    return count == 1 ? QStringLiteral("1 task") : QStringLiteral("%1 tasks").arg(count);
}

// Picks between a fixed singular sentence and a plural one with %1. For example, 1 gives
// kSkippedOne and 4 gives "4 tasks were already in the list and were skipped."
QString Counted(int count, const char* one, const char* many) {
    return count == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(count);
}

// What a component beside the to-dos is called in the report.
QString Components(const QString& kind, int count) {
    // VEVENT and VJOURNAL get English names with the right plural. Any other kind shows its count
    // and its iCalendar name, as in "2 VFREEBUSY".
    if (kind == QLatin1String("VEVENT"))
        return count == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(count);
    if (kind == QLatin1String("VJOURNAL")) {
        return count == 1 ? QStringLiteral("1 journal entry")
                          : QStringLiteral("%1 journal entries").arg(count);
    }
    return QStringLiteral("%1 %2").arg(count).arg(kind);
}

// A summary as a report shows it: on one line, not too long.
QString Shown(const QString& summary) {
    // Whitespace runs, line breaks included, collapse to one blank. A 45-character summary then
    // shows its first 40 characters followed by "...".
    constexpr int kShown = 40;
    QString text = summary.simplified();
    if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("...");
    return text;
}

// What was done, for the tasks `added` (of the file's) and the rest of the
// file.
QString Report(const CalendarRead& read, const std::vector<const CalendarTask*>& added, int skipped,
               const QString& source) {
    // The lines come in a fixed order: imported, skipped, repeats, alarms, other components, other
    // properties, unknown zones, and text kept in the note. For example, 3 added and 1 skipped
    // gives "Imported 3 tasks from a.ics." and then "1 task was already in the list and was
    // skipped."
    QStringList lines;
    lines << QString::fromUtf8(kImported).arg(Tasks(int(added.size())), source);
    if (skipped) lines << Counted(skipped, kSkippedOne, kSkipped);
    int repeating = 0, withAlarms = 0;
    QMap<QString, int> properties, zones;
    QStringList kept;
    for (const CalendarTask* task : added) {
        // repeats and alarms are flags, so each added task counts at most once toward the two
        // totals.
        repeating += task->repeats;
        withAlarms += task->alarms;
        for (const QString& name : task->otherProperties) ++properties[name];
        // Counted by zone name, so each unknown zone gets its own line with the number of tasks
        // that used it.
        if (!task->unknownZone.isEmpty()) ++zones[task->unknownZone];
        if (task->longDescription) {
            kept << QString::fromUtf8(kLongDescription).arg(task->line).arg(Shown(task->summary));
        }
        if (task->longKeys)
            kept << QString::fromUtf8(kLongKeys).arg(task->line).arg(Shown(task->summary));
    }
    if (repeating) lines << Counted(repeating, kRepeatsOne, kRepeats);
    if (withAlarms) lines << Counted(withAlarms, kAlarmsOne, kAlarms);
    // otherComponents is counted over the whole file, not only over the tasks that were added, so
    // skipped tasks do not change this line.
    if (!read.otherComponents.isEmpty()) {
        QStringList parts;
        for (auto it = read.otherComponents.cbegin(); it != read.otherComponents.cend(); ++it)
            parts << Components(it.key(), it.value());
        lines << QString::fromUtf8(kLeftOutBeside).arg(parts.join(QStringLiteral(", ")));
    }
    if (!properties.isEmpty()) {
        QStringList parts;
        // QMap walks its keys in sorted order, so the properties are listed alphabetically, each
        // as "NAME (n tasks)".
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            parts << QStringLiteral("%1 (%2)").arg(it.key(), Tasks(it.value()));
        lines << QString::fromUtf8(kLeftOutOfTasks).arg(parts.join(QStringLiteral(", ")));
    }
    for (auto it = zones.cbegin(); it != zones.cend(); ++it)
        lines << QString::fromUtf8(kUnknownZone).arg(it.key(), Tasks(it.value()));
    if (!kept.isEmpty()) lines << QString::fromUtf8(kKeptInNote) << kept;
    // Every line, the last one included, ends with a line end.
    return lines.join(u'\n') + u'\n';
}

}  // namespace

// Returns kSuccess or kFailure. With no table the result is an empty VCALENDAR, which is written
// in the usual way.
int ExportCalendar(const QString& file, const CommandContext& context) {
    std::vector<store::Task> tasks;
    store::TodoTable table(context.dataDirectory);
    // MissingTable::Leave makes export a pure reader: a missing table is not created, and the
    // switch falls through with `tasks` empty.
    switch (OpenCommandTable(table, MissingTable::Leave, context)) {
        case Opened::Failed:
            return kFailure;
        case Opened::Missing:
            break;
        case Opened::Yes: {
            // Notes::Require fails the export when any note cannot be read, rather than writing
            // that task without its note.
            const bool read = ReadListedTasks(table, Notes::Require, context, &tasks);
            // The table is closed before the calendar is written, so it is not held while the
            // output is written.
            table.Close();
            if (!read) return kFailure;
            break;
        }
    }
    // Every VTODO gets this UTC time as its DTSTAMP.
    const QByteArray calendar = WriteCalendar(tasks, forms::Now().toUTC());
    // When writing to standard output, no "Exported" line follows, so the output holds the
    // calendar alone.
    if (file == QLatin1String(kStandardStream)) return Put(context, calendar) ? kSuccess : kFailure;

    // Unbuffered, so that a write the disk refuses is seen before the commit
    // puts the file in place.
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and commit() moves it into place. A failed open, a
    // short write or a failed commit leaves any earlier file at `file` as it was and reports
    // QSaveFile's error.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(calendar) != calendar.size() || !out.commit()) {
        Tell(context, QString::fromUtf8(kCannotWrite).arg(file, out.errorString()));
        return kFailure;
    }
    // The count is of the tasks read from the table, which equals the number of VTODOs written.
    const QString done = QString::fromUtf8(kExported).arg(Tasks(int(tasks.size())), file);
    return Put(context, (done + u'\n').toUtf8()) ? kSuccess : kFailure;
}

// Returns kSuccess or kFailure. Every reason to refuse is found before AppendTasks, so a failing
// import adds nothing.
int ImportCalendar(const QString& file, const CommandContext& context) {
    const bool standard = file == QLatin1String(kStandardStream);
    const QString source = standard ? QString::fromUtf8(kStandardInput) : file;
    QByteArray bytes;
    if (standard) {
        // Standard input is read to its end; any read failure there shows up as an empty or short
        // byte array and is not reported separately.
        bytes = context.input->readAll();
    } else {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            Tell(context, QString::fromUtf8(kCannotRead).arg(file, in.errorString()));
            return kFailure;
        }
        bytes = in.readAll();
        // readAll can stop partway through. The device's error is checked, so a half-read file is
        // not taken for a short calendar.
        if (in.error() != QFileDevice::NoError) {
            Tell(context, QString::fromUtf8(kCannotRead).arg(file, in.errorString()));
            return kFailure;
        }
    }

    // Everything is checked before the table is touched.
    const CalendarRead read = ReadCalendar(bytes, context.localZone);
    if (!read.ok()) {
        Tell(context,
             QString::fromUtf8(kNotCalendar).arg(source).arg(read.errorLine).arg(read.error));
        return kFailure;
    }
    QStringList unstorable;
    // Description, key words and note are checked as one string, so each offending task is listed
    // once, with the distinct characters its fields hold together.
    for (const CalendarTask& imported : read.tasks) {
        const store::Task& task = imported.task;
        const QString characters =
            store::UnstorableCharacters(task.descript + task.keys + task.note);
        if (!characters.isEmpty()) {
            unstorable << QString::fromUtf8(kUnstorableTask)
                              .arg(imported.line)
                              .arg(Shown(imported.summary), CharactersWithCodes(characters));
        }
    }
    // Every unstorable task is named in one message before the import is refused, so the user sees
    // all of them at once.
    if (!unstorable.isEmpty()) {
        Tell(context, QString::fromUtf8(kUnstorable) + u'\n' + unstorable.join(u'\n'));
        return kFailure;
    }

    store::TodoTable table(context.dataDirectory);
    // MissingTable::Create makes a table when there is none, as the window does. A table held by a
    // running Errandor makes the open fail here, and nothing is written.
    if (OpenCommandTable(table, MissingTable::Create, context) != Opened::Yes) return kFailure;
    std::vector<store::Task> listed;
    // With Notes::WhereReadable, a table task whose note cannot be read is left out of `listed`.
    // It is then not counted below, so an equal task in the file is added again.
    if (!ReadListedTasks(table, Notes::WhereReadable, context, &listed)) return kFailure;
    // Each task in the table stands for one equal task of the file.
    QHash<QString, int> inTable;
    // The key is the occurrence-1 UID, which depends only on the six fields, so equal tasks share
    // one key and inTable counts them.
    for (const store::Task& task : listed) ++inTable[TaskUid(task, 1)];
    std::vector<const CalendarTask*> added;
    std::vector<store::Task> tasks;
    int skipped = 0;
    for (const CalendarTask& imported : read.tasks) {
        // operator[] inserts 0 for a key that is not there yet. For example, with one equal task
        // in the table and two in the file, the first file copy is skipped and the second is
        // added.
        int& equal = inTable[TaskUid(imported.task, 1)];
        if (equal > 0) {
            --equal;
            ++skipped;
        } else {
            added.push_back(&imported);
            tasks.push_back(imported.task);
        }
    }
    // Called with the whole vector, even when it is empty, so that all the new tasks are written
    // together or none are.
    const xbase::Status appended = store::AppendTasks(table, tasks);
    // Closed before any message, so the table is released on both the success path and the failure
    // path.
    table.Close();
    if (!appended.ok()) {
        Tell(context,
             QString::fromUtf8(kNothingImported).arg(QString::fromStdString(appended.message())));
        return kFailure;
    }
    // The report is written only after the append has succeeded. A failing standard output still
    // turns the exit status into kFailure, even though the tasks are already stored.
    return Put(context, Report(read, added, skipped, source).toUtf8()) ? kSuccess : kFailure;
}

}  // namespace cli
