// F1 in every window of the program opens the window's help topic, as its
// Help button or the Help menu does; a message box opens the topic of the
// window it was opened over; the help window shows the contents of its file;
// and inside a "What's this?" popup F1 only closes the popup.

#include "help/HelpKey.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMessageBox>

#include "ProgramWindows.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpWindow.h"
#include "support/HelpRequests.h"
#include "support/ModalDriver.h"
#include "ui/MessageBoxes.h"

namespace {

using help::HelpRequest;

// F1 as the keyboard sends it: to the control with the focus, else the window.
void PressF1(QWidget* window) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }
}

class HelpKeyTest : public ProgramWindowsTest {
  protected:
    void TearDown() override {
        help::PopupHelpWindow::Instance().close();
        ProgramWindowsTest::TearDown();
    }

    HelpRequests requests_;
};

TEST_F(HelpKeyTest, F1OpensTheTopicOfTheWindowItIsPressedIn) {
    struct KeyCase {
        const char* window;
        int topic;  // 0: the contents of the file the window shows
    };
    const KeyCase cases[] = {
        {"TMainScreen", 1009},  {"TTaskEditor", 1004},  {"TDateSelector", 1004},
        {"TFilterForm", 1018},  {"TAskRebuild", 1015},  {"TRebuildInd", 1015},
        {"TSplashform", 1009},  {"TReportSetup", 1007}, {"TReportPrint", 1007},
        {"TPreviewForm", 1017}, {"HelpWindow", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* window = Open(c.window);
        requests_.asked.clear();
        PressF1(window);
        ASSERT_EQ(requests_.asked.size(), 1u);
        if (c.topic) {
            EXPECT_EQ(requests_.asked[0].kind, HelpRequest::Kind::Topic);
            EXPECT_EQ(requests_.asked[0].file, QStringLiteral("ERRAN.HLP"));
            EXPECT_EQ(requests_.asked[0].topic, c.topic);
        } else {
            EXPECT_EQ(requests_.asked[0].kind, HelpRequest::Kind::Contents);
            EXPECT_EQ(requests_.asked[0].file, dir_.File(QStringLiteral("ERRAN.HLP")));
        }
    }
}

TEST_F(HelpKeyTest, F1InAMessageBoxOpensTheTopicOfTheWindowBelowIt) {
    QWidget* editor = Open("TTaskEditor");
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    EXPECT_TRUE(InModalDialog<QMessageBox>(
        [] { InfoBox(QStringLiteral("Please use the date format m/d/yy")); },
        [](QMessageBox& box) { PressF1(&box); }));
    ASSERT_EQ(requests_.asked.size(), 1u);
    EXPECT_EQ(requests_.asked[0].topic, 1004);
}

// No control has a topic of its own, so the popup offers no link and F1
// opens nothing: it closes the popup like any key.
TEST_F(HelpKeyTest, F1InAWhatsThisPopupOnlyClosesIt) {
    auto* editor = static_cast<TTaskEditor*>(Open("TTaskEditor"));
    help::PopupHelpWindow& popup = help::PopupHelpWindow::Instance();
    ASSERT_TRUE(help::PopupHelp::Of(editor)->ShowHelp(editor->Task));
    ASSERT_TRUE(popup.isVisible());
    PressF1(&popup);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(requests_.asked.empty());
}

}  // namespace
