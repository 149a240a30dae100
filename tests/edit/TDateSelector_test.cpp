// The date selector: its layout, the heading in the user's long form, the
// stepping and Today buttons, and what a caller gets back on OK and Cancel.

#include "edit/TDateSelector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "edit/MonthCalendar.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"

namespace {

// Tests TDateSelector against a fixed today. SetUp points forms::SetTodaySource at kToday, a
// Thursday, March 5, 1998, and TearDown restores the earlier source and the US English user
// formats, so starting dates and headings repeat on every run. Most tests build a selector
// directly and click its buttons. Pick covers the modal result: it queues a zero-delay timer that
// finds the active modal TDateSelector and runs `steps` and then `close` on it, and then calls
// PickDate. The timer is queued first because it can only act once PickDate's dialog is up and
// events are being processed.
const QDate kToday(1998, 3, 5);

class DateSelectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps the replaced source so that TearDown can put it back. Every "today" in these tests
        // then resolves to kToday.
        previousToday_ = forms::SetTodaySource([] { return kToday; });
    }
    void TearDown() override {
        forms::SetTodaySource(previousToday_);
        // The heading test switches to German formats, so English is restored here for the tests
        // that run after it.
        forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs `steps` on the selector shown by PickDate(start), then closes it
    // with `close`.
    static std::optional<QDate> Pick(const QDateTime& start,
                                     const std::function<void(TDateSelector&)>& steps,
                                     const std::function<void(TDateSelector&)>& close) {
        // The lambda holds `steps` and `close` by reference. They stay valid because it runs while
        // PickDate is still running inside this call.
        QTimer::singleShot(0, [&] {
            auto* selector = qobject_cast<TDateSelector*>(QApplication::activeModalWidget());
            // If no TDateSelector is the active modal widget, neither `steps` nor `close` runs.
            if (!selector) return;
            steps(*selector);
            close(*selector);
        });
        return TDateSelector::PickDate(start);
    }

    forms::TodaySource previousToday_;
};

TEST_F(DateSelectorTest, LaysOutItsControlsAsDesignedInTabOrder) {
    TDateSelector selector;
    EXPECT_EQ(selector.windowTitle(), "Select a Date");
    EXPECT_EQ(selector.size(), QSize(308, 222));
    EXPECT_FALSE(selector.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(selector.DateLabel->geometry(), QRect(0, 3, 266, 17));
    EXPECT_TRUE(selector.DateLabel->font().bold());
    EXPECT_EQ(selector.DateLabel->font().pixelSize(), 13);
    EXPECT_EQ(selector.Calendar->geometry(), QRect(32, 20, 253, 111));
    // Start of week 0, together with a first cell of "Sun", means each week row begins on Sunday.
    EXPECT_EQ(selector.Calendar->StartOfWeek(), 0);
    EXPECT_EQ(selector.Calendar->CellText(0, 0), "Sun");
    EXPECT_EQ(selector.CurrentDate->text(), "Today");
    EXPECT_EQ(selector.OKButton->text(), "OK");
    EXPECT_TRUE(selector.OKButton->isDefault());
    EXPECT_EQ(selector.HelpButton->text(), "Help");
    EXPECT_EQ(selector.CancelButton->text(), "Cancel");
    EXPECT_EQ(selector.MouseHelpButton->focusPolicy(), Qt::NoFocus);
    for (QPushButton* stepper :
         {selector.PrevYear, selector.PrevMonth, selector.NextMonth, selector.NextYear})
        EXPECT_FALSE(stepper->icon().isNull()) << stepper->objectName().toStdString();

    // Walks the focus chain once, from Calendar back round to Calendar. It keeps only widgets that
    // take Tab focus and belong to this window, so Help and the NoFocus mouse help button drop out
    // of the order.
    QStringList order;
    QWidget* at = selector.Calendar;
    do {
        if ((at->focusPolicy() & Qt::TabFocus) && at->window() == &selector)
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != selector.Calendar);
    EXPECT_EQ(order, QStringList({"Calendar", "PrevYear", "PrevMonth", "CurrentDate", "NextMonth",
                                  "NextYear", "OKButton", "CancelButton"}));
}

// The heading is the user's long date form whether the user's set or the
// fixed set is active, and it follows every change of the calendar.
TEST_F(DateSelectorTest, HeadingShowsTheSelectedDateInTheUsersLongForm) {
    struct Case {
        QLocale locale;
        bool userSetActive;
        const char* heading;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), false, "Saturday, February 28, 1998"},
        {QLocale(QLocale::English, QLocale::UnitedStates), true, "Saturday, February 28, 1998"},
        {QLocale(QLocale::German, QLocale::Germany), false, "Samstag, 28. Februar 1998"},
    };
    // Each case steps from January 31, 1998 to the next month. 1998 is not a leap year, so the day
    // is clamped to February 28.
    for (const Case& c : cases) {
        forms::InitUserFormats(c.locale);
        std::optional<forms::UserFormatsActive> user;
        // A UserFormatsActive is constructed only when the case asks for the user set. It lives
        // until the end of this iteration.
        if (c.userSetActive) user.emplace();
        TDateSelector selector;
        // Before any click, the heading is kToday in the "dddddd" long form of the user formats.
        EXPECT_EQ(selector.DateLabel->text(),
                  forms::FormatDateTimeText("dddddd", kToday, forms::UserFormats()));
        // The time of 13:05 shows that a selection with a time still steps by date.
        selector.Calendar->SetSelectedDate(QDateTime(QDate(1998, 1, 31), QTime(13, 5)));
        selector.NextMonth->click();
        EXPECT_EQ(selector.DateLabel->text(), c.heading) << c.locale.name().toStdString();
    }
}

// Stepping moves by a month or a year and clamps the day to the target month's length. January 1
// back a month crosses into the previous December, and February 29, 2000 forward or back a year
// becomes February 28.
TEST_F(DateSelectorTest, SteppingButtonsFollowTheMonthAndYearRules) {
    struct Case {
        QDate start;
        QPushButton* TDateSelector::*button;
        QDate expected;
        const char* heading;
    };
    const Case cases[] = {
        {{1998, 1, 31}, &TDateSelector::NextMonth, {1998, 2, 28}, "Saturday, February 28, 1998"},
        {{1998, 3, 31}, &TDateSelector::PrevMonth, {1998, 2, 28}, "Saturday, February 28, 1998"},
        {{1998, 1, 1}, &TDateSelector::PrevMonth, {1997, 12, 1}, "Monday, December 1, 1997"},
        {{2000, 2, 29}, &TDateSelector::NextYear, {2001, 2, 28}, "Wednesday, February 28, 2001"},
        {{2000, 2, 29}, &TDateSelector::PrevYear, {1999, 2, 28}, "Sunday, February 28, 1999"},
    };
    for (const Case& c : cases) {
        TDateSelector selector;
        selector.Calendar->SetSelectedDate(QDateTime(c.start, QTime(9, 30)));
        (selector.*c.button)->click();
        EXPECT_EQ(selector.Calendar->SelectedDate().date(), c.expected);
        EXPECT_EQ(selector.DateLabel->text(), c.heading);
    }
}

TEST_F(DateSelectorTest, OpensOnTodayAndTodayReturnsToItAfterStepping) {
    TDateSelector selector;
    EXPECT_EQ(selector.Calendar->SelectedDate().date(), kToday);
    EXPECT_EQ(selector.DateLabel->text(), "Thursday, March 5, 1998");
    selector.NextMonth->click();
    selector.NextMonth->click();
    selector.PrevYear->click();
    // March 5, 1998 plus two months is May 5, 1998, and PrevYear then gives May 5, 1997.
    EXPECT_EQ(selector.Calendar->SelectedDate().date(), QDate(1997, 5, 5));
    selector.CurrentDate->click();
    EXPECT_EQ(selector.Calendar->SelectedDate().date(), kToday);
    // Row 0 holds the day names, so row 1, column 0 is the first Sunday of the month.
    EXPECT_EQ(selector.Calendar->CellText(1, 0), "1");  // March 1998 starts on a Sunday
    EXPECT_EQ(selector.DateLabel->text(), "Thursday, March 5, 1998");
}

TEST_F(DateSelectorTest, OkGivesThePickedDateWithoutItsTimeAndCancelGivesNothing) {
    // The start time of 16:40:59 is there to show that OK gives back only the date.
    const QDateTime start(QDate(1998, 7, 14), QTime(16, 40, 59));
    // Steps from July 14 to August 14, 1998. Since August 1 sits in row 1, column 6, row 4 runs
    // from the 16th to the 22nd.
    auto clickDay = [](TDateSelector& s) {
        s.NextMonth->click();
        // August 1998 begins on a Saturday: day 20 is in row 4, column 4.
        QTest::mouseClick(s.Calendar, Qt::LeftButton, {}, s.Calendar->CellRect(4, 4).center());
    };
    // With no steps, OK returns the start date of July 14 unchanged.
    auto none = [](TDateSelector&) {};
    EXPECT_EQ(Pick(start, none, [](TDateSelector& s) { s.OKButton->click(); }), QDate(1998, 7, 14));
    EXPECT_EQ(Pick(start, clickDay, [](TDateSelector& s) { s.OKButton->click(); }),
              QDate(1998, 8, 20));
    // Return closes the dialog through the default OK button, giving the same result as clicking
    // it.
    EXPECT_EQ(Pick(start, clickDay, [](TDateSelector& s) { QTest::keyClick(&s, Qt::Key_Return); }),
              QDate(1998, 8, 20));
    // Cancel and Escape both return nullopt, even after a day was clicked.
    EXPECT_EQ(Pick(start, clickDay, [](TDateSelector& s) { s.CancelButton->click(); }),
              std::nullopt);
    EXPECT_EQ(Pick(start, clickDay, [](TDateSelector& s) { QTest::keyClick(&s, Qt::Key_Escape); }),
              std::nullopt);
}

}  // namespace
