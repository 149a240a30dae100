/*
 * Tests mouse help mode. A PopupHelp attached to a test window starts the mode, which sets an
 * override cursor and holds the mouse grab. A left click then shows the popup text for the control
 * under the pointer in the PopupHelpWindow singleton, and the mode ends. The fixture opens the
 * task editor, starts the mode with its mouse-help button, and checks that it is running.
 * ExpectEnded checks that the mode, the pointer, the editor's focus and the grab are all restored.
 * Mouse events go to the grabbing window in screen coordinates, so the mode must find the control
 * from the global position.
 */
#include "help/MouseHelpMode.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "HelpTestSupport.h"
#include "help/HelpCursor.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/PopupHelpWindow.h"

namespace {

using help::PopupHelp;
using help::PopupHelpWindow;

// A mouse event as the window system delivers it during mouse help: to the
// window holding the mouse grab, at a place given on the screen.
void SendMouse(QWidget* receiver, QEvent::Type type, Qt::MouseButton button, QPoint global) {
    // Only a press carries its button in buttons(). On a release no button is held any more, as in
    // real events.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    // The local position is computed from the global one, so both describe the same point for the
    // receiver.
    QMouseEvent event(type, receiver->mapFromGlobal(QPointF(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(receiver, &event);
}

void Click(QWidget* receiver, Qt::MouseButton button, QPoint global) {
    SendMouse(receiver, QEvent::MouseButtonPress, button, global);
    SendMouse(receiver, QEvent::MouseButtonRelease, button, global);
}

QPoint CentreOf(const QWidget* control) {
    return control->mapToGlobal(control->rect().center());
}

// The help pointer is a pixmap cursor, so its shape is BitmapCursor. Outside enabled windows the
// override becomes a plain ArrowCursor instead.
bool ShowsHelpPointer() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BitmapCursor;
}

class MouseHelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        editor_ = ShowTaskEditor();
        help_ = new PopupHelp(editor_.get(), help::TaskEditorHelp());
        task_ = Control<QLineEdit>(*editor_, "Task");
        task_->setFocus();
        // The mouse-help button starts the mode, as the windows wire it.
        QPushButton* button = Control<QPushButton>(*editor_, "MouseHelpButton");
        // Without focus, the button leaves the focus on Task, which ExpectEnded requires after the
        // mode ends.
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QPushButton::clicked, help_, &PopupHelp::StartMouseHelp);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(help_->MouseHelpRunning());
        ASSERT_TRUE(ShowsHelpPointer());
    }
    void TearDown() override {
        PopupHelpWindow::Instance().close();
        Settle();
        // Holds only if every test ends the mode, including the tests that never show a popup.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    PopupHelpWindow& Popup() { return PopupHelpWindow::Instance(); }

    // The pointer, the focus and the mode after the mode has ended.
    void ExpectEnded() {
        Settle();
        EXPECT_FALSE(help_->MouseHelpRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(editor_->focusWidget(), task_);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }

    std::unique_ptr<QDialog> editor_;
    PopupHelp* help_ = nullptr;
    QLineEdit* task_ = nullptr;
};

TEST_F(MouseHelpTest, HelpPointerIsAnArrowWithItsHotSpotAtTheTip) {
    const QCursor cursor = help::HelpCursor();
    // The hot spot is at the arrow's tip. The sampled pixels are the black tip, the white inside
    // of the arrow and a transparent corner at x=31 of a 32-pixel-wide image.
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    const QImage image = cursor.pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(2, 6), QColor(Qt::white));  // inside the arrow
    EXPECT_EQ(image.pixelColor(31, 0).alpha(), 0);
    // Ends the mode with a click outside every window, so the cursor check in TearDown holds.
    Click(editor_.get(), Qt::LeftButton, QPoint(-500, -500));
    ExpectEnded();
}

TEST_F(MouseHelpTest, LeftClickShowsTheTextOfTheControlUnderThePointerAndPressesNothing) {
    struct Case {
        const char* control;
        const char* shows;  // null: nothing
    };
    // A click ends the mode, so each case starts it again. DateFormat has no entry: it shows no
    // popup, but the click still ends the mode.
    const Case cases[] = {
        // No "What's this?" menu on the check box, but it has a text.
        {"IsDone", "Check here to mark the task as done or not"},
        {"TaskLabel", "Enter a description for the task here"},
        {"OKButton", "Click here to save changes"},
        {"DateFormat", nullptr},
    };
    QCheckBox* isDone = Control<QCheckBox>(*editor_, "IsDone");
    QSignalSpy okClicks(Control<QPushButton>(*editor_, "OKButton"), &QPushButton::clicked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Popup().close();
        if (!help_->MouseHelpRunning()) help_->StartMouseHelp();
        ASSERT_TRUE(help_->MouseHelpRunning());
        Click(editor_.get(), Qt::LeftButton, CentreOf(Control(*editor_, c.control)));
        if (c.shows) {
            ASSERT_TRUE(Popup().isVisible());
            EXPECT_EQ(Popup().Text(), QString::fromUtf8(c.shows));
            Popup().close();
        } else {
            EXPECT_FALSE(Popup().isVisible());
        }
        ExpectEnded();
    }
    // Every click is taken by the mode: the check box stays unchecked and OK never emits clicked.
    EXPECT_FALSE(isDone->isChecked());
    EXPECT_EQ(okClicks.count(), 0);
}

TEST_F(MouseHelpTest, AClickDeliveredToTheControlItselfIsTakenToo) {
    QCheckBox* isDone = Control<QCheckBox>(*editor_, "IsDone");
    // Here the click goes to the check box itself rather than to the grabbing window, and the mode
    // must still take it.
    QTest::mouseClick(isDone, Qt::LeftButton);
    EXPECT_FALSE(isDone->isChecked());
    ASSERT_TRUE(Popup().isVisible());
    EXPECT_EQ(Popup().Text(), QStringLiteral("Check here to mark the task as done or not"));
    Popup().close();
    ExpectEnded();
}

TEST_F(MouseHelpTest, EscEndsWithoutPopupAndReachesNoControlOrShortcut) {
    QSignalSpy rejected(editor_.get(), &QDialog::rejected);
    // The extra Esc shortcut shows that the key reaches the mode before shortcut handling. A zero
    // rejected count shows that the dialog's own Esc handling did not run either.
    auto* escape = new QAction(editor_.get());
    escape->setShortcut(Qt::Key_Escape);
    editor_->addAction(escape);
    QSignalSpy escapeShortcut(escape, &QAction::triggered);
    // Through the window system, as a typed key comes: shortcuts first.
    QTest::keyClick(editor_->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Popup().isVisible());
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_EQ(escapeShortcut.count(), 0);
    EXPECT_TRUE(editor_->isVisible());
    ExpectEnded();
}

TEST_F(MouseHelpTest, OtherButtonsAndKeysLeaveTheModeRunning) {
    // A right click and a letter key leave the mode running. Esc sent straight to the line edit
    // still ends it.
    Click(editor_.get(), Qt::RightButton, CentreOf(Control(*editor_, "IsDone")));
    QTest::keyClick(task_, Qt::Key_A);
    EXPECT_TRUE(help_->MouseHelpRunning());
    EXPECT_FALSE(Popup().isVisible());
    QTest::keyClick(task_, Qt::Key_Escape);
    ExpectEnded();
}

TEST_F(MouseHelpTest, LosingTheFocusEndsWithoutPopup) {
    // The new window takes activation away from the editor, and that alone must end the mode. It
    // is closed before ExpectEnded so the editor can get the focus back.
    const auto other = ShowWindow("Other", QSize(100, 100), {}, QPoint(500, 40));
    Settle();
    EXPECT_FALSE(Popup().isVisible());
    other->close();
    ExpectEnded();
}

TEST_F(MouseHelpTest, PointerIsTheHelpPointerOverEnabledWindowsOnly) {
    SendMouse(editor_.get(), QEvent::MouseMove, Qt::NoButton, CentreOf(task_));
    EXPECT_TRUE(ShowsHelpPointer());
    // Outside every window the override cursor is switched to an arrow, not removed. It returns to
    // the help pointer over the window.
    SendMouse(editor_.get(), QEvent::MouseMove, Qt::NoButton, QPoint(-500, -500));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    SendMouse(editor_.get(), QEvent::MouseMove, Qt::NoButton, CentreOf(task_));
    EXPECT_TRUE(ShowsHelpPointer());
    // A click outside every window ends the mode without a popup.
    Click(editor_.get(), Qt::LeftButton, QPoint(-500, -500));
    EXPECT_FALSE(Popup().isVisible());
    ExpectEnded();
}

TEST(MouseHelpWindows, AWindowBlockedByAModalDialogGivesNoPopup) {
    // This test needs no fixture: a main window, and a modal editor placed beside it.
    const auto main = ShowMainScreen(QPoint(0, 0));
    auto* mainHelp = new PopupHelp(main.get(), help::MainScreenHelp());
    const auto editor =
        ShowWindow("TaskEditor", QSize(200, 120),
                   {{"Task", ControlSpec::Kind::Edit, QRect(14, 30, 150, 21)}}, QPoint(650, 0));
    editor->setWindowModality(Qt::ApplicationModal);
    // Modality set on a window that is already visible takes effect only when it is shown again,
    // hence the hide and show.
    editor->hide();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    auto* editorHelp = new PopupHelp(editor.get(), help::TaskEditorHelp());
    PopupHelpWindow& popup = PopupHelpWindow::Instance();

    QWidget* notes = Control(*main, "ActiveNotes");
    // A control in a window blocked by the modal editor does not count as being in an enabled
    // window.
    EXPECT_FALSE(help::MouseHelpMode::InEnabledWindow(notes));
    EXPECT_TRUE(help::MouseHelpMode::InEnabledWindow(Control(*editor, "Task")));

    editorHelp->StartMouseHelp();
    SendMouse(editor.get(), QEvent::MouseMove, Qt::NoButton, CentreOf(notes));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // A click on the blocked window gives no popup but still ends the mode, as checked after
    // Settle.
    Click(editor.get(), Qt::LeftButton, CentreOf(notes));
    EXPECT_FALSE(popup.isVisible());
    Settle();
    EXPECT_FALSE(editorHelp->MouseHelpRunning());

    // Without the modal dialog the main window is enabled again, and a click
    // on it is answered from the main window's own texts.
    editor->close();
    // Resetting modality keeps the main window enabled once the editor has gone. The main window's
    // own PopupHelp then answers from the main screen texts.
    editor->setWindowModality(Qt::NonModal);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    mainHelp->StartMouseHelp();
    Click(main.get(), Qt::LeftButton, CentreOf(notes));
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.Text(), QStringLiteral("This shows any notes for the current task"));
    popup.close();
    Settle();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
