// The grid's display fields as computed from a task's stored texts, without a
// table: the fixed set reads the stored forms, the user's locale names the
// months.

#include "store/GridRow.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace store;

namespace {

const QDate kToday(1998, 3, 5);

// Passes the locale's settings through FixedFormatsFor, so the shape of dates and times stays the
// same under every locale, while month names still come from the locale (Mai, toukok.).
forms::FormatSettings FixedFor(const QLocale& locale) {
    return forms::FixedFormatsFor(forms::FormatSettingsFromLocale(locale));
}

TEST(GridRow, DisplayFieldsFollowTheStoredTexts) {
    struct Case {
        Task task;
        const char* showDate;
        const char* showTime;
        const char* isDone;
    };
    // A stored date reads as yyyymmdd and a time as hh:mm. Anything else shows empty instead of
    // failing: seven digits, 19990229 in a non-leap year, 1730 without a colon, hour 25. Times
    // show on a 12-hour clock after one space, so 00:00 becomes " 12:00am". Years show as two
    // digits, so 0001 gives 01 and 9999 gives 99.
    const Case cases[] = {
        {{"", "00:00", "midnight, no date"}, "", " 12:00am", "N"},
        {{"19990101", "23:59", "last minute"}, "1 Jan, 99", " 11:59pm", "N"},
        {{.date = "20000229", .time = "12:30", .descript = "leap day", .done = true},
         "29 Feb, 00",
         " 12:30pm",
         "Y"},
        {{"19990229", "", "no leap day"}, "", "", "N"},
        {{"00010101", "", "first day"}, "1 Jan, 01", "", "N"},
        {{"99991231", "", "last day"}, "31 Dec, 99", "", "N"},
        {{"1998030", "", "seven digits"}, "", "", "N"},
        {{"19980305", "1730", "time without separator"}, "5 Mar, 98", "", "N"},
        {{"19980305", "25:00", "no such hour"}, "5 Mar, 98", "", "N"},
    };
    const forms::FormatSettings fixed = FixedFor(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task.descript.toStdString());
        const GridRow row = TodoTableCalcFields(c.task, fixed, kToday);
        EXPECT_EQ(row.showDate, c.showDate);
        EXPECT_EQ(row.showTime, c.showTime);
        EXPECT_EQ(row.isDone, c.isDone);
        // The description also gets one leading space. recNo stays 0 because the row comes from a
        // bare Task, not from a table.
        EXPECT_EQ(row.showDesc, ' ' + c.task.descript);
        EXPECT_EQ(row.recNo, 0u);
    }
}

// Whatever order and separators the user's dates have, a stored date is read
// month first; only the month's name is the user's.
TEST(GridRow, StoredDatesReadAlikeUnderEveryLocaleWithTheUsersMonthNames) {
    struct Case {
        const char* locale;
        const char* showDate;
    };
    const Case cases[] = {
        {"en_US", "3 May, 98"},     {"en_GB", "3 May, 98"}, {"de_DE", "3 Mai, 98"},
        {"fi_FI", "3 toukok., 98"}, {"C", "3 May, 98"},
    };
    // 17:30 reads as " 05:30pm" under every locale, because the time format is fixed as well. Only
    // showDate's month name changes.
    const Task task{.date = "19980503", .time = "17:30", .descript = "d", .keys = "home"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const GridRow row = TodoTableCalcFields(task, FixedFor(QLocale(c.locale)), kToday);
        EXPECT_EQ(row.showDate, QString::fromUtf8(c.showDate));
        EXPECT_EQ(row.showTime, " 05:30pm");
        EXPECT_EQ(row.keys, "home");
    }
}

TEST(GridRow, EachColumnShowsItsField) {
    const Task task{.date = "19970305",
                    .time = "17:30",
                    .descript = QString(50, 'x'),
                    .note = "not shown",
                    .done = true,
                    .keys = "home,garden"};
    const GridRow row = TodoTableCalcFields(
        task, FixedFor(QLocale(QLocale::English, QLocale::UnitedStates)), kToday);
    EXPECT_EQ(row.Text(GridColumn::Date), "5 Mar, 97");
    EXPECT_EQ(row.Text(GridColumn::Time), " 05:30pm");
    EXPECT_EQ(row.Text(GridColumn::Task), ' ' + task.descript);
    // Fifty x's plus the leading space make 51, so the Task column text is not cut to a width.
    EXPECT_EQ(row.Text(GridColumn::Task).size(), 51);
    EXPECT_EQ(row.Text(GridColumn::Done), "Y");
    EXPECT_EQ(row.Text(GridColumn::Keys), "home,garden");
}

}  // namespace
