#pragma once
// Calendar arithmetic of the month calendar, free of widgets: the layout of a
// month in a 7 x 7 grid (one row of day names, six rows of days) and the
// rules for stepping by a month or a year and for setting one element of a
// date.
//
// Weekdays are numbered 0 (Sunday) to 6 (Saturday), as the calendar's first
// column is chosen.

#include <QDate>
#include <optional>

namespace calendar {

inline constexpr int kColumns = 7;
inline constexpr int kRows = 7;  // the first row holds the day names

// The weekday 0..6 (Sunday first) of `date`.
int WeekdayOf(const QDate& date);

// The column of the weekday `weekday` when the grid starts at `startOfWeek`.
int ColumnOfWeekday(int weekday, int startOfWeek);

// The day number shown in `row` (1..6), `column` (0..6) of the grid for the
// month of `anyDayOfMonth`, or 0 for an empty cell. The 1st is always in row 1.
int DayInCell(const QDate& anyDayOfMonth, int startOfWeek, int row, int column);

// The cell (row 1..6, column 0..6) that shows `date` in its month's grid.
struct Cell {
    int row = 0;
    int column = 0;
};
Cell CellOfDate(const QDate& date, int startOfWeek);

// One month forward (delta > 0) or back (delta < 0): the day is kept when the
// target month has more days, else the target month's last day is taken.
QDate ShiftedMonth(const QDate& date, int delta);

// Setting one element of a date: nullopt when the value is ignored (below 1,
// a month above 12, a day past the end of the month, or a date outside the
// years 1..9999) or equals the current one.
std::optional<QDate> WithYear(const QDate& date, int year);
std::optional<QDate> WithMonth(const QDate& date, int month);
std::optional<QDate> WithDay(const QDate& date, int day);

}  // namespace calendar
