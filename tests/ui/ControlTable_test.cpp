// Dialogs laid out from a table of controls: every kind, parents, flags, the
// tab order of the rows, the buttons that close the dialog, and the names a
// screen reader gives the controls.

#include "ui/ControlTable.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "support/QtPrinting.h"
#include "ui/ButtonPictures.h"

namespace {

using K = ControlKind;
// Each row gives kind, object name, text, x, y, width, height, then optionally the name of its
// parent row, flags, font and picture. A row with a parent is placed in that parent's coordinates,
// so KeyWords at 6,23 sits inside KeysBox. The rows are listed in the tab order the next tests
// expect.
const ControlRow kRows[] = {
    {K::Label, "Title", "A title", 10, 5, 0, 0, "", kSizeToText, {kArial, 16, FontStyle::Bold}},
    {K::GroupBox, "KeysBox", "&Keys", 10, 30, 200, 70},
    {K::Edit, "KeyWords", "home", 6, 23, 180, 21, "KeysBox"},
    {K::Label, "Hint", "(separate keys with commas)", 10, 44, 150, 14, "KeysBox", kCentred},
    {K::CheckBox, "IncludeDone", "&Include done", 10, 110, 150, 17},
    {K::CheckBox, "PrintCheckBox", "Print Checkbox", 93, 110, 91, 17},
    {K::Memo, "Notes", "a note", 160, 100, 70, 50},
    {K::Panel, "Panel1", "", 0, 130, 220, 20},
    {K::ProgressBar, "Gauge1", "", 2, 2, 100, 16, "Panel1", kHidden},
    {K::SpeedButton, "sbZoomIn", "", 110, 0, 25, 20, "Panel1", kNoFlags, {}, pictures::Ok},
    {K::ScrollBox, "ScrollBox1", "", 220, 0, 20, 20},
    {K::Button, "OKButton", "OK", 10, 160, 54, 33, "", kDefault | kClosesOk, {}, pictures::Ok},
    {K::Button, "HelpButton", "Help", 70, 160, 56, 33, "", kNoTabStop, {}, pictures::Help},
    {K::Button, "CancelButton", "Cancel", 140, 160, 66, 33, "", kClosesCancel},
};

class ControlTableTest : public ::testing::Test {
  protected:
    ControlTableTest() : controls_(&dialog_, kRows) {
        SetUpFixedDialog(&dialog_, "Table", QSize(240, 200));
    }
    // Declared before controls_ so the dialog exists when the table builds its controls on it:
    // members are built in declaration order, not in the order of the initialiser list.
    QDialog dialog_;
    ControlTable controls_;
};

TEST_F(ControlTableTest, MakesEachRowAsDeclared) {
    EXPECT_EQ(dialog_.windowTitle(), "Table");
    EXPECT_EQ(dialog_.size(), QSize(240, 200));
    EXPECT_FALSE(dialog_.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog_.font().family(), "Arial");
    EXPECT_EQ(dialog_.font().pixelSize(), 11);

    auto* title = controls_.Get<QLabel>("Title");
    EXPECT_EQ(title->objectName(), "Title");
    EXPECT_EQ(title->text(), "A title");
    EXPECT_EQ(title->pos(), QPoint(10, 5));
    // Title has width and height 0 with kSizeToText, so it takes its size hint rather than a zero
    // size.
    EXPECT_EQ(title->size(), title->sizeHint());
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pixelSize(), 16);

    auto* box = controls_.Get<QGroupBox>("KeysBox");
    EXPECT_EQ(box->title(), "&Keys");
    EXPECT_EQ(box->geometry(), QRect(10, 30, 200, 70));
    auto* edit = controls_.Get<QLineEdit>("KeyWords");
    EXPECT_EQ(edit->parentWidget(), box);
    EXPECT_EQ(edit->geometry(), QRect(6, 23, 180, 21));
    EXPECT_EQ(edit->text(), "home");
    EXPECT_EQ(controls_.Get<QLabel>("Hint")->alignment(), Qt::AlignCenter);
    EXPECT_EQ(controls_.Get<QCheckBox>("IncludeDone")->text(), "&Include done");
    auto* memo = controls_.Get<QPlainTextEdit>("Notes");
    EXPECT_EQ(memo->toPlainText(), "a note");
    EXPECT_EQ(memo->geometry(), QRect(160, 100, 70, 50));
    // A memo row keeps its vertical scroll bar shown even while its text fits.
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A check box holds its text in the width it was designed with.
    auto* check = controls_.Get<QCheckBox>("PrintCheckBox");
    // Asks the style where the box's text starts, after the indicator and spacing, then requires
    // that start plus the text's width to fit inside the 91 pixels the row declares.
    QStyleOptionButton option;
    option.initFrom(check);
    option.text = check->text();
    const QRect text = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    EXPECT_LE(text.left() + check->fontMetrics().horizontalAdvance(check->text()), check->width());

    auto* gauge = controls_.Get<QProgressBar>("Gauge1");
    EXPECT_EQ(gauge->parentWidget(), controls_.Get<QFrame>("Panel1"));
    EXPECT_TRUE(gauge->isHidden());
    // A progress bar row runs from 0 to 100 and draws its percentage, which the ProgressBarRow
    // test at the end of this file relies on.
    EXPECT_EQ(gauge->maximum(), 100);
    EXPECT_TRUE(gauge->isTextVisible());

    auto* speed = controls_.Get<QToolButton>("sbZoomIn");
    EXPECT_EQ(speed->geometry(), QRect(110, 0, 25, 20));
    EXPECT_FALSE(speed->icon().isNull());
    // Speed buttons and scroll boxes take no focus, so they drop out of the tab walk in the next
    // test.
    EXPECT_EQ(speed->focusPolicy(), Qt::NoFocus);
    auto* scrollBox = controls_.Get<QScrollArea>("ScrollBox1");
    EXPECT_EQ(scrollBox->geometry(), QRect(220, 0, 20, 20));
    EXPECT_EQ(scrollBox->focusPolicy(), Qt::NoFocus);

    auto* ok = controls_.Get<QPushButton>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->icon().isNull());
    auto* help = controls_.Get<QPushButton>("HelpButton");
    // kNoTabStop removes Tab focus and also turns autoDefault off, so the button never takes the
    // default role from OK.
    EXPECT_FALSE(help->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(help->autoDefault());
    EXPECT_FALSE(controls_.Get<QPushButton>("CancelButton")->isDefault());
}

TEST_F(ControlTableTest, TabGoesThroughTheRowsInOrder) {
    dialog_.show();
    controls_.Get<QLineEdit>("KeyWords")->setFocus();
    QStringList order;
    QWidget* at = controls_.Get<QLineEdit>("KeyWords");
    // Walks the focus chain six stops from KeyWords, skipping any widget Tab would not stop at:
    // one without Tab focus, such as a label, HelpButton or the speed button, or one hidden within
    // the dialog, such as Gauge1. The chain is circular and KeyWords itself qualifies, so the
    // inner loop always finds a stop.
    for (int i = 0; i < 6; ++i) {
        order << at->objectName();
        at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(&dialog_))
            at = at->nextInFocusChain();
    }
    EXPECT_EQ(order, QStringList({"KeyWords", "IncludeDone", "PrintCheckBox", "Notes", "OKButton",
                                  "CancelButton"}));

    // Tab leaves a memo instead of going into its text.
    dialog_.activateWindow();
    // Key clicks only go through focus handling in the active window, so the test waits for
    // activation before pressing Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    auto* memo = controls_.Get<QPlainTextEdit>("Notes");
    memo->setFocus();
    // Tab in the memo must move the focus on to OKButton and leave the memo's text as it was, with
    // no tab character typed into it.
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controls_.Get<QPushButton>("OKButton"));
    EXPECT_EQ(memo->toPlainText(), "a note");
}

TEST_F(ControlTableTest, ButtonsCloseTheDialogAsDeclared) {
    // Each exec() runs a modal loop; the zero-delay timer fires inside it and clicks the button,
    // so kClosesOk ends the loop with Accepted and kClosesCancel with Rejected.
    QTimer::singleShot(0, &dialog_, [&] { controls_.Get<QPushButton>("OKButton")->click(); });
    EXPECT_EQ(dialog_.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &dialog_, [&] { controls_.Get<QPushButton>("CancelButton")->click(); });
    EXPECT_EQ(dialog_.exec(), QDialog::Rejected);
    bool open = false;
    // HelpButton has no closing flag: the dialog must still be visible right after its click, and
    // the lambda rejects it so that exec() returns.
    QTimer::singleShot(0, &dialog_, [&] {
        controls_.Get<QPushButton>("HelpButton")->click();
        open = dialog_.isVisible();
        dialog_.reject();
    });
    dialog_.exec();
    EXPECT_TRUE(open);
}

// A screen reader names a control by its own caption, by the label that
// captions it, or by what its picture means; a label that captions nothing
// names nothing.
TEST(ControlTableNames, ControlsAreNamedByCaptionLabelOrPicture) {
    // kCaptionsNext makes TitleFieldLabel the buddy of the row after it, TitleField; Hint has no
    // such flag, so the Other edit after it gets no caption and no name.
    const ControlRow rows[] = {
        {K::Label, "TitleFieldLabel", "List Title", 7, 6, 0, 0, "", kSizeToText | kCaptionsNext},
        {K::Edit, "TitleField", "Errandor", 7, 23, 200, 21},
        {K::Label, "Hint", "(a hint)", 7, 50, 0, 0, "", kSizeToText},
        {K::Edit, "Other", "", 7, 70, 200, 21},
        {K::Button, "HelpButton", "&Help", 7, 100, 56, 33, "", kNoFlags, {}, pictures::Help},
        {K::Button, "MouseHelpButton", "", 70, 100, 32, 33, "", kNoFlags, {}, pictures::MouseHelp},
        {K::SpeedButton, "sbZoomIn", "", 110, 100, 25, 25, "", kNoFlags, {}, pictures::ZoomIn},
    };
    QDialog dialog;
    const ControlTable controls(&dialog, rows);
    EXPECT_EQ(controls.Get<QLabel>("TitleFieldLabel")->buddy(),
              controls.Get<QLineEdit>("TitleField"));
    EXPECT_EQ(controls.Get<QLabel>("Hint")->buddy(), nullptr);

    // The expected names: the buddy label's text, nothing for an uncaptioned edit, a button's
    // caption without its '&' marker, and for picture-only buttons the meaning of the picture.
    const struct {
        const char* control;
        const char* name;
    } cases[] = {
        {"TitleField", "List Title"},        {"Other", ""},           {"HelpButton", "Help"},
        {"MouseHelpButton", "What's this?"}, {"sbZoomIn", "Zoom in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = controls.Get<QWidget>(c.control);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name),
                  QString::fromUtf8(c.name));
    }
}

}  // namespace

// The percentage is drawn black on the filled part as on the empty part: no
// light text pixel lies in the middle of the bar at any value.
TEST(ProgressBarRow, PrintsItsPercentageInBlackAtEveryValue) {
    QDialog dialog;
    const ControlRow rows[] = {{K::ProgressBar, "Gauge1", "", 0, 0, 258, 43}};
    ControlTable controls(&dialog, rows);
    auto* gauge = controls.Get<QProgressBar>("Gauge1");
    for (int value : {0, 40, 50, 75, 100}) {
        SCOPED_TRACE(value);
        gauge->setValue(value);
        const QImage shot = gauge->grab().toImage();
        // The checked area is the size of the percentage text plus 2 pixels on each side, centred
        // on the bar where the centred percentage lies.
        const QRect text = gauge->fontMetrics().boundingRect(gauge->text());
        const QRect middle(QPoint(0, 0), text.size() + QSize(4, 4));
        int dark = 0;
        int light = 0;
        for (int y = 0; y < middle.height(); ++y) {
            for (int x = 0; x < middle.width(); ++x) {
                const QPoint at = gauge->rect().center() - middle.center() + QPoint(x, y);
                const QColor c = shot.pixelColor(at);
                // Dark pixels prove the text was drawn at all, even at 0 % where nothing is
                // filled.
                if (c.lightness() < 60) ++dark;
                // Lighter than the fill and off the white background: light text.
                if (c.lightness() > 200 && c.saturation() < 30 &&
                    at.x() < gauge->width() * value / 100)
                    ++light;
            }
        }
        // The filled part is taken as the pixels left of width * value / 100 in integer
        // arithmetic: at 40 that is 258 * 40 / 100 = 103, so only x below 103 can count as light
        // text, and at 0 none can.
        EXPECT_GT(dark, 10);
        EXPECT_EQ(light, 0);
    }
}
