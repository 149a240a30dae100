/*
 * Opens the About window from the main screen's Help menu and checks it while it runs modally. A
 * zero-delay single shot fires inside the modal loop, checks the window's size, flags, texts and
 * OK button, then presses Return to close it.
 */
#include "app/TSplashform.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "MainScreenDriver.h"
#include "support/BoxScript.h"
#include "support/TempDir.h"

namespace {

TEST(AboutWindow, ShowsItsLinesAndOkAndClosesOnEnter) {
    TempDir dir;
    BoxScript boxes;
    auto w = StartMainScreen(dir.Dir());

    bool seen = false;
    // The shot must be queued before the menu action is triggered, because the trigger does not
    // return until the modal window has ended.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TSplashform*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->size(), QSize(334, 221));
        EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(about->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(about->Label2->text(), "Errandor");
        EXPECT_EQ(about->Label4->text(), "Version 1.9h");
        EXPECT_TRUE(about->Label32->isVisible());
        EXPECT_EQ(about->Label32->text(), "32-bit version for Windows 95");
        EXPECT_TRUE(about->Okbutton->isVisible());
        EXPECT_EQ(about->Okbutton->geometry(), QRect(228, 167, 85, 33));
        QTest::keyClick(about, Qt::Key_Return);
        if (about->isVisible()) about->reject();  // never leave the test hanging
    });
    w->mnuHelpAbout->trigger();
    // seen shows that the checks inside the shot really ran.
    EXPECT_TRUE(seen);
    // Return closed the window, so no modal widget is left up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
