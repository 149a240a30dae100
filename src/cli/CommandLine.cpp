/*
 * Turns the program's arguments into one command. AsksForCommand decides, before any application
 * object exists, whether main runs a command or opens the window, letting through only the window
 * options Qt takes itself. RunCommandLine then parses with QCommandLineParser and checks, in
 * order: help and version, stray arguments, repeated options, more than one command, and --add
 * options used without --add. Only after all of these pass does it hand the values to the list,
 * add, export or import command. Each refusal writes a message followed by "See errandor --help."
 * and returns kBadUsage.
 */
#include "cli/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>

#include "cli/CalendarCommands.h"
#include "cli/ListAddCommands.h"
#include "store/ProgramVersion.h"

namespace cli {

namespace {

// Printed as it is for -h and --help; it goes to standard output and ends with a line end.
const char* const kUsage =
    "Usage: errandor [COMMAND]\n"
    "Errandor keeps a to-do list in ERRAN.DBF, in the folder of the program.\n"
    "Without a command it opens its window; with one it does the command on\n"
    "the task list and ends, without a window.\n"
    "\n"
    "Commands:\n"
    "  -h, --help           Show this help.\n"
    "  --version            Show the program's version.\n"
    "  --list               Print every task, one a line, in the list's order:\n"
    "                       date (yyyy-mm-dd), time (hh:mm), x when done or -,\n"
    "                       description and key words, separated by tabs.\n"
    "  --add TEXT           Add a task described by TEXT, with:\n"
    "    --date D           its date: yyyy-mm-dd or your short date form\n"
    "    --time T           its time: hh:mm on a 24-hour clock or your time form\n"
    "    --keys WORDS       its key words, separated by commas\n"
    "    --note TEXT        its note\n"
    "    --done             marked done\n"
    "  --export-ical FILE   Write every task to FILE as an iCalendar to-do;\n"
    "                       - writes to standard output.\n"
    "  --import-ical FILE   Add the to-dos of the iCalendar FILE as tasks;\n"
    "                       - reads standard input. Tasks already in the list\n"
    "                       are skipped.\n"
    "\n"
    "While Errandor's window has the task list open, the commands refuse to run.\n"
    "Exit status: 0 when the command was done, 1 when it failed (nothing was\n"
    "changed), 2 when the command line cannot be understood.\n";
// The name the --version line begins with, followed by a blank and store::kProgramVersion.
const char* const kProgram = "Errandor";
const char* const kSeeHelp = "See errandor --help.";
const char* const kOneCommand = "Give one command at a time: %1.";
const char* const kTwice = "--%1 is given more than once.";
const char* const kOnlyWithAdd = "--%1 goes with --add.";
const char* const kUnexpected = "Unexpected argument: %1";
const char* const kNoCommand = "No command given.";

// Option names without their dashes; the same strings are used to register the options and to
// query them.
const char* const kHelp = "help";
const char* const kVersion = "version";
const char* const kList = "list";
const char* const kAdd = "add";
const char* const kDate = "date";
const char* const kTime = "time";
const char* const kKeys = "keys";
const char* const kNote = "note";
const char* const kDone = "done";
const char* const kExport = "export-ical";
const char* const kImport = "import-ical";

// Latin-1, because the option names are plain ASCII.
QString Name(const char* name) {
    return QString::fromLatin1(name);
}

// An option that takes no value and has no help text, since kUsage is written by hand.
QCommandLineOption Flag(const char* name) {
    return QCommandLineOption(Name(name));
}

// An option that takes one value, named `value` in QCommandLineParser's own messages.
QCommandLineOption Valued(const char* name, const char* value) {
    return QCommandLineOption(Name(name), QString(), Name(value));
}

// The options QGuiApplication and QApplication take from the command line,
// with one dash or two; the first group takes the next argument as its value.
const char* const kQtValuedOptions[] = {"platform",      "platformpluginpath",
                                        "platformtheme", "plugin",
                                        "qmljsdebugger", "qwindowgeometry",
                                        "qwindowicon",   "qwindowtitle",
                                        "session",       "display",
                                        "geometry",      "style",
                                        "stylesheet",    "name",
                                        "title",         "visual"};
// Qt window options that take no value.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// A plain linear search; `names` is one of the two arrays above.
bool IsIn(const QString& name, const auto& names) {
    for (const char* each : names) {
        if (name == QLatin1String(each)) return true;
    }
    return false;
}

// The message, then a line pointing to the help, both on standard error.
int BadUsage(const CommandContext& context, const QString& message) {
    Tell(context, message + u'\n' + QString::fromUtf8(kSeeHelp));
    return kBadUsage;
}

}  // namespace

// Walks arguments from index 1, so the program's name is never judged. For example, "-style fusion
// -reverse" opens the window, while "--list", "notes.txt" and a bare "-style" with nothing after
// it are commands.
bool AsksForCommand(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // A positional argument, a lone "-" or a bare "--" is never one of Qt's options, so it
        // goes to the command line to be answered.
        if (!name.startsWith(u'-') || name == QLatin1String("-") || name == QLatin1String("--"))
            return true;
        // One dash or two are removed, so "-platform" and "--platform" are judged alike.
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        if (IsIn(name, kQtFlags)) continue;
        // The value is skipped only when there is one. "-style" as the last argument therefore
        // counts as a command and gets a usage message.
        if (IsIn(name, kQtValuedOptions) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        return true;
    }
    // Only the program's name, or nothing but Qt's own window options.
    return false;
}

// Returns kSuccess, kFailure or kBadUsage. Help and version write only to standard output, and no
// other check runs before them except parsing.
int RunCommandLine(const QStringList& arguments, const CommandContext& context) {
    QCommandLineParser parser;
    // "-list" is --list, as "-platform" is Qt's option, rather than -l -i -s -t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Only help has a one-letter name besides its long one.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), Name(kHelp)}));
    for (const char* flag : {kVersion, kList, kDone}) parser.addOption(Flag(flag));
    parser.addOption(Valued(kAdd, "TEXT"));
    parser.addOption(Valued(kDate, "D"));
    parser.addOption(Valued(kTime, "T"));
    parser.addOption(Valued(kKeys, "WORDS"));
    parser.addOption(Valued(kNote, "TEXT"));
    parser.addOption(Valued(kExport, "FILE"));
    parser.addOption(Valued(kImport, "FILE"));
    // Parsing fails on an unknown option or an option that lacks its value; the parser's own
    // message is passed on.
    if (!parser.parse(arguments)) return BadUsage(context, parser.errorText());

    // Help and the version answer whatever else is asked, and touch nothing.
    if (parser.isSet(Name(kHelp))) return Put(context, kUsage) ? kSuccess : kFailure;
    // Version goes before every check below, like help, so "--version --list" prints the version
    // and does nothing else.
    if (parser.isSet(Name(kVersion))) {
        const QString version =
            QString::fromUtf8(kProgram) + u' ' + QString::fromUtf8(store::kProgramVersion) + u'\n';
        return Put(context, version.toUtf8()) ? kSuccess : kFailure;
    }
    // Only the first stray argument is named, even when there are several.
    if (!parser.positionalArguments().isEmpty()) {
        return BadUsage(context,
                        QString::fromUtf8(kUnexpected).arg(parser.positionalArguments().first()));
    }
    // values() holds one entry per time an option was given. "--date 2024-01-01 --date 2024-01-02"
    // would otherwise make value() quietly pick one of them.
    for (const char* name : {kAdd, kDate, kTime, kKeys, kNote, kExport, kImport}) {
        if (parser.values(Name(name)).size() > 1)
            return BadUsage(context, QString::fromUtf8(kTwice).arg(Name(name)));
    }
    QStringList commands;
    // --list, --add, --export-ical and --import-ical are the four commands. For example, "--list
    // --import-ical a.ics" gives "Give one command at a time: --list, --import-ical."
    for (const char* name : {kList, kAdd, kExport, kImport}) {
        if (parser.isSet(Name(name))) commands << QStringLiteral("--") + Name(name);
    }
    if (commands.size() > 1) {
        return BadUsage(context,
                        QString::fromUtf8(kOneCommand).arg(commands.join(QStringLiteral(", "))));
    }
    // --date, --time, --keys, --note and --done only describe the new task, so on their own or
    // beside another command they are refused rather than ignored.
    if (!parser.isSet(Name(kAdd))) {
        for (const char* name : {kDate, kTime, kKeys, kNote, kDone}) {
            if (parser.isSet(Name(name)))
                return BadUsage(context, QString::fromUtf8(kOnlyWithAdd).arg(Name(name)));
        }
    }

    // At most one of these is set by now, so the order of the checks does not change which command
    // runs.
    if (parser.isSet(Name(kList))) return ListTasks(context);
    if (parser.isSet(Name(kExport))) return ExportCalendar(parser.value(Name(kExport)), context);
    if (parser.isSet(Name(kImport))) return ImportCalendar(parser.value(Name(kImport)), context);
    if (parser.isSet(Name(kAdd))) {
        // An optional value tells "--date not given" apart from "--date ''" given empty, so that
        // AddTask can handle each on its own.
        auto given = [&](const char* name) -> std::optional<QString> {
            if (!parser.isSet(Name(name))) return std::nullopt;
            return parser.value(Name(name));
        };
        NewTask task;
        task.description = parser.value(Name(kAdd));
        task.date = given(kDate);
        task.time = given(kTime);
        // value() returns an empty string for an option that was not given, so missing key words
        // and a missing note both arrive as empty text.
        task.keys = parser.value(Name(kKeys));
        task.note = parser.value(Name(kNote));
        task.done = parser.isSet(Name(kDone));
        return AddTask(task, context);
    }
    // Reached when the arguments asked for a command but named none, for example a bare "--".
    return BadUsage(context, QString::fromUtf8(kNoCommand));
}

}  // namespace cli
