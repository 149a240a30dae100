#pragma once
// Tasks as iCalendar to-dos (RFC 5545), both ways, through libical: the one
// place where the six fields of a store::Task meet the properties of a VTODO.
//
//   description  SUMMARY
//   note         DESCRIPTION
//   key words    CATEGORIES: the words between the commas, blanks trimmed,
//                empty ones dropped; read back joined by commas (from every
//                CATEGORIES line). When that would not give back the text as
//                stored ("home, work"), X-ERRANDOR-KEYS carries it, and is
//                read only while the categories still match it.
//   done         STATUS:COMPLETED, otherwise STATUS:NEEDS-ACTION; read as
//                done from STATUS:COMPLETED or a COMPLETED property
//   date, time   DUE: a DATE for a task without a time, a floating local
//                DATE-TIME for one with a time. What DUE cannot carry goes
//                to X-ERRANDOR-TIME ("hh:mm"; a time without a date) and
//                X-ERRANDOR-DATE ("yyyymmdd"; a date after the year 3000,
//                which libical does not write). Read from DUE or, without
//                one, DTSTART, else from those two: a time in UTC or with a
//                TZID becomes the local wall-clock date and time; seconds
//                are dropped.
//
// A written VTODO also has a UID, the same on every export while the task is
// unchanged (a hash of its six fields, numbered among equal tasks), and a
// DTSTAMP. Dates and times in tasks are in their stored forms (Task.h); a
// stored text that is not a date (a time) is written as none.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <vector>

#include "store/Task.h"

namespace cli {

// The UID of a task: "<40 hex digits>@errandor", and "-<n>" before the "@"
// for the n-th of equal tasks (n from 2).
QString TaskUid(const store::Task& task, int occurrence);

// One VCALENDAR holding a VTODO for each task, in order, stamped with
// `stamp` (written in UTC): UTF-8 text with CR LF line ends, folded.
QByteArray WriteCalendar(const std::vector<store::Task>& tasks, const QDateTime& stamp);

// A to-do read from a file, as a task the table can hold: a description
// longer than its field, or key words longer than theirs, are cut to the
// field (key words at a comma where one fits) and written whole at the head
// of the note ("Key words: " before the key words). What the task cannot
// hold is left out and said here, for the import's report.
struct CalendarTask {
    store::Task task;
    int line = 0;     // where its BEGIN:VTODO stands
    QString summary;  // the whole description as the file gives it
    bool longDescription = false;
    bool longKeys = false;
    bool repeats = false;         // RRULE or RDATE: read once
    bool alarms = false;          // VALARM
    QStringList otherProperties;  // PRIORITY, LOCATION, ...: each name once
    // A time zone neither the file nor the system knows: the time was taken
    // as written.
    QString unknownZone;
};

struct CalendarRead {
    bool ok() const { return errorLine == 0; }
    // The first fault of a file that is not iCalendar, and its line (from 1).
    int errorLine = 0;
    QString error;
    std::vector<CalendarTask> tasks;  // in file order
    // Components beside the to-dos, left out: "VEVENT" -> how many.
    QMap<QString, int> otherComponents;
};

// Reads every VTODO of the VCALENDARs in `bytes` (UTF-8). Times with a zone
// are converted to `local`. Checks the whole text first: lines, nesting,
// values the to-dos use; the first fault ends the read with its line.
CalendarRead ReadCalendar(const QByteArray& bytes, const QTimeZone& local);

}  // namespace cli
