// Tasks and iCalendar to-dos, both ways: each field, a date without a time
// and a time without a date, done, several CATEGORIES lines, times in UTC and
// in a named zone, folded and escaped text, texts too long for their fields,
// what is left out, and the line a file that is not iCalendar fails on.

#include "cli/ICalendar.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/QtPrinting.h"

using namespace cli;
using store::Task;

namespace {

const QTimeZone kHelsinki("Europe/Helsinki");  // UTC+3 in July, UTC+2 in January
// Every written to-do carries this stamp as DTSTAMP:20240704T080000Z. The tests check it on each
// to-do, and check that UIDs do not change with it.
const QDateTime kStamp(QDate(2024, 7, 4), QTime(8, 0), QTimeZone::utc());

// The content lines of the calendar's to-dos (folded lines joined), one list
// a to-do, without BEGIN and END.
std::vector<QStringList> TodoLines(const QByteArray& calendar) {
    QString text = QString::fromUtf8(calendar);
    // Unfolding comes first: a CRLF followed by a space marks a continuation, and removing those
    // three characters joins it to the line before, so a long written value compares as one line.
    text.replace(QStringLiteral("\r\n "), QString());
    std::vector<QStringList> todos;
    bool inside = false;
    // The split is on CRLF only; empty pieces are skipped.
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("BEGIN:VTODO")) {
            todos.emplace_back();
            inside = true;
        } else if (line == QLatin1String("END:VTODO")) {
            inside = false;
        } else if (inside) {
            // Only lines between BEGIN:VTODO and END:VTODO are kept, so the calendar's own lines
            // and any other component's are left out.
            todos.back() << line;
        }
    }
    return todos;
}

QByteArray Calendar(const QString& todos) {
    return (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Other//EN\r\n") +
            todos + QStringLiteral("END:VCALENDAR\r\n"))
        .toUtf8();
}

QByteArray Todo(const QString& properties) {
    return Calendar(QStringLiteral("BEGIN:VTODO\r\nUID:1@other\r\n") + properties +
                    QStringLiteral("END:VTODO\r\n"));
}

// Each case lists lines that must appear exactly and property names that must not appear at all. A
// date with a time goes to DUE as a local time without a zone, a date alone to DUE;VALUE=DATE, and
// a time alone, which DUE cannot hold, to X-ERRANDOR-TIME. Key words with blanks go to CATEGORIES
// without the blanks, with their exact text kept beside. A date that cannot be read writes neither
// date nor time, and 9999-12-31 goes to X-ERRANDOR-DATE rather than DUE.
TEST(ICalendar, EachFieldIsWrittenAsItsProperty) {
    struct Case {
        const char* what;
        Task task;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"every field",
         {"19980305", "16:40", "Dentist", "Bring the card.\nAsk about the bill.", false,
          "home,health"},
         {"SUMMARY:Dentist", "DESCRIPTION:Bring the card.\\nAsk about the bill.",
          "CATEGORIES:home,health", "DUE:19980305T164000", "STATUS:NEEDS-ACTION"},
         {"X-ERRANDOR-TIME", "X-ERRANDOR-KEYS", "COMPLETED"}},
        {"no date, no time", {"", "", "Someday"}, {"SUMMARY:Someday"}, {"DUE", "X-ERRANDOR-TIME"}},
        {"a date without a time", {"19980305", "", "All day"}, {"DUE;VALUE=DATE:19980305"}, {}},
        {"a time without a date", {"", "16:40", "Tea"}, {"X-ERRANDOR-TIME:16:40"}, {"DUE"}},
        {"done", {"", "", "Finished", "", true}, {"STATUS:COMPLETED"}, {}},
        {"key words with blanks",
         {"", "", "Spaced", "", false, "home, work"},
         {"CATEGORIES:home,work", "X-ERRANDOR-KEYS:home, work"},
         {}},
        {"no text at all", {}, {"STATUS:NEEDS-ACTION"}, {"SUMMARY", "DESCRIPTION", "CATEGORIES"}},
        {"escaped text",
         {"", "", "a, b; c\\ d", "line one\nline, two"},
         {"SUMMARY:a\\, b\\; c\\\\ d", "DESCRIPTION:line one\\nline\\, two"},
         {}},
        {"a date that is not one", {"1998", "25:00", "Damaged"}, {}, {"DUE", "X-ERRANDOR-TIME"}},
        {"a date after the year 3000",
         {"99991231", "23:59", "Far off"},
         {"X-ERRANDOR-DATE:99991231", "X-ERRANDOR-TIME:23:59"},
         {"DUE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto todos = TodoLines(WriteCalendar({c.task}, kStamp));
        ASSERT_EQ(todos.size(), 1u);
        const QStringList& lines = todos[0];
        for (const QString& line : c.present)
            EXPECT_TRUE(lines.contains(line)) << lines.join('|').toStdString();
        for (const QString& name : c.absent) {
            // A name counts only at the start of a content line followed by ';' or ':', so
            // STATUS:COMPLETED would not count as COMPLETED.
            EXPECT_FALSE(lines.join('\n').contains(
                QRegularExpression("^" + name + "[;:]", QRegularExpression::MultilineOption)))
                << lines.join('|').toStdString();
        }
        EXPECT_TRUE(lines.contains("DTSTAMP:20240704T080000Z")) << lines.join('|').toStdString();
    }
}

// Even with no tasks, the calendar has its BEGIN and END lines, VERSION 2.0 and a PRODID.
TEST(ICalendar, CalendarSaysWhatWroteIt) {
    const QString text = QString::fromUtf8(WriteCalendar({}, kStamp));
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nVERSION:2.0\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nPRODID:-//Errandor//Errandor 1.9h//EN\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("END:VCALENDAR\r\n")) << text.toStdString();
}

// The UID comes from the task's contents and from which of its equal copies it is, counted from 1,
// not from DTSTAMP: written again 30 days later, the UIDs are the same. The two equal tasks get
// TaskUid(task, 1) and TaskUid(task, 2), and marking one of them done gives a different UID.
TEST(ICalendar, UidStaysWhileTheTaskIsUnchanged) {
    const Task task{"19980305", "16:40", "Dentist", "note", false, "home"};
    Task changed = task;
    changed.done = true;
    auto uids = [](const std::vector<Task>& tasks, const QDateTime& stamp) {
        QStringList found;
        for (const QStringList& lines : TodoLines(WriteCalendar(tasks, stamp))) {
            found << lines.filter(QRegularExpression("^UID:"));
        }
        return found;
    };
    const QStringList first = uids({task, task, changed}, kStamp);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first, uids({task, task, changed}, kStamp.addDays(30))) << "another day";
    EXPECT_EQ(first[0], "UID:" + TaskUid(task, 1));
    EXPECT_NE(first[0], first[1]) << "equal tasks are told apart";
    EXPECT_EQ(first[1], "UID:" + TaskUid(task, 2));
    EXPECT_NE(first[0], first[2]) << "a changed task is another to-do";
    EXPECT_TRUE(first[0].endsWith("@errandor"));
}

// Times are read with Helsinki as the local zone, UTC+3 in July: 08:00Z becomes 11:00, and 22:30Z
// becomes 01:30 the next day. In January, at UTC+2, 08:00Z becomes 10:00. 10:00 in New York, UTC-4
// in July, is 14:00 UTC, so 17:00 here. A floating time is taken as written with its seconds
// dropped, so 10:00:59 gives 10:00.
TEST(ICalendar, EachPropertyIsReadIntoItsField) {
    struct Case {
        const char* what;
        QString properties;
        Task expected;
    };
    // DUE wins over DTSTART and over X-ERRANDOR-DATE. CATEGORIES lines are joined, with blanks and
    // empty items removed. X-ERRANDOR-KEYS is used only while it equals the categories once its
    // blanks are removed. Unfolding drops one space, so "  and bread" continues as " and bread". A
    // line break in a summary becomes a space, and \r\n in a note becomes one line break.
    const Case cases[] = {
        {"every field",
         "SUMMARY:Dentist\r\nDESCRIPTION:Bring the card.\\nAsk.\r\nCATEGORIES:home,health\r\n"
         "DUE:19980305T164000\r\nSTATUS:NEEDS-ACTION\r\n",
         {"19980305", "16:40", "Dentist", "Bring the card.\nAsk.", false, "home,health"}},
        {"nothing but a UID", "", {}},
        {"a DATE", "DUE;VALUE=DATE:20240704\r\n", {"20240704"}},
        {"a floating time, seconds dropped", "DUE:20240704T100059\r\n", {"20240704", "10:00"}},
        {"UTC", "DUE:20240704T080000Z\r\n", {"20240704", "11:00"}},
        {"UTC into the next local day", "DUE:20240704T223000Z\r\n", {"20240705", "01:30"}},
        {"UTC in winter", "DUE:20240104T080000Z\r\n", {"20240104", "10:00"}},
        {"a TZID the system knows",
         "DUE;TZID=America/New_York:20240704T100000\r\n",
         {"20240704", "17:00"}},
        {"a Windows zone name",
         "DUE;TZID=W. Europe Standard Time:20240704T100000\r\n",
         {"20240704", "11:00"}},
        {"DTSTART without DUE", "DTSTART;VALUE=DATE:20240704\r\n", {"20240704"}},
        {"DUE before DTSTART",
         "DTSTART:20240701T090000\r\nDUE:20240704T100000\r\n",
         {"20240704", "10:00"}},
        {"our time without a date", "X-ERRANDOR-TIME:16:40\r\n", {"", "16:40"}},
        {"our date and time",
         "X-ERRANDOR-DATE:99991231\r\nX-ERRANDOR-TIME:23:59\r\n",
         {"99991231", "23:59"}},
        {"DUE before our date",
         "DUE;VALUE=DATE:20240704\r\nX-ERRANDOR-DATE:99991231\r\n",
         {"20240704"}},
        {"done by STATUS", "STATUS:COMPLETED\r\n", {"", "", "", "", true}},
        {"done by COMPLETED", "COMPLETED:20240101T120000Z\r\n", {"", "", "", "", true}},
        {"several CATEGORIES lines",
         "CATEGORIES:home, work\r\nCATEGORIES:garden\r\nCATEGORIES:,\r\n",
         {"", "", "", "", false, "home,work,garden"}},
        {"our key words, while the categories match",
         "CATEGORIES:home,work\r\nX-ERRANDOR-KEYS:home, work\r\n",
         {"", "", "", "", false, "home, work"}},
        {"our key words, once another program changed the categories",
         "CATEGORIES:home,garden\r\nX-ERRANDOR-KEYS:home, work\r\n",
         {"", "", "", "", false, "home,garden"}},
        {"folded and escaped",
         "SUMMARY:Buy milk\\, eggs\r\n  and bread\\; \\\\ \r\nDESCRIPTION:one\\ntwo\\Nthree\r\n",
         {"", "", "Buy milk, eggs and bread; \\", "one\ntwo\nthree"}},
        {"line breaks in a summary", "SUMMARY:two\\nlines\r\n", {"", "", "two lines"}},
        {"Windows line ends in a note", "DESCRIPTION:a\\r\\nb\r\n", {"", "", "", "a\nb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CalendarRead read = ReadCalendar(Todo(c.properties), kHelsinki);
        ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error.toStdString();
        ASSERT_EQ(read.tasks.size(), 1u);
        EXPECT_EQ(read.tasks[0].task, c.expected);
        EXPECT_EQ(read.tasks[0].line, 4);
        // No field is cut in these cases, so neither flag is set.
        EXPECT_FALSE(read.tasks[0].longDescription || read.tasks[0].longKeys);
    }
}

// Edge cases: an empty task, a description of exactly 50 and key words of exactly 60 characters,
// blanks at either end of the texts, the years 1900 and 9999, a tab and non-ASCII text, escape
// characters in key words, and two equal tasks. All come back equal and in the same order, and the
// reader reports none of the written properties as left out.
TEST(ICalendar, OurExportReadsBackToTheSameTasks) {
    const std::vector<Task> tasks = {
        {"19980305", "16:40", "Dentist", "Bring the card.\nAsk about the bill.", false, "home"},
        {"19980305", "", "All day, all week", "", true, "home, work,garden"},
        {"", "07:05", "Time alone", "  indented\n\nlast line ", false, ""},
        {"", "", "", "", false, ""},
        {"19000101", "00:00", QString(50, QLatin1Char('x')), "", false,
         QString(60, QLatin1Char('k'))},
        {"", "", "  indented", "a note padded ", false, " leading, and trailing"},
        {"99991231", "23:59", "Grüße, ½ € ‰ – “quoted” ÿ", "Ünïcödé\tand a tab", true, "ä,ö"},
        {"30001231", "", "Last year libical writes", "", false, "a\\b;c, d"},
        {"19980305", "16:40", "Dentist", "Bring the card.\nAsk about the bill.", false, "home"},
    };
    const CalendarRead read = ReadCalendar(WriteCalendar(tasks, kStamp), kHelsinki);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error.toStdString();
    std::vector<Task> back;
    for (const CalendarTask& t : read.tasks) back.push_back(t.task);
    EXPECT_EQ(back, tasks);
    for (const CalendarTask& t : read.tasks) {
        EXPECT_TRUE(t.otherProperties.isEmpty()) << t.otherProperties.join(' ').toStdString();
    }
}

// The description is cut at 50 characters, and the key words at the last whole word that fits in
// 60: the ten words up to kappa take 56 characters, and ",lambda" would make 63. The note then
// begins with the whole summary, a "Key words: " line with all the categories and a blank line,
// followed by the note read from the file.
TEST(ICalendar, TextTooLongForItsFieldIsKeptWholeInTheNote) {
    const QString summary = "A description that goes on well past the fifty characters";
    const QString keys = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta,iota,kappa,lambda,mu";
    const CalendarRead read = ReadCalendar(
        Todo("SUMMARY:" + summary + "\r\nCATEGORIES:" + keys + "\r\nDESCRIPTION:The note.\r\n"),
        kHelsinki);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.tasks.size(), 1u);
    const CalendarTask& t = read.tasks[0];
    EXPECT_TRUE(t.longDescription);
    EXPECT_TRUE(t.longKeys);
    EXPECT_EQ(t.summary, summary);
    EXPECT_EQ(t.task.descript, "A description that goes on well past the fifty cha");
    EXPECT_EQ(t.task.keys, "alpha,beta,gamma,delta,epsilon,zeta,eta,theta,iota,kappa");
    EXPECT_EQ(t.task.note, summary + "\nKey words: " + keys + "\n\nThe note.");
    // One key word longer than the field is cut.
    const CalendarRead one =
        ReadCalendar(Todo("CATEGORIES:" + QString(70, QLatin1Char('w')) + "\r\n"), kHelsinki);
    ASSERT_EQ(one.tasks.size(), 1u);
    // A single word offers no place to cut between words, so its first 60 characters are kept.
    // With no long summary and no note, the note is the key-words line alone.
    EXPECT_EQ(one.tasks[0].task.keys, QString(60, QLatin1Char('w')));
    EXPECT_EQ(one.tasks[0].task.note, "Key words: " + QString(70, QLatin1Char('w')));
}

// Events and journals are counted by kind, not read. In to-dos, repeat rules and alarms set their
// own flags, and the alarm's DESCRIPTION does not become the note. PRIORITY and LOCATION are
// listed as left out, while UID, CREATED, RRULE and the X- property are not. A time in a zone that
// neither the system nor the file knows is taken as written, and the zone's name is reported.
TEST(ICalendar, WhatATaskCannotHoldIsCountedNotRead) {
    const QByteArray file = Calendar(
        "BEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20240704T100000\r\nSUMMARY:A meeting\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Weekly\r\nRRULE:FREQ=WEEKLY\r\nPRIORITY:1\r\n"
        "LOCATION:Home\r\nX-OTHER-THING:kept to itself\r\nCREATED:20240101T000000Z\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
        "END:VTODO\r\n"
        "BEGIN:VJOURNAL\r\nUID:j1\r\nSUMMARY:Diary\r\nEND:VJOURNAL\r\n"
        "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Daily\r\nRRULE:FREQ=DAILY\r\nPRIORITY:5\r\n"
        "DUE;TZID=Nowhere/Else:20240704T100000\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:e2\r\nDTSTART:20240705T100000\r\nEND:VEVENT\r\n");
    const CalendarRead read = ReadCalendar(file, kHelsinki);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error.toStdString();
    ASSERT_EQ(read.tasks.size(), 2u);
    EXPECT_EQ(read.tasks[0].task, (Task{"", "", "Weekly"}));
    EXPECT_EQ(read.tasks[1].task, (Task{"20240704", "10:00", "Daily"})) << "taken as written";
    EXPECT_EQ(read.tasks[1].line, 27);
    EXPECT_TRUE(read.tasks[0].repeats && read.tasks[1].repeats);
    EXPECT_TRUE(read.tasks[0].alarms);
    EXPECT_FALSE(read.tasks[1].alarms);
    EXPECT_EQ(read.tasks[0].otherProperties, (QStringList{"PRIORITY", "LOCATION"}));
    EXPECT_EQ(read.tasks[1].otherProperties, QStringList{"PRIORITY"});
    EXPECT_EQ(read.tasks[0].unknownZone, "");
    EXPECT_EQ(read.tasks[1].unknownZone, "Nowhere/Else");
    EXPECT_EQ(read.otherComponents, (QMap<QString, int>{{"VEVENT", 2}, {"VJOURNAL", 1}}));
}

// The file's own VTIMEZONE defines the quoted zone at a fixed -05:00, so 10:00 there is 15:00 UTC
// and 18:00 in Helsinki. A second VCALENDAR in the same file is read too, and bare LF line ends
// are accepted.
TEST(ICalendar, ZonesOfTheFileAndSeveralCalendarsAreRead) {
    const QByteArray file =
        "BEGIN:VCALENDAR\nPRODID:x\nVERSION:2.0\n"
        "BEGIN:VTIMEZONE\nTZID:Customized Time Zone\n"
        "BEGIN:STANDARD\nDTSTART:16010101T000000\nTZOFFSETFROM:-0500\nTZOFFSETTO:-0500\n"
        "END:STANDARD\nEND:VTIMEZONE\n"
        "BEGIN:VTODO\nUID:1\nDUE;TZID=\"Customized Time Zone\":20240704T100000\nEND:VTODO\n"
        "END:VCALENDAR\n"
        "BEGIN:VCALENDAR\nPRODID:y\nVERSION:2.0\n"
        "BEGIN:VTODO\nUID:2\nSUMMARY:Second calendar\nEND:VTODO\nEND:VCALENDAR\n";
    const CalendarRead read = ReadCalendar(file, kHelsinki);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error.toStdString();
    ASSERT_EQ(read.tasks.size(), 2u);
    EXPECT_EQ(read.tasks[0].task, (Task{"20240704", "18:00"}));  // 15:00 UTC
    EXPECT_EQ(read.tasks[1].task.descript, "Second calendar");
    EXPECT_EQ(read.tasks[1].line, 20);
    EXPECT_EQ(read.tasks[0].unknownZone, "");
}

TEST(ICalendar, FileThatIsNotICalendarFailsOnItsLine) {
    struct Case {
        const char* what;
        QByteArray file;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"plain text", "Milk\nEggs\n", 1, "does not begin with BEGIN:VCALENDAR"},
        {"an empty file", "", 1, "empty"},
        {"a vCard", "BEGIN:VCARD\nFN:Someone\nEND:VCARD\n", 1, "BEGIN:VCALENDAR"},
        {"a line without a colon",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY Milk\nEND:VTODO\nEND:VCALENDAR\n", 3,
         "SUMMARY Milk"},
        {"a to-do never ended", "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:Milk\nEND:VCALENDAR\n", 4,
         "END:VCALENDAR where END:VTODO was expected (BEGIN:VTODO is on line 2)"},
        {"a file cut short", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Milk\r\n", 3,
         "ends before END:VTODO"},
        {"an END alone", "BEGIN:VCALENDAR\nEND:VCALENDAR\nEND:VTODO\n", 3, "END:VTODO"},
        {"text after the calendar", "BEGIN:VCALENDAR\nEND:VCALENDAR\nSUMMARY:Loose\n", 3,
         "outside"},
        {"Latin-1, not UTF-8",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:ok\nDESCRIPTION:Gr\xFC\xDF\x65\nEND:VTODO\n"
         "END:VCALENDAR\n",
         4, "UTF-8"},
        {"a fold before any line", " folded\nBEGIN:VCALENDAR\nEND:VCALENDAR\n", 1, "continues"},
        {"a DUE that is no date",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:ok\nDUE:2024\nEND:VTODO\nEND:VCALENDAR\n", 4,
         "the value of DUE cannot be read: 2024"},
        {"a DUE of year 0",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nDUE;VALUE=DATE:00000704\nEND:VTODO\nEND:VCALENDAR\n", 3,
         "DUE lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CalendarRead read = ReadCalendar(c.file, kHelsinki);
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(read.errorLine, c.line) << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.says))) << read.error.toStdString();
        EXPECT_TRUE(read.tasks.empty());
    }
}

}  // namespace
