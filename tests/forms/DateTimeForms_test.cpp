// Date and time text forms: parsing in the fixed and the user's set, the
// pattern language, the user's set active while a scope holds it, and the
// mapping of locale formats.

#include "forms/DateTimeForms.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

using namespace forms;

// These are the two "today" values that decide how short years resolve. A one- or two-digit year
// lands in today's century, so "98" reads as 1998 against k1998 and as 2098 against k2025.
const QDate k1998(1998, 6, 1);
const QDate k2025(2025, 6, 1);

// Start-up as the program does it: the user's set read once from the locale.
void StartWithLocale(const QLocale& locale) {
    // The shared user set is filled here and afterwards read through UserFormats(). Calling this
    // again replaces it, which is how single tests switch locale.
    InitUserFormats(locale);
}

// Every test in this fixture starts from the United States user set. InitUserFormats changes
// shared state that UserFormats and ActiveFormats read, so a test that calls StartWithLocale with
// another locale cannot leak that locale into the next test.
class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override { StartWithLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// A failed parse is mapped to "fails", so one string comparison checks both the success cases and
// the rejections.
std::string Show(const std::optional<QDate>& d) {
    return d ? d->toString(Qt::ISODate).toStdString() : std::string("fails");
}

// Seconds are always shown, so "4:40" and "4:40:00" print alike and lost seconds are still
// visible.
std::string Show(const std::optional<QTime>& t) {
    return t ? t->toString("HH:mm:ss").toStdString() : std::string("fails");
}

// The stored eight characters are split by position as yyyy mm dd and written back as mm/dd/yyyy.
// Nothing is checked, which is why "abcdefgh" gives "ef/gh/abcd". Empty input behaves like eight
// blanks.
TEST_F(FormsTest, InternalDateTextRearrangesStoredDateWithoutLookingAtIt) {
    EXPECT_EQ(InternalDateText("19980305"), "03/05/1998");
    EXPECT_EQ(InternalDateText("        "), "  /  /    ");
    EXPECT_EQ(InternalDateText(""), "  /  /    ");
    EXPECT_EQ(InternalDateText("abcdefgh"), "ef/gh/abcd");
}

// A blank stored value becomes separators and spaces only. That text has no numbers in it, so both
// validators must reject it rather than treat it as an empty but valid field.
TEST_F(FormsTest, BlankStoredDateOrTimeIsNotValid) {
    const FormatSettings& fixed = FixedFormats();
    EXPECT_FALSE(IsValidDateText(InternalDateText("        "), fixed, k2025));
    EXPECT_FALSE(IsValidDateText(InternalDateText(""), fixed, k2025));
    EXPECT_FALSE(IsValidTimeText("     ", fixed));
    EXPECT_FALSE(IsValidTimeText("", fixed));
    // InternalDateText does not check its input, so an impossible month is caught only when the
    // text is validated.
    EXPECT_FALSE(IsValidDateText(InternalDateText("19981305"), fixed, k2025));  // month 13
    EXPECT_TRUE(IsValidDateText(InternalDateText("19980305"), fixed, k2025));
}

// Each row carries its own today, because the same text can resolve to different centuries.
struct DateCase {
    const char* text;
    QDate today;
    const char* expected;  // ISO date or "fails"
};

// The fixed set reads month/day/year with '/' as the separator. Each field is a value and not a
// digit count, with four digits at most. Blanks are allowed only as spaces around numbers and
// separators. One trailing separator is allowed; a doubled one is not. With two numbers, the year
// is taken from today.
TEST_F(FormsTest, ParsesDatesUnderFixedSet) {
    const DateCase cases[] = {
        {"02/29/2000", k2025, "2000-02-29"},
        {"02/29/1900", k2025, "fails"},
        {"02/30/1998", k2025, "fails"},
        {"02/29/2024", k2025, "2024-02-29"},
        {"02/29/2023", k2025, "fails"},
        {"13/05/1998", k2025, "fails"},
        {"00/05/1998", k2025, "fails"},
        {"04/31/1998", k2025, "fails"},
        {"12/31/9999", k2025, "9999-12-31"},
        {"03/05/1998", k2025, "1998-03-05"},
        {"0003/0005/1998", k2025, "1998-03-05"},  // leading zeros add nothing
        {"3/5/98", k2025, "2098-03-05"},          // current century, no window
        {"3/5/98", k1998, "1998-03-05"},
        {"3/5/5", k2025, "2005-03-05"},
        {"3/5/0", k1998, "1900-03-05"},
        {"3/5/0098", k2025, "2098-03-05"},  // the value counts, not the digits
        {"3/5/100", k2025, "0100-03-05"},
        {" 3 / 5 / 98 ", k1998, "1998-03-05"},
        {"3/5/98/", k1998, "1998-03-05"},
        {"3/5/98 / ", k1998, "1998-03-05"},
        {"3/5/98//", k1998, "fails"},
        {"3/5", k2025, "2025-03-05"},
        {" 3 / 5 ", k1998, "1998-03-05"},
        {"3/5/", k2025, "2025-03-05"},  // two numbers and the trailing separator
        {"3//5", k2025, "fails"},
        {"3/5//", k2025, "fails"},
        {"1/1/1234", k2025, "1234-01-01"},
        {"1/1/12345", k2025, "fails"},  // reads 1234, '5' left over
        {"12345/1/1", k2025, "fails"},
        {"1/1/10000", k2025, "fails"},
        {"3", k2025, "fails"},
        {"", k2025, "fails"},
        {"/3/5", k2025, "fails"},
        {"3-5-98", k2025, "fails"},
        {"3/5/98x", k2025, "fails"},
        {"3/5/98\t", k2025, "fails"},  // only spaces are blanks
        {"x3/5/98", k2025, "fails"},
        {"3/5/-98", k2025, "fails"},
    };
    // The parser and the validator must agree on every row, so IsValidDateText cannot accept a
    // text that ParseDateText rejects, or the other way round.
    for (const DateCase& c : cases) {
        EXPECT_EQ(Show(ParseDateText(c.text, FixedFormats(), c.today)), c.expected)
            << "'" << c.text << "' in " << c.today.year();
        EXPECT_EQ(IsValidDateText(c.text, FixedFormats(), c.today),
                  std::string(c.expected) != "fails")
            << c.text;
    }
}

TEST_F(FormsTest, DayMonthYearUserPatternReadsDayFirstWithItsOwnSeparator) {
    // Qt writes this locale's short date as d.M.yyyy. The pattern language has no case for the
    // month, so it becomes d.m.yyyy. Only '.' separates fields, and the day comes first.
    StartWithLocale(QLocale(QLocale::Finnish, QLocale::Finland));  // d.M.yyyy, '.'
    ASSERT_EQ(UserFormats().ShortDatePattern, "d.m.yyyy");
    // "12.31.2000" fails because the second number is taken as the month, and 31 is out of range.
    // "5/3/98" fails because '/' is not this set's separator.
    const DateCase cases[] = {
        {"5.3.98", k1998, "1998-03-05"}, {"5.3.98", k2025, "2098-03-05"},
        {"5/3/98", k1998, "fails"},      {"5.3", k2025, "2025-03-05"},
        {"5.3.", k2025, "2025-03-05"},   {"31.12.2000", k2025, "2000-12-31"},
        {"12.31.2000", k2025, "fails"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(Show(ParseDateText(c.text, UserFormats(), c.today)), c.expected) << c.text;
    }
}

TEST_F(FormsTest, YearMonthDayPatternReadsTwoNumbersAsMonthAndDay) {
    // With the year first, three numbers are year, month and day. Two numbers skip the year, so
    // "3-5" is March 5 of today's year and "31-12" fails on month 31.
    StartWithLocale(QLocale(QLocale::Swedish, QLocale::Sweden));  // yyyy-MM-dd
    const DateCase cases[] = {
        {"1998-03-05", k2025, "1998-03-05"}, {"98-3-5", k1998, "1998-03-05"},
        {"3-5", k1998, "1998-03-05"},        {"12-31", k1998, "1998-12-31"},
        {"31-12", k1998, "fails"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(Show(ParseDateText(c.text, UserFormats(), c.today)), c.expected) << c.text;
    }
}

struct TimeCase {
    const char* text;
    const char* expected;  // HH:mm:ss or "fails"
};

// A marker turns the clock to 12 hours: 12 AM is hour 0, and hours 0 and 13 with a marker are
// rejected. Without a marker, hours run 0 to 23. Unlike dates, a trailing separator fails. The
// marker is matched without regard to case, and nothing may follow it.
TEST_F(FormsTest, ParsesTimesUnderFixedSet) {
    const TimeCase cases[] = {
        {"4:40pm", "16:40:00"},   {"4:40 PM", "16:40:00"},  {"4:40 pM", "16:40:00"},
        {"16:40", "16:40:00"},    {"12am", "00:00:00"},     {"12:30 am", "00:30:00"},
        {"12 PM", "12:00:00"},    {"11:59 PM", "23:59:00"}, {"4 am", "04:00:00"},
        {"0:30 PM", "fails"},     {"13:00 PM", "fails"},    {"24:00", "fails"},
        {"23:59:59", "23:59:59"}, {"4p", "fails"},  // the marker is compared over its own length
        {"4:40:59", "04:40:59"},  {" 4 : 40 ", "04:40:00"}, {"0:00", "00:00:00"},
        {"00005", "05:00:00"},    {"4", "04:00:00"},        {"4:60", "fails"},
        {"4:40:60", "fails"},     {"4:", "fails"},          {"4:40:", "fails"},
        {"4:40:59:01", "fails"},  {"4:40 pmx", "fails"},    {"4:40 pm pm", "fails"},
        {"pm 4:40", "fails"},     {"4.40", "fails"},        {"", "fails"},
        {"     ", "fails"},
    };
    // As for dates, the parser and the validator are held to the same verdict on every text.
    for (const TimeCase& c : cases) {
        EXPECT_EQ(Show(ParseTimeText(c.text, FixedFormats())), c.expected) << "'" << c.text << "'";
        EXPECT_EQ(IsValidTimeText(c.text, FixedFormats()), std::string(c.expected) != "fails")
            << c.text;
    }
}

// Only whole marker texts match. "a." is a prefix of "a.m." and is rejected, while the English AM
// and PM are still read alongside the locale's own markers.
TEST_F(FormsTest, TimeMarkersAcceptLocaleTextAndEnglishFallback) {
    StartWithLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));  // a.m. / p.m.
    const TimeCase cases[] = {
        {"4 a.m.", "04:00:00"}, {"4 P.M.", "16:00:00"}, {"4 AM", "04:00:00"},
        {"4 pm", "16:00:00"},   {"4 a.", "fails"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(Show(ParseTimeText(c.text, UserFormats())), c.expected) << c.text;
    }
}

// A default QDate or QTime marks the half of the value a row does not use.
struct FormatCase {
    const char* pattern;
    QDate date;
    QTime time;
    const char* expected;
};

// Pattern letters ignore case. "m" is the month unless it directly follows an hour token, while
// "n" is always minutes. An hour token is printed on a 12-hour clock only when an unquoted "a"
// comes after it before the next hour token. Quoted text, single or double, is copied without its
// quotes, and any other character is copied as it is.
TEST_F(FormsTest, RendersPatternLanguageUnderFixedSet) {
    const QDate mar5(1998, 3, 5);  // a Thursday
    const QTime t1640(16, 40, 59);
    const FormatCase cases[] = {
        // task grid
        {"d mmm, yy", QDate(1997, 3, 5), {}, "5 Mar, 97"},
        {"d mmm, yy", QDate(2000, 12, 31), {}, "31 Dec, 00"},
        {" hh:mmam/pm", {}, QTime(17, 30), " 05:30pm"},
        {" hh:mmam/pm", {}, QTime(0, 15), " 12:15am"},
        {" hh:mmam/pm", {}, QTime(12, 0), " 12:00pm"},
        {" hh:mmam/pm", {}, QTime(9, 5), " 09:05am"},
        // stored forms
        {"yyyymmdd", mar5, {}, "19980305"},
        {"yyyymmdd", QDate(5, 1, 2), {}, "00050102"},
        {"hh:nn", {}, t1640, "16:40"},
        {"hh:nn", {}, QTime(4, 40, 59), "04:40"},
        {"hh:nn", {}, QTime(0, 0), "00:00"},
        // report
        {"dd mmm, yyyy (ddd)", mar5, {}, "05 Mar, 1998 (Thu)"},
        {"hh:nn am/pm", {}, t1640, "04:40 pm"},
        {"hh:nn am/pm", {}, QTime(0, 5), "12:05 am"},
        // nested patterns: fixed short date, the user's long date and times
        {"ddddd", mar5, {}, "03/05/1998"},
        {"dddddd", mar5, {}, "Thursday, March 5, 1998"},
        {"ddddddd", mar5, {}, "Thursday, March 5, 1998"},
        {"t", {}, t1640, "4:40 PM"},
        {"tt", {}, t1640, "4:40:59 PM"},
        {"t", {}, QTime(0, 7), "12:07 AM"},
        {"c", mar5, t1640, "03/05/1998 4:40:59 PM"},
        {"c", mar5, QTime(0, 0), "03/05/1998"},
        // single tokens and letter case
        {"y", mar5, {}, "98"},
        {"yyy", mar5, {}, "1998"},
        {"YYYY-MM-DD", mar5, {}, "1998-03-05"},
        {"m/d/yy", mar5, {}, "3/5/98"},
        {"M", mar5, {}, "3"},
        {"mmm mmmm mmmmm", mar5, {}, "Mar March March"},
        {"ddd dddd", mar5, {}, "Thu Thursday"},
        {"h:m:s", {}, QTime(9, 5, 7), "9:5:7"},
        {"hh:mm:ss", {}, QTime(9, 5, 7), "09:05:07"},
        {"n nn s ss", {}, QTime(9, 5, 7), "5 05 7 07"},
        {"HH:NN AM/PM", {}, t1640, "04:40 PM"},
        {"h:nn Am/pM", {}, QTime(9, 0), "9:00 Am"},
        {"h:nn Am/pM", {}, t1640, "4:40 pM"},
        {"h:nn a/p", {}, t1640, "4:40 p"},
        {"h:nn A/P", {}, QTime(9, 0), "9:00 A"},
        {"h:nn ampm", {}, t1640, "4:40 PM"},
        {"h:nn AMPM", {}, QTime(11, 59), "11:59 AM"},
        // the minutes rule: m right after an h letter token, separators between
        {"h:mm", {}, t1640, "16:40"},
        {"h'x'm", mar5, t1640, "16x40"},
        {"h mmm", mar5, t1640, "16 Mar"},
        {"h d m", mar5, t1640, "16 5 3"},
        {"m h", mar5, t1640, "3 16"},
        // the 12-hour rule: an unquoted a before the next h
        {"hh 'a'", {}, t1640, "16 a"},
        {"hh \"am/pm\"", {}, t1640, "16 am/pm"},
        {"hh:nn hh a", {}, t1640, "16:40 04 a"},
        {"hh x", {}, t1640, "16 x"},
        {"hh-a", {}, QTime(0, 0), "12-a"},
        // separators, quotes and other characters
        {"d/m", mar5, {}, "5/3"},
        {"h:n", {}, t1640, "16:40"},
        {"'d' \"m\" d", mar5, {}, "d m 5"},
        {"\"it's\" d", mar5, {}, "it's 5"},
        {"'open d", mar5, {}, "open d"},
        {"[d] #,.- x", mar5, {}, "[5] #,.- x"},
        // a time alone sits on day zero; a date alone at midnight
        {"yyyymmdd", {}, t1640, "18991230"},
        {"hh:nn", mar5, {}, "00:00"},
    };
    // The date and the time are put into one value, so a single pattern can read from both.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatDateTimeText(c.pattern, DateTimeValue(c.date, c.time), FixedFormats()),
                  c.expected)
            << c.pattern;
    }
}

// Four-digit years are not resolved against today, so any stored date from year 100 to 9999 comes
// back unchanged. The list includes 1900-02-28 and 2000-02-29 to exercise the century leap-year
// rule.
TEST_F(FormsTest, StoredFormsRoundTripThroughParsers) {
    for (const char* stored : {"01000101", "19000228", "20000229", "20991231", "99991231"}) {
        const auto date = ParseDateText(InternalDateText(stored), FixedFormats(), k2025);
        ASSERT_TRUE(date) << stored;
        EXPECT_EQ(FormatDateTimeText("yyyymmdd", *date, FixedFormats()), stored);
    }
    // "hh:nn" pads both fields and prints on a 24-hour clock, which is what lets the parser read
    // these stored times straight back.
    for (const char* stored : {"00:00", "00:15", "09:05", "12:00", "17:30", "23:59"}) {
        const auto time = ParseTimeText(stored, FixedFormats());
        ASSERT_TRUE(time) << stored;
        EXPECT_EQ(FormatDateTimeText("hh:nn", *time, FixedFormats()), stored);
    }
}

// ActiveFormats gives the fixed set until a UserFormatsActive object exists. Scopes nest, and the
// fixed set returns only when the outermost one ends. Month and day names, and the long date
// pattern, come from the user set in either case, which is why "März" appears outside the scope.
TEST_F(FormsTest, TheUserSetIsActiveOnlyWhileAScopeHoldsIt) {
    StartWithLocale(QLocale(QLocale::German, QLocale::Germany));
    const QDate mar5(1998, 3, 5);
    auto active = [](const QString& pattern, const DateTimeValue& value) {
        return FormatDateTimeText(pattern, value, ActiveFormats());
    };

    EXPECT_EQ(Show(ParseDateText("03/05/1998", ActiveFormats(), k2025)), "1998-03-05");
    EXPECT_FALSE(IsValidDateText("5.3.98", ActiveFormats(), k1998));
    EXPECT_EQ(active("ddddd", mar5), "03/05/1998");
    EXPECT_EQ(active("dddddd", mar5), "Donnerstag, 5. März 1998");
    EXPECT_EQ(active("d mmm, yy", mar5), "5 März, 98");

    {
        UserFormatsActive editorOpen;
        EXPECT_EQ(Show(ParseDateText("5.3.98", ActiveFormats(), k1998)), "1998-03-05");
        EXPECT_FALSE(IsValidDateText("03/05/1998", ActiveFormats(), k2025));
        EXPECT_EQ(active("ddddd", mar5), "05.03.98");
        // A '/' in a pattern prints the set's own date separator, so under the German set it comes
        // out as '.'.
        EXPECT_EQ(active("d/m", mar5), "5.3");
        EXPECT_EQ(active("t", QTime(16, 40)), "16:40");
        {
            UserFormatsActive nested;
            EXPECT_EQ(ActiveFormats().ShortDatePattern, UserFormats().ShortDatePattern);
        }
        // The outer scope still holds it.
        EXPECT_EQ(active("ddddd", mar5), "05.03.98");
        // The fixed set stays at hand while the user's is active.
        EXPECT_EQ(FormatDateTimeText("ddddd", mar5, FixedFormats()), "03/05/1998");
    }

    // Only the short date pattern and the markers differ between the sets. The long date pattern
    // and the month names are shared, as the following checks show.
    EXPECT_EQ(ActiveFormats().ShortDatePattern, "mm/dd/yyyy");
    EXPECT_EQ(ActiveFormats().LongDatePattern, UserFormats().LongDatePattern);
    EXPECT_EQ(FixedFormats().AmText, "AM");
    EXPECT_EQ(FixedFormats().ShortMonthNames, UserFormats().ShortMonthNames);
}

TEST_F(FormsTest, TimeSeparatorComesFromTheSetGiven) {
    // A ':' in a pattern prints the set's time separator, so the Finnish "h:mm" comes out with
    // '.'. The parser in turn accepts only that separator.
    StartWithLocale(QLocale(QLocale::Finnish, QLocale::Finland));  // H.mm
    const FormatSettings& user = UserFormats();
    EXPECT_EQ(Show(ParseTimeText("16.40", user)), "16:40:00");
    EXPECT_FALSE(IsValidTimeText("16:40", user));
    EXPECT_EQ(FormatDateTimeText("t", QTime(16, 40), user), "16.40");
    EXPECT_EQ(FormatDateTimeText("hh:nn", QTime(16, 40), FixedFormats()), "16:40");
}

// A null pointer marks a field the row does not check, because the locale's text for it is not
// pinned down here.
struct LocaleCase {
    QLocale locale;
    const char* shortDate;
    QChar dateSep;
    const char* longDate;
    QChar timeSep;
    const char* shortTime;
    const char* longTime;
    const char* am;
    const char* pm;
};

// Qt's format letters are mapped into the pattern language in lowercase, and any AM/PM token
// becomes "AMPM" after the time. A locale that writes its times without a marker keeps a 24-hour
// pattern. For the C locale, the fallback patterns are used.
TEST(FormatSettingsFromLocaleTest, MapsLocaleFormatsIntoPatternLanguage) {
    const LocaleCase cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "m/d/yy", '/', "dddd, mmmm d, yyyy", ':',
         "h:mm AMPM", "h:mm:ss AMPM", "AM", "PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "dd/mm/yyyy", '/', "dddd, d mmmm yyyy",
         ':', "hh:mm", "hh:mm:ss", "am", "pm"},
        {QLocale(QLocale::German, QLocale::Germany), "dd.mm.yy", '.', "dddd, d. mmmm yyyy", ':',
         "hh:mm", "hh:mm:ss", "AM", "PM"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "d.m.yyyy", '.', "dddd d. mmmm yyyy", '.',
         "h:mm", "h:mm:ss", "ap.", "ip."},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "yyyy-mm-dd", '-', "dddd d mmmm yyyy", ':',
         "hh:mm", "hh:mm:ss", "fm", "em"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "d/m/yy", '/',
         "dddd, d \"de\" mmmm \"de\" yyyy", ':', "h:mm", "h:mm:ss", nullptr, nullptr},
        // marker before the hour in the locale; the built pattern puts it after
        {QLocale(QLocale::Korean, QLocale::SouthKorea), "yy. m. d.", '.', nullptr, ':', "h:mm AMPM",
         "h:mm:ss AMPM", nullptr, nullptr},
        // no regional settings: the fallbacks, and the C locale's 24-hour clock
        {QLocale::c(), "m/d/yy", '/', "mmmm d, yyyy", ':', "hh:mm", "hh:mm:ss", "am", "pm"},
        // short patterns that would not read back become numbers in their order:
        // literal text after the year, direction marks, a blank between two fields
        {QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "d.mm.yy", '.', nullptr, ':', "h:mm",
         "h:mm:ss", nullptr, nullptr},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "d/m/yyyy", '/', nullptr, ':', "h:mm AMPM",
         "h:mm:ss AMPM", nullptr, nullptr},
        {QLocale(QLocale::Kako, QLocale::Cameroon), "dd/mm/yyyy", '/', nullptr, ':', "hh:mm",
         "hh:mm:ss", nullptr, nullptr},
    };
    for (const LocaleCase& c : cases) {
        const FormatSettings f = FormatSettingsFromLocale(c.locale);
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(f.ShortDatePattern, c.shortDate) << name;
        EXPECT_EQ(f.DateSepChar, c.dateSep) << name;
        if (c.longDate) {
            EXPECT_EQ(f.LongDatePattern, c.longDate) << name;
        }
        EXPECT_EQ(f.TimeSepChar, c.timeSep) << name;
        EXPECT_EQ(f.ShortTimePattern, c.shortTime) << name;
        EXPECT_EQ(f.LongTimePattern, c.longTime) << name;
        if (c.am) {
            EXPECT_EQ(f.AmText, c.am) << name;
        }
        if (c.pm) {
            EXPECT_EQ(f.PmText, c.pm) << name;
        }
        // Every locale must supply twelve month names and seven day names. Day index 0 is Monday
        // and index 6 is Sunday, as the German checks below show.
        EXPECT_EQ(f.ShortMonthNames.size(), 12) << name;
        EXPECT_EQ(f.LongDayNames.size(), 7) << name;
    }
    const FormatSettings de = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.ShortMonthNames[2], "März");
    EXPECT_EQ(de.LongMonthNames[11], "Dezember");
    EXPECT_EQ(de.ShortDayNames[0], "Mo.");
    EXPECT_EQ(de.LongDayNames[6], "Sonntag");
}

// The user's short and long date forms render and read back the way the
// locale itself writes dates.
TEST(FormatSettingsFromLocaleTest, UserDateFormsMatchLocaleOutputAndParseBack) {
    // The dates checked are all in 1998 and are parsed against k1998, so any two-digit year the
    // locale prints reads back in the right century.
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::Finnish, QLocale::Finland),
        QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Spanish, QLocale::Spain),
        QLocale(QLocale::Dutch, QLocale::Netherlands),
        QLocale(QLocale::Hungarian, QLocale::Hungary),
    };
    const QDate dates[] = {QDate(1998, 3, 5), QDate(1998, 12, 31), QDate(1998, 1, 1)};
    for (const QLocale& locale : locales) {
        const FormatSettings user = FormatSettingsFromLocale(locale);
        const std::string name = locale.name().toStdString();
        for (const QDate& d : dates) {
            const QString shortText = locale.toString(d, QLocale::ShortFormat);
            EXPECT_EQ(FormatDateTimeText("ddddd", d, user), shortText) << name;
            EXPECT_EQ(FormatDateTimeText("dddddd", d, user),
                      locale.toString(d, QLocale::LongFormat))
                << name;
            EXPECT_EQ(ParseDateText(shortText, user, k1998), d)
                << name << " " << shortText.toStdString();
        }
        const QTime t(16, 40);
        // Times round-trip through the locale's own short and long time patterns, including its
        // markers and separator.
        EXPECT_EQ(ParseTimeText(FormatDateTimeText("t", t, user), user), t) << name;
        EXPECT_EQ(ParseTimeText(FormatDateTimeText("tt", QTime(4, 5, 6), user), user),
                  QTime(4, 5, 6))
            << name;
    }
}

// Whatever the locale, what the editor shows in the user's short forms reads
// back: a spread of dates rendered with "ddddd" parses as the same dates, a
// spread of times rendered with "t" as the same hours and minutes.
TEST(FormatSettingsFromLocaleTest, ShortFormsOfEveryLocaleReadBack) {
    // C is added when it is missing from Qt's list, so the fallback set is also held to the
    // read-back rule.
    QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    if (!locales.contains(QLocale::c())) locales.append(QLocale::c());
    // Every test date falls in 2000 to 2099, the century of this today, so a two-digit year can
    // resolve only one way.
    const QDate today(2026, 3, 5);  // two-digit years read back in its century
    QList<QDate> dates;
    // The dates mix one-digit and two-digit days and months, with days both up to and above 12.
    // This tests field widths and field order. QDate::isValid drops the combinations that do not
    // exist, such as February 30 or September 31.
    for (int year : {2000, 2005, 2012, 2026, 2031, 2099}) {
        for (int month : {1, 2, 9, 10, 12}) {
            for (int day : {1, 9, 10, 12, 13, 28, 31}) {
                if (QDate::isValid(year, month, day)) dates << QDate(year, month, day);
            }
        }
    }
    QList<QTime> times;
    for (int hour = 0; hour < 24; ++hour) {
        // Every hour is covered, so both halves of a 12-hour clock are tested, along with 12 AM
        // and 12 PM.
        for (int minute : {0, 5, 10, 59}) times << QTime(hour, minute);
    }
    for (const QLocale& locale : locales) {
        SCOPED_TRACE((locale.name() + " date " + locale.dateFormat(QLocale::ShortFormat) +
                      " time " + locale.timeFormat(QLocale::ShortFormat))
                         .toStdString());
        const FormatSettings user = FormatSettingsFromLocale(locale);
        // Failures are collected so each locale reports at most one failure, with its count and
        // the first three texts.
        QStringList wrong;
        for (const QDate& date : dates) {
            const QString text = FormatDateTimeText("ddddd", date, user);
            if (ParseDateText(text, user, today) != date) wrong << text;
        }
        for (const QTime& time : times) {
            const QString text = FormatDateTimeText("t", time, user);
            if (ParseTimeText(text, user) != time) wrong << text;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " texts read back wrong, such as "
                                     << wrong.mid(0, 3).join(" | ").toStdString();
    }
}

// A 24-hour locale gets no marker and two-digit hours, so 7:05 prints "07:05". The United States
// set pads nothing and appends its marker.
TEST(FormatSettingsFromLocaleTest, TwentyFourHourLocaleBuildsTimePatternsWithoutMarker) {
    const FormatSettings uk =
        FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(FormatDateTimeText("t", QTime(7, 5), uk), "07:05");
    EXPECT_EQ(FormatDateTimeText("tt", QTime(17, 5, 9), uk), "17:05:09");
    const FormatSettings us =
        FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatDateTimeText("t", QTime(7, 5), us), "7:05 AM");
    EXPECT_EQ(FormatDateTimeText("tt", QTime(17, 5, 9), us), "5:05:09 PM");
}

}  // namespace
