// The month calendar: the grid of a month, the element setters and the month
// and year steps with the change events they raise, the day cells under the
// mouse and keys, and what a screen reader finds and hears of it.

#include "edit/MonthCalendar.h"

#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "edit/CalendarMonth.h"
#include "edit/MonthCalendarAccessible.h"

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
            if (column) line += ' ';
            line += text.isEmpty() ? std::string(".") : text.toStdString();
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

// What the accessibility bridge is told while an object lives: the events
// Qt hands it, recorded in place of the bridge (the offscreen platform has
// none of its own, so its accessibility is switched on for the test).
class AccessibleEvents {
  public:
    struct Event {
        QAccessible::Event type;
        QObject* object;
        int child;
        QString value;  // the interface's value text when it was told
        QString name;   // the name of the child (or object) it names
    };

    AccessibleEvents() {
        recorder_ = this;
        QPlatformAccessibility* bridge =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        wasActive_ = bridge && bridge->isActive();
        if (bridge) bridge->setActive(true);
        previous_ = QAccessible::installUpdateHandler(&Record);
    }
    ~AccessibleEvents() {
        QAccessible::installUpdateHandler(previous_);
        if (QPlatformAccessibility* bridge =
                QGuiApplicationPrivate::platformIntegration()->accessibility())
            bridge->setActive(wasActive_);
        recorder_ = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    // The events of `type` told about `object`.
    std::vector<Event> Of(QAccessible::Event type, const QObject* object) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.type == type && e.object == object) found.push_back(e);
        return found;
    }

    std::vector<Event> events;

  private:
    static void Record(QAccessibleEvent* event) {
        QAccessibleInterface* named = event->accessibleInterface();
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(event->object());
        recorder_->events.push_back({event->type(), event->object(), event->child(),
                                     object ? object->text(QAccessible::Value) : QString(),
                                     named ? named->text(QAccessible::Name) : QString()});
    }

    static inline AccessibleEvents* recorder_ = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
    bool wasActive_ = false;
};

// The calendar is a table of six weeks under the day names: each cell named
// by the day it shows, the selected day the one selected cell, the selected
// date its value.
TEST(MonthCalendar, AScreenReaderFindsATableOfDaysWhoseValueIsTheSelectedDate) {
    MonthCalendar calendar;
    calendar.SetShortDayNames(kEnglishDays);
    calendar.SetLongDateForm([](const QDate& date) { return date.toString(u"d MMMM yyyy"); });
    calendar.SetSelectedDate(QDateTime(QDate(1998, 8, 20), QTime()));

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&calendar);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Table);
    EXPECT_EQ(read->text(QAccessible::Value), "20 August 1998");
    QAccessibleTableInterface* table = read->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 6);
    EXPECT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->columnDescription(0), "Sun");
    EXPECT_EQ(table->columnDescription(6), "Sat");
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            QAccessibleInterface* cell = table->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), calendar.CellText(row + 1, column));
            EXPECT_EQ(cell->parent(), read);
            EXPECT_EQ(read->indexOfChild(cell),
                      MonthCalendarAccessible::ChildIndex(row + 1, column));
        }
    }
    // Thursday the 20th: fourth row of days, fifth column, under "Thu".
    const QList<QAccessibleInterface*> selected = table->selectedCells();
    ASSERT_EQ(selected.size(), 1);
    QAccessibleTableCellInterface* day = selected[0]->tableCellInterface();
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(selected[0]->text(QAccessible::Name), "20");
    EXPECT_EQ(day->rowIndex(), 3);
    EXPECT_EQ(day->columnIndex(), 4);
    EXPECT_TRUE(day->isSelected());
    ASSERT_EQ(day->columnHeaderCells().size(), 1);
    EXPECT_EQ(day->columnHeaderCells()[0]->text(QAccessible::Name), "Thu");
    EXPECT_EQ(day->columnHeaderCells()[0]->role(), QAccessible::ColumnHeader);
    EXPECT_FALSE(table->cellAt(0, 0)->tableCellInterface()->isSelected());  // an empty cell

    // As a value, the day of the month, which a screen reader may set too.
    QAccessibleValueInterface* value = read->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 20);
    EXPECT_EQ(value->maximumValue().toInt(), 31);
    value->setCurrentValue(5);
    EXPECT_EQ(calendar.SelectedDate().date(), QDate(1998, 8, 5));
    EXPECT_EQ(read->text(QAccessible::Value), "5 August 1998");
}

// Every change of date is told on the calendar itself, with its new value;
// while it has the focus the newly selected day is told as the focused cell.
TEST(MonthCalendar, AnnouncesEachChangeOfDateOnItself) {
    MonthCalendar calendar;
    calendar.resize(253, 111);
    calendar.SetLongDateForm([](const QDate& date) { return date.toString(u"d MMMM yyyy"); });
    calendar.SetSelectedDate(QDateTime(QDate(1998, 8, 20), QTime()));
    calendar.show();
    calendar.activateWindow();
    calendar.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar.hasFocus(); }));

    AccessibleEvents told;
    calendar.ShiftMonth(+1);                  // 20 September
    QTest::keyClick(&calendar, Qt::Key_End);  // 30 September
    calendar.ShiftYear(-1);                   // 30 September 1997

    const std::vector<AccessibleEvents::Event> values =
        told.Of(QAccessible::ValueChanged, &calendar);
    std::vector<QString> announced;
    for (const auto& e : values) announced.push_back(e.value);
    EXPECT_EQ(announced, (std::vector<QString>{"20 September 1998", "30 September 1998",
                                               "30 September 1997"}));
    const std::vector<AccessibleEvents::Event> focus = told.Of(QAccessible::Focus, &calendar);
    ASSERT_EQ(focus.size(), 3u);
    EXPECT_EQ(focus[0].name, "20");
    EXPECT_EQ(focus[2].name, "30");
    // 30 September 1997 is a Tuesday in the fifth week of its month.
    EXPECT_EQ(focus[2].child, MonthCalendarAccessible::ChildIndex(5, 2));

    // Without the focus the value is still told, the focus is not.
    calendar.clearFocus();
    told.events.clear();
    calendar.SetDay(1);
    EXPECT_EQ(told.Of(QAccessible::ValueChanged, &calendar).size(), 1u);
    EXPECT_TRUE(told.Of(QAccessible::Focus, &calendar).empty());
}

}  // namespace
