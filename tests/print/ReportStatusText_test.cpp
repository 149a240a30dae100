// The print status texts: the formats and their expansion.

#include "print/ReportStatusText.h"

#include <gtest/gtest.h>

#include "PrintTestSupport.h"

using namespace print;

namespace {

TEST(ReportStatusText, ExpandsPageStatusLinesAndLineBreaks) {
    using report_status::Expand;
    const QStringList two = report_status::RunningStatusLines();
    // `%p` becomes the page number and `%0`, `%1` become the status lines. The running format with
    // the two running lines yields the page text followed by two line breaks.
    EXPECT_EQ(Expand(report_status::kRunning, 7, two), QStringLiteral("Printing Page 7\n\n"));
    // With one line given, `%1` expands to nothing while `%2` is left as written.
    EXPECT_EQ(Expand(QStringLiteral("%0|%1|%2"), 1, {QStringLiteral("a")}),
              QStringLiteral("a||%2"));
    // A percent sign followed by no recognised code is kept as it is.
    EXPECT_EQ(Expand(QStringLiteral("100% done %"), 1, {}), QStringLiteral("100% done %"));
    EXPECT_EQ(Expand(QStringLiteral("%p%p"), 12, {}), QStringLiteral("1212"));
}

struct EndCase {
    bool paper;
    bool aborted;
    bool stopped;
    const char* label;
};

// Lets gtest name a failing case by its message; the `+ 1` skips the leading newline.
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << (c.label + 1);  // without the leading line break
}

class ReportEndText : public ::testing::TestWithParam<EndCase> {};

TEST_P(ReportEndText, FirstRuleThatAppliesGivesTheEndMessage) {
    const EndCase& c = GetParam();
    // The cases show that aborting outranks stopping, so a preview both aborted and stopped reads
    // as canceled. Every message is checked as expanded at page 3.
    const QString format = report_status::EndFormat(c.paper, c.aborted, c.stopped);
    EXPECT_EQ(report_status::Expand(format, 3, report_status::RunningStatusLines()),
              QString::fromLatin1(c.label));
}

INSTANTIATE_TEST_SUITE_P(Ends, ReportEndText,
                         ::testing::Values(EndCase{true, true, false, "\nPrint Canceled!"},
                                           EndCase{false, true, true, "\nPreview Canceled!"},
                                           EndCase{false, false, true,
                                                   "\nPreview Stopped at page 3!"},
                                           EndCase{true, false, false, "\nPrint Completed!"},
                                           EndCase{false, false, false, "\nPreview Ready!"}));

}  // namespace
