// The commands on a real task table in a temporary folder: what each prints
// and stores, and that each refusal (a command line that cannot be
// understood, a date or text the editor refuses, a file that is not
// iCalendar, text the task file cannot store, a full disk) writes nothing,
// byte for byte.

#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "FolderFiles.h"
#include "OtherCalendar.h"
#include "forms/Today.h"
#include "store/TaskCommands.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

using namespace cli;
using store::Task;

namespace {

// What one run of the command line left behind: the status RunCommandLine returned (-1 only if it
// never ran) and everything it wrote to standard output and standard error, decoded as UTF-8. In
// these tests 0 means done, 1 a refusal of the data or a failed read or write, and 2 a command
// line that could not be understood.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Each test gets an empty table folder and a separate scratch folder. The clock is pinned to 5
// March 1998 at 16:40, so nothing a command prints or stores depends on when the test runs. SetUp
// keeps the sources it replaced and TearDown puts them back, so tests outside this fixture see the
// clock as it was.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        // Each Set...Source call returns the source that was in force before; it is kept here for
        // TearDown.
        previousToday_ = forms::SetTodaySource([] { return QDate(1998, 3, 5); });
        previousTime_ = forms::SetTimeOfDaySource([] { return QTime(16, 40); });
    }
    void TearDown() override {
        forms::SetTodaySource(previousToday_);
        forms::SetTimeOfDaySource(previousTime_);
    }

    Outcome Run(const QStringList& arguments, const QByteArray& input = {}) {
        return RunIn(dir_.Dir(), arguments, input);
    }
    // Runs the command line against in-memory buffers in place of the process's streams. `input`
    // is what a '-' argument reads as standard input, and everything written is collected. The
    // local zone is fixed to Europe/Helsinki, so UTC times in calendars turn into the same local
    // times on every machine. The program name goes in front, as in a process's own argument list;
    // `arguments` is taken by value so it can be changed.
    Outcome RunIn(const QString& folder, QStringList arguments, const QByteArray& input = {}) {
        QBuffer in, out, err;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        CommandContext context;
        context.dataDirectory = folder;
        context.input = &in;
        context.output = &out;
        context.errors = &err;
        context.localZone = QTimeZone("Europe/Helsinki");
        arguments.prepend(QStringLiteral("errandor"));
        Outcome outcome;
        outcome.status = RunCommandLine(arguments, context);
        outcome.out = QString::fromUtf8(out.data());
        outcome.err = QString::fromUtf8(err.data());
        return outcome;
    }

    // Every file of the table folder with its bytes; two equal snapshots show that a command wrote
    // nothing, byte for byte.
    QMap<QString, QByteArray> Files() const { return FolderFiles(dir_.Dir()); }
    // Files to import go to the scratch folder, so they never appear in Files() and cannot be
    // taken for something a command wrote. Returns the full path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        return WrittenFile(scratch_.File(name), bytes);
    }

    TempDir dir_;
    TempDir scratch_;  // files to import and export, beside the table's folder
    forms::TodaySource previousToday_;
    forms::TimeOfDaySource previousTime_;
};

// Help wins over a command given with it, as --list --help shows. Neither help nor version creates
// any of the table's files.
TEST_F(CommandLineTest, HelpAndVersionTouchNothing) {
    struct Case {
        QStringList arguments;
        const char* begins;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: errandor [COMMAND]\n"},
        {{"-h"}, "Usage: errandor [COMMAND]\n"},
        {{"--list", "--help"}, "Usage: errandor [COMMAND]\n"},
        {{"--version"}, "Errandor 1.9h\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.startsWith(c.begins)) << run.out.toStdString();
        EXPECT_EQ(run.err, "");
    }
    // The loop checks only how the output begins; here the version line must be the whole of it.
    EXPECT_EQ(Run({"--version"}).out, "Errandor 1.9h\n");
    EXPECT_TRUE(Files().isEmpty()) << Files().keys().join(' ').toStdString();
}

// Each malformed command line exits with 2 and writes one message on standard error, ending with
// the same pointer to --help, and nothing on standard output. A lone '--' ends the options and
// leaves no command. Checked once after the loop, the folder is still empty.
TEST_F(CommandLineTest, CommandLineThatCannotBeUnderstoodIsRefused) {
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--add"}, "Missing value after '--add'."},
        {{"--list", "--add", "Milk"}, "Give one command at a time: --list, --add."},
        {{"--date", "1998-03-05"}, "--date goes with --add."},
        {{"--list", "--done"}, "--done goes with --add."},
        {{"--add", "Milk", "--date", "1", "--date", "2"}, "--date is given more than once."},
        {{"tasks.ics"}, "Unexpected argument: tasks.ics"},
        {{"--"}, "No command given."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, QString::fromUtf8(c.says) + "\nSee errandor --help.\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(Files().isEmpty()) << Files().keys().join(' ').toStdString();
}

// Decides whether the arguments ask for a command or start the window. Only window options with
// their values, in one- or two-dash form, give false. A single-dash -list or -h, a file name, a
// lone '-' or '--', -platform without its value, or a command after window options all give true.
TEST(AsksForCommand, OnlyQtsOwnWindowOptionsStartTheWindow) {
    struct Case {
        QStringList arguments;
        bool command;
    };
    const Case cases[] = {
        {{}, false},
        {{"-platform", "xcb"}, false},
        {{"--platform", "wayland", "-reverse", "-style", "fusion"}, false},
        {{"-list"}, true},
        {{"--list"}, true},
        {{"-h"}, true},
        {{"tasks.ics"}, true},
        {{"-"}, true},
        {{"--"}, true},
        {{"-platform"}, true},
        {{"-style", "fusion", "--add", "Milk"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(AsksForCommand(QStringList{"errandor"} + c.arguments), c.command);
    }
}

// On a folder with no table, listing prints nothing and export writes a calendar with no to-do,
// both with status 0. Neither creates the table.
TEST_F(CommandLineTest, ReadingCommandsCreateNoTable) {
    const Outcome list = Run({"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
    const Outcome exported = Run({"--export-ical", "-"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_TRUE(exported.out.startsWith("BEGIN:VCALENDAR\r\n")) << exported.out.toStdString();
    EXPECT_FALSE(exported.out.contains("VTODO"));
    EXPECT_EQ(list.err + exported.err, "");
    EXPECT_TRUE(Files().isEmpty()) << Files().keys().join(' ').toStdString();
}

// Dates are accepted as YYYY-MM-DD or m/d/yy(yy), and times in 24-hour form or with am/pm. An
// empty --date or --time counts the same as none. Trailing blanks are cut from the description and
// the key words ("a, b  " becomes "a, b"), while a tab inside the description is kept.
TEST_F(CommandLineTest, AddedTasksAreListedInDateThenTimeOrder) {
    const QStringList adds[] = {
        {"--add", "Dentist", "--date", "1998-03-05", "--time", "16:40", "--keys", "home,health",
         "--note", "Bring the card.\nAsk about the bill."},
        {"--add", "Undated"},
        {"--add", "Morning walk", "--date", "3/5/1998", "--time", "9:05 am"},
        {"--add", "Library", "--date", "3/4/98", "--done"},
        {"--add", "Tab\there  ", "--time", "7:00 PM", "--keys", "a, b  "},
        {"--add", "Empty date", "--date", "", "--time", ""},
    };
    for (const QStringList& add : adds) {
        SCOPED_TRACE(add.join(' ').toStdString());
        const Outcome run = Run(add);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out + run.err, "");
    }
    const Outcome list = Run({"--list"});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    // Columns are date, time, x for done or - for open, description and key words, separated by
    // tabs, so a tab inside a description is printed as a space. Tasks without a date come first,
    // and among them those without a time come before 19:00. After that the order is by date, then
    // time: 09:05 before 16:40 on 1998-03-05.
    EXPECT_EQ(list.out,
              "\t\t-\tUndated\t\n"
              "\t\t-\tEmpty date\t\n"
              "\t19:00\t-\tTab here\ta, b\n"
              "1998-03-04\t\tx\tLibrary\t\n"
              "1998-03-05\t09:05\t-\tMorning walk\t\n"
              "1998-03-05\t16:40\t-\tDentist\thome,health\n");
    // ReadTasks gives the tasks in the listed order, not the order they were added: Dentist, added
    // first, is at index 5, and the 19:00 task is at index 2. Dates are stored as YYYYMMDD and
    // times as HH:MM.
    const std::vector<Task> stored = ReadTasks(dir_.Dir());
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[5], (Task{"19980305", "16:40", "Dentist",
                               "Bring the card.\nAsk about the bill.", false, "home,health"}));
    EXPECT_EQ(stored[2], (Task{"", "19:00", "Tab\there", "", false, "a, b"}));
}

TEST_F(CommandLineTest, DeletedTasksAreNeverListedOrExported) {
    ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Kept"}, {"19980306", "", "Deleted"}}));
    {
        // The table is destroyed at the end of this block, before any command opens the folder.
        // GotoRow(1) reaches the second task, "Deleted", as the listing afterwards confirms.
        store::TodoTable table(dir_.Dir());
        ASSERT_TRUE(store::OpenTaskTable(table).ok());
        ASSERT_TRUE(table.GotoRow(1));
        ASSERT_TRUE(store::DeleteCurrentTask(table).ok());
    }
    EXPECT_EQ(Run({"--list"}).out, "1998-03-05\t\t-\tKept\t\n");
    const Outcome exported = Run({"--export-ical", "-"});
    EXPECT_EQ(exported.out.count("BEGIN:VTODO"), 1);
    EXPECT_FALSE(exported.out.contains("Deleted"));
}

// DamageNote spoils the note of the second task, counted from 1, as the message naming "Damaged"
// shows. The export stops with status 1 and the file is not created, while --list, which reads no
// notes, still succeeds.
TEST_F(CommandLineTest, ExportOfANoteThatCannotBeReadFailsAndWritesNoFile) {
    ASSERT_TRUE(WriteTasks(
        dir_.Dir(), {{"19980305", "", "Fine", "a note"}, {"19980306", "", "Damaged", "its note"}}));
    ASSERT_TRUE(DamageNote(dir_.Dir(), 2));
    const QString file = scratch_.File("tasks.ics");
    const Outcome run = Run({"--export-ical", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("Cannot read the note of the task \"Damaged\": "))
        << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(QFile::exists(file));
    // The list needs no note.
    EXPECT_EQ(Run({"--list"}).status, 0);
}

// A task is written first so the refusals have files they could disturb; after each case every
// file must match that snapshot. The limits checked are 50 characters for the description and 60
// for key words. Characters the task file cannot store are reported per field with their code
// points; € is not listed, so it can be stored, and U+1F600 is named by its single code point.
TEST_F(CommandLineTest, AddRefusesWhatTheTaskEditorRefusesAndWritesNothing) {
    ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Already here"}}));
    const QMap<QString, QByteArray> before = Files();
    // The date and time messages are the task editor's own; when both values are wrong, both
    // messages are given, date first.
    const QString badDate = "Please use the date format m/d/yy\n   Example: 3/5/98\n";
    const QString badTime =
        "Invalid time. Please use your Windows Time format\n   Example: 4:40 PM\n";
    struct Case {
        QStringList arguments;
        QString says;
    };
    const Case cases[] = {
        {{"--add", "x", "--date", "3.5.98"}, badDate},
        {{"--add", "x", "--date", "1998-02-30"}, badDate},
        {{"--add", "x", "--date", "tomorrow"}, badDate},
        {{"--add", "x", "--time", "24:00"}, badTime},
        {{"--add", "x", "--time", "4p"}, badTime},
        {{"--add", "x", "--date", "13/1/98", "--time", "noon"}, badDate + badTime},
        {{"--add", QString(51, QLatin1Char('d'))},
         "Description: 51 characters, but a task keeps at most 50. Shorten it, or put the rest "
         "in the note (--note).\n"},
        {{"--add", "x", "--keys", QString(61, QLatin1Char('k'))},
         "Key words: 61 characters, but a task keeps at most 60. Shorten it, or put the rest in "
         "the note (--note).\n"},
        {{"--add", "Tick ✓", "--keys", "€,✓", "--note", "Ω and ✓"},
         "The task file cannot store some of the characters given:\n"
         "Description: ✓ (U+2713)\nKey words: ✓ (U+2713)\nNote: Ω (U+03A9), ✓ (U+2713)\n"},
        {{"--add", "Smile 😀"},
         "The task file cannot store some of the characters given:\nDescription: 😀 (U+1F600)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Files() == before) << "the folder changed";
    }
}

// Tasks 0 and 3 are equal, and both survive export and import, so equal tasks are written as
// separate to-dos rather than merged into one.
TEST_F(CommandLineTest, ExportedTasksImportBackToTheSameTasks) {
    const std::vector<Task> tasks = {
        {"19980305", "16:40", "Dentist", "Bring the card.\nAsk about the bill.", false, "home"},
        {"", "07:05", "Time alone", "", true, "home, work"},
        {"19980306", "", "Grüße, ½ € – “quoted”", "Ünïcödé", false, ""},
        {"19980305", "16:40", "Dentist", "Bring the card.\nAsk about the bill.", false, "home"},
    };
    ASSERT_TRUE(WriteTasks(dir_.Dir(), tasks));
    const QString file = scratch_.File("tasks.ics");
    const Outcome exported = Run({"--export-ical", file});
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, "Exported 4 tasks to " + file + ".\n");
    // '-' sends the calendar to standard output. Here it is only counted; the file read back below
    // is what gets imported.
    const Outcome toStandardOutput = Run({"--export-ical", "-"});
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray calendar = written.readAll();
    EXPECT_EQ(toStandardOutput.out.count("BEGIN:VTODO"), 4);

    // Into an empty folder, through standard input: the same tasks.
    TempDir other;
    const Outcome imported = RunIn(other.Dir(), {"--import-ical", "-"}, calendar);
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Imported 4 tasks from standard input.\n");
    // The task without a date lists first, then the two equal Dentist tasks on 1998-03-05, then
    // 1998-03-06, which gives the order 1, 0, 3, 2.
    const std::vector<Task> expected = {tasks[1], tasks[0], tasks[3], tasks[2]};  // listed
    EXPECT_EQ(ReadTasks(other.Dir()), expected);

    // Again, and into the folder it came from: nothing new, and said so.
    const QString again = WriteFile("again.ics", calendar);
    // Importing the same calendar again, into the copy and into the folder it was exported from,
    // skips all four tasks, the two equal ones included. Neither table changes, and the status is
    // still 0.
    for (const QString& folder : {other.Dir(), dir_.Dir()}) {
        const Outcome run = RunIn(folder, {"--import-ical", again});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "Imported no tasks from " + again +
                               ".\n4 tasks were already in the list and were skipped.\n");
        EXPECT_EQ(ReadTasks(folder), expected);
    }
}

TEST_F(CommandLineTest, OtherProgramsCalendarImportsWithAReport) {
    ASSERT_TRUE(
        WriteTasks(dir_.Dir(), {{"", "", "Return the library books", "", true, "errands,town"}}));
    const Outcome run = Run({"--import-ical", WriteFile("other.ics", kOtherProgramsCalendar)});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Imported 2 tasks from " + scratch_.File("other.ics") +
                           ".\n"
                           "1 task had alarms: left out.\n"
                           "Left out: 1 event.\n"
                           "Left out of the tasks: PRIORITY (1 task).\n");
    // The imported "Return the library books" has a date that the task already in the table lacks,
    // so it is added as a new task rather than skipped; the undated task lists first.
    const std::vector<Task> expected = {
        {"", "", "Return the library books", "", true, "errands,town"},
        {"20240704", "11:00", "Call the plumber, the one from before",
         "The kitchen tap drips. Ask about the bathroom too, if there is time.\nNumber is on the "
         "fridge.",
         false, "home,repairs"},
        {"20240710", "", "Return the library books", "", true, "errands,town"},
    };
    EXPECT_EQ(ReadTasks(dir_.Dir()), expected);
    // Again: what the skipped tasks had is not reported as left out.
    const Outcome again = Run({"--import-ical", scratch_.File("other.ics")});
    EXPECT_EQ(again.out, "Imported no tasks from " + scratch_.File("other.ics") +
                             ".\n2 tasks were already in the list and were skipped.\n"
                             "Left out: 1 event.\n");
}

// Every refusal exits with 1 and leaves the folder byte for byte as in the snapshot. A broken file
// is refused with its path and the line it fails on. When some tasks hold characters the task file
// cannot store, each such task is named by the line of its BEGIN:VTODO, and no task is imported,
// not even the storable first one.
TEST_F(CommandLineTest, ImportRefusalsWriteNothing) {
    ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Already here", "with a note"}}));
    const QMap<QString, QByteArray> before = Files();
    struct Case {
        const char* what;
        QByteArray file;
        QString says;
    };
    const Case cases[] = {
        {"not iCalendar", "Milk\nEggs\n",
         "%1, line 1: this is not an iCalendar file: it does not begin with BEGIN:VCALENDAR\n"},
        {"a to-do never ended",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:ok\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\n"
         "END:VCALENDAR\n",
         "%1, line 7: END:VCALENDAR where END:VTODO was expected (BEGIN:VTODO is on line 2)\n"},
        {"text the task file cannot store",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:Fine\nEND:VTODO\n"
         "BEGIN:VTODO\nSUMMARY:Tick ✓\nDESCRIPTION:Ω\nEND:VTODO\n"
         "BEGIN:VTODO\nSUMMARY:Also fine\nCATEGORIES:😀\nEND:VTODO\nEND:VCALENDAR\n",
         "The task file cannot store some characters of these tasks, so nothing was imported:\n"
         "  line 5, \"Tick ✓\": ✓ (U+2713), Ω (U+03A9)\n"
         "  line 9, \"Also fine\": 😀 (U+1F600)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = WriteFile("import.ics", c.file);
        const Outcome run = Run({"--import-ical", file});
        EXPECT_EQ(run.status, 1);
        // Messages that name the file have %1 where its path goes; arg() fills in the path written
        // for this case.
        EXPECT_EQ(run.err, c.says.contains("%1") ? c.says.arg(file) : c.says);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Files() == before) << "the folder changed";
    }
    // A file that does not exist is refused the same way; only the text up to and including the
    // path is compared.
    const Outcome missing = Run({"--import-ical", scratch_.File("missing.ics")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith("Cannot read " + scratch_.File("missing.ics") + ": "))
        << missing.err.toStdString();
    EXPECT_TRUE(Files() == before) << "the folder changed";
}

TEST_F(CommandLineTest, FullDiskPartWayThroughAnImportAddsNothing) {
    // Notes large enough that the memo file grows with every task, past a
    // limit the other files stay below.
    std::vector<Task> stored;
    for (int i = 0; i < 4; ++i)
        stored.push_back({"", "", "Stored", QString(20000, QLatin1Char('s'))});
    ASSERT_TRUE(WriteTasks(dir_.Dir(), stored));
    const QMap<QString, QByteArray> before = Files();
    QString todos;
    // Ten to-dos, each with a 3000-character note, 30000 characters in all, against 8 × 1024 =
    // 8192 bytes of room left in ERRAN.FPT, so the import runs out part way through.
    for (int i = 0; i < 10; ++i) {
        todos +=
            QStringLiteral("BEGIN:VTODO\r\nSUMMARY:Imported %1\r\nDESCRIPTION:%2\r\nEND:VTODO\r\n")
                .arg(i)
                .arg(QString(3000, QLatin1Char('n')));
    }
    const QString file =
        WriteFile("big.ics", ("BEGIN:VCALENDAR\r\n" + todos + "END:VCALENDAR\r\n").toUtf8());
    // Declared outside the block so the size limit ends with the block, before the checks and
    // before the import that must succeed.
    Outcome run;
    {
        // Room for a few notes, not for ten.
        FileSizeLimit limit(rlim_t(before["ERRAN.FPT"].size() + 8 * 1024));
        run = Run({"--import-ical", file});
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("Nothing was imported: ")) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    const QMap<QString, QByteArray> after = Files();
    ASSERT_EQ(after.keys(), before.keys());
    // Both table files must be exactly as they were, so the failure leaves no part of the import
    // behind. Once there is room again, the 4 stored tasks plus 10 imported make 14.
    EXPECT_TRUE(after["ERRAN.DBF"] == before["ERRAN.DBF"]) << "ERRAN.DBF changed";
    EXPECT_TRUE(after["ERRAN.FPT"] == before["ERRAN.FPT"]) << "ERRAN.FPT changed";
    EXPECT_EQ(ReadTasks(dir_.Dir()), stored);
    // With room again, the same import goes through whole.
    EXPECT_EQ(Run({"--import-ical", file}).status, 0);
    EXPECT_EQ(ReadTasks(dir_.Dir()).size(), 14u);
}

// With a one-byte size limit the calendar cannot be written, and the existing file keeps its old
// contents, so a failed export leaves it neither emptied nor cut short. A path inside a folder
// that does not exist also fails with "Cannot write".
TEST_F(CommandLineTest, ExportThatCannotBeWrittenLeavesTheFileAsItWas) {
    ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Task", "note"}}));
    const QString file = WriteFile("old.ics", "the old calendar");
    {
        FileSizeLimit limit(1);
        const Outcome run = Run({"--export-ical", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.startsWith("Cannot write " + file + ": ")) << run.err.toStdString();
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old calendar");
    const Outcome folder = Run({"--export-ical", scratch_.File("no/such/folder.ics")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(folder.err.startsWith("Cannot write ")) << folder.err.toStdString();
}

}  // namespace
