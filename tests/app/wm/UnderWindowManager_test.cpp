// The windows as a window manager frames them (run by under_openbox.sh on a
// virtual X server with openbox): the main window's outer frame is the
// designed 610 x 450 and centred, and a fixed dialog asks for a title bar
// without buttons and comes back when the window manager minimises it.

#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <memory>
#include <vector>

#include "app/TAskRebuild.h"
#include "app/TMainScreen.h"
#include "support/BoxScript.h"
#include "support/TempDir.h"
#include "ui/WindowFrame.h"

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit values of a window property, empty when it is not set.
std::vector<uint32_t> Property(const QWidget& window, const char* name) {
    std::vector<uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(),
        xcb_get_property(Connection(), 0, static_cast<xcb_window_t>(window.winId()), Atom(name),
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

class UnderWindowManager : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Connection(), nullptr) << "needs the xcb platform";
        ASSERT_TRUE(dir_.IsValid());
    }
    TempDir dir_;
};

TEST_F(UnderWindowManager, MainWindowFrameIsTheDesignedSizeAndCentred) {
    BoxScript boxes;
    boxes.yes = {true};  // "Exit program?" at the end
    auto window = std::make_unique<TMainScreen>(dir_.Dir());
    window->show();
    // The frame's extents arrive from the window manager after the window is
    // mapped; the window places itself again then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->frameGeometry().size() != window->geometry().size(); }, 15000));
    const QRect screen = window->screen()->geometry();
    (void)QTest::qWaitFor([&] { return window->frameGeometry().size() == QSize(610, 450); }, 15000);
    EXPECT_EQ(window->frameGeometry().size(), QSize(610, 450));
    EXPECT_EQ(window->frameGeometry().topLeft(),
              QPoint((screen.width() - 610) / 2, (screen.height() - 450) / 2));
    window->close();
}

TEST_F(UnderWindowManager, FixedDialogAsksForATitleBarWithoutButtonsAndStaysShown) {
    TAskRebuild dialog;
    dialog.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Property(dialog, "_NET_FRAME_EXTENTS").empty(); }, 15000));
    const MotifWmHints hints = kTitleBarOnly;
    EXPECT_EQ(Property(dialog, "_MOTIF_WM_HINTS"),
              (std::vector<uint32_t>{hints.flags, hints.functions, hints.decorations,
                                     static_cast<uint32_t>(hints.inputMode), hints.status}));
    // The frame has a title bar, and the window manager offers neither resizing
    // nor maximising.
    EXPECT_GT(Property(dialog, "_NET_FRAME_EXTENTS").at(2), 0u);
    const std::vector<uint32_t> actions = Property(dialog, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"}) {
        EXPECT_EQ(std::count(actions.begin(), actions.end(), Atom(refused)), 0) << refused;
    }
    // Openbox keeps its minimise button whatever the hints say: a minimised
    // dialog is shown again at once.
    dialog.showMinimized();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog.isVisible() && !dialog.isMinimized(); }, 15000));
}

}  // namespace
