// The small text helpers (blank trimming, splitting) and the program
// directory.

#include "store/TextHelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "store/ProgramDirectory.h"
#include "support/QtPrinting.h"

using namespace store;

namespace {

TEST(TrimBlanksTest, RemovesOnlyBlanks) {
    struct Case {
        QString text, left, right, both;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"     ", "", "", ""},
        {"  home ", "home ", "  home", "home"},
        {"\thome ", "\thome ", "\thome", "\thome"},
        {" a b ", "a b ", " a b", "a b"},
        {" x\t", "x\t", " x\t", "x\t"},
        {QString(" \u00A0 "), QString("\u00A0 "), QString(" \u00A0"), QString("\u00A0")},
    };
    for (const Case& c : cases) {
        // Each failure is tagged with its input text, since one test runs every case.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TrimLeftBlanks(c.text), c.left);
        EXPECT_EQ(TrimRightBlanks(c.text), c.right);
        EXPECT_EQ(TrimBlanks(c.text), c.both);
    }
}

TEST(SplitTextTest, AppendsPiecesBetweenSeparators) {
    struct Case {
        QString text, separator;
        QStringList pieces;
    };
    // Empty ends give empty pieces, "" gives one empty piece, "--" is matched whole ("a--b-c"
    // gives "a" and "b-c"), and an empty separator leaves the text as one piece.
    const Case cases[] = {
        {"home, work", ",", {"home", " work"}},
        {"home", ",", {"home"}},
        {"", ",", {""}},
        {"home,", ",", {"home", ""}},
        {",home", ",", {"", "home"}},
        {"home,,work", ",", {"home", "", "work"}},
        {"a--b-c", "--", {"a", "b-c"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + c.separator.toStdString());
        // The list starts with "kept" so the check below shows SplitText appends to it rather than
        // replacing it.
        QStringList pieces{"kept"};
        SplitText(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, QStringList{"kept"} + c.pieces);
    }
}

TEST(ProgramDirectoryTest, IsTheProgramsDirectoryWithTrailingSlash) {
    const QString dir = ProgramDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    // The result is Qt's application directory with one '/' added, so callers can append file
    // names directly.
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath() + '/');
}

}  // namespace
