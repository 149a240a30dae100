// The windows as a window manager frames them (run by under_openbox.sh on a
// virtual X server with openbox): the main window's outer frame is the
// designed 610 x 450 and centred, and every fixed dialog asks for a title bar
// without buttons, keeps its designed size whatever is asked of it and comes
// back when the window manager minimises it.

#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/TAskRebuild.h"
#include "app/TMainScreen.h"
#include "app/TRebuildInd.h"
#include "edit/TDateSelector.h"
#include "edit/TTaskEditor.h"
#include "filter/TFilterForm.h"
#include "print/ReportRecording.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TReportSetup.h"
#include "print/TaskRowList.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/TempDir.h"
#include "ui/MessageBoxes.h"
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

// What a fixed window showed the window manager, read once its frame is up.
struct FrameSeen {
    bool seen = false;
    std::vector<uint32_t> motifHints;
    std::vector<uint32_t> normalHints;  // WM_NORMAL_HINTS (ICCCM WM_SIZE_HINTS)
    std::vector<uint32_t> frameExtents;
    std::vector<uint32_t> allowedActions;
};

FrameSeen LookAt(const QWidget& window) {
    FrameSeen frame;
    if (!QTest::qWaitFor([&] { return !Property(window, "_NET_FRAME_EXTENTS").empty(); }, 15000))
        return frame;
    // The window manager sets the actions it allows when it frames the window.
    (void)QTest::qWaitFor([&] { return !Property(window, "_NET_WM_ALLOWED_ACTIONS").empty(); },
                          15000);
    frame.seen = true;
    frame.motifHints = Property(window, "_MOTIF_WM_HINTS");
    frame.normalHints = Property(window, "WM_NORMAL_HINTS");
    frame.frameExtents = Property(window, "_NET_FRAME_EXTENTS");
    frame.allowedActions = Property(window, "_NET_WM_ALLOWED_ACTIONS");
    return frame;
}

TEST_F(UnderWindowManager,
       EveryFixedDialogHasATitleBarAndNeitherResizesNorMaximisesNorStaysMinimised) {
    store::TodoTable table(dir_.Dir());
    print::TaskRowList rows(
        {store::Task{QStringLiteral("19980305"), QString(), QStringLiteral("Alpha")}});
    print::ReportRecording printed;  // recorded by the print status window, shown by the preview
    QPrinter printer;
    struct Case {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
        QSize client;
        bool closesItself = false;
    };
    const Case cases[] = {
        {"TTaskEditor", [] { return std::make_unique<TTaskEditor>(); }, {373, 345}},
        {"TDateSelector", [] { return std::make_unique<TDateSelector>(); }, {308, 222}},
        {"TFilterForm", [] { return std::make_unique<TFilterForm>(); }, {400, 255}},
        {"TAskRebuild", [] { return std::make_unique<TAskRebuild>(); }, {283, 193}},
        // It runs its job as soon as it is up and closes when the job ends:
        // on a table that is not open the job fails and the box saying so
        // holds it up.
        {"TRebuildInd", [&] { return std::make_unique<TRebuildInd>(table); }, {288, 141}, true},
        {"TReportSetup",
         [&] { return std::make_unique<print::TReportSetup>(table, dir_.Dir()); },
         {490, 366}},
        {"TReportPrint",
         [&] {
             auto window = std::make_unique<print::TReportPrint>(rows, printer);
             window->Options.PrintToPaper = false;
             window->PreviewStream = &printed;
             return window;
         },
         {364, 130}},
        {"TPreviewForm",
         [&] { return std::make_unique<print::TPreviewForm>(printed); },
         {608, 424}},
    };
    const MotifWmHints hints = kTitleBarOnly;
    const std::vector<uint32_t> titleBarOnly{hints.flags, hints.functions, hints.decorations,
                                             static_cast<uint32_t>(hints.inputMode), hints.status};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QDialog> dialog = c.make();
        FrameSeen frame;
        const MessageBoxHandler boxes = SetMessageBoxHandler([&](const MessageBoxRequest&) {
            if (!frame.seen) frame = LookAt(*dialog);
            return false;
        });
        dialog->show();
        if (!frame.seen) {
            FrameSeen seen = LookAt(*dialog);
            if (!frame.seen) frame = seen;
        }
        if (c.closesItself) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }));
        }
        SetMessageBoxHandler(boxes);
        ASSERT_TRUE(frame.seen);

        EXPECT_EQ(frame.motifHints, titleBarOnly);
        // The size it may take is the designed one and no other (ICCCM size
        // hints: flags, then the minimum at 5 and 6, the maximum at 7 and 8).
        ASSERT_GE(frame.normalHints.size(), 9u);
        EXPECT_TRUE(frame.normalHints[0] & (1u << 4)) << "minimum size given";
        EXPECT_TRUE(frame.normalHints[0] & (1u << 5)) << "maximum size given";
        EXPECT_EQ(QSize(frame.normalHints[5], frame.normalHints[6]), c.client);
        EXPECT_EQ(QSize(frame.normalHints[7], frame.normalHints[8]), c.client);
        ASSERT_EQ(frame.frameExtents.size(), 4u);
        EXPECT_GT(frame.frameExtents[2], 0u) << "a title bar";
        for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_EQ(
                std::count(frame.allowedActions.begin(), frame.allowedActions.end(), Atom(refused)),
                0)
                << refused;
        }
        if (c.closesItself) continue;

        // Asked to maximise, it keeps its size; openbox keeps its minimise
        // button whatever the hints say, and a minimised dialog is shown again
        // at once.
        dialog->showMaximized();
        QTest::qWait(300);
        EXPECT_EQ(dialog->size(), c.client);
        dialog->showMinimized();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dialog->isVisible() && !dialog->isMinimized(); }, 15000));
        EXPECT_EQ(dialog->size(), c.client);
        dialog->hide();
    }
}

}  // namespace
