#pragma once
// The one source of today's date for every window, the filter, the calendar
// and the report. The program reads the system clock; a test sets a source of
// its own so that nothing it checks depends on the day it runs.
//
// REQUIRES: called from the GUI thread only.

#include <QDate>
#include <functional>

namespace forms {

using TodaySource = std::function<QDate()>;

// Today's local date, from the installed source.
QDate Today();

// Installs `source` as the source of today's date (an empty one restores the
// system clock); returns the previous source, empty when it was the clock.
TodaySource SetTodaySource(TodaySource source);

}  // namespace forms
