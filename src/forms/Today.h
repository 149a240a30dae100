#pragma once
// The one source of today's date and of the time of day for every window,
// the filter, the calendar and the report. The program reads the system
// clock; a test sets a source of its own so that nothing it checks depends on
// the day or the hour it runs.
//
// REQUIRES: called from the GUI thread only.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

namespace forms {

using TodaySource = std::function<QDate()>;
using TimeOfDaySource = std::function<QTime()>;

// Today's local date, from the installed source.
QDate Today();
// The local time of day, from the installed source.
QTime TimeOfDay();
// Today at the time of day: where the date selector starts.
QDateTime Now();

// Installs `source` as the source of today's date (an empty one restores the
// system clock); returns the previous source, empty when it was the clock.
TodaySource SetTodaySource(TodaySource source);
// The same for the time of day.
TimeOfDaySource SetTimeOfDaySource(TimeOfDaySource source);

}  // namespace forms
