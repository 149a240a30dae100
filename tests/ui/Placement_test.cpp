// Placing dialogs over the main window.

#include "ui/Placement.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>

namespace {

TEST(CentreOverMainTest, CentresTheOuterFrameOverTheMainWindow) {
    QMainWindow main;
    main.setGeometry(100, 80, 610, 450);
    main.show();
    SetMainWindow(&main);
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{288, 141}, Case{283, 193}, Case{701, 501}, Case{611, 451}}) {
        QDialog dialog(&main);
        dialog.resize(c.width, c.height);
        CentreOverMain(&dialog);
        dialog.show();
        const QRect mainFrame = main.frameGeometry();
        const QRect frame = dialog.frameGeometry();
        SCOPED_TRACE(c.width);
        // Halves truncated toward zero, also when the dialog is the larger.
        EXPECT_EQ(frame.left(), mainFrame.left() + (mainFrame.width() - frame.width()) / 2);
        EXPECT_EQ(frame.top(), mainFrame.top() + (mainFrame.height() - frame.height()) / 2);
    }
    SetMainWindow(nullptr);
}

}  // namespace
