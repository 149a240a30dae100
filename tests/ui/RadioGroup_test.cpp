// The radio group made by a control table row: items laid out in the box,
// one chosen or none, and the keyboard (one tab stop, arrows that wrap).

#include "ui/RadioGroup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <algorithm>

#include "support/QtPrinting.h"
#include "ui/ControlTable.h"

namespace {

using K = ControlKind;
// The Edit rows before and after the group are its tab neighbours. The group's rectangle is the
// one the layout test checks.
const ControlRow kRows[] = {
    {K::Edit, "Before", "", 10, 5, 100, 21},
    {K::RadioGroup, "Choice", "&Choice", 10, 30, 111, 150},
    {K::Edit, "After", "", 10, 190, 100, 21},
};

class RadioGroupTest : public ::testing::Test {
  protected:
    // dialog_ is declared before controls_, so it is built first and can take the table's
    // controls.
    RadioGroupTest() : controls_(&dialog_, kRows) {
        SetUpFixedDialog(&dialog_, "Radio", QSize(200, 220));
        group_ = controls_.Get<RadioGroup>("Choice");
        // Seven items are set up front, so every test starts with the same list.
        group_->SetItems({"One", "Two", "Three", "Four", "Five", "Six", "Seven"});
    }

    // QApplication::focusWidget() follows the keyboard, so each key step is sent to whatever holds
    // focus now.
    QWidget* Focus() const { return QApplication::focusWidget(); }

    QDialog dialog_;
    ControlTable controls_;
    RadioGroup* group_;
};

TEST_F(RadioGroupTest, LaysOutItsItemsEvenlyInsideTheFrame) {
    EXPECT_EQ(group_->title(), "&Choice");
    EXPECT_EQ(group_->geometry(), QRect(10, 30, 111, 150));
    ASSERT_EQ(group_->Items().size(), 7);
    // Where the style puts what the box holds: inside the frame, below the
    // title, wherever the style draws those.
    QStyleOptionGroupBox option;
    // These are the same option fields the style uses to place the title and frame. subControlRect
    // then returns the area where the items must lie.
    option.initFrom(group_);
    option.text = group_->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect inside = group_->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxContents, group_);
    const int indicator = group_->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
    const QRect first = group_->Item(0)->geometry();
    for (int i = 0; i < 7; ++i) {
        const QRect item = group_->Item(i)->geometry();
        // The items are evenly stacked. For example, with items 20 pixels high, item 3's top is
        // first.top()+60.
        EXPECT_EQ(item.top(), first.top() + i * first.height()) << i;
        EXPECT_EQ(item.size(), first.size()) << i;
        EXPECT_TRUE(inside.contains(item)) << i;
        // Every row must be tall enough for both the radio indicator and a line of the group's
        // font.
        EXPECT_GE(item.height(), std::max(indicator, group_->fontMetrics().height())) << i;
        EXPECT_EQ(group_->Item(i)->parentWidget(), group_);
    }
}

TEST_F(RadioGroupTest, ChoosesOneItemOrNone) {
    // No item is chosen until one is set.
    EXPECT_EQ(group_->ItemIndex(), -1);
    group_->SetItemIndex(3);
    EXPECT_EQ(group_->ItemIndex(), 3);
    EXPECT_TRUE(group_->Item(3)->isChecked());
    group_->Item(5)->click();
    EXPECT_EQ(group_->ItemIndex(), 5);
    EXPECT_FALSE(group_->Item(3)->isChecked());
    // -1 and 7, which is one past the last of the seven items, both clear the choice. They do not
    // leave the earlier choice of 2 in place.
    for (int outside : {-1, 7}) {
        group_->SetItemIndex(2);
        group_->SetItemIndex(outside);
        EXPECT_EQ(group_->ItemIndex(), -1) << outside;
    }
    // Replacing the items clears the choice, even though index 0 or 1 would still exist.
    group_->SetItems({"A", "B"});
    EXPECT_EQ(group_->Items(), QStringList({"A", "B"}));
    EXPECT_EQ(group_->ItemIndex(), -1);
}

TEST_F(RadioGroupTest, IsOneTabStopOnTheChosenItemAndArrowsMoveTheChoice) {
    group_->SetItemIndex(2);
    dialog_.show();
    dialog_.activateWindow();
    // Key clicks go to the focus widget, so the window must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    auto* before = controls_.Get<QLineEdit>("Before");
    before->setFocus();
    // The group takes a single tab stop, on the chosen item 2. The next Tab leaves the group for
    // "After", and Backtab comes back to item 2.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(Focus(), group_->Item(2));
    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), controls_.Get<QLineEdit>("After"));
    QTest::keyClick(Focus(), Qt::Key_Backtab);
    EXPECT_EQ(Focus(), group_->Item(2));

    struct Step {
        Qt::Key key;
        int chosen;
    };
    // Down and Right move forward, and Up and Left move back. Up from item 0 wraps to item 6, and
    // Down from item 6 wraps to item 0. Focus follows each choice.
    const Step steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Right, 4}, {Qt::Key_Up, 3},
                          {Qt::Key_Left, 2}, {Qt::Key_Up, 1},    {Qt::Key_Up, 0},
                          {Qt::Key_Up, 6},   {Qt::Key_Down, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(Focus(), step.key);
        EXPECT_EQ(group_->ItemIndex(), step.chosen);
        EXPECT_EQ(Focus(), group_->Item(step.chosen));
    }

    // The title's accelerator goes to the chosen item; with none chosen, to
    // the first.
    group_->SetItemIndex(5);
    before->setFocus();
    // Alt+C matches the "&Choice" title.
    QTest::keyClick(&dialog_, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(Focus(), group_->Item(5));
    group_->SetItemIndex(-1);
    before->setFocus();
    // With no item chosen, Tab enters the group on the first item.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(Focus(), group_->Item(0));
}

}  // namespace
