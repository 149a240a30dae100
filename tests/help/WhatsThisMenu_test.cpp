/*
 * Tests the right-click "What's this?" menu that WhatsThisMenu attaches to a window's PopupHelp.
 * RightClick delivers the context-menu event the window system would send. MenuOpenedBy reports
 * the control the menu opened for, if it opened at all. The tests check the menu's single item and
 * its names, which controls the menu opens on, and that triggering the item shows the popup text
 * of the control the menu opened on, or nothing for controls without text.
 */
#include "help/WhatsThisMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "HelpTestSupport.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/PopupHelpWindow.h"

namespace {

using help::PopupHelp;
using help::PopupHelpWindow;
using help::WhatsThisMenu;

// A right click on `control` as the window system reports it: the event goes
// to the control and, when the control does not take it, on to its parents.
void RightClick(QWidget* control) {
    // Scroll areas take mouse events on their viewport, so the event is sent there instead of to
    // the frame.
    QWidget* target = control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) target = area->viewport();
    const QPoint at(target->width() / 2, target->height() / 2);
    // The event is sent at the centre of the target, with the matching global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

class WhatsThisMenuTest : public ::testing::Test {
  protected:
    // menu_ is a QPointer, so it turns null if the menu has been destroyed, and it is only closed
    // while it still exists.
    void TearDown() override {
        if (menu_) menu_->close();
        PopupHelpWindow::Instance().close();
        Settle();
    }

    // Attaches the help of `windowHelp` to `window`.
    void Attach(QWidget* window, const help::WindowHelp& windowHelp) {
        popupHelp_ = new PopupHelp(window, windowHelp);
        menu_ = new WhatsThisMenu(popupHelp_);
    }

    // Right-clicks `control`; the menu control it opened for, or null when no
    // menu opened.
    QWidget* MenuOpenedBy(QWidget* control) {
        // Closing first means a visible menu afterwards can only have come from this right click.
        menu_->close();
        RightClick(control);
        return menu_->isVisible() ? menu_->Control() : nullptr;
    }

    PopupHelp* popupHelp_ = nullptr;
    QPointer<WhatsThisMenu> menu_;
};

TEST_F(WhatsThisMenuTest, OneMenuWithOneItemNamedAsTheWindowsHelpSays) {
    const auto editor = ShowTaskEditor();
    Attach(editor.get(), help::TaskEditorHelp());
    EXPECT_EQ(menu_->objectName(), QStringLiteral("WhatsThisMenu"));
    ASSERT_EQ(menu_->actions().size(), 1);
    EXPECT_EQ(menu_->actions()[0], menu_->Item());
    EXPECT_EQ(menu_->Item()->text(), QStringLiteral("What's this?"));
    EXPECT_EQ(menu_->Item()->objectName(), QStringLiteral("Whatsthis"));
    EXPECT_TRUE(menu_->MissingControls().isEmpty())
        << menu_->MissingControls().join(' ').toStdString();
    // The editor holds exactly one QMenu among its children, so attaching the help did not add any
    // further menu.
    EXPECT_EQ(editor->findChildren<QMenu*>().size(), 1);

    const auto setup = ShowWindow("ReportSetup", QSize(490, 366), {});
    Attach(setup.get(), help::ReportSetupHelp());
    // Each window's help names its item, and the report setup window's help uses a different
    // object name.
    EXPECT_EQ(menu_->Item()->objectName(), QStringLiteral("WhatsthisMenuItem"));
    // A window without the listed controls is a design fault to report.
    EXPECT_EQ(menu_->MissingControls(), help::ReportSetupHelp().whatsThisControls);
}

TEST_F(WhatsThisMenuTest, OpensOnTheListedControlsOnly) {
    const auto editor = ShowTaskEditor();
    Attach(editor.get(), help::TaskEditorHelp());
    // Every control in the list opens the menu for itself, while the unlisted controls and the
    // bare window open none.
    for (const QString& name : help::TaskEditorHelp().whatsThisControls) {
        QWidget* control = Control(*editor, name.toLatin1().constData());
        EXPECT_EQ(MenuOpenedBy(control), control) << name.toStdString();
    }
    for (const char* name : {"IsDone", "DateFormat", "TimeFormat"})
        EXPECT_EQ(MenuOpenedBy(Control(*editor, name)), nullptr) << name;
    EXPECT_EQ(MenuOpenedBy(editor.get()), nullptr);
}

TEST_F(WhatsThisMenuTest, ItemShowsThePopupForTheControlItWasOpenedOn) {
    const auto editor = ShowTaskEditor();
    Attach(editor.get(), help::TaskEditorHelp());
    PopupHelpWindow& popup = PopupHelpWindow::Instance();

    struct Case {
        const char* control;
        const char* shows;
    };
    const Case cases[] = {
        {"TaskLabel", "Enter a description for the task here"},
        {"Notes", "Enter any notes about this task here"},
        {"TimeEditLabel", "Enter the time here (HH:MMam/pm)"},
        {"MouseHelpButton", nullptr},
    };
    // For each case, the menu is opened on the control and its item is triggered. The menu is then
    // closed and the test settles before it checks the popup.
    for (const Case& c : cases) {
        popup.close();
        ASSERT_EQ(MenuOpenedBy(Control(*editor, c.control)), Control(*editor, c.control));
        menu_->Item()->trigger();
        menu_->close();
        Settle();
        // A case with no text expects the item to show nothing.
        if (!c.shows) {
            EXPECT_FALSE(popup.isVisible()) << c.control;
            continue;
        }
        ASSERT_TRUE(popup.isVisible()) << c.control;
        EXPECT_EQ(popup.Text(), QString::fromUtf8(c.shows));
    }
}

// The toolbar buttons open the menu, but their item leaves the popup hidden. A listed control with
// text, ActiveNotes, shows its text.
TEST_F(WhatsThisMenuTest, ToolBarButtonsWithoutTextShowNothing) {
    const auto main = ShowMainScreen();
    Attach(main.get(), help::MainScreenHelp());
    EXPECT_TRUE(menu_->MissingControls().isEmpty())
        << menu_->MissingControls().join(' ').toStdString();
    PopupHelpWindow& popup = PopupHelpWindow::Instance();
    for (const char* name : {"Editbutton", "Newbutton", "Helpbutton", "MouseHelpbutton"}) {
        popup.close();
        ASSERT_NE(MenuOpenedBy(Control(*main, name)), nullptr) << name;
        menu_->Item()->trigger();
        EXPECT_FALSE(popup.isVisible()) << name;
    }
    // The panels themselves carry no menu.
    EXPECT_EQ(MenuOpenedBy(Control(*main, "Panel1")), nullptr);

    popup.close();
    ASSERT_NE(MenuOpenedBy(Control(*main, "ActiveNotes")), nullptr);
    menu_->Item()->trigger();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.Text(), QStringLiteral("This shows any notes for the current task"));
}

}  // namespace
