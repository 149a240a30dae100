/*
 * Checks that BuildFilterExpression turns a filter state (a date choice, whether done tasks show,
 * and a raw key text) into one expression string. Each date is counted from a fixed day, so the
 * expected strings never change.
 */
#include "store/FilterExpression.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

// Every range in the table is counted from this day. 1998 is not a leap year, so the 365-day range
// ends on 19990305.
const QDate kFifthOfMarch1998(1998, 3, 5);

// expected holds the whole expression, and an empty string means no filter at all.
struct Case {
    int dateIndex;
    bool includeDone;
    const char* keys;
    const char* expected;
};

TEST(FilterExpression, StateGivesExpectedExpression) {
    // The rows show the clauses in the order date, done, keys, joined by .and. Key text is split
    // at commas, each piece is trimmed and upper-cased, and the pieces are joined by .or. Empty
    // pieces stay as "".
    const Case cases[] = {
        {kAllDates, true, "", ""},
        {kAllDates, true, "   ", ""},
        {kAllDates, false, "", "(.not.DONE)"},
        {kToday, true, "", R"((DATE >="19980305" and DATE <="19980305"))"},
        {kTomorrow, true, "", R"((DATE >="19980306" and DATE <="19980306"))"},
        {kNext7Days, false, "", R"((DATE >="19980305" and DATE <="19980312").and.(.not.DONE))"},
        {kNext30Days, true, "", R"((DATE >="19980305" and DATE <="19980404"))"},
        {kNext365Days, true, "", R"((DATE >="19980305" and DATE <="19990305"))"},
        {kBeforeToday, true, "", R"((DATE >="19000101" and DATE <="19980304"))"},
        {kAllDates, true, " home ", R"(("HOME"$UPPER(KEYS)))"},
        {kAllDates, true, "home,  school ", R"(("HOME"$UPPER(KEYS).or."SCHOOL"$UPPER(KEYS)))"},
        {kAllDates, true, "home,,work",
         R"(("HOME"$UPPER(KEYS).or.""$UPPER(KEYS).or."WORK"$UPPER(KEYS)))"},
        {kAllDates, true, "home,", R"(("HOME"$UPPER(KEYS).or.""$UPPER(KEYS)))"},
        // Quotes are dropped; only a-z change case.
        {kAllDates, true, "Jo\"e\u00e4", "(\"JOE\u00e4\"$UPPER(KEYS))"},
        {kToday, false, "joe",
         R"((DATE >="19980305" and DATE <="19980305").and.(.not.DONE).and.("JOE"$UPPER(KEYS)))"},
        {kAllDates, false, "joe", R"((.not.DONE).and.("JOE"$UPPER(KEYS)))"},
    };
    for (const Case& c : cases) {
        const FilterState state{c.dateIndex, c.includeDone, QString::fromUtf8(c.keys)};
        EXPECT_EQ(BuildFilterExpression(state, kFifthOfMarch1998).toStdString(), c.expected)
            << "row " << c.dateIndex << " done " << c.includeDone << " keys '" << c.keys << "'";
    }
}

TEST(FilterExpression, RangesCrossMonthAndYearEnds) {
    // 28 Dec 1999 plus seven days crosses into the next year, giving 20000104.
    EXPECT_EQ(BuildFilterExpression({kNext7Days, true, {}}, QDate(1999, 12, 28)).toStdString(),
              R"((DATE >="19991228" and DATE <="20000104"))");
    // The day before 1 Mar 2000 is 29 Feb, because 2000 is a leap year.
    EXPECT_EQ(BuildFilterExpression({kBeforeToday, true, {}}, QDate(2000, 3, 1)).toStdString(),
              R"((DATE >="19000101" and DATE <="20000229"))");
}

}  // namespace
