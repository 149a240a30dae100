/*
 * Pure date arithmetic for a month grid with Sunday as weekday 0. ColumnOfWeekday gives the column
 * of the 1st, which DayInCell and CellOfDate turn into day numbers and cells. ShiftedMonth and the
 * With* setters keep every result a valid date within years 1..9999.
 */
#include "edit/CalendarMonth.h"

namespace calendar {

int WeekdayOf(const QDate& date) {
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so the modulo makes Sunday 0.
    return date.dayOfWeek() % 7;
}

int ColumnOfWeekday(int weekday, int startOfWeek) {
    // Adding kColumns keeps the result non-negative: weekday 0 with a week starting at 1 gives (-1
    // % 7 + 7) % 7 = 6.
    return ((weekday - startOfWeek) % kColumns + kColumns) % kColumns;
}

int DayInCell(const QDate& anyDayOfMonth, int startOfWeek, int row, int column) {
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    const int offset = ColumnOfWeekday(WeekdayOf(first), startOfWeek);
    // Example: the 1st is a Wednesday and the week starts on Sunday, so offset is 3. Row 1 column
    // 3 gives 1, and row 2 column 0 gives 7 - 3 + 1 = 5.
    const int day = (row - 1) * kColumns + column - offset + 1;
    return day >= 1 && day <= first.daysInMonth() ? day : 0;
}

Cell CellOfDate(const QDate& date, int startOfWeek) {
    const QDate first(date.year(), date.month(), 1);
    const int index = ColumnOfWeekday(WeekdayOf(first), startOfWeek) + date.day() - 1;
    // The largest index is an offset of 6 plus 30, which is 36, giving row 6 column 1, so six rows
    // of days always suffice.
    return {1 + index / kColumns, index % kColumns};
}

QDate ShiftedMonth(const QDate& date, int delta) {
    const int day = date.day();
    // With a delta of ±1, stepping off the month's last or first day lands in the next or previous
    // month. From 31 January, +1 lands on 1 February, and the day is clamped to 28 or 29.
    const QDate edge = delta > 0 ? QDate(date.year(), date.month(), date.daysInMonth())
                                 : QDate(date.year(), date.month(), 1);
    const QDate landed = edge.addDays(delta);
    if (!landed.isValid() || landed.year() < 1 || landed.year() > 9999) {
        return date;
    }
    return QDate(landed.year(), landed.month(),
                 day < landed.daysInMonth() ? day : landed.daysInMonth());
}

namespace {

std::optional<QDate> Rebuilt(const QDate& date, int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    const QDate result(year, month, day);
    // An invalid date such as 30 February gives nullopt. So does an unchanged date, so callers
    // raise no change.
    if (!result.isValid() || result == date) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<QDate> WithYear(const QDate& date, int year) {
    return Rebuilt(date, year, date.month(), date.day());
}

std::optional<QDate> WithMonth(const QDate& date, int month) {
    return Rebuilt(date, date.year(), month, date.day());
}

std::optional<QDate> WithDay(const QDate& date, int day) {
    if (day > date.daysInMonth()) {
        return std::nullopt;
    }
    return Rebuilt(date, date.year(), date.month(), day);
}

}  // namespace calendar
