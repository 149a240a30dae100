// The program itself, copied into a folder of its own and started as a user
// starts it: --help and --version with no display, exit statuses, the
// commands refused at once while the window holds the table, the user's
// regional forms under C.UTF-8, de_DE.UTF-8 and fi_FI.UTF-8, and what
// independent readers make of the results: our export read by
// python3-icalendar, an import read back with python3-dbfread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "FolderFiles.h"
#include "OtherCalendar.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

namespace {

// Debian's interpreter: the one on PATH may lack the modules.
const char* const kPython = "/usr/bin/python3";
// The exact refusal text the program writes to standard error while another process holds the
// table; the refusal test compares it whole, so any change of wording must be made here too.
const char* const kInUse = "The task list is open in Errandor; close it and try again.\n";

// The status stays -1 when the run timed out or ended by a signal, so a test expecting 0, 1 or 2
// fails instead of passing on the default.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// Runs the interpreter with just an import statement; the exit code is 0 only if the module loads,
// which lets the reader tests skip instead of fail.
bool HavePythonModule(const char* module) {
    return QProcess::execute(QString::fromLatin1(kPython),
                             {"-c", QStringLiteral("import ") + module}) == 0;
}

// Whether someone holds a lock on `path` (asked without taking one).
bool Locked(const QString& path) {
    // Opened read-only so that asking never creates the file; a file that does not exist yet
    // counts as unlocked, so the wait loop keeps polling.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = {};
    // With the zeroed start and length, the question covers the whole file: would a write lock
    // anywhere conflict with a lock someone else holds?
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The kernel sets l_type to F_UNLCK when nothing conflicts; a failing fcntl is also read as
    // unlocked.
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// The program folder holds only the copied program and whatever the program writes beside it,
// while scratch_ is the working directory, where relative names such as tasks.ics land.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both directories must exist before the copy; asserting stops the test before it can run
        // a program that is not there.
        ASSERT_TRUE(folder_.IsValid() && scratch_.IsValid());
        // The program keeps its table in its own folder: it runs from a copy.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ERRANDOR_PROGRAM), Program()));
    }

    QString Program() const { return folder_.File("errandor"); }

    // As from a terminal with no display: no X, no Wayland, no Qt platform.
    static QProcessEnvironment CommandEnvironment(const QString& locale = "C.UTF-8") {
        // Starts from the real environment, then removes the display variables so Qt cannot reach
        // a window system, and removes every other locale variable so that LC_ALL alone decides;
        // LOCPATH is removed so that system locales are used unless a test sets its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG",
                                 "LANGUAGE", "LC_TIME", "LC_CTYPE", "LOCPATH"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert("LC_ALL", locale);
        // A fixed zone keeps local times and their UTC stamps independent of the machine running
        // the tests.
        env.insert("TZ", "Europe/Helsinki");
        return env;
    }

    Result Run(const QStringList& arguments,
               const QProcessEnvironment& env = CommandEnvironment()) const {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(scratch_.Dir());
        process.start(Program(), arguments);
        Result result;
        // After 60 s the process is killed and then waited on, so that it is reaped; the failure
        // is reported and the status stays -1.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "errandor " << arguments.join(' ').toStdString() << " did not end";
            return result;
        }
        // A crash yields -1 rather than the meaningless exit code of a signalled process.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The files of the program's folder but the program.
    QMap<QString, QByteArray> Files() const { return FolderFiles(folder_.Dir(), "errandor"); }
    // Writes `bytes` under `name` in the working directory and returns the full path, for use as a
    // command argument.
    QString Scratch(const QString& name, const QByteArray& bytes) const {
        return WrittenFile(scratch_.File(name), bytes);
    }

    // Runs a Python script with `arguments`; its standard output.
    static QString Python(const char* script, const QStringList& arguments) {
        QProcess process;
        process.start(QString::fromLatin1(kPython),
                      QStringList{"-c", QString::fromUtf8(script)} + arguments);
        // EXPECT rather than ASSERT, because this helper returns a value; whatever output there is
        // still comes back, so a mismatch shows what the script printed.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    TempDir folder_;
    TempDir scratch_;
};

// Help and version go to standard output with an empty standard error; an unknown option ends with
// 2 and an unreadable import with 1, and none of these leaves a file in the program folder.
TEST_F(ProgramTest, HelpAndVersionNeedNoDisplayAndCreateNoFiles) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: errandor [COMMAND]\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--import-ical FILE")) << help.out.toStdString();
    EXPECT_EQ(help.err, "");
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Errandor 1.9h\n");
    EXPECT_EQ(version.err, "");
    // Files() leaves out the program itself, so an empty map means the run created nothing.
    EXPECT_TRUE(Files().isEmpty()) << Files().keys().join(' ').toStdString();

    // The other statuses the command line ends with.
    const Result unknown = Run({"--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "Unknown option 'bogus'.\nSee errandor --help.\n");
    const Result missing = Run({"--import-ical", "missing.ics"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith("Cannot read missing.ics: ")) << missing.err.toStdString();
    EXPECT_TRUE(Files().isEmpty()) << Files().keys().join(' ').toStdString();
}

TEST_F(ProgramTest, CommandsAreRefusedAtOnceWhileTheWindowHoldsTheTable) {
    // The first add creates the table, so the window has a file to open and lock.
    ASSERT_EQ(Run({"--add", "Already here", "--date", "1998-03-05"}).status, 0);
    const QString calendar = Scratch("tasks.ics", kOtherProgramsCalendar);

    QProcess window;
    QProcessEnvironment env = CommandEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    // With no arguments the program opens its window; the offscreen platform lets it run with no
    // display.
    window.start(Program(), {});
    ASSERT_TRUE(window.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 30 s and stops early if the window exits; the assertion that
    // follows tells a timeout from success.
    while (!Locked(folder_.File("ERRAN.DBF")) && waited.elapsed() < 30000 &&
           window.state() == QProcess::Running) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(Locked(folder_.File("ERRAN.DBF"))) << "the window never opened the table";
    // Until the window's open has settled.
    QMap<QString, QByteArray> before = Files();
    // Samples the folder every 300 ms until two samples in a row are equal, sharing the 30 s
    // budget with the lock wait; on the break, `before` holds the settled snapshot that each
    // refused command must leave untouched.
    for (QMap<QString, QByteArray> now; waited.elapsed() < 30000; before = now) {
        QThread::msleep(300);
        now = Files();
        if (now == before) break;
    }

    // Reading, adding, exporting to standard output and to a file, and importing: each must be
    // refused the same way.
    const QStringList commands[] = {
        {"--list"},
        {"--add", "Refused"},
        {"--export-ical", "-"},
        {"--export-ical", scratch_.File("out.ics")},
        {"--import-ical", calendar},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const Result run = Run(command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, kInUse);
        EXPECT_EQ(run.out, "");
        // QMap equality compares every name and every byte, so a changed, new or removed file all
        // fail.
        EXPECT_TRUE(Files() == before) << "a file changed";
    }
    // A refused export must not even create its output file.
    EXPECT_FALSE(QFile::exists(scratch_.File("out.ics")));
    // The window has no other way to end here; waiting afterwards reaps it before the fixture goes
    // away.
    window.kill();
    window.waitForFinished();
}

TEST_F(ProgramTest, DatesAndTimesAreReadInTheUsersFormsUnderEachLocale) {
    TempDir locales;
    struct Case {
        const char* locale;
        const char* date;  // 4 July 2024 in the locale's short form
        const char* time;  // 16:40 in the locale's time form
        const char* pattern;
    };
    // `pattern` is the form the program's error message names for the locale, so each case shows
    // which format the program expected.
    const Case cases[] = {
        {"C.UTF-8", "7/4/2024", "4:40 pm", "m/d/yy"},
        {"de_DE.UTF-8", "4.7.2024", "16:40", "dd.mm.yy"},
        {"fi_FI.UTF-8", "4.7.2024", "16.40", "d.m.yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QProcessEnvironment env = CommandEnvironment(QString::fromLatin1(c.locale));
        const QString name = QString::fromLatin1(c.locale);
        // Non-C locales are compiled with localedef into a temporary directory that LOCPATH points
        // at, so the test does not depend on the locales installed on the machine; GTEST_SKIP
        // leaves the whole test, skipping any later cases too.
        if (name != QLatin1String("C.UTF-8")) {
            // "de_DE.UTF-8" gives "de_DE", the source name localedef reads.
            const QString input = name.section('.', 0, 0);
            if (QProcess::execute("localedef", {"-i", input, "-f", "UTF-8", locales.File(name)}) !=
                0) {
                GTEST_SKIP() << "localedef cannot build " << c.locale
                             << " (Debian package locales)";
            }
            env.insert("LOCPATH", locales.Dir());
        }
        // The description carries the locale name and non-ASCII letters, so each case's row is
        // distinct and UTF-8 is checked end to end.
        const Result added = Run({"--add", "Sauna " + name + " äö", "--date", c.date, "--time",
                                  c.time, "--keys", "Löyly"},
                                 env);
        EXPECT_EQ(added.status, 0) << added.err.toStdString();
        EXPECT_EQ(added.out + added.err, "");
        // A slash-separated, year-first date is refused under every locale, with the locale's
        // pattern and an example.
        const Result bad = Run({"--add", "Refused", "--date", "2024/7/4"}, env);
        EXPECT_EQ(bad.status, 1);
        EXPECT_TRUE(bad.err.startsWith(QStringLiteral("Please use the date format %1\n   Example: ")
                                           .arg(QString::fromLatin1(c.pattern))))
            << bad.err.toStdString();
        const Result list = Run({"--list"}, env);
        EXPECT_EQ(list.status, 0) << list.err.toStdString();
        // endsWith, because rows from earlier cases stay in the table; the listing always shows
        // ISO dates and 24-hour times, e.g. C's "7/4/2024" and "4:40 pm" come back as 2024-07-04
        // and 16:40.
        EXPECT_TRUE(list.out.endsWith("2024-07-04\t16:40\t-\tSauna " + name + " äö\tLöyly\n"))
            << list.out.toStdString();
    }
}

TEST_F(ProgramTest, OurExportIsReadByPythonIcalendar) {
    if (!HavePythonModule("icalendar")) GTEST_SKIP() << "python3-icalendar is not installed";
    // Written straight into the table: a comma in a summary, a newline in a note, a done task,
    // non-ASCII text, a space after a key's comma, and long fields.
    ASSERT_TRUE(WriteTasks(
        folder_.Dir(),
        {{"19980305", "16:40", "Dentist, at nine", "Bring the card.\nAsk.", false, "home,health"},
         {"19980306", "", "All day; all week", "", true, "work"},
         {"", "07:05", "Grüße ½ €", "", false, "home, garden"},
         {"", "", QString(50, QLatin1Char('l')), QString(300, QLatin1Char('n')), false, ""}}));
    // The relative name resolves in the scratch directory, the working directory.
    const Result run = Run({"--export-ical", "tasks.ics"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Exported 4 tasks to tasks.ics.\n");
    // The script prints VERSION and PRODID, then one line per VTODO: summary and description with
    // newlines escaped, categories joined by commas (read from either form the library returns),
    // the decoded DUE, STATUS, the custom time property, the UID length and whether DTSTAMP
    // carries a zone.
    const char* const script = R"(
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
print(cal['VERSION'], cal['PRODID'])
def text(todo, name):
    return str(todo.get(name, '')).replace('\n', '\\n')
def categories(todo):
    value = todo.get('CATEGORIES')
    if value is None:
        return ''
    values = value if isinstance(value, list) else [value]
    words = []
    for v in values:
        words += [str(c) for c in v.cats] if hasattr(v, 'cats') else str(v.to_ical(), 'utf-8').split(',')
    return ','.join(words)
for todo in cal.walk('VTODO'):
    due = repr(todo.decoded('DUE')) if 'DUE' in todo else ''
    print('|'.join([text(todo, 'SUMMARY'), text(todo, 'DESCRIPTION'), categories(todo), due,
                    text(todo, 'STATUS'), text(todo, 'X-ERRANDOR-TIME'),
                    str(len(todo.get('UID', ''))), repr(todo.decoded('DTSTAMP').tzinfo is not None)]))
)";
    // Expected mapping: a date with a time gives a datetime DUE, a date alone gives a date DUE, a
    // time without a date gives no DUE but X-ERRANDOR-TIME, a done task is COMPLETED, and "home,
    // garden" loses its space.
    const QString read = Python(script, {scratch_.File("tasks.ics")});
    // In the list's order; UIDs of 49 characters, DTSTAMP in UTC.
    EXPECT_EQ(read, "2.0 -//Errandor//Errandor 1.9h//EN\n" + QString(50, QLatin1Char('l')) + "|" +
                        QString(300, QLatin1Char('n')) +
                        "|||NEEDS-ACTION||49|True\n"
                        "Grüße ½ €||home,garden||NEEDS-ACTION|07:05|49|True\n"
                        "Dentist, at nine|Bring the card.\\nAsk.|home,health|"
                        "datetime.datetime(1998, 3, 5, 16, 40)|NEEDS-ACTION||49|True\n"
                        "All day; all week||work|datetime.date(1998, 3, 6)|COMPLETED||49|True\n");
}

TEST_F(ProgramTest, ImportOfAnotherProgramsCalendarIsReadByDbfread) {
    if (!HavePythonModule("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    const Result run = Run({"--import-ical", Scratch("other.ics", kOtherProgramsCalendar)});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Strict decoding makes any byte that cannot be decoded fail the script instead of being
    // replaced; CRLF line ends in the note are shown as \n.
    const char* const script = R"(
import sys, dbfread
for rec in dbfread.DBF(sys.argv[1], char_decode_errors='strict'):
    print('|'.join([rec['DATE'], rec['TIME'], rec['DESCRIPT'], (rec['NOTE'] or '').replace('\r\n', '\\n'),
                    'T' if rec['DONE'] else 'F', rec['KEYS']]))
)";
    // Rows in the calendar's order, dates as eight digits, an empty time for an untimed task and T
    // for a completed one.
    EXPECT_EQ(
        Python(script, {folder_.File("ERRAN.DBF")}),
        "20240704|11:00|Call the plumber, the one from before|The kitchen tap drips. Ask "
        "about the bathroom too, if there is time.\\nNumber is on the fridge.|F|home,repairs\n"
        "20240710||Return the library books||T|errands,town\n");
}

}  // namespace
