// A window's work started once per showing: by its first activation, or by
// the queued call after its show on a platform that does not activate it.

#include "ui/FirstActivation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

void Activate(QWidget* window) {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
}

TEST(FirstActivation, StartsOncePerShowingWhicheverComesFirst) {
    struct Case {
        const char* what;
        bool activatedAtShow;  // an activation arrives before the queued call
    };
    for (const Case& c : {Case{"activated", true}, Case{"never activated", false}}) {
        SCOPED_TRACE(c.what);
        QWidget window;
        int starts = 0;
        CallOnFirstActivation(&window, [&] { ++starts; });
        window.show();
        if (c.activatedAtShow) {
            Activate(&window);
            EXPECT_EQ(starts, 1);
        }
        QApplication::processEvents();
        EXPECT_EQ(starts, 1);
        Activate(&window);  // the user comes back to the window
        QApplication::processEvents();
        EXPECT_EQ(starts, 1);

        window.hide();
        Activate(&window);  // hidden: nothing starts
        EXPECT_EQ(starts, 1);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(starts, 2);
    }
}

TEST(FirstActivation, NothingStartsBeforeTheShowOrAfterAHideWithinTheShow) {
    QWidget window;
    int starts = 0;
    CallOnFirstActivation(&window, [&] { ++starts; });
    Activate(&window);
    QApplication::processEvents();
    EXPECT_EQ(starts, 0);
    window.show();
    window.hide();  // before the queued call ran
    QApplication::processEvents();
    EXPECT_EQ(starts, 0);
}

// A modal dialog's work runs inside its own event loop, and an activation
// while it runs (a message box closing) starts nothing again.
TEST(FirstActivation, ModalDialogStartsInsideItsLoopAndOnlyOnce) {
    QDialog dialog;
    int starts = 0;
    bool visibleAtStart = false;
    CallOnFirstActivation(&dialog, [&] {
        ++starts;
        visibleAtStart = dialog.isVisible();
        Activate(&dialog);
        QTimer::singleShot(0, &dialog, &QDialog::accept);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(visibleAtStart);
}

}  // namespace
