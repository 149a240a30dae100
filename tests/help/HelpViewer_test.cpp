/*
 * Tests the help viewer at two levels. HelpRequests records what the help entry points ask for:
 * kind, file and topic. The HelpWindowTest fixture writes a small help file into a temporary
 * directory and drives the HelpWindow singleton through ShowHelpTopic and ShowHelpContents.
 * Because every test shares that one window, TearDown closes it and settles events, so each test
 * starts with it hidden. The tests cover page text, error pages, use under a modal dialog,
 * placement beside the asking window, accelerators, and whether the open viewer keeps the event
 * loop alive.
 */
#include "help/HelpViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "HelpTestSupport.h"
#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/HelpWindow.h"
#include "support/WidgetInput.h"

namespace {

using help::HelpRequest;
using help::HelpWindow;

// Gives the path ResolveHelpFile is expected to produce for a bare name: the name joined to the
// executable's directory.
QString ProgramFile(const char* name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

// The request carries the application's help file by its bare name, unresolved, together with the
// topic number.
TEST(HelpRequests, HelpButtonsAskForTheirTopicOfTheApplicationsHelpFile) {
    HelpRequests requests;
    help::ShowApplicationHelpTopic(help::kPrintSetupTopic);
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].kind, HelpRequest::Kind::Topic);
    EXPECT_EQ(requests.asked[0].file, QStringLiteral("ERRAN.HLP"));
    EXPECT_EQ(requests.asked[0].topic, 1007);
}

// The company file is asked for by its full program-directory path, while the topic request that
// follows still names the application's file. Opening the company file therefore leaves the
// application help file unchanged, as the last check confirms.
TEST(HelpRequests, CompanyFileOpensItsContentsAndLeavesTheApplicationsFileInPlace) {
    HelpRequests requests;
    help::ShowCompanyHelp();
    help::ShowApplicationHelpTopic(help::kMainWindowTopic);
    ASSERT_EQ(requests.asked.size(), 2u);
    EXPECT_EQ(requests.asked[0].kind, HelpRequest::Kind::Contents);
    EXPECT_EQ(requests.asked[0].file, ProgramFile("QUILLON.HLP"));
    EXPECT_EQ(requests.asked[1].kind, HelpRequest::Kind::Topic);
    EXPECT_EQ(requests.asked[1].file, QStringLiteral("ERRAN.HLP"));
    EXPECT_EQ(requests.asked[1].topic, 1009);
    EXPECT_EQ(help::ApplicationHelpFile(), QStringLiteral("ERRAN.HLP"));
}

// Only bare names are resolved. A name that already has a directory is returned unchanged.
TEST(HelpRequests, BareNamesAreLookedForInTheProgramDirectory) {
    EXPECT_EQ(help::ResolveHelpFile(QStringLiteral("ERRAN.HLP")), ProgramFile("ERRAN.HLP"));
    EXPECT_EQ(help::ResolveHelpFile(QStringLiteral("/tmp/X.HLP")), QStringLiteral("/tmp/X.HLP"));
}

class HelpWindowTest : public ::testing::Test {
  protected:
    // The header line is followed by @-lines that mark the title, the contents text and each
    // topic's number and title. The '&' and the "- " line show how the page renders such text:
    // ShowsATopicByNumber expects the '&' kept and the "- " prefix dropped.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("ERRAN.HLP"));
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "ERRANDOR HELP 1\n@title Test\n@contents\nAll about it.\n"
            "@topic 1009 The main window\nThe list & its buttons.\n- New adds a task.\n"
            "@topic 1004 The task editor\nOne task at a time.\n");
    }
    // The singleton outlives each test, so it is closed here. The placement tests rely on it not
    // already being up, because once up it keeps its position.
    void TearDown() override {
        HelpWindow::Instance().close();
        Settle();
    }

    HelpWindow& Window() { return HelpWindow::Instance(); }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(HelpWindowTest, ShowsATopicByNumber) {
    help::ShowHelpTopic(path_, 1009);
    HelpWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.ShownTopic(), 1009);
    EXPECT_EQ(window.TopicTitle->text(), QStringLiteral("The main window"));
    EXPECT_EQ(window.PageText(), QStringLiteral("The list & its buttons.\nNew adds a task."));
    // The window title is the file's @title followed by " - Help".
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Test - Help"));
}

TEST_F(HelpWindowTest, ContentsListTheTopicsAndLeadToThem) {
    help::ShowHelpContents(path_);
    HelpWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.ShownTopic(), 0);
    // The contents page is the contents text, then a "Topics" heading, then the topic titles in
    // file order.
    EXPECT_EQ(window.PageText(),
              QStringLiteral("All about it.\nTopics\nThe main window\nThe task editor"));

    // A click on a topic's line opens it.
    QTextCursor found = window.Page->document()->find(QStringLiteral("The task editor"));
    ASSERT_FALSE(found.isNull());
    // Moves two characters into the found title, collapsing the selection, so the click point lies
    // inside the line's text rather than on its leading edge. cursorRect gives viewport
    // coordinates, which is why the click goes to the viewport.
    found.setPosition(found.selectionStart() + 2);
    const QPoint at = window.Page->cursorRect(found).center();
    QTest::mouseClick(window.Page->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(window.ShownTopic(), 1004);
    EXPECT_EQ(window.PageText(), QStringLiteral("One task at a time."));

    // The Contents button goes back to the contents page, reported as topic 0.
    QTest::mouseClick(window.ContentsButton, Qt::LeftButton);
    EXPECT_EQ(window.ShownTopic(), 0);
    EXPECT_TRUE(window.PageText().startsWith(QStringLiteral("All about it.")));
}

// A missing file gives an error page that names its full path and disables Contents. A missing
// topic in a readable file names the topic and the file, shows the contents below the message, and
// enables Contents again.
TEST_F(HelpWindowTest, AMissingFileOrTopicIsSaidWithTheFilesName) {
    const QString missing = dir_.filePath(QStringLiteral("QUILLON.HLP"));
    help::ShowHelpContents(missing);
    HelpWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.PageText().startsWith(QStringLiteral("The help file ") + missing +
                                             QStringLiteral(" cannot be opened")))
        << window.PageText().toStdString();
    EXPECT_FALSE(window.ContentsButton->isEnabled());

    help::ShowHelpTopic(path_, 1018);
    EXPECT_EQ(window.ShownTopic(), 0);
    EXPECT_TRUE(window.PageText().startsWith(QStringLiteral("Topic 1018 is not in the help file ") +
                                             path_ + QStringLiteral(".")))
        << window.PageText().toStdString();
    EXPECT_TRUE(window.PageText().contains(QStringLiteral("The task editor")));
    EXPECT_TRUE(window.ContentsButton->isEnabled());
}

// The key is sent to the QWindow so it passes through the application's window-level handling,
// where an application-modal dialog blocks input to other windows. A key sent to the widget
// directly would skip that check.
TEST_F(HelpWindowTest, StaysUsableWhileAModalDialogIsOpen) {
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    help::ShowHelpTopic(path_, 1004);
    HelpWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    // Input through the window system reaches the help window: Esc closes it.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
}

TEST_F(HelpWindowTest, ComesUpBesideTheWindowThatAskedAndStaysWhereItIsWhileUp) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    enum class Side { Right, Left };
    struct Case {
        const char* what;
        QRect asker;  // the asking window's client area on the screen
        bool modal;
        Side side;
    };
    // In the first case there is room to the right of a window near the left edge. In the second,
    // a 200-wide dialog ends 20 pixels short of the right edge, so the viewer has to go left.
    const Case cases[] = {
        {"right of a window with room there",
         {screen.left() + 10, screen.top() + 30, 200, 150},
         false,
         Side::Right},
        {"left of a dialog at the right edge",
         {screen.right() + 1 - 220, screen.top() + 50, 200, 150},
         true,
         Side::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog asker;
        if (c.modal) asker.setWindowModality(Qt::ApplicationModal);
        asker.setGeometry(c.asker);
        asker.show();
        asker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&asker));
        help::ShowHelpTopic(path_, 1009);
        HelpWindow& window = Window();
        ASSERT_TRUE(window.isVisible());
        const QRect beside = asker.frameGeometry();
        const QRect frame = window.frameGeometry();
        EXPECT_EQ(frame.left(),
                  c.side == Side::Right ? beside.right() + 1 : beside.left() - frame.width());
        EXPECT_EQ(frame.top(), beside.top());
        EXPECT_TRUE(screen.contains(frame));

        // Once up it stays where the user put it, whoever asks next.
        window.move(screen.topLeft() + QPoint(5, 7));
        asker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&asker));
        help::ShowHelpTopic(path_, 1004);
        EXPECT_EQ(window.frameGeometry().topLeft(), screen.topLeft() + QPoint(5, 7));
        window.close();
    }
}

TEST_F(HelpWindowTest, WithoutAWindowThatAskedComesUpCentredOnTheScreen) {
    // This needs every earlier window to be closed, which the fixture's TearDown and the other
    // tests' cleanup provide.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    help::ShowHelpContents(path_);
    HelpWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    // Centred as far as its frame could be foreseen before it had one.
    const QPoint offCentre = window.frameGeometry().center() - screen.center();
    // The tolerance allows for a frame size that could only be estimated before the window was
    // first shown.
    EXPECT_LE(offCentre.manhattanLength(), 8);
}

TEST_F(HelpWindowTest, ItsAcceleratorActsBeforeTheNextKey) {
    help::ShowHelpTopic(path_, 1009);
    HelpWindow& window = Window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Alt+C shows the contents at once, and Esc right after it closes the
    // window for good.
    TypeWithoutPause({{Qt::Key_C, Qt::AltModifier}, {Qt::Key_Escape}});
    EXPECT_EQ(window.ShownTopic(), 0);
    EXPECT_TRUE(window.PageText().startsWith(QStringLiteral("All about it.")));
    QTest::qWait(150);  // past the moment an animated click would end
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HelpWindowTest, OpenHelpDoesNotKeepTheProgramRunningAfterItsLastWindow) {
    auto main = std::make_unique<QWidget>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    help::ShowHelpTopic(path_, 1009);
    ASSERT_TRUE(Window().isVisible());
    // Closing the main window from the running loop ends the loop, as it
    // ends the program; a loop still running after 5 s returns 1.
    QTimer::singleShot(0, main.get(), &QWidget::close);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
