/*
 * Exercises the single shared popup help window. It checks its placement on screen, its text
 * layout and drawing, its style taken from each window's help settings, the inputs that close it,
 * and the "more" line that asks for a help topic. Position is tested as a pure function on
 * rectangles. The other tests go through PopupHelp::ShowHelp on shown windows, or through ShowText
 * directly, and then read the window's state, mask and grabbed image. Every test reuses
 * PopupHelpWindow::Instance(), so each one closes the popup when it finishes.
 */
#include "help/PopupHelpWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QtMath>

#include "HelpTestSupport.h"
#include "help/HelpFiles.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "ui/Fonts.h"

namespace {

using help::PopupHelp;
using help::PopupHelpWindow;

// The x is the control's left edge minus half the popup width, and the y is the control's top plus
// 8. For example, 300 - 100/2 = 250 and 200 + 8 = 208. A popup that would pass the right or bottom
// edge is pulled back to 10 pixels inside it, so 780 - 50 = 730 would end at 830 > 800 and becomes
// 800 - 100 - 10 = 690. A popup that would pass the left edge stops at the edge itself: 20 - 50 =
// -30 becomes 0.
TEST(PopupHelpWindowPosition, BelowTheControlsTopCentredOnItsLeftEdgeAndKeptOnTheScreen) {
    struct Case {
        QRect control;
        QSize popup;
        QRect screen;
        QPoint expected;
    };
    const QRect screen(0, 0, 800, 600);
    const Case cases[] = {
        {{300, 200, 50, 20}, {100, 40}, screen, {250, 208}},
        {{301, 200, 50, 20}, {101, 40}, screen, {251, 208}},  // half the width, truncated
        {{20, 200, 50, 20}, {100, 40}, screen, {0, 208}},     // to the left edge
        {{780, 200, 15, 20}, {100, 40}, screen, {690, 208}},  // 10 inside the right edge
        {{300, 570, 50, 20}, {100, 40}, screen, {250, 550}},  // 10 inside the bottom edge
        {{790, 590, 5, 5}, {100, 40}, screen, {690, 550}},
        // A second screen to the right of the first.
        {{810, 100, 50, 20}, {100, 40}, {800, 0, 1024, 768}, {800, 108}},
        {{1800, 100, 20, 20}, {100, 40}, {800, 0, 1024, 768}, {1714, 108}},
    };
    // The control's position is streamed with each failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(PopupHelpWindow::Position(c.control, c.popup, c.screen), c.expected)
            << c.control.x() << "," << c.control.y();
}

// Shows the task editor and attaches its popup help to it before each test.
class PopupHelpWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        editor_ = ShowTaskEditor();
        help_ = new PopupHelp(editor_.get(), help::TaskEditorHelp());
    }
    // The popup is a single shared instance, so closing it here keeps one test's popup from
    // showing in the next.
    void TearDown() override {
        PopupHelpWindow::Instance().close();
        Settle();
    }

    PopupHelpWindow& Popup() { return PopupHelpWindow::Instance(); }

    std::unique_ptr<QDialog> editor_;
    PopupHelp* help_ = nullptr;
};

// The task editor's help is expected to use the editor's own font, a light cyan colour and a
// 300-pixel line limit.
TEST_F(PopupHelpWindowTest, ShowsTheTextWrappedInTheWindowsFontAndColourNearTheControl) {
    QLineEdit* keyWords = Control<QLineEdit>(*editor_, "KeyWords");
    ASSERT_TRUE(help_->ShowHelp(keyWords));
    PopupHelpWindow& popup = Popup();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_TRUE(popup.Text().startsWith(QStringLiteral("Enter any Key Words here.")));
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup.CurrentStyle().font, editor_->font());
    EXPECT_EQ(popup.CurrentStyle().Color, QColor(128, 255, 255));

    // Margins 8 at the sides and 4 at the top; lines no wider than MaxWidth,
    // so the long text takes many lines.
    const QRect text = popup.TextRect();
    EXPECT_EQ(text.topLeft(), QPoint(8, 4));
    // Being wider than 250 shows that the wrapping fills lines close to the limit instead of
    // breaking early.
    EXPECT_LE(text.width(), 300);
    EXPECT_GT(text.width(), 250);
    EXPECT_GT(text.height(), 8 * QFontMetrics(editor_->font()).lineSpacing());
    // The window's width is the text, the 8-pixel margin on each side, and the shadow strip at the
    // right.
    EXPECT_EQ(popup.width(), text.width() + 2 * 8 + PopupHelpWindow::kShadow);

    // The control's rectangle in global coordinates, which is what Position expects.
    const QRect control(keyWords->mapToGlobal(QPoint(0, 0)), keyWords->size());
    EXPECT_EQ(popup.pos(),
              PopupHelpWindow::Position(control, popup.size(), keyWords->screen()->geometry()));

    // Drawn in the colour, with its shadow at the right and bottom and the
    // corners the shadow leaves free cut away.
    const QImage image = popup.grab().toImage();
    // The point at x = 4 lies in the left margin, so it shows the plain body colour. The point two
    // pixels from the right edge lies in the shadow.
    EXPECT_EQ(image.pixelColor(4, popup.height() / 2), QColor(128, 255, 255));
    EXPECT_NE(image.pixelColor(popup.width() - 2, popup.height() / 2), QColor(128, 255, 255));
    // The top-right and bottom-left corners lie beyond the body and the shadow, so the mask leaves
    // them out. The bottom-right corner is covered by the shadow and stays in.
    EXPECT_FALSE(popup.mask().contains(QPoint(popup.width() - 1, 0)));
    EXPECT_FALSE(popup.mask().contains(QPoint(0, popup.height() - 1)));
    EXPECT_TRUE(popup.mask().contains(QPoint(popup.width() - 1, popup.height() - 1)));
}

// The preview window gets its own font so the test can see that the popup takes its font from the
// window it serves.
TEST_F(PopupHelpWindowTest, OneWindowServesEveryWindowAndTakesEachWindowsSettings) {
    const auto preview = ShowWindow("PreviewForm", QSize(608, 424),
                                    {{"sbZoomIn", ControlSpec::Kind::Button, QRect(12, 7, 25, 25)}},
                                    QPoint(100, 100));
    QFont previewFont(QStringLiteral("Arial"));
    previewFont.setPixelSize(13);
    preview->setFont(previewFont);
    auto* previewHelp = new PopupHelp(preview.get(), help::PreviewFormHelp());

    ASSERT_TRUE(help_->ShowHelp(Control(*editor_, "Task")));
    PopupHelpWindow* first = &Popup();
    ASSERT_TRUE(previewHelp->ShowHelp(Control(*preview, "sbZoomIn")));
    // Asking from a second window reuses the same popup object. It does not create another.
    EXPECT_EQ(&Popup(), first);
    EXPECT_EQ(Popup().Text(), QStringLiteral("Click here to Zoom in."));
    // The colour, line limit and font now all come from the preview window's help and font, not
    // from the task editor's.
    EXPECT_EQ(Popup().CurrentStyle().Color, QColor(255, 255, 232));
    EXPECT_EQ(Popup().CurrentStyle().MaxWidth, 200);
    EXPECT_EQ(Popup().CurrentStyle().font.pixelSize(), 13);
}

// Each case reopens the popup through the lambda so it starts visible.
TEST_F(PopupHelpWindowTest, ClosesAtAKeyALeftClickOnItAClickElsewhereOrLossOfActivation) {
    QWidget* task = Control(*editor_, "Task");
    const auto show = [&] {
        Popup().close();
        ASSERT_TRUE(help_->ShowHelp(task));
        ASSERT_TRUE(Popup().isVisible());
    };

    show();
    QTest::keyClick(&Popup(), Qt::Key_A);
    EXPECT_FALSE(Popup().isVisible()) << "key press";

    show();
    // Only the left button closes it, so right and middle clicks on the text leave it open.
    QTest::mouseClick(&Popup(), Qt::RightButton, {}, QPoint(10, 6));
    QTest::mouseClick(&Popup(), Qt::MiddleButton, {}, QPoint(10, 6));
    EXPECT_TRUE(Popup().isVisible()) << "other buttons are ignored";
    QTest::mouseClick(&Popup(), Qt::LeftButton, {}, QPoint(10, 6));
    EXPECT_FALSE(Popup().isVisible()) << "left click";

    show();
    // A negative position lies outside the popup, which stands for a click on some other part of
    // the screen.
    QTest::mouseClick(&Popup(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(Popup().isVisible()) << "click elsewhere";

    show();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(Popup().isVisible()) << "application deactivated";
    // The active state is signalled again so that later tests do not run with the application seen
    // as inactive.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

// The Task entry carries topic 0. With no topic, F1 closes the popup and makes no help request.
TEST_F(PopupHelpWindowTest, WithoutATopicF1OpensNothing) {
    // requests collects the help requests made while it exists, so an empty list means nothing was
    // asked.
    HelpRequests requests;
    ASSERT_TRUE(help_->ShowHelp(Control(*editor_, "Task")));
    EXPECT_EQ(Popup().Topic(), 0);
    QTest::keyClick(&Popup(), Qt::Key_F1);
    EXPECT_FALSE(Popup().isVisible());
    EXPECT_TRUE(requests.asked.empty());
}

// Columns of `image` in `band` that hold text: pixels far darker than the
// popup's light colours.
std::vector<int> InkColumns(const QImage& image, const QRect& band) {
    std::vector<int> columns;
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 150) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// Every entry of every window's help is laid out and drawn with that window's style. The test
// checks that the text stays inside the margins and that nothing is lost or clipped.
TEST(PopupHelpWindowText, EveryTextOfEveryWindowIsDrawnWholeInsideItsPopup) {
    struct WindowCase {
        const help::WindowHelp& help;
        QFont font;
    };
    const WindowCase windows[] = {
        {help::MainScreenHelp(), WindowFont()},
        {help::TaskEditorHelp(), WindowFont()},
        {help::DateSelectorHelp(), WindowFont()},
        {help::FilterFormHelp(), WindowFont()},
        {help::AskRebuildHelp(), WindowFont()},
        {help::ReportSetupHelp(), WindowFont()},
        {help::PreviewFormHelp(), DesignFont(kArial, 13)},
    };
    PopupHelpWindow& popup = PopupHelpWindow::Instance();
    int texts = 0;
    for (const WindowCase& w : windows) {
        for (const help::PopupHelpEntry& entry : w.help.list) {
            // Only entries that carry text of their own are checked and counted. Empty entries and
            // entries beginning with "->" are passed over.
            if (entry.text.isEmpty() || entry.text.startsWith(QStringLiteral("->"))) continue;
            SCOPED_TRACE((w.help.windowClass + QLatin1Char(' ') + entry.name).toStdString());
            ++texts;
            // The control rectangle is fixed, because only the layout matters here and not where
            // the popup lands.
            popup.ShowText(entry.text, entry.topic,
                           {w.help.Color, w.help.MaxWidth, w.font, w.help.MoreText},
                           QRect(300, 200, 40, 20));
            const QRect text = popup.TextRect();
            // The body leaves out the shadow strip. Shrinking it by the 8 and 4 pixel margins
            // gives the area the text must stay within.
            const QRect body(0, 0, popup.width() - PopupHelpWindow::kShadow,
                             popup.height() - PopupHelpWindow::kShadow);
            EXPECT_LE(text.width(), w.help.MaxWidth);
            EXPECT_TRUE(body.adjusted(8, 4, -8, -4).contains(text));

            // The lines hold every character of the text but its line breaks.
            const std::vector<PopupHelpWindow::Line> lines = popup.Lines();
            QString joined;
            for (const PopupHelpWindow::Line& line : lines) joined += line.text;
            // Wrapping only splits the text. Joining the lines must give back every character
            // except the CR-LF breaks.
            EXPECT_EQ(joined, QString(entry.text).remove(QStringLiteral("\r\n")));

            // Each line is drawn where it was measured, from its first
            // character to its last.
            const QImage image = popup.grab().toImage();
            for (const PopupHelpWindow::Line& line : lines) {
                if (line.text.trimmed().isEmpty()) continue;
                SCOPED_TRACE(line.text.toStdString());
                EXPECT_TRUE(QRectF(text).contains(line.rect));
                // The band is the line's measured rectangle, clipped to the text area, where its
                // ink must lie.
                const QRect band = line.rect.toAlignedRect().intersected(text);
                const std::vector<int> ink = InkColumns(image, band);
                ASSERT_FALSE(ink.empty());
                // A line may be measured with the blanks that end it.
                qsizetype end = line.text.size();
                while (end > 0 && line.text[end - 1] == u' ') --end;
                const QString blanks = line.text.mid(end);
                // The width of the trailing blanks is rounded up. For example, two blanks of 3.5
                // pixels each give 7, so the last ink may end 4 + 7 = 11 pixels short of the
                // band's right edge.
                const int endingBlanks = qCeil(QFontMetricsF(w.font).horizontalAdvance(blanks));
                // The first ink may start up to 3 pixels into the band, which allows for the side
                // bearing of the first glyph.
                EXPECT_LE(ink.front(), band.left() + 3);
                EXPECT_GE(ink.back(), band.right() - 4 - endingBlanks);
            }
        }
    }
    // This guards against lists that are empty or all skipped, which would let the loop pass
    // without checking anything.
    EXPECT_GT(texts, 50);
    popup.close();
}

// The window help is built here with topic 1004 on its only entry, so the popup shows its "more"
// line.
TEST(PopupHelpWindowMoreText, ATextWithATopicOffersItsTopicByClickOrF1) {
    static const help::WindowHelp withTopic{"TTest",
                                            {{"Task", "Short text", 1004}},
                                            QColor(Qt::yellow),
                                            300,
                                            "Click here or press F1 for more...",
                                            "Whatsthis",
                                            {},
                                            {},
                                            1004};
    const auto window = ShowWindow("Test", QSize(300, 200),
                                   {{"Task", ControlSpec::Kind::Edit, QRect(10, 10, 100, 21)}});
    auto* popupHelp = new PopupHelp(window.get(), withTopic);
    HelpRequests requests;
    PopupHelpWindow& popup = PopupHelpWindow::Instance();

    ASSERT_TRUE(popupHelp->ShowHelp(Control(*window, "Task")));
    EXPECT_EQ(popup.Topic(), 1004);
    QFont bold = window->font();
    bold.setBold(true);
    // The inner width must fit the "more" text measured in the bold form of the window's font.
    EXPECT_GE(popup.width() - 16 - PopupHelpWindow::kShadow,
              QFontMetrics(bold).horizontalAdvance(withTopic.MoreText));
    // The last line, right-aligned at the bottom.
    QTest::mouseClick(&popup, Qt::LeftButton, {},
                      QPoint(popup.width() - 20, popup.height() - 8 - PopupHelpWindow::kShadow));
    // A click on the last line asks for the application's help file at the entry's topic, and the
    // popup closes.
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].file, help::ApplicationHelpFile());
    EXPECT_EQ(requests.asked[0].topic, 1004);
    EXPECT_FALSE(popup.isVisible());

    ASSERT_TRUE(popupHelp->ShowHelp(Control(*window, "Task")));
    // A click on the body text closes nothing into a request: the count stays at one.
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(10, 6));  // on the text
    EXPECT_EQ(requests.asked.size(), 1u);

    ASSERT_TRUE(popupHelp->ShowHelp(Control(*window, "Task")));
    // F1 asks for the same topic as a click on the "more" line does, and closes the popup too.
    QTest::keyClick(&popup, Qt::Key_F1);
    ASSERT_EQ(requests.asked.size(), 2u);
    EXPECT_EQ(requests.asked[1].topic, 1004);
    EXPECT_FALSE(popup.isVisible());
}

}  // namespace
