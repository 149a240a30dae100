// The preview's page display with real widgets on the offscreen platform.

#include "print/FilePreview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "PrintTestSupport.h"
#include "print/PreviewPageWidget.h"

using namespace print;

namespace {

// Each test gets a report of `tasks` numbered tasks recorded at 600 dpi on Letter paper. The
// default of 150 tasks fills three pages, as the first test asserts. The recording is shown in a
// preview that lives inside a real, visible scroll area. The two counters tally every PageChanged
// and ZoomChanged signal, so tests can check how many times each one fired.
class FilePreviewTest : public ::testing::Test {
  protected:
    explicit FilePreviewTest(int tasks = 150) : run_(RecordReport(NumberedTasks(tasks))) {
        area_.resize(608, 383);
        area_.show();
        // Pending show and resize events are handled before the recording is handed over, so the
        // area already has its on-screen size.
        QApplication::processEvents();
        preview_.SetRecording(run_.recording.get());
        QObject::connect(&preview_, &FilePreview::PageChanged, [this] { ++pageChanges_; });
        QObject::connect(&preview_, &FilePreview::ZoomChanged, [this] {
            ++zoomChanges_;
            preview_.RedrawPage();  // as the preview window does
        });
    }
    // This is whatever widget the preview currently puts in the area for the page. After Finish,
    // the test expects that widget to be deleted.
    QWidget* Display() const { return preview_.PageDisplay(); }
    // The label is built from the preview's own current page, first page and count, through the
    // same PageLabelText that the last test checks on its own.
    QString Label() const {
        return PageLabelText(preview_.CurrentPage(), preview_.FirstPage(), preview_.PageCount());
    }
    // Lets queued layout and scroll-bar updates run, so sizes and bar visibility are read after Qt
    // has applied them.
    void Settle() const { QApplication::processEvents(); }

    RecordedReport run_;
    QScrollArea area_;
    // Declared after `area_`, so the area exists when the preview is built on it and is destroyed
    // after the preview.
    FilePreview preview_{&area_};
    int pageChanges_ = 0;
    int zoomChanges_ = 0;
};

TEST_F(FilePreviewTest, StartShowsPageOneAtActualSizeInsideTheFixedMargin) {
    ASSERT_EQ(run_.recording->PageCount(), 3);
    preview_.Start();
    EXPECT_TRUE(preview_.Playing());
    EXPECT_EQ(preview_.PageCount(), 3);
    EXPECT_EQ(preview_.FirstPage(), 1);
    EXPECT_EQ(preview_.CurrentPage(), 1);
    EXPECT_EQ(Label(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(pageChanges_, 1);
    EXPECT_EQ(zoomChanges_, 0);
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 100);

    // Worked example at 96 pixels per inch: the page is 816 by 1056 pixels and the margin is
    // qRound(20.4) = 20, so the display is 856 by 1096.
    const double ppi = preview_.ScreenPixelsPerInch();
    const int margin = preview_.MarginPixels();
    EXPECT_EQ(margin, qRound(8.5 * ppi * 0.025));
    EXPECT_EQ(preview_.PagePixels(), QSize(int(8.5 * ppi), int(11 * ppi)));
    EXPECT_EQ(Display()->size(), preview_.PagePixels() + QSize(2 * margin, 2 * margin));
    EXPECT_EQ(area_.widget(), Display());

    // The margin stays the same at another zoom.
    preview_.SetZoomFactor(50);
    // At 50 percent the page is half as wide (408 pixels at 96 ppi), but the display still adds
    // the same margin on each side.
    EXPECT_EQ(Display()->width(), preview_.PagePixels().width() + 2 * margin);
    EXPECT_EQ(preview_.PagePixels().width(), int(8.5 * ppi / 2));
}

TEST_F(FilePreviewTest, ZoomStepsByTenAndIsClampedToTenAndTwoHundred) {
    preview_.Start();
    // One step adds ten. Fifteen more steps would reach 260 but stop at 200, and twenty-five steps
    // down would reach -50 but stop at 10. That makes 1 + 15 + 25 = 41 signals.
    preview_.ZoomIn();
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 110);
    for (int i = 0; i < 15; ++i) preview_.ZoomIn();
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 200);
    for (int i = 0; i < 25; ++i) preview_.ZoomOut();
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 10);
    EXPECT_EQ(zoomChanges_, 41);  // every set reports, clamped or not
    preview_.SetZoomFactor(1000);
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 200);
}

TEST_F(FilePreviewTest, PageWidthFitLeavesRoomForTheVerticalScrollBar) {
    preview_.Start();
    // The box is too short for a page shown at full width, so the fit is expected to leave room
    // for the vertical bar. The display may come out up to one pixel narrower than the space left
    // over.
    preview_.SetZoomFactor(preview_.ZoomPageWidthFactor());
    Settle();
    const int bar =
        area_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_.verticalScrollBar());
    const int inner = area_.maximumViewportSize().width();
    EXPECT_LE(Display()->width(), inner - bar);
    EXPECT_GE(Display()->width(), inner - bar - 1);
    EXPECT_TRUE(area_.verticalScrollBar()->isVisible());
    EXPECT_FALSE(area_.horizontalScrollBar()->isVisible());

    // In a box tall enough for the whole page at that width, no room is kept.
    area_.resize(300, 1200);
    Settle();
    // The fitting factor is recomputed here because it depends on the area's current size, which
    // only takes effect after the resize is settled.
    preview_.SetZoomFactor(preview_.ZoomPageWidthFactor());
    Settle();
    EXPECT_EQ(Display()->width(), area_.maximumViewportSize().width());
    EXPECT_FALSE(area_.verticalScrollBar()->isVisible());
}

TEST_F(FilePreviewTest, WholePageFitShowsAllOfThePageAndStopsAtTenPercent) {
    preview_.Start();
    preview_.SetZoomFactor(preview_.ZoomPageFactor());
    Settle();
    EXPECT_LE(Display()->height(), area_.height() - 4);
    EXPECT_GE(Display()->height(), area_.height() - 5);
    EXPECT_LE(Display()->width(), area_.width() - 4);
    EXPECT_FALSE(area_.verticalScrollBar()->isVisible());
    EXPECT_FALSE(area_.horizontalScrollBar()->isVisible());

    // A 60 by 60 box needs a factor below the 10 percent floor, so setting that factor leaves the
    // zoom at 10.
    area_.resize(60, 60);
    Settle();
    EXPECT_LT(preview_.ZoomPageFactor(), 10);
    preview_.SetZoomFactor(preview_.ZoomPageFactor());
    EXPECT_DOUBLE_EQ(preview_.ZoomFactor(), 10);
}

TEST_F(FilePreviewTest, PreviousAndNextMoveByOneAndDoNothingAtTheEnds) {
    preview_.Start();
    // Moving before the first page or past the last changes nothing and sends no signal. The count
    // of 3 comes from Start plus the two real moves.
    preview_.PrevPage();
    EXPECT_EQ(preview_.CurrentPage(), 1);
    EXPECT_EQ(pageChanges_, 1);
    preview_.NextPage();
    preview_.NextPage();
    EXPECT_EQ(Label(), QStringLiteral("Page 3 of 3"));
    preview_.NextPage();
    EXPECT_EQ(preview_.CurrentPage(), 3);
    EXPECT_EQ(pageChanges_, 3);
    preview_.PrevPage();
    EXPECT_EQ(Label(), QStringLiteral("Page 2 of 3"));

    // The display holds the page shown, drawn as the recording draws it.
    auto* display = static_cast<PreviewPageWidget*>(Display());
    EXPECT_EQ(display->PageImage(), run_.recording->RenderPage(1, preview_.ScreenPixelsPerInch()));
}

TEST_F(FilePreviewTest, FinishReleasesTheDisplayAndKeepsTheRecording) {
    preview_.Start();
    // A QPointer becomes null when its widget is deleted, so this shows that Finish deletes the
    // display rather than only detaching it.
    QPointer<QWidget> display = Display();
    preview_.Finish();
    EXPECT_FALSE(preview_.Playing());
    EXPECT_TRUE(display.isNull());
    EXPECT_EQ(area_.widget(), nullptr);
    EXPECT_EQ(run_.recording->PageCount(), 3);
    preview_.NextPage();  // nothing plays any more
    EXPECT_EQ(pageChanges_, 1);
}

// The shown number is the current page minus the first page plus one, and the total is the count
// as given. For example, current 12 with first 3 gives 12 - 3 + 1 = 10.
TEST(FilePreview, PageLabelCountsFromTheFirstPage) {
    EXPECT_EQ(PageLabelText(1, 1, 1), QStringLiteral("Page 1 of 1"));
    EXPECT_EQ(PageLabelText(2, 1, 5), QStringLiteral("Page 2 of 5"));
    EXPECT_EQ(PageLabelText(12, 3, 10), QStringLiteral("Page 10 of 10"));
}

}  // namespace
