/*
 * Tests for xbase::Expression, which compiles expression text against a field layout and then
 * evaluates it over raw record bytes. TaskFields gives the layout and Record builds matching
 * records from a Task, so byte offsets in the compiled expression line up with the strings the
 * tests pass in. Compile has to succeed before EvalLogical or EvalKey gives a meaningful result.
 * The tests check logical results, key bytes and widths, error messages with their positions,
 * reuse of one buffer between evaluations, and the empty expression that passes every record.
 */
#include "xbase/Expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace {

using xbase::Expression;
using xbase::FieldInfo;

// The task table's layout: deletion flag, then DATE C8, TIME C5, DESCRIPT C50,
// NOTE M10, DONE L1, KEYS C60.
std::vector<FieldInfo> TaskFields() {
    // The last value of each entry is the offset; it starts at 0 here and the loop below fills it
    // in from the widths.
    std::vector<FieldInfo> fields = {{"DATE", 'C', 8, 0, 0},      {"TIME", 'C', 5, 0, 0},
                                     {"DESCRIPT", 'C', 50, 0, 0}, {"NOTE", 'M', 10, 0, 0},
                                     {"DONE", 'L', 1, 0, 0},      {"KEYS", 'C', 60, 0, 0}};
    // Byte 0 of every record is the deletion flag, so DATE starts at 1. The loop then gives TIME
    // 9, DESCRIPT 14, NOTE 64, DONE 74 and KEYS 75, for a 135-byte record.
    int offset = 1;
    for (FieldInfo& f : fields) {
        f.offset = offset;
        offset += f.width;
    }
    return fields;
}

// Default values of one record; the helpers below each change one or two fields of a copy.
struct Task {
    std::string date = "19980305";
    std::string time = "12:30";
    std::string descript = "Buy milk";
    char done = 'F';
    std::string keys = "home,work";
    bool deleted = false;
};

// Cuts to width and then fills with blanks, so Pad("abc", 2) is "ab" and Pad("Buy milk", 50) is 8
// letters followed by 42 blanks.
std::string Pad(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Concatenates the fields in the order and widths of TaskFields: 1 + 8 + 5 + 50 + 10 + 1 + 60 =
// 135 bytes. NOTE is always 10 blanks, and DONE is the raw byte with no padding.
std::string Record(const Task& t) {
    return std::string(1, t.deleted ? '*' : ' ') + Pad(t.date, 8) + Pad(t.time, 5) +
           Pad(t.descript, 50) + std::string(10, ' ') + std::string(1, t.done) + Pad(t.keys, 60);
}

// Uses EXPECT rather than ASSERT, so a failed compile is reported and the test goes on with
// whatever Compile left in e.
Expression MustCompile(const std::string& text) {
    Expression e;
    xbase::Status s = Expression::Compile(text, TaskFields(), &e);
    EXPECT_TRUE(s.ok()) << text << ": " << s.message();
    return e;
}

struct LogicalCase {
    const char* expr;
    Task task;
    bool expected;
};

Task Done() {
    Task t;
    t.done = 'T';
    return t;
}
Task DoneLower() {
    Task t;
    t.done = 'y';
    return t;
}
Task BlankDone() {
    Task t;
    t.done = ' ';
    return t;
}
Task Deleted() {
    Task t;
    t.deleted = true;
    return t;
}
Task Dated(const std::string& date) {
    Task t;
    t.date = date;
    return t;
}
Task Keys(const std::string& keys) {
    Task t;
    t.keys = keys;
    return t;
}
Task DatedDone(const std::string& date, char done, const std::string& keys) {
    Task t;
    t.date = date;
    t.done = done;
    t.keys = keys;
    return t;
}

// Passes only records dated 2000-01-01 through 2005-12-31 that are not done and have HOME or JOE
// anywhere in the upper-cased KEYS. It mixes word operators and dotted ones.
const char* kFullFilter =
    "(DATE >=\"20000101\" and DATE <=\"20051231\").and.(.not.DONE).and."
    "(\"HOME\"$UPPER(KEYS).or.\"JOE\"$UPPER(KEYS))";

TEST(ExpressionTest, EvaluatesConditionsOnRecords) {
    // Examples of the right-length rule: DATE = "1998" compares only 4 bytes and is true. "1998" =
    // DATE compares 8 bytes of the padded left text against the date and is false. The empty right
    // text compares nothing, so DATE = "" is true.
    const std::vector<LogicalCase> cases = {
        // Logical fields: T, t, Y, y are true; F and blank are false.
        {"DONE", Done(), true},
        {"DONE", Task(), false},
        {"DONE", BlankDone(), false},
        {"done", DoneLower(), true},
        {"not DONE", Task(), true},
        {".NOT.DONE", Done(), false},
        {"!DONE", Task(), true},
        {"not not DONE", Done(), true},
        {"Deleted()", Deleted(), true},
        {"not Deleted()", Deleted(), false},
        {"not Deleted()", Task(), true},
        {"  NOT  deleted ( )  ", Task(), true},
        // Comparisons are byte-wise over the right text's length.
        {"DATE = \"19980305\"", Task(), true},
        {"DATE = \"1998\"", Task(), true},
        {"DATE = \"\"", Task(), true},
        {"\"\" = DATE", Task(), false},
        {"\"1998\" = DATE", Task(), false},
        {"DATE <> \"19980305\"", Task(), false},
        {"DATE # \"19980306\"", Task(), true},
        {"DATE != \"19980305\"", Task(), false},
        {"DATE < \"19980306\"", Task(), true},
        {"DATE > \"19980304\"", Task(), true},
        {"DATE >= \"19980305\"", Task(), true},
        {"DATE <= \"19980304\"", Task(), false},
        {"TIME = \"12:30 \"", Task(), true},
        {"DESCRIPT = \"Buy milk   \"", Task(), true},
        {"DESCRIPT > \"Buy milk\"", Task(), false},
        {"\"Buy\" < DESCRIPT", Task(), true},  // "Buy" padded: "Buy " < "Buy milk"
        // A blank DATE is below every date.
        {"DATE >= \"19000101\"", Dated(""), false},
        {"DATE < \"0\"", Dated(""), true},
        // Bytes compare unsigned: an accented letter is above z.
        {"DESCRIPT > \"z\"",
         [] {
             // Byte 0xC3 leads DESCRIPT, and unsigned it is above 'z' (0x7A).
             Task t;
             t.descript = "\xC3\xA9t\xC3\xA9";
             return t;
         }(),
         true},
        // $: left text occurs anywhere in the right text.
        {"\"JOE\" $ UPPER(KEYS)", Keys("Joey,home"), true},
        {"\"joe\" $ KEYS", Keys("Joey,home"), false},
        {"\"joe\" $ upper(KEYS)", Keys("joe"), false},
        {"\"OE,H\" $ upper(\"j\"+KEYS)", Keys("Joe,home"), true},
        {"\"JOEY\" $ upper(KEYS)", Keys("joe"), false},
        {"\"E,HOMEX\" $ upper(KEYS)", Keys("joe,home"), false},
        {"\"\" $ upper(KEYS)", Keys("joe,home"), false},
        {"\"\xC3\xA9\" $ upper(KEYS)", Keys("caf\xC3\xA9"), true},
        {"\"me,wo\" $ KEYS", Task(), true},
        {"\"work \" $ KEYS", Task(), true},       // the field's trailing blanks are part of it
        {"KEYS $ \"home,work\"", Task(), false},  // KEYS is 60 bytes wide
        {"\"x\" $ \"\"", Task(), false},
        // The empty text is contained in nothing.
        {"\"\" $ KEYS", Task(), false},
        {"\"\" $ \"\"", Task(), false},
        {"\"\" $ \"abc\"", Task(), false},
        // Concatenation and upper() inside conditions.
        {"DATE+TIME = \"1998030512:30\"", Task(), true},
        {"upper(DESCRIPT) = \"BUY MILK\"", Task(), true},
        {"upper(\"a\"+TIME) = \"A12:30\"", Task(), true},
        {"upper(DESCRIPT) $ upper(DESCRIPT+KEYS)", Task(), true},
        // Precedence: comparisons and $ over not, not over and, and over or.
        {"not DATE = \"1998\"", Task(), false},
        {"not DONE and DONE", Task(), false},
        {"DONE or DATE = \"1998\" and not DONE", Done(), true},
        {"DONE or DATE = \"2000\" and not DONE", Task(), false},
        {"DONE .and. DONE .or. not DONE", Task(), true},
        {"(DONE .or. not DONE) .and. DONE", Task(), false},
        {"(DONE .or. not DONE) .and. not DONE", Task(), true},
        {"not \"HOME\" $ upper(KEYS)", Task(), false},
        // The filters the program builds.
        {"(DATE >=\"19980305\" and DATE <=\"19980312\").and.(.not.DONE)", Task(), true},
        {"(DATE >=\"19980305\" and DATE <=\"19980312\").and.(.not.DONE)", Done(), false},
        {"(DATE >=\"19980305\" and DATE <=\"19980312\").and.(.not.DONE)", Dated("19980313"), false},
        {"(DATE >=\"19000101\" and DATE <=\"19980304\")", Dated(""), false},
        {"(\"HOME\"$UPPER(KEYS).or.\"JOE\"$UPPER(KEYS))", Keys("betty,school"), false},
        {"(\"HOME\"$UPPER(KEYS).or.\"JOE\"$UPPER(KEYS))", Keys("joe"), true},
        {kFullFilter, DatedDone("20030101", 'F', "home,work"), true},
        {kFullFilter, DatedDone("20030101", 'F', "betty,school"), false},
        {kFullFilter, DatedDone("20030101", 'T', "joe"), false},
        {kFullFilter, DatedDone("20060101", 'F', "joe"), false},
        {kFullFilter, DatedDone("20051231", 'F', "Joe"), true},
        {"dAtE >= \"1998\" .AnD. UpPeR(kEyS) = \"HOME\" .oR. dOnE", Task(), true},
    };
    // Each case compiles against a fresh layout and must come out Logical before it is evaluated.
    for (const LogicalCase& c : cases) {
        Expression e;
        xbase::Status s = Expression::Compile(c.expr, TaskFields(), &e);
        ASSERT_TRUE(s.ok()) << c.expr << ": " << s.message();
        EXPECT_EQ(e.type(), Expression::Type::Logical) << c.expr;
        // Kept in a named string so that data() stays valid for the whole evaluation.
        const std::string record = Record(c.task);
        EXPECT_EQ(e.EvalLogical(record.data()), c.expected) << c.expr;
    }
}

TEST(ExpressionTest, BuildsIndexKeys) {
    Task task;
    // The two-byte sequence is left as it is by upper, as the expected keys below show.
    task.descript = "Call Joe \xC3\xA9 about z{}";
    task.keys = "home,Work";
    task.done = 'T';
    const std::string record = Record(task);
    struct KeyCase {
        const char* expr;
        Expression::Type type;
        std::string key;
    };
    // LEFT(DESCRIPT,70) yields only the field's 50 bytes. iif takes the wider branch's width, so
    // "none" is padded to DATE's 8. padl cuts to the length from the left, which turns "Call
    // Joe..." into "Cal". substr past the end yields an empty key of width 0.
    const std::vector<KeyCase> cases = {
        {"DATE+TIME", Expression::Type::Character, "1998030512:30"},
        {"date + time", Expression::Type::Character, "1998030512:30"},
        {"upper(DESCRIPT)", Expression::Type::Character, Pad("CALL JOE \xC3\xA9 ABOUT Z{}", 50)},
        {"upper(KEYS)", Expression::Type::Character, Pad("HOME,WORK", 60)},
        {"DONE", Expression::Type::Logical, "T"},
        {"not DONE", Expression::Type::Logical, "F"},
        {"\"<\"+upper(TIME+\"ab\")+\"c\"", Expression::Type::Character, "<12:30ABc"},
        {"\"\"", Expression::Type::Character, ""},
        // Functions other engines' index keys use. A trimmed part is as long
        // as what is left of it; the key is padded at its end.
        {"left(DESCRIPT, 4)", Expression::Type::Character, "Call"},
        {"LEFT(DESCRIPT,70)", Expression::Type::Character, Pad(task.descript, 50)},
        {"right(TIME, 2)", Expression::Type::Character, "30"},
        {"right(trim(DESCRIPT), 3)", Expression::Type::Character, "z{}"},
        {"substr(DATE, 5, 2)", Expression::Type::Character, "03"},
        {"substr(DATE, 7)", Expression::Type::Character, "05"},
        {"substr(DATE, 9, 2)", Expression::Type::Character, ""},
        {"trim(KEYS) + \"|\"", Expression::Type::Character, Pad("home,Work|", 61)},
        {"rtrim(\" a \")+ltrim(\"  b \")+alltrim(\"  c  \")+\"|\"", Expression::Type::Character,
         Pad(" ab c|", 13)},
        {"upper(trim(KEYS))+DATE", Expression::Type::Character, Pad("HOME,WORK19980305", 68)},
        {"lower(\"AbC\")", Expression::Type::Character, "abc"},
        {"padl(TIME, 7)", Expression::Type::Character, "  12:30"},
        {"padl(trim(DESCRIPT), 3, \"*\")", Expression::Type::Character, "Cal"},
        {"padr(left(DATE, 4), 6, \"0\")", Expression::Type::Character, "199800"},
        {"iif(DONE, DATE, \"none\")", Expression::Type::Character, "19980305"},
        {"iif(not DONE, DATE, \"none\")", Expression::Type::Character, Pad("none", 8)},
        {"iif(.T., DONE, .F.)", Expression::Type::Logical, "T"},
        {"Deleted()", Expression::Type::Logical, "F"},
        {"upper(DESCRIPT)+DATE", Expression::Type::Character,
         Pad("CALL JOE \xC3\xA9 ABOUT Z{}", 50) + "19980305"},
        {"TIME+upper(KEYS+TIME)+DATE", Expression::Type::Character,
         "12:30" + Pad("HOME,WORK", 60) + "12:3019980305"},
    };
    for (const KeyCase& c : cases) {
        Expression e = MustCompile(c.expr);
        // A compiled expression must not report empty, even when its key is the empty text.
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.type(), c.type) << c.expr;
        // The compile-time width has to equal the key's byte count, because keys written straight
        // into a buffer use exactly that many bytes.
        EXPECT_EQ(e.width(), static_cast<int>(c.key.size())) << c.expr;
        // text() gives back the source exactly as written, spacing and case included.
        EXPECT_EQ(e.text(), c.expr);
        // Prefilled so the check shows that EvalKey replaces the string's contents instead of
        // appending to them.
        std::string key = "left over from before";
        e.EvalKey(record.data(), &key);
        EXPECT_EQ(key, c.key) << c.expr;
        // Straight into a buffer: the key's bytes and not one more.
        std::string direct(c.key.size() + 1, '#');
        e.EvalKey(record.data(), direct.data());
        EXPECT_EQ(direct, c.key + "#") << c.expr;
    }
}

// A trimmed text inside a condition is as long as what is left of it, and
// functions nest inside comparisons without overwriting each other's text.
TEST(ExpressionTest, FunctionsInConditionsCompareWhatIsLeftOfTheText) {
    Task task;
    // Leading and trailing blanks inside the 50-byte field, which the ltrim, trim and alltrim
    // cases below strip differently.
    task.descript = "  Buy milk  ";
    const std::string record = Record(task);
    struct Case {
        const char* expr;
        bool expected;
    };
    // trim removes only trailing blanks, so trim(DESCRIPT)+"!" keeps the two leading blanks.
    // iif(DONE, .T., .F.) is false because the default DONE is 'F'.
    const std::vector<Case> cases = {
        {"alltrim(DESCRIPT) + \"!\" = \"Buy milk!\"", true},
        {"trim(DESCRIPT) + \"!\" = \"  Buy milk!\"", true},
        {"ltrim(DESCRIPT) = \"Buy\"", true},
        {"\"milk \" $ DESCRIPT and not \"milk \" $ trim(DESCRIPT)", true},
        {"upper(left(ltrim(DESCRIPT), 3)) = \"BUY\" and lower(TIME) = \"12:30\"", true},
        {"iif(upper(KEYS) = \"HOME\", upper(DATE + \"x\"), \"no\") = \"19980305X\"", true},
        {"upper(DATE) + iif(upper(TIME) = \"12:30\", upper(\"y\"), \"n\") = \"19980305Y\"", true},
        {"right(trim(DESCRIPT), 4) = \"milk\"", true},
        {"substr(KEYS, 6) = \"work\"", true},
        {"iif(DONE, .T., .F.)", false},
        {"padr(DATE, 3) = \"199\" and padl(\"7\", 3, \"0\") = \"007\"", true},
    };
    for (const Case& c : cases) {
        Expression e = MustCompile(c.expr);
        EXPECT_EQ(e.EvalLogical(record.data()), c.expected) << c.expr;
    }
}

TEST(ExpressionTest, UpperRaisesOnlyAsciiLettersAtEveryPosition) {
    // Every byte value, at every offset of an eight-byte block and in the tail.
    std::vector<FieldInfo> fields = {{"TEXT", 'C', 254, 0, 1}};
    Expression e;
    ASSERT_TRUE(Expression::Compile("upper(TEXT)", fields, &e).ok());
    std::string key;
    // Only two passes, with start 0 and 254. Because 7 is odd, the 254 bytes within one pass are
    // all different values, and the second pass shifts which values appear.
    for (int start = 0; start < 256; start += 254) {
        // 255 bytes: the deletion flag and then the 254 text bytes.
        std::string record(255, ' ');
        std::string expected;
        for (int i = 0; i < 254; ++i) {
            const char c = static_cast<char>((start + i * 7) & 0xFF);
            record[1 + i] = c;
            // Only 'a' through 'z' go down by 32; every other byte, including those at 0x80 and
            // above, must come out unchanged.
            expected += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        e.EvalKey(record.data(), &key);
        EXPECT_EQ(key, expected);
    }
    // Every width around the eight-byte blocks, the last byte included.
    for (int width = 1; width <= 25; ++width) {
        std::vector<FieldInfo> narrow = {{"TEXT", 'C', width, 0, 1}};
        ASSERT_TRUE(Expression::Compile("upper(TEXT)", narrow, &e).ok());
        const std::string text = std::string(size_t(width), 'q');
        // The temporary string lives until the end of this statement, so its data() is valid while
        // EvalKey reads it.
        e.EvalKey((" " + text).data(), &key);
        EXPECT_EQ(key, std::string(size_t(width), 'Q')) << width;
    }
}

TEST(ExpressionTest, KeyEvaluationReusesTheKeysStorage) {
    Expression e = MustCompile("DATE+TIME");
    std::string key;
    // Capacity of 64 is above the 13-byte key, so EvalKey has room and the pointer check below
    // shows it keeps the same storage.
    key.reserve(64);
    const char* storage = key.data();
    // The empty date gives a blank DATE, yet the key stays 13 bytes.
    for (const char* date : {"19980305", "20291231", ""}) {
        e.EvalKey(Record(Dated(date)).data(), &key);
        EXPECT_EQ(key.data(), storage);
        EXPECT_EQ(key.size(), 13u);
    }
}

TEST(ExpressionTest, CompiledExpressionOutlivesTheLayoutAndMoves) {
    Expression moved;
    {
        std::vector<FieldInfo> fields = TaskFields();
        Expression e;
        ASSERT_TRUE(Expression::Compile("upper(KEYS) = \"HOME\" and not DONE", fields, &e).ok());
        // The layout is cleared here and destroyed at the end of the scope, so the evaluations
        // below must work without it.
        fields.clear();
        moved = std::move(e);
    }
    EXPECT_TRUE(moved.EvalLogical(Record(Task()).data()));
    EXPECT_FALSE(moved.EvalLogical(Record(Done()).data()));
}

// A text written several times in one expression is built once an
// evaluation: each evaluation must still see the record as it is then, here
// one buffer rewritten between evaluations, as a work area does.
TEST(ExpressionTest, RepeatedTextsFollowTheRecordFromOneEvaluationToTheNext) {
    std::string manyKeys;
    // 39 terms "K1" through "K39" on the same UPPER(KEYS) text, then GARDEN, all joined with .or.
    for (int i = 1; i < 40; ++i) manyKeys += "\"K" + std::to_string(i) + "\"$UPPER(KEYS).or.";
    manyKeys = "(" + manyKeys + "\"GARDEN\"$UPPER(KEYS))";
    Task doneGarden = Keys("Garden");
    doneGarden.done = 'T';
    Task deletedK7 = Keys("k7");
    deletedK7.deleted = true;
    struct Step {
        Task task;
        bool expected;
    };
    struct Case {
        std::string expr;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {manyKeys,
         {{Keys("home,garden"), true},
          {Keys("work"), false},
          {Keys("k39"), true},
          {Keys(""), false},
          {Keys("x,k1"), true},
          {Task(), false}}},
        // Built inside the branch iif takes, or first by the comparison when
        // the branch does not need it.
        {"iif(DONE, upper(KEYS), upper(DESCRIPT)) = upper(KEYS)",
         {{doneGarden, true}, {Keys("Garden"), false}, {doneGarden, true}}},
        {"upper(DESCRIPT) = iif(DONE, upper(KEYS), upper(DESCRIPT)) and \"GARDEN\" $ upper(KEYS)",
         {{Keys("Garden"), true}, {doneGarden, false}, {Keys("work"), false}}},
        {"iif(deleted(), upper(trim(KEYS)) + \"*\", upper(trim(KEYS))) = \"K7*\" .or. "
         "\"HOME\" $ upper(trim(KEYS))",
         {{deletedK7, true}, {Keys("k7"), false}, {Task(), true}, {deletedK7, true}}},
    };
    // One buffer is reused for every step. Each record is copied over it, so any text kept from an
    // earlier evaluation would be out of date.
    std::string buffer = Record(Task());
    for (const Case& c : cases) {
        Expression e = MustCompile(c.expr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const std::string record = Record(c.steps[i].task);
            // Sizes must match because std::copy writes into the fixed-size buffer.
            ASSERT_EQ(record.size(), buffer.size());
            std::copy(record.begin(), record.end(), buffer.begin());
            EXPECT_EQ(e.EvalLogical(buffer.data()), c.steps[i].expected)
                << c.expr.substr(0, 60) << ", step " << i;
        }
    }

    // Keys: a repeated text inside another repeated one, read whole and in parts.
    Expression key = MustCompile(
        "upper(trim(KEYS)) + \"/\" + upper(trim(KEYS)) + \"/\" + trim(KEYS) + \"/\" + "
        "left(upper(trim(KEYS)), 2) + right(upper(trim(KEYS)), 2)");
    // Each trim(KEYS) part keeps the field's 60 bytes of width, plus three "/" and the 2-byte left
    // and right parts, making 187. The shorter real key is padded out to it at the check below.
    EXPECT_EQ(key.width(), 3 * 60 + 3 + 2 + 2);
    std::string out;
    for (const char* keys : {"home,work", "joe", "", "Betty,School"}) {
        const std::string record = Record(Keys(keys));
        std::copy(record.begin(), record.end(), buffer.begin());
        std::string upper = keys;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // For "joe" this gives "JO" + "OE"; an empty key gives no parts.
        const std::string parts =
            upper.empty() ? "" : upper.substr(0, 2) + upper.substr(upper.size() - 2);
        const std::string expected = upper + "/" + upper + "/" + keys + "/" + parts;
        key.EvalKey(buffer.data(), &out);
        EXPECT_EQ(out, Pad(expected, size_t(key.width()))) << keys;
        // Sized exactly to the width, so this direct write must match the string form byte for
        // byte.
        std::string direct(size_t(key.width()), '#');
        key.EvalKey(buffer.data(), direct.data());
        EXPECT_EQ(direct, out) << keys;
    }
}

// Key word chains ("A"$UPPER(KEYS).or."B"$UPPER(KEYS)...) are searched in
// one pass over the text: every word must still be found wherever it stands.
TEST(ExpressionTest, KeyWordChainsFindEachWordAnywhereInTheText) {
    // 61 bytes against KEYS' 60, so this word can never be found.
    const std::string kLong(61, 'X');  // longer than KEYS
    // The list includes the empty word, words with blanks that only the field's padding can match,
    // one with bytes above 0x7F, and single letters that appear in many keys.
    const std::vector<std::string> words = {"HOME",  "K1",     "K12", "E",   "",          " W",
                                            "WORK ", "GARDEN", "N",   kLong, "\xE9T\xE9", "K"};
    // The last key puts "n" in the field's final byte, after 59 blanks.
    const std::vector<std::string> keys = {
        "home,work", "k12",       "",     "garden",
        "x,work",    "\xE9t\xE9", "w k1", std::string(59, ' ') + "n"};
    auto contains = [](const std::string& word, const std::string& text) {
        // Follows the rule from the first test: the empty word is contained in nothing.
        return !word.empty() && text.find(word) != std::string::npos;
    };
    // Raises only ASCII letters, the same as UPPER as tested above.
    auto upper = [](std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    };
    auto term = [](const std::string& word, const char* text) {
        return "\"" + word + "\"$" + text;
    };
    // Every word among words found nowhere, in a short chain (searched word by
    // word) and a long one (searched by first byte); then all of them.
    const std::vector<std::string> nowhere = {"Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7"};
    // For each word there are two chains: {"ZZZ", word} with two terms, and the seven "nowhere"
    // words with the word inserted at index 3, giving eight terms. The last chain holds all twelve
    // words.
    std::vector<std::vector<std::string>> chains;
    for (const std::string& word : words) {
        chains.push_back({"ZZZ", word});
        chains.push_back(nowhere);
        chains.back().insert(chains.back().begin() + 3, word);
    }
    chains.push_back(words);
    for (const std::vector<std::string>& chain : chains) {
        std::string expr;
        for (const std::string& word : chain) {
            expr += (expr.empty() ? "" : ".or.") + term(word, "UPPER(KEYS)");
        }
        Expression e = MustCompile(expr);
        for (const std::string& k : keys) {
            bool expected = false;
            // Compared against the padded, upper-cased field, because the blanks after the key are
            // part of the text.
            for (const std::string& word : chain) expected |= contains(word, upper(Pad(k, 60)));
            EXPECT_EQ(e.EvalLogical(Record(Keys(k)).data()), expected) << expr << " in " << k;
        }
    }
    // Chains on two texts (seven words and two) mixed with another term in one "or".
    Expression mixed =
        MustCompile(term("K1", "UPPER(KEYS)") + ".or.DONE.or." + term("home", "KEYS") + ".or." +
                    term("E", "UPPER(KEYS)") + ".or." + term("rk", "KEYS") + ".or." +
                    term("12", "UPPER(KEYS)") + ".or." + term("Q1", "UPPER(KEYS)") + ".or." +
                    term("Q2", "UPPER(KEYS)") + ".or." + term("Q3", "UPPER(KEYS)") + ".or." +
                    term("Q4", "UPPER(KEYS)"));
    for (const std::string& k : keys) {
        for (char done : {'F', 'T'}) {
            Task task = Keys(k);
            task.done = done;
            const std::string raised = upper(Pad(k, 60));
            // The Q words appear in none of the keys, so they are left out of the expected value.
            const bool expected = done == 'T' || contains("K1", raised) || contains("E", raised) ||
                                  contains("12", raised) || contains("home", Pad(k, 60)) ||
                                  contains("rk", Pad(k, 60));
            EXPECT_EQ(mixed.EvalLogical(Record(task).data()), expected) << k << " " << done;
        }
    }
}

// Only the first "position N" match counts, so a message that names two positions has to give the
// error's position first, as in the "((DONE)" case. Returns -1 when there is none.
int ErrorPosition(const std::string& message) {
    std::smatch m;
    if (!std::regex_search(message, m, std::regex("position ([0-9]+)"))) return -1;
    return std::stoi(m[1]);
}

TEST(ExpressionTest, RefusesBadExpressionsNamingThePosition) {
    struct BadCase {
        std::string expr;
        int position;
        const char* fault;  // a piece of the message
    };
    // Positions count bytes from 1. "   " fails at 4, one past the end. "DATE+TIMES" fails at 6,
    // where TIMES starts. 150 nested parentheses or '!' fail at 101.
    const std::vector<BadCase> cases = {
        {"", 1, "expected a value"},
        {"   ", 4, "end of expression"},
        {"DATF", 1, "unknown field \"DATF\""},
        {"DATE+TIMES", 6, "unknown field"},
        {"foo(DATE)", 1, "unknown function \"foo\""},
        {"soundex(DATE)", 1, "unknown function"},
        {"NOTE", 1, "memo field"},
        {"upper(note)", 7, "memo field"},
        {"\"abc\" and DONE", 1, "needs a logical value"},
        {"DONE and \"abc\"", 10, "needs a logical value"},
        {"DONE or DATE", 9, "needs a logical value"},
        {"DATE + DONE", 8, "needs text"},
        {"DONE + DATE", 1, "needs text"},
        {"DATE = DONE", 8, "needs text"},
        {"\"x\" $ (DONE)", 7, "needs text"},
        {"upper(DONE)", 7, "needs text"},
        {"not DATE", 5, "needs a logical value"},
        {"DATE = \"a\" = \"b\"", 1, "needs text"},
        {"\"abc", 1, "not closed"},
        {"DATE = \"19980305", 8, "not closed"},
        {"DATE \"x\"", 6, "unexpected text \"x\""},
        {"DONE DONE", 6, "unexpected \"DONE\""},
        {"DONE)", 5, "unexpected \")\""},
        {"(DONE", 6, "expected \")\""},
        {"((DONE)", 8, "position 1"},
        {"DATE >=", 8, "end of expression"},
        {"DATE+", 6, "end of expression"},
        {"DONE and", 9, "end of expression"},
        {".not.", 6, "end of expression"},
        {"and DONE", 1, "expected a value, found \"and\""},
        {".and. DONE", 1, "expected a value"},
        {"DATE .xor. TIME", 6, "unknown operator \".xor\""},
        {"DONE .and DONE", 6, "unknown operator"},
        {"DONE . DONE", 6, "unexpected \".\""},
        {"DATE & TIME", 6, "unexpected character \"&\""},
        {"DATE == \"x\"", 7, "expected a value"},
        {"12", 1, "a number can only be"},
        {"left(DESCRIPT)", 14, "expects \",\""},
        {"left(DESCRIPT, \"3\")", 16, "expects a number"},
        {"left(DESCRIPT, 70000)", 16, "larger than 65535"},
        {"substr(DESCRIPT, 0, 3)", 18, "start at 1"},
        {"substr(DATE)", 12, "expects \",\" and a position"},
        {"padr(DATE)", 10, "expects \",\" and a length"},
        {"iif(DONE)", 9, "expects \",\" and two values"},
        {"left(DATE, 2, 3)", 13, "expected \")\" to close the \"(\" at position 5"},
        {"padl(DATE, 10, \"ab\")", 16, "one character"},
        {"iif(DATE, TIME, DATE)", 5, "needs a logical value"},
        {"iif(DONE, TIME)", 15, "second value"},
        {"iif(DONE, TIME, DONE)", 17, "two values of one kind"},
        {"trim(DONE)", 6, "needs text"},
        {".x.", 1, "unknown operator \".x\""},
        {"DATE \xC3\xA9", 6, "0xC3"},
        {std::string("DONE\0", 5), 5, "0x00"},
        {"upper(DATE, TIME)", 11, "one argument"},
        {"upper()", 7, "expected a value"},
        {"upper(DATE", 11, "expected \")\""},
        {"upper DATE", 1, "unknown field \"upper\""},
        {"Deleted(DATE)", 9, "no argument"},
        {"Deleted", 1, "unknown field"},
        {std::string(150, '(') + "DONE" + std::string(150, ')'), 101, "nested too deeply"},
        {std::string(150, '!') + "DONE", 101, "nested too deeply"},
    };
    for (const BadCase& c : cases) {
        // Starts from a compiled expression, so the empty() check below shows that a failed
        // Compile leaves the output empty.
        Expression e = MustCompile("DONE");
        xbase::Status s = Expression::Compile(c.expr, TaskFields(), &e);
        ASSERT_FALSE(s.ok()) << c.expr;
        EXPECT_EQ(ErrorPosition(s.message()), c.position) << c.expr << ": " << s.message();
        EXPECT_NE(s.message().find(c.fault), std::string::npos) << c.expr << ": " << s.message();
        EXPECT_TRUE(e.empty()) << c.expr;
    }
}

TEST(ExpressionTest, RefusesFieldTypesItCannotRead) {
    // An 'N' field at offset 1 and a character field at offset 11.
    std::vector<FieldInfo> fields = {{"AMOUNT", 'N', 10, 2, 1}, {"NAME", 'C', 10, 0, 11}};
    Expression e;
    xbase::Status s = Expression::Compile("NAME = \"x\" and AMOUNT", fields, &e);
    ASSERT_FALSE(s.ok());
    // The byte where AMOUNT starts in the text: "NAME = \"x\" and " is 15 bytes long.
    EXPECT_EQ(ErrorPosition(s.message()), 16);
    EXPECT_NE(s.message().find("AMOUNT"), std::string::npos);
}

TEST(ExpressionTest, DeepButLegalNestingEvaluates) {
    // 90 levels stays under the depth at which the error cases above fail.
    const std::string text = std::string(90, '(') + "\"HOME\" $ upper(KEYS)" + std::string(90, ')');
    Expression e = MustCompile(text);
    EXPECT_TRUE(e.EvalLogical(Record(Task()).data()));
    std::string chain = "DATE";
    // Gives a width of 8 + 2000 * 5. The comparison uses the right text's 13 bytes, so only DATE
    // and the first TIME count.
    for (int i = 0; i < 2000; ++i) chain += "+TIME";  // long chains are not nesting
    Expression c = MustCompile(chain + " = \"1998030512:30\"");
    EXPECT_TRUE(c.EvalLogical(Record(Task()).data()));
}

TEST(ExpressionTest, EmptyExpressionLetsEverythingThrough) {
    // A default-built expression is empty. It passes even a deleted record, and EvalKey turns the
    // key into the empty string.
    Expression e;
    EXPECT_TRUE(e.empty());
    EXPECT_TRUE(e.EvalLogical(Record(Deleted()).data()));
    std::string key = "x";
    e.EvalKey(Record(Task()).data(), &key);
    EXPECT_EQ(key, "");
}

}  // namespace
