// The preview window: its first page at page-width fit, the page label, the
// tool buttons, the arrow keys, a later activation and closing.

#include "print/TPreviewForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "PrintTestSupport.h"
#include "print/FilePreview.h"
#include "support/ModalDriver.h"

using namespace print;

namespace {

// Shows a preview of `tasks` modally and hands the window to `look` once its
// first activation is done; `look` closes it.
void WithPreview(int tasks, const std::function<void(TPreviewForm&)>& look) {
    const RecordedReport run = RecordReport(NumberedTasks(tasks));
    TPreviewForm window(*run.recording);
    bool looked = false;
    ModalDriver driver([&](QWidget* modal) {
        // The driver's callback fires for every modal widget and on every pass of the loop. It
        // waits until the window's first activation has finished, and `looked` makes `look` run
        // only once.
        if (modal != &window || window.FirstActivation || looked) return;
        looked = true;
        look(window);
        // If `look` left the window open, it is closed here so that `exec` returns. Without this
        // the test would block.
        if (window.isVisible()) window.CloseButton->click();
    });
    window.exec();
    // ASSERT_TRUE here leaves only this helper. It fails when the window closed before its first
    // activation finished, so that `look` never ran.
    ASSERT_TRUE(looked);
    // Once closed, the preview has stopped playing and the scroll box no longer holds the page
    // display.
    EXPECT_FALSE(window.FilePreview1->Playing());
    EXPECT_EQ(window.ScrollBox1->widget(), nullptr);
}

TEST(TPreviewForm, OpensOnPageOneFittedToThePageWidth) {
    WithPreview(150, [](TPreviewForm& w) {
        // The 150 numbered tasks come to three pages, and the window opens on the first.
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 1 of 3"));
        EXPECT_EQ(w.FilePreview1->CurrentPage(), 1);
        EXPECT_DOUBLE_EQ(w.FilePreview1->ZoomFactor(), w.FilePreview1->ZoomPageWidthFactor());
        // Page and margins fill the box's width less the vertical scroll bar.
        const int shown = w.FilePreview1->PageDisplay()->width();
        const int inner = w.ScrollBox1->maximumViewportSize().width();
        // Two bounds allow up to 2 pixels of slack. For example, with an inner width of 600 and a
        // bar hint of 15, the shown width must lie between 583 and 585.
        EXPECT_LE(shown, inner - w.ScrollBox1->verticalScrollBar()->sizeHint().width());
        EXPECT_GE(shown, inner - w.ScrollBox1->verticalScrollBar()->sizeHint().width() - 2);
        // With more than one page, both page buttons are shown, unlike in the one-page test below.
        EXPECT_FALSE(w.sbPrevPage->isHidden());
        EXPECT_FALSE(w.sbNextPage->isHidden());
    });
}

TEST(TPreviewForm, PagesGoNoFurtherThanTheEnds) {
    WithPreview(150, [](TPreviewForm& w) {
        // From page 1 of 3, only the first two clicks move. The other three are ignored at the
        // last page.
        for (int i = 0; i < 5; ++i) w.sbNextPage->click();
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 3 of 3"));
        w.sbPrevPage->click();
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 2 of 3"));
        // From page 2, one click reaches page 1, and the remaining four are ignored there.
        for (int i = 0; i < 5; ++i) w.sbPrevPage->click();
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 1 of 3"));
    });
}

TEST(TPreviewForm, OnePageReportHasNoPreviousOrNextButton) {
    // Three tasks fit on one page, so both page buttons are hidden.
    WithPreview(3, [](TPreviewForm& w) {
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 1 of 1"));
        EXPECT_TRUE(w.sbPrevPage->isHidden());
        EXPECT_TRUE(w.sbNextPage->isHidden());
    });
}

TEST(TPreviewForm, ZoomButtonsStepWithinTenAndTwoHundredAndFit) {
    WithPreview(150, [](TPreviewForm& w) {
        FilePreview& preview = *w.FilePreview1;
        // Whole-page fit is applied first, so the later zoom steps start from a known factor.
        w.sbZoomPage->click();
        const double whole = preview.ZoomPageFactor();
        EXPECT_DOUBLE_EQ(preview.ZoomFactor(), whole);
        // The whole page and its margins fit the box less 4 pixels.
        const QSize shown = preview.PageDisplay()->size();
        EXPECT_LE(shown.height(), w.ScrollBox1->height() - 4);
        EXPECT_LE(shown.width(), w.ScrollBox1->width() - 4);

        // Each Zoom In adds 10 to the factor.
        w.sbZoomIn->click();
        EXPECT_DOUBLE_EQ(preview.ZoomFactor(), whole + 10);
        // Thirty more steps add 300, which is past 200 from any starting factor, so the factor
        // stops at 200.
        for (int i = 0; i < 30; ++i) w.sbZoomIn->click();
        EXPECT_DOUBLE_EQ(preview.ZoomFactor(), 200);
        // Thirty steps down from 200 would pass below 10, so the factor stops at 10.
        for (int i = 0; i < 30; ++i) w.sbZoomOut->click();
        EXPECT_DOUBLE_EQ(preview.ZoomFactor(), 10);
        w.sbZoomPageWidth->click();
        EXPECT_DOUBLE_EQ(preview.ZoomFactor(), preview.ZoomPageWidthFactor());
    });
}

TEST(TPreviewForm, UpAndDownScrollByOneStepWithinTheRange) {
    WithPreview(150, [](TPreviewForm& w) {
        // Ten zoom steps make the page taller than the box, so the vertical bar gets a range. The
        // ASSERT below checks for it.
        for (int i = 0; i < 10; ++i) w.sbZoomIn->click();
        QScrollBar* bar = w.ScrollBox1->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const int step = bar->singleStep();
        ASSERT_GT(step, 0);
        // Keys go to the widget that has focus, or to the window itself when none does.
        QWidget* focus = w.focusWidget() ? w.focusWidget() : &w;
        // Up at the top leaves the bar at 0.
        QTest::keyClick(focus, Qt::Key_Up);
        EXPECT_EQ(bar->value(), 0);
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_Down);
        EXPECT_EQ(bar->value(), 2 * step);
        QTest::keyClick(focus, Qt::Key_Up);
        EXPECT_EQ(bar->value(), step);
        // maximum / step + 5 presses are more than enough to reach the end, and the bar holds at
        // its maximum.
        for (int i = 0; i < bar->maximum() / step + 5; ++i) QTest::keyClick(focus, Qt::Key_Down);
        EXPECT_EQ(bar->value(), bar->maximum());
        // The keys scrolled the page without moving the focus.
        EXPECT_EQ(w.focusWidget(), focus == &w ? nullptr : focus);
    });
}

TEST(TPreviewForm, LaterActivationKeepsPageAndZoom) {
    WithPreview(150, [](TPreviewForm& w) {
        w.sbNextPage->click();
        w.sbZoomOut->click();
        const double zoom = w.FilePreview1->ZoomFactor();
        // A WindowActivate sent by hand stands for a later activation. The first-activation setup
        // must not run again, so page 2 and the lowered zoom stay.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activate);
        EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 2 of 3"));
        EXPECT_DOUBLE_EQ(w.FilePreview1->ZoomFactor(), zoom);
    });
}

TEST(TPreviewForm, WindowAsDesigned) {
    const RecordedReport run = RecordReport(NumberedTasks(1));
    // The window is built but never shown, so only its fixed layout is checked.
    TPreviewForm w(*run.recording);
    EXPECT_EQ(w.size(), QSize(608, 424));
    EXPECT_EQ(w.ScrollBox1->geometry(), QRect(0, 0, 608, 383));
    EXPECT_EQ(w.Panel2->geometry(), QRect(0, 383, 608, 41));
    // Left edges step by 27, a 25-pixel button plus a 2-pixel gap: 12, 39, 66, 93, 120, 147.
    const std::pair<QToolButton*, int> buttons[] = {{w.sbZoomIn, 12},        {w.sbZoomOut, 39},
                                                    {w.sbZoomPageWidth, 66}, {w.sbZoomPage, 93},
                                                    {w.sbPrevPage, 120},     {w.sbNextPage, 147}};
    for (const auto& [button, left] : buttons) {
        // The object name is streamed so that a failure names the button.
        EXPECT_EQ(button->geometry(), QRect(left, 7, 25, 25)) << button->objectName().toStdString();
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(w.PageLabel->text(), QStringLiteral("Page 1 of 1"));
    EXPECT_EQ(w.PageLabel->pos(), QPoint(198, 7));
    EXPECT_EQ(w.HelpButton->geometry(), QRect(371, 3, 63, 33));
    EXPECT_EQ(w.MouseHelpButton->geometry(), QRect(436, 3, 31, 33));
    EXPECT_EQ(w.MouseHelpButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.CloseButton->geometry(), QRect(501, 3, 89, 33));
    EXPECT_EQ(w.CloseButton->text(), QStringLiteral("Close"));
    EXPECT_TRUE(w.CloseButton->isDefault());
    EXPECT_EQ(w.font().pixelSize(), 13);
}

}  // namespace
