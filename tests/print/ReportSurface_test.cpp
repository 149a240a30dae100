// The drawing model of the report surface, checked through a recording canvas
// (operations in inches) at printer resolutions.

#include <gtest/gtest.h>

#include <QFontInfo>

#include "PrintTestSupport.h"
#include "print/ReportFont.h"

using namespace print;

namespace {

// `installed` is the family the face is expected to resolve to. `emPixels`, `ascent` and `descent`
// are device pixels, `fs` is the point size those pixels give back, and `lineHeight` is in inches.
struct FontCase {
    const char* face;
    double points;
    bool bold;
    int dpi;
    const char* installed;
    int emPixels;
    double fs;
    double lineHeight;
    int ascent;
    int descent;
};

void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.face << ' ' << c.points << (c.bold ? " bold" : "") << " at " << c.dpi;
}

class ReportFontMetrics : public ::testing::TestWithParam<FontCase> {};

TEST_P(ReportFontMetrics, RealiseAtDeviceResolutionWithLiberationFaces) {
    const FontCase& c = GetParam();
    const ReportFont font(QString::fromLatin1(c.face), c.points, c.bold, false, c.dpi);
    EXPECT_EQ(QFontInfo(font.DeviceFont()).family(), QString::fromLatin1(c.installed));
    // Em pixels round half to even: 9 pt at 600 dpi is exactly 75, 14 pt is 116.67 and becomes
    // 117, and 9 pt at 300 dpi is 37.5 and becomes 38.
    EXPECT_EQ(font.EmPixels(), c.emPixels);
    // FS is expected to equal em pixels times 72 over dpi, for example 117 * 72 / 600 = 14.04.
    // Every expected line height equals FS * 1.2 / 72, for example 9 * 1.2 / 72 = 0.15.
    EXPECT_NEAR(font.FS(), c.fs, 1e-9);
    EXPECT_NEAR(font.FH(), c.fs / 72, 1e-9);
    EXPECT_NEAR(font.LineHeight(), c.lineHeight, 1e-9);
    EXPECT_EQ(font.AscentPixels(), c.ascent);
    EXPECT_EQ(font.DescentPixels(), c.descent);
    // A and D are the pixel ascent and descent expressed in inches at the device resolution.
    EXPECT_NEAR(font.A(), c.ascent / double(c.dpi), 1e-12);
    EXPECT_NEAR(font.D(), c.descent / double(c.dpi), 1e-12);
}

// Liberation Sans: ascent 0.905 em, descent 0.212 em; Liberation Serif:
// 0.891 and 0.216 (the Arial and Times New Roman figures).
INSTANTIATE_TEST_SUITE_P(
    Fonts, ReportFontMetrics,
    ::testing::Values(FontCase{"Arial", 9, false, 600, "Liberation Sans", 75, 9, 0.15, 68, 16},
                      FontCase{"Arial", 9, true, 600, "Liberation Sans", 75, 9, 0.15, 68, 16},
                      FontCase{"Times New Roman", 14, true, 600, "Liberation Serif", 117, 14.04,
                               0.234, 104, 25},
                      FontCase{"Arial", 9, false, 300, "Liberation Sans", 38, 9.12, 0.152, 34, 8}));

TEST(ReportFont, RoundsHalvesToTheEvenNeighbour) {
    // Halves go to the even neighbour, 37.5 up to 38 and 36.5 down to 36; anything else rounds to
    // the nearest whole number.
    EXPECT_EQ(ReportFont::RoundHalfEven(37.5), 38);
    EXPECT_EQ(ReportFont::RoundHalfEven(36.5), 36);
    EXPECT_EQ(ReportFont::RoundHalfEven(36.49), 36);
    EXPECT_EQ(ReportFont::RoundHalfEven(36.51), 37);
    // 10 pt at 180 dpi is exactly 25 pixels; 9 pt at 100 dpi is 12.5 -> 12.
    EXPECT_EQ(ReportFont(QStringLiteral("Arial"), 9, false, false, 100).EmPixels(), 12);
}

// Every test draws on a started 600 dpi Letter surface in Arial 9, whose line is 0.15 inch by the
// font table above. `Ops` reads page index 0. Members are built in declaration order, so the
// recording exists before the canvas and the canvas before the surface.
class SurfaceTest : public ::testing::Test {
  protected:
    SurfaceTest() : canvas_(recording_, 600, kLetter), surface_(canvas_) {
        EXPECT_TRUE(surface_.Start().ok);
        surface_.SetFont(QStringLiteral("Arial"), 9);
    }
    const std::vector<RecordedOp>& Ops() const { return recording_.PageOps(0); }

    ReportRecording recording_;
    RecordingCanvas canvas_;
    ReportSurface surface_;
};

TEST_F(SurfaceTest, HomeNewLineAndLinesLeftFollowTheBody) {
    surface_.SetBody(1.0, 1.5, 7.5, 10.0);
    surface_.Home();
    const double d = surface_.Font().D();
    EXPECT_DOUBLE_EQ(surface_.X(), 1.0);
    // Home places X at the body's left edge and the baseline one line height below the top, less
    // the descent.
    EXPECT_NEAR(surface_.Y(), 1.5 + 0.15 - d, 1e-12);
    EXPECT_NEAR(surface_.LineTop(), 1.5, 1e-12);
    // 8.5 in of body hold 56 lines of 0.15 in.
    EXPECT_EQ(surface_.LinesLeft(), 56);
    for (int k = 1; k <= 56; ++k) {
        EXPECT_NEAR(surface_.LineBottom(), 1.5 + k * 0.15, 1e-9);
        EXPECT_GT(surface_.LinesLeft(), 0) << "line " << k;
        surface_.SetX(3.0);
        surface_.NewLine();
        EXPECT_DOUBLE_EQ(surface_.X(), 1.0);
    }
    EXPECT_EQ(surface_.LinesLeft(), 0);  // the 57th line would end at 10.05
}

TEST_F(SurfaceTest, MarginsMoveTheBodyEdges) {
    // Both 1-inch margins replace the 0.5 inch default edges. On paper 8.5 wide, that puts the
    // right edge at 7.5.
    surface_.SetLeftMargin(1.0);
    surface_.SetRightMargin(1.0);
    EXPECT_DOUBLE_EQ(surface_.BodyLeft(), 1.0);
    EXPECT_DOUBLE_EQ(surface_.BodyRight(), 7.5);
    surface_.SetBody(2, 2, 3, 3);
    // ResetBody drops the explicit body and returns to the margin edges, keeping the 0.5 inch top
    // and bottom.
    surface_.ResetBody();
    EXPECT_DOUBLE_EQ(surface_.BodyLeft(), 1.0);
    EXPECT_DOUBLE_EQ(surface_.BodyTop(), 0.5);
    EXPECT_DOUBLE_EQ(surface_.BodyRight(), 7.5);
    EXPECT_DOUBLE_EQ(surface_.BodyBottom(), 10.5);
}

TEST_F(SurfaceTest, TextEntersAStopOnlyAfterATabStep) {
    surface_.SetBody(1.0, 1.5, 7.5, 10.0);
    surface_.ClearTabs();
    // The first stop covers 1.0 to 2.5. The second begins where the first ends, so it covers 2.5
    // to 3.5.
    surface_.SetTab(1.0, 1.5, 2, 0);
    surface_.SetTab(ReportSurface::kAfterPrevious, 1.0, 2, 0);
    surface_.Home();
    surface_.Print(QStringLiteral("outside"));
    surface_.Tab();
    surface_.Print(QStringLiteral("in"));
    surface_.Print(QStringLiteral("after"));
    surface_.Tab();
    surface_.Print(QStringLiteral("second"));
    surface_.Tab();  // past the last stop: text goes on at X
    const double x = surface_.X();
    surface_.Print(QStringLiteral("beyond"));

    const ReportFont& f = surface_.Font();
    ASSERT_EQ(Ops().size(), 5u);
    EXPECT_DOUBLE_EQ(Ops()[0].p1.x(), 1.0);
    // Text in a stop starts 0.02 inch past the stop's left edge in these cases, and a second Print
    // continues right after the first.
    EXPECT_DOUBLE_EQ(Ops()[1].p1.x(), 1.02);
    EXPECT_NEAR(Ops()[2].p1.x(), 1.02 + f.TextWidth(QStringLiteral("in")), 1e-12);
    EXPECT_DOUBLE_EQ(Ops()[3].p1.x(), 2.52);  // the second stop starts at 2.5
    EXPECT_DOUBLE_EQ(Ops()[4].p1.x(), x);
    for (const RecordedOp& op : Ops()) EXPECT_DOUBLE_EQ(op.p1.y(), surface_.Y());
}

TEST_F(SurfaceTest, TabCharacterActsAsATabStep) {
    surface_.SetBody(1.0, 1.5, 7.5, 10.0);
    surface_.ClearTabs();
    surface_.SetTab(1.0, 6.5, 2, 0);
    surface_.Home();
    surface_.Tab();
    surface_.Print(QStringLiteral("before\tafter"));
    ASSERT_EQ(Ops().size(), 2u);
    // The only stop is used up: the text after the TAB follows directly.
    EXPECT_NEAR(Ops()[1].p1.x(), 1.02 + surface_.Font().TextWidth(QStringLiteral("before")), 1e-12);

    surface_.ClearTabs();
    surface_.SetTab(1.0, 1.0, 2, 0);
    surface_.SetTab(ReportSurface::kAfterPrevious, 1.0, 2, 0);
    surface_.NewLine();
    // A leading TAB enters the first stop at 1.0 and the second TAB enters the next stop at 2.0.
    // These land as ops 2 and 3, after the two ops drawn earlier.
    surface_.Print(QStringLiteral("\tone\ttwo"));
    EXPECT_DOUBLE_EQ(Ops()[2].p1.x(), 1.02);
    EXPECT_DOUBLE_EQ(Ops()[3].p1.x(), 2.02);
}

TEST_F(SurfaceTest, ShadedStopFillsTheLineBandAndStackRestoresStops) {
    surface_.SetBody(1.0, 1.5, 7.5, 10.0);
    surface_.ClearTabs();
    surface_.SetTab(1.0, 0.125, 2, 0);
    surface_.SaveTabs();
    surface_.ClearTabs();
    // The saved set keeps only the 0.125 stop; the shaded stop is built in a cleared set on top of
    // it.
    surface_.SetTab(ReportSurface::kAfterPrevious, 6.375, 2, 10);
    surface_.Home();
    surface_.Tab();
    ASSERT_EQ(Ops().size(), 1u);
    const RecordedOp& fill = Ops()[0];
    EXPECT_EQ(fill.kind, RecordedOp::Kind::Fill);
    EXPECT_EQ(fill.colour, qRgb(229, 229, 229));
    EXPECT_DOUBLE_EQ(fill.p1.x(), 1.0);  // after no stop: the body's left edge
    // The fill runs from the body's left edge for the stop's 6.375 width to 7.375, and down one
    // 0.15 line from the line top.
    EXPECT_DOUBLE_EQ(fill.p2.x(), 7.375);
    EXPECT_NEAR(fill.p1.y(), 1.5, 1e-12);
    EXPECT_NEAR(fill.p2.y(), 1.65, 1e-12);

    // RestoreTabs brings back the one saved stop and empties the save stack.
    surface_.RestoreTabs();
    ASSERT_EQ(surface_.TabCount(), 1);
    EXPECT_EQ(surface_.SavedTabLevels(), 0);
    surface_.Tab();
    ASSERT_NE(surface_.CurrentTab(), nullptr);
    EXPECT_DOUBLE_EQ(surface_.CurrentTab()->width, 0.125);
    EXPECT_EQ(Ops().size(), 1u);  // unshaded: nothing drawn
}

TEST_F(SurfaceTest, RightAlignedTextEndsAtTheGivenX) {
    surface_.Home();
    surface_.PrintRight(QStringLiteral("Page 12"), 7.5);
    ASSERT_EQ(Ops().size(), 1u);
    // The text starts one text width before the given X, so it ends exactly there.
    EXPECT_NEAR(Ops()[0].p1.x() + surface_.Font().TextWidth(QStringLiteral("Page 12")), 7.5, 1e-12);
}

TEST_F(SurfaceTest, NewPageResetsBodyGoesHomeKeepsFontAndTabsAndRefreshesStatus) {
    std::vector<int> refreshed;
    // The refresh callback receives the number of the page just begun.
    surface_.SetStatusRefresh([&](int page) { refreshed.push_back(page); });
    surface_.SetBold(true);
    surface_.SetTab(1.0, 2.0, 2, 0);
    surface_.SetBody(3, 3, 4, 4);
    surface_.NewPage();
    EXPECT_EQ(surface_.CurrentPage(), 2);
    EXPECT_EQ(recording_.PageCount(), 2);
    // The body returns to the default 0.5 inch edges and the cursor goes home there. Bold and the
    // one tab stop carry over to the new page.
    EXPECT_DOUBLE_EQ(surface_.BodyTop(), 0.5);
    EXPECT_DOUBLE_EQ(surface_.X(), 0.5);
    EXPECT_NEAR(surface_.LineTop(), 0.5, 1e-12);
    EXPECT_TRUE(surface_.Font().Bold());
    EXPECT_EQ(surface_.TabCount(), 1);
    EXPECT_EQ(refreshed, std::vector<int>{2});
}

TEST_F(SurfaceTest, AfterAbortTheNextDrawingOperationThrows) {
    surface_.Home();
    surface_.Abort();
    // The abort only takes effect at drawing operations: NewLine passes, while Print, Line and
    // NewPage each throw ReportAborted and record nothing.
    surface_.NewLine();  // moving is not drawing
    EXPECT_THROW(surface_.Print(QStringLiteral("x")), ReportAborted);
    EXPECT_THROW(surface_.Line(0, 0, 1, 1), ReportAborted);
    EXPECT_THROW(surface_.NewPage(), ReportAborted);
    EXPECT_TRUE(Ops().empty());
    // Finish still succeeds after an abort and leaves the recording marked complete.
    EXPECT_TRUE(surface_.Finish().ok);
    EXPECT_TRUE(recording_.Complete());
}

}  // namespace
