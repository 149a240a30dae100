// Names in the engine under a user's locale: a Latin-1 locale takes bytes
// from 0x80 up for letters and changes their case, and the engine must not
// follow it (Ascii.h).

#include "xbase/Ascii.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::WorkArea;

namespace {

constexpr const char* kLatin1 = "de_DE.ISO-8859-1";

// Runs each test with the process's C locale set to German in Latin-1,
// built with localedef into a temporary folder, and sets it back after.
class Latin1LocaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string build =
            "localedef -i de_DE -f ISO-8859-1 '" + locales_.file(kLatin1) + "' >/dev/null 2>&1";
        if (std::system(build.c_str()) != 0) {
            GTEST_SKIP() << "localedef cannot build " << kLatin1 << " (Debian package locales)";
        }
        ::setenv("LOCPATH", locales_.path().c_str(), 1);
        if (!std::setlocale(LC_ALL, kLatin1)) GTEST_SKIP() << kLatin1 << " does not load";
        // The locale is what the test needs: it raises a byte above 0x7F.
        ASSERT_EQ(std::toupper(0xE4), 0xC4);
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }

    TempDir locales_;
    TempDir dir_;
};

TEST_F(Latin1LocaleTest, FieldNamesAreLettersAToZWhateverTheLocale) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"date", true},
        {"Task_2", true},
        {"gr\xF6\xDF"
         "e",
         false},              // größe
        {"\xE4rger", false},  // ärger
        {"X\xC4", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(std::string("T").append(std::to_string(++n)) + ".DBF");
        const xbase::Status created = WorkArea::Create(path, {{c.name, 'C', 10, 0}});
        EXPECT_EQ(created.ok(), c.accepted) << created.message();
        if (!created.ok()) continue;
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path)));
        EXPECT_EQ(area.Fields()[0].name, xbase::AsciiUpper(c.name));
        EXPECT_EQ(area.FieldIndex(c.name), 0);
    }
}

TEST_F(Latin1LocaleTest, TagNamesAreLettersAToZWhateverTheLocale) {
    WorkArea area;
    NewTaskTable(dir_.file("ERRAN.DBF"), area);
    EXPECT_FALSE(area.IndexTag("\xE4rger", "DATE", "").ok());
    EXPECT_FALSE(area.IndexTag("T\xC4G", "DATE", "").ok());
    EXPECT_EQ(area.TagArea("\xE4rger"), 0);
    EXPECT_GT(area.TagArea("datetime"), 0);
    EXPECT_TRUE(IsOk(area.IndexTag("when_2", "DATE", "")));
    EXPECT_GT(area.TagArea("WHEN_2"), 0);
}

}  // namespace
