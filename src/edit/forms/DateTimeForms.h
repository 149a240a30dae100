#pragma once
// Date and time text forms: the user's and the fixed format sets, the one
// process-wide active set that every parse and format call reads, the parsers
// for typed dates and times, and the date-time pattern language.
//
// Stored task dates are "yyyymmdd" and times "hh:nn" (24-hour); the fixed set
// is active for the whole run except while the task editor converts the
// user's own forms, so stored values always convert the same way whatever the
// regional settings.
//
// REQUIRES: called from the GUI thread only (the active set is plain global
// state).
//
// Pattern language (letters case-insensitive; one letter = no leading zero,
// two letters = two digits):
//   y yy  year mod 100        yyy yyyy  four-digit year
//   m mm  month, or minutes right after an h   mmm / mmmm  short / long month
//   d dd  day    ddd / dddd short / long day name
//   ddddd  short date pattern   dddddd  long date pattern
//   h hh  hour; 12-hour when an unquoted 'a' follows before the next 'h'
//   n nn  minutes   s ss  seconds   t / tt  short / long time pattern
//   am/pm  a/p  (as written)   ampm  AmText or PmText
//   c  short date, then " " + long time unless the time is midnight
//   /  date separator   :  time separator   'x' "x"  literal text

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace forms {

struct FormatSettings {
    // Replaced while the fixed set is active.
    QString ShortDatePattern;
    QChar DateSepChar;
    QChar TimeSepChar;
    QString AmText;
    QString PmText;
    // Always the user's.
    QString LongDatePattern;
    QString ShortTimePattern;
    QString LongTimePattern;
    QStringList ShortMonthNames;  // 12, January first
    QStringList LongMonthNames;
    QStringList ShortDayNames;  // 7, Monday first (index QDate::dayOfWeek() - 1)
    QStringList LongDayNames;
};

// The user's nine settings as they follow from a locale's formats, with the
// usual fallbacks where the locale gives nothing.
FormatSettings FormatSettingsFromLocale(const QLocale& locale);

// Reads the user's settings from `locale` and makes them the active set and the
// saved copy. Without a call, the first use reads QLocale::system().
void InitUserFormats(const QLocale& locale);

const FormatSettings& UserFormats();  // as read from the locale
FormatSettings FixedFormats();        // fixed five, the user's other four
const FormatSettings& ActiveFormats();

void SaveUserFormats();  // active set's five replaceable settings -> saved copy
void UseUserFormats();   // saved copy -> active set
void UseFixedFormats();  // fixed five -> active set

// Parse the whole text under the active set. `today` gives the current year and
// century for short years and two-number dates.
std::optional<QDate> ParseDateText(const QString& text, const QDate& today = QDate::currentDate());
std::optional<QTime> ParseTimeText(const QString& text);
bool IsValidDateText(const QString& text, const QDate& today = QDate::currentDate());
bool IsValidTimeText(const QString& text);

// A point in time for formatting. A missing date is day zero (30 Dec 1899), a
// missing time is midnight, so a time alone and a date alone both format.
struct DateTimeValue {
    DateTimeValue(const QDate& d) : date(d) {}  // NOLINT(google-explicit-constructor)
    DateTimeValue(const QTime& t) : time(t) {}  // NOLINT(google-explicit-constructor)
    DateTimeValue(const QDate& d, const QTime& t) : date(d), time(t) {}
    QDate date;
    QTime time;
};

QString FormatDateTimeText(const QString& pattern, const DateTimeValue& value);

// "yyyymmdd" -> "mm/dd/yyyy" without looking at the characters; a blank (or
// short) stored text gives blanks and slashes, which never parse as a date.
QString InternalDateText(const QString& storedDate);

}  // namespace forms
