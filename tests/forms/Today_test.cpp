// The replaceable source of today's date.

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

}  // namespace
