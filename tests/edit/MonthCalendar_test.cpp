// The month calendar: the grid of a month, the element setters and the month
// and year steps with the change events they raise, and the day cells under
// the mouse and keys.

#include "edit/MonthCalendar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "edit/CalendarMonth.h"

namespace {

const QStringList kEnglishDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct StepCase {
    QDate start;
    bool byYear;
    int delta;
    QDate expected;
    int events;
};

class CalendarSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(CalendarSteps, LandOnTheDayTheRulesGiveWithOneEventPerChange) {
    const StepCase& c = GetParam();
    MonthCalendar calendar;
    calendar.SetSelectedDate(QDateTime(c.start, QTime(13, 5)));
    QSignalSpy changes(&calendar, &MonthCalendar::changed);
    if (c.byYear) {
        calendar.ShiftYear(c.delta);
    } else {
        calendar.ShiftMonth(c.delta);
    }
    EXPECT_EQ(calendar.SelectedDate().date(), c.expected);
    EXPECT_EQ(changes.count(), c.events);
    if (c.events > 0) {
        EXPECT_EQ(calendar.SelectedDate().time(), QTime(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, CalendarSteps,
                         ::testing::Values(StepCase{{1998, 1, 31}, false, +1, {1998, 2, 28}, 1},
                                           StepCase{{2000, 1, 31}, false, +1, {2000, 2, 29}, 1},
                                           StepCase{{1998, 3, 31}, false, -1, {1998, 2, 28}, 1},
                                           StepCase{{1998, 4, 30}, false, +1, {1998, 5, 30}, 1},
                                           StepCase{{1998, 5, 31}, false, -1, {1998, 4, 30}, 1},
                                           StepCase{{1998, 12, 31}, false, +1, {1999, 1, 31}, 1},
                                           StepCase{{1998, 1, 1}, false, -1, {1997, 12, 1}, 1},
                                           StepCase{{2000, 2, 29}, true, +1, {2001, 2, 28}, 2},
                                           StepCase{{2000, 2, 29}, true, -1, {1999, 2, 28}, 2},
                                           StepCase{{1999, 2, 28}, true, +1, {2000, 2, 28}, 1},
                                           // The ends of the year range stay where they are.
                                           StepCase{{1, 1, 1}, false, -1, {1, 1, 1}, 1},
                                           StepCase{{9999, 12, 31}, true, +1, {9999, 12, 31}, 0}));

TEST(MonthCalendar, ElementSettersIgnoreOutOfRangeAndEqualValues) {
    MonthCalendar calendar;
    calendar.SetSelectedDate(QDateTime(QDate(1998, 4, 15), QTime(9, 30)));
    QSignalSpy changes(&calendar, &MonthCalendar::changed);

    calendar.SetDay(0);
    calendar.SetDay(31);  // April has 30 days
    calendar.SetMonth(13);
    calendar.SetMonth(0);
    calendar.SetYear(0);
    calendar.SetDay(15);  // equal
    calendar.SetMonth(4);
    calendar.SetYear(1998);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(calendar.SelectedDate(), QDateTime(QDate(1998, 4, 15), QTime(9, 30)));

    calendar.SetDay(30);
    calendar.SetMonth(6);
    calendar.SetYear(2001);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(calendar.SelectedDate(), QDateTime(QDate(2001, 6, 30), QTime(0, 0)));

    // Setting the whole date raises the event even when nothing changes.
    calendar.SetSelectedDate(calendar.SelectedDate());
    EXPECT_EQ(changes.count(), 4);
}

// The rows of day numbers as text, '.' for an empty cell.
std::vector<std::string> DayRows(const MonthCalendar& calendar) {
    std::vector<std::string> rows;
    for (int row = 1; row < calendar::kRows; ++row) {
        std::string line;
        for (int column = 0; column < calendar::kColumns; ++column) {
            const QString text = calendar.CellText(row, column);
            line += (column ? " " : "") + (text.isEmpty() ? std::string(".") : text.toStdString());
        }
        rows.push_back(line);
    }
    return rows;
}

TEST(MonthCalendar, LaysOutTheMonthFromTheStartOfWeek) {
    MonthCalendar calendar;
    calendar.SetShortDayNames(kEnglishDays);
    // August 1998: the 1st is a Saturday, 31 days, so Sunday-first needs the
    // sixth row.
    calendar.SetSelectedDate(QDateTime(QDate(1998, 8, 20), QTime()));
    std::vector<std::string> names;
    for (int column = 0; column < 7; ++column) {
        names.push_back(calendar.CellText(0, column).toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(DayRows(calendar),
              (std::vector<std::string>{". . . . . . 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15",
                                        "16 17 18 19 20 21 22", "23 24 25 26 27 28 29",
                                        "30 31 . . . . ."}));

    // Monday first: the names rotate and the 1st moves one column left.
    calendar.SetStartOfWeek(1);
    EXPECT_EQ(calendar.CellText(0, 0), "Mon");
    EXPECT_EQ(calendar.CellText(0, 6), "Sun");
    EXPECT_EQ(DayRows(calendar).front(), ". . . . . 1 2");

    // February 2009 starts on a Sunday and fills exactly four rows.
    calendar.SetStartOfWeek(0);
    calendar.SetSelectedDate(QDateTime(QDate(2009, 2, 1), QTime()));
    EXPECT_EQ(DayRows(calendar)[0], "1 2 3 4 5 6 7");
    EXPECT_EQ(DayRows(calendar)[4], ". . . . . . .");
}

TEST(MonthCalendar, ClicksAndKeysSelectDaysButNeverEmptyCells) {
    MonthCalendar calendar;
    calendar.resize(253, 111);
    calendar.SetSelectedDate(QDateTime(QDate(1998, 8, 20), QTime()));
    calendar.show();
    QSignalSpy changes(&calendar, &MonthCalendar::changed);

    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(2, 3).center());
    EXPECT_EQ(calendar.Day(), 5);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(1, 0).center());  // empty
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(0, 6).center());  // names
    EXPECT_EQ(calendar.Day(), 5);
    EXPECT_EQ(changes.count(), 1);

    QTest::keyClick(&calendar, Qt::Key_Down);
    EXPECT_EQ(calendar.Day(), 12);
    QTest::keyClick(&calendar, Qt::Key_End);
    EXPECT_EQ(calendar.Day(), 31);
    QTest::keyClick(&calendar, Qt::Key_Right);  // no day 32: stays
    EXPECT_EQ(calendar.SelectedDate().date(), QDate(1998, 8, 31));
}

}  // namespace
