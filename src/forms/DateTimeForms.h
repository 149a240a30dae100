#pragma once
// Date and time text forms: the user's and the fixed format sets, the parsers
// for typed dates and times, and the date-time pattern language.
//
// Every parse and format call is given the set it works in (and, where a
// short year or a two-number date needs it, today's date), so the result
// depends on nothing else. Stored task dates are "yyyymmdd" and times "hh:nn"
// (24-hour): they are read and shown in FixedFormats(), whatever the
// regional settings. The user's own forms (UserFormats()) are what the user
// types and reads in a dialog; while such a dialog is open it holds a
// UserFormatsActive, and ActiveFormats() is then the user's set.
//
// REQUIRES: called from the GUI thread only (the user's set and the active
// set are read once and kept for the run).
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
    // Replaced by fixed values in the fixed set.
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
// usual fallbacks ("m/d/yy", '/', "mmmm d, yyyy", ':', "am", "pm") where the
// locale gives nothing; the C locale (C, POSIX, no locale set) gives nothing
// for dates and times. The short date pattern always renders dates that
// ParseDateText reads back: a locale pattern that would not (month names,
// literal text, no single separator between the numbers) becomes its day,
// month and year numbers in its order, joined by its separator.
FormatSettings FormatSettingsFromLocale(const QLocale& locale);

// `user` with its five replaceable settings replaced by the fixed ones:
// "mm/dd/yyyy", '/', ':', "AM", "PM".
FormatSettings FixedFormatsFor(const FormatSettings& user);

// Reads the user's settings from `locale`, once per run: the program starts
// with QLocale::system(), tests with an explicit locale. Without a call, the
// first use reads QLocale::system().
void InitUserFormats(const QLocale& locale);

const FormatSettings& UserFormats();   // as read from the locale
const FormatSettings& FixedFormats();  // FixedFormatsFor(UserFormats())

// The set a dialog that shows the user's own forms works in: the user's while
// a UserFormatsActive exists, else the fixed set.
const FormatSettings& ActiveFormats();

// Makes the user's set the active one for its lifetime (the task editor holds
// one while it is open). Nests; the fixed set is active again when the last
// one ends.
class UserFormatsActive {
  public:
    UserFormatsActive();
    ~UserFormatsActive();
    UserFormatsActive(const UserFormatsActive&) = delete;
    UserFormatsActive& operator=(const UserFormatsActive&) = delete;
};

// Parse the whole text in `formats`. `today` gives the current year and
// century for short years and two-number dates.
std::optional<QDate> ParseDateText(const QString& text, const FormatSettings& formats,
                                   const QDate& today);
std::optional<QTime> ParseTimeText(const QString& text, const FormatSettings& formats);
bool IsValidDateText(const QString& text, const FormatSettings& formats, const QDate& today);
bool IsValidTimeText(const QString& text, const FormatSettings& formats);

// A point in time for formatting. A missing date is day zero (30 Dec 1899), a
// missing time is midnight, so a time alone and a date alone both format.
struct DateTimeValue {
    DateTimeValue(const QDate& d) : date(d) {}  // NOLINT(google-explicit-constructor)
    DateTimeValue(const QTime& t) : time(t) {}  // NOLINT(google-explicit-constructor)
    DateTimeValue(const QDate& d, const QTime& t) : date(d), time(t) {}
    QDate date;
    QTime time;
};

QString FormatDateTimeText(const QString& pattern, const DateTimeValue& value,
                           const FormatSettings& formats);

// "yyyymmdd" -> "mm/dd/yyyy" without looking at the characters; a blank (or
// short) stored text gives blanks and slashes, which never parse as a date.
QString InternalDateText(const QString& storedDate);

}  // namespace forms
