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
    // SetMainWindow names the window that CentreOverMain centres over. It is set back to nullptr
    // at the end, so later tests never reach this stack window after it is destroyed.
    SetMainWindow(&main);
    struct Case {
        int width, height;
    };
    // The first two dialogs are smaller than the 610x450 main window. 701x501 and 611x451 are
    // larger, which makes the frame difference negative. Each dialog is parented to the main
    // window and deleted at the end of its loop pass.
    for (const Case& c : {Case{288, 141}, Case{283, 193}, Case{701, 501}, Case{611, 451}}) {
        QDialog dialog(&main);
        dialog.resize(c.width, c.height);
        CentreOverMain(&dialog);
        dialog.show();
        const QRect mainFrame = main.frameGeometry();
        const QRect frame = dialog.frameGeometry();
        // The trace shows the width, because each case has a different width.
        SCOPED_TRACE(c.width);
        // Halves truncated toward zero, also when the dialog is the larger.
        EXPECT_EQ(frame.left(), mainFrame.left() + (mainFrame.width() - frame.width()) / 2);
        EXPECT_EQ(frame.top(), mainFrame.top() + (mainFrame.height() - frame.height()) / 2);
    }
    SetMainWindow(nullptr);
}

// The cases are traced against the 1024x768 screen. For "right", the other window ends at
// 100+300=400, and 400+520=920 fits, so x is 400. For "left", 600+300+520 overflows, so x is
// 600-520=80. For "neither", the other window spans 100..710, leaving 314 pixels on the right and
// 100 on the left, so the dialog is flush right at 1024-520=504. For "moved up", the bottom would
// be 500+440=940, so y becomes 768-440=328.
TEST(BesidePositionTest, RightWhereThereIsRoomElseLeftElseOnTheRoomierEdge) {
    struct Case {
        const char* what;
        QRect other;
        QSize size;
        QRect screen;
        QPoint expected;
    };
    const QRect screen(0, 0, 1024, 768);
    const Case cases[] = {
        {"right", {100, 80, 300, 200}, {520, 440}, screen, {400, 80}},
        {"right, just fits", {0, 80, 504, 200}, {520, 440}, screen, {504, 80}},
        {"left", {600, 80, 300, 200}, {520, 440}, screen, {80, 80}},
        {"left, just fits", {520, 80, 300, 200}, {520, 440}, screen, {0, 80}},
        {"neither: the right edge has more room",
         {100, 80, 610, 450},
         {520, 440},
         screen,
         {504, 80}},
        {"neither: the left edge has more room", {300, 80, 610, 450}, {520, 440}, screen, {0, 80}},
        {"moved up to end on the screen", {100, 500, 300, 200}, {520, 440}, screen, {400, 328}},
        {"never above the screen", {100, -30, 300, 200}, {520, 440}, screen, {400, 0}},
        {"taller than the screen", {100, 80, 300, 200}, {520, 900}, screen, {400, 0}},
        {"wider than the screen", {100, 80, 300, 200}, {1100, 440}, screen, {0, 80}},
        {"a second screen right of the first",
         {1100, 100, 300, 200},
         {520, 440},
         {1024, 0, 1280, 1024},
         {1400, 100}},
        {"a second screen, left of the window",
         {1800, 100, 300, 200},
         {520, 440},
         {1024, 0, 1280, 1024},
         {1280, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SCOPED_TRACE labels any failure with the case's description.
        EXPECT_EQ(BesidePosition(c.other, c.size, c.screen), c.expected);
    }
}

}  // namespace
