// The replaceable sources of today's date and of the time of day.

#include "forms/Today.h"

#include <gtest/gtest.h>

namespace {

TEST(TodayTest, ASourceReplacesTheClockUntilItIsRemoved) {
    EXPECT_EQ(forms::Today(), QDate::currentDate());
    const QDate fifthOfMarch(1998, 3, 5);
    forms::TodaySource clock = forms::SetTodaySource([&] { return fifthOfMarch; });
    EXPECT_FALSE(clock);  // the system clock is the empty source
    EXPECT_EQ(forms::Today(), fifthOfMarch);

    forms::TodaySource previous = forms::SetTodaySource([] { return QDate(2000, 2, 29); });
    EXPECT_EQ(forms::Today(), QDate(2000, 2, 29));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), fifthOfMarch);

    forms::SetTodaySource({});
    EXPECT_EQ(forms::Today(), QDate::currentDate());
}

TEST(TodayTest, TimeOfDayHasASourceOfItsOwnAndNowJoinsBoth) {
    const QTime tenPast(16, 10, 30);
    forms::TimeOfDaySource clock = forms::SetTimeOfDaySource([&] { return tenPast; });
    EXPECT_FALSE(clock);
    EXPECT_EQ(forms::TimeOfDay(), tenPast);
    const forms::TodaySource previousToday =
        forms::SetTodaySource([] { return QDate(1998, 3, 5); });
    EXPECT_EQ(forms::Now(), QDateTime(QDate(1998, 3, 5), tenPast));

    // Each source is restored on its own.
    forms::SetTodaySource(previousToday);
    EXPECT_EQ(forms::Now().time(), tenPast);
    const forms::TimeOfDaySource previous = forms::SetTimeOfDaySource({});
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), tenPast);
    // The clock again: no later than a minute after it was read (across
    // midnight too).
    const QTime before = QTime::currentTime();
    const int gap = (before.msecsTo(forms::TimeOfDay()) + 86'400'000) % 86'400'000;
    EXPECT_LT(gap, 60'000);
}

}  // namespace
