// The context help of every window of the program, on the real windows: the
// Help buttons and the Help menu open their topics, the "What's this?" menu
// sits on each window's listed controls and nowhere else, and its popups and
// mouse help show the windows' own texts in their own colours and fonts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "MainScreenDriver.h"
#include "app/TAskRebuild.h"
#include "edit/TDateSelector.h"
#include "edit/TTaskEditor.h"
#include "filter/TFilterForm.h"
#include "help/HelpFiles.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/PopupHelpWindow.h"
#include "help/WhatsThisMenu.h"
#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportRun.h"
#include "print/ReportSurface.h"
#include "print/TPreviewForm.h"
#include "print/TReportSetup.h"
#include "print/TaskListReport.h"
#include "print/TaskRowList.h"
#include "support/HelpRequests.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "ui/FlatPictureButton.h"

namespace {

using help::HelpRequest;
using help::PopupHelpWindow;

// A window of the program and what its help is made of.
struct WindowCase {
    const char* window;  // its class
    const help::WindowHelp& (*help)();
    const char* helpButton;
    int topic;
    int fontPixels;  // the window's font: Arial, this many pixels high
};

const WindowCase kWindows[] = {
    {"TMainScreen", help::MainScreenHelp, "Helpbutton", 1009, 11},
    {"TTaskEditor", help::TaskEditorHelp, "HelpButton", 1004, 11},
    {"TDateSelector", help::DateSelectorHelp, "HelpButton", 1004, 11},
    {"TFilterForm", help::FilterFormHelp, "HelpButton", 1018, 11},
    {"TAskRebuild", help::AskRebuildHelp, "HelpButton", 1015, 11},
    {"TReportSetup", help::ReportSetupHelp, "HelpButton", 1007, 11},
    {"TPreviewForm", help::PreviewFormHelp, "HelpButton", 1017, 13},
};

const WindowCase& Window(const char* name) {
    for (const WindowCase& w : kWindows)
        if (std::strcmp(w.window, name) == 0) return w;
    throw std::runtime_error(std::string("no window ") + name);
}

const char* const kKeyWordsText =
    "Enter any Key Words to filter on here. If you use more than one Key Word, separate them "
    "with a comma. i.e. 'Joe, Betty'.\r\n";

// Processes pending events, deferred deletes included.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

template <class T = QWidget>
T* Control(const QWidget* window, const char* name) {
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return control;
}

// What a right click showed: the popup menu's name ("" for none) and, for a
// "What's this?" menu, the control it was opened on.
struct RightClickResult {
    QString menu;
    QWidget* control = nullptr;
};

// A right click on `control` as the window system reports it: to the control
// (a scroll area's viewport for a scroll area), passed on to its parents when
// the control does not take it. Whatever menu it opens is noted and closed,
// a menu running its own event loop included.
RightClickResult RightClick(QWidget* control) {
    RightClickResult seen;
    QTimer::singleShot(0, [&seen] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return;
        seen.menu = popup->objectName().isEmpty()
                        ? QString::fromLatin1(popup->metaObject()->className())
                        : popup->objectName();
        if (auto* menu = qobject_cast<help::WhatsThisMenu*>(popup)) seen.control = menu->Control();
        popup->close();
    });
    QWidget* target = control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) target = area->viewport();
    const QPoint at(target->width() / 2, target->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QCoreApplication::processEvents();
    return seen;
}

// A left click during mouse help, as the window system delivers it: to the
// window holding the mouse grab, at the centre of `control` on the screen.
void MouseHelpClick(QWidget* window, QWidget* control) {
    const QPointF global = control->mapToGlobal(QPointF(control->rect().center()));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, window->mapFromGlobal(global), global, Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    }
}

// A one-page report of three tasks, recorded for the preview.
std::unique_ptr<print::ReportRecording> RecordThreeTasks() {
    auto recording = std::make_unique<print::ReportRecording>();
    print::TaskRowList rows(
        {{QStringLiteral("19980305"), QStringLiteral("16:40"), QStringLiteral("Task 1")},
         {QStringLiteral("19980306"), QString(), QStringLiteral("Task 2")},
         {QString(), QString(), QStringLiteral("Task 3")}});
    print::RecordingCanvas canvas(*recording, 600, QSizeF(8.5, 11.0));
    print::ReportSurface surface(canvas);
    print::TaskListReport report(rows, QDate(1998, 3, 5), {});
    (void)print::RunReport(surface, report, [](const QString&) {});
    return recording;
}

// The text a control of a window shows; null: nothing.
struct TextCase {
    const char* window;
    const char* control;
    const char* shows;
};

bool ShowsHelpPointer() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BitmapCursor;
}

class ContextHelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        ASSERT_TRUE(
            WriteTasks(dir_.Dir(), {{"19980305", "09:05", "Alpha", "note A", false, "home"}}));
        // The main window's creation names the application's help file.
        help::SetApplicationHelpFile(QStringLiteral("OTHER.HLP"));
        // The test hides and shows windows one after another.
        QApplication::setQuitOnLastWindowClosed(false);
        main_ = StartMainScreen(dir_.Dir());
        ASSERT_FALSE(main_->FirstActivation);
    }

    void TearDown() override {
        PopupHelpWindow::Instance().close();
        CloseDialog();
        main_.reset();
        Settle();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // Shows the window of class `name`, active and alone on the screen, so
    // that a place on the screen finds its controls.
    QWidget* Open(const char* name) {
        CloseDialog();
        PopupHelpWindow::Instance().close();
        const QString window = QString::fromLatin1(name);
        if (window == QStringLiteral("TMainScreen")) {
            main_->show();
            Activate(main_.get());
            return main_.get();
        }
        main_->hide();
        if (window == QStringLiteral("TTaskEditor")) {
            auto editor = std::make_unique<TTaskEditor>();
            editor->FillForAdd();
            dialog_ = std::move(editor);
        } else if (window == QStringLiteral("TDateSelector")) {
            dialog_ = std::make_unique<TDateSelector>();
        } else if (window == QStringLiteral("TFilterForm")) {
            dialog_ = std::make_unique<TFilterForm>();
        } else if (window == QStringLiteral("TAskRebuild")) {
            dialog_ = std::make_unique<TAskRebuild>();
        } else if (window == QStringLiteral("TReportSetup")) {
            dialog_ = std::make_unique<print::TReportSetup>(main_->Table(), dir_.Dir());
        } else if (window == QStringLiteral("TPreviewForm")) {
            if (!recording_) recording_ = RecordThreeTasks();
            dialog_ = std::make_unique<print::TPreviewForm>(*recording_);
        }
        if (!dialog_) throw std::runtime_error(std::string("cannot open ") + name);
        dialog_->show();
        Activate(dialog_.get());
        if (auto* preview = qobject_cast<print::TPreviewForm*>(dialog_.get())) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->FirstActivation; }));
        }
        return dialog_.get();
    }

    static void Activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void CloseDialog() {
        // done() ends the preview's playback first.
        if (dialog_) dialog_->done(QDialog::Rejected);
        dialog_.reset();
    }

    PopupHelpWindow& Popup() { return PopupHelpWindow::Instance(); }

    TempDir dir_;
    std::unique_ptr<TMainScreen> main_;
    std::unique_ptr<print::ReportRecording> recording_;  // outlives the preview showing it
    std::unique_ptr<QDialog> dialog_;
    HelpRequests requests_;
};

TEST_F(ContextHelpTest, HelpButtonsAndTheHelpMenuOpenTheirTopicsOfTheApplicationsHelpFile) {
    for (const WindowCase& w : kWindows) {
        SCOPED_TRACE(w.window);
        QWidget* window = Open(w.window);
        requests_.asked.clear();
        Control<QAbstractButton>(window, w.helpButton)->click();
        ASSERT_EQ(requests_.asked.size(), 1u);
        EXPECT_EQ(requests_.asked[0].kind, HelpRequest::Kind::Topic);
        EXPECT_EQ(requests_.asked[0].file, QStringLiteral("ERRAN.HLP"));
        EXPECT_EQ(requests_.asked[0].topic, w.topic);
        EXPECT_TRUE(window->isVisible());
    }
    Open("TMainScreen");
    requests_.asked.clear();
    main_->Contents1->trigger();
    ASSERT_EQ(requests_.asked.size(), 1u);
    EXPECT_EQ(requests_.asked[0].kind, HelpRequest::Kind::Topic);
    EXPECT_EQ(requests_.asked[0].file, QStringLiteral("ERRAN.HLP"));
    EXPECT_EQ(requests_.asked[0].topic, 1009);
}

TEST_F(ContextHelpTest, CompanyEntryOpensQuillonContentsAndHelpThenOpensTheProgramsTopicAgain) {
    Open("TMainScreen");
    main_->QuillonSoftwareProducts1->trigger();
    main_->Helpbutton->click();
    ASSERT_EQ(requests_.asked.size(), 2u);
    EXPECT_EQ(requests_.asked[0].kind, HelpRequest::Kind::Contents);
    EXPECT_EQ(requests_.asked[0].file,
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("QUILLON.HLP")));
    EXPECT_EQ(requests_.asked[1].kind, HelpRequest::Kind::Topic);
    EXPECT_EQ(requests_.asked[1].file, QStringLiteral("ERRAN.HLP"));
    EXPECT_EQ(requests_.asked[1].topic, 1009);
    EXPECT_EQ(help::ApplicationHelpFile(), QStringLiteral("ERRAN.HLP"));
}

// Every control of every window, named or not (scroll bars, viewports,
// panels, the window itself): a right click opens the "What's this?" menu
// for the listed control it is part of, and no menu at all elsewhere.
TEST_F(ContextHelpTest, WhatsThisMenuSitsOnTheListedControlsAndNowhereElse) {
    for (const WindowCase& w : kWindows) {
        SCOPED_TRACE(w.window);
        QWidget* window = Open(w.window);
        const help::WindowHelp& windowHelp = w.help();
        const help::PopupHelp* popupHelp = help::PopupHelp::Of(window);
        ASSERT_NE(popupHelp, nullptr);
        EXPECT_EQ(&popupHelp->Help(), &windowHelp);
        const auto menus = window->findChildren<help::WhatsThisMenu*>();
        ASSERT_EQ(menus.size(), 1);
        EXPECT_TRUE(menus[0]->MissingControls().isEmpty())
            << menus[0]->MissingControls().join(u' ').toStdString();
        EXPECT_EQ(menus[0]->Item()->objectName(), windowHelp.whatsThisItemName);

        QList<QWidget*> controls = window->findChildren<QWidget*>();
        controls.prepend(window);
        int withMenu = 0;
        for (QWidget* control : controls) {
            if (control->window() != window) continue;
            QWidget* listed = nullptr;
            for (QWidget* c = control; c && c != window && !listed; c = c->parentWidget())
                if (windowHelp.whatsThisControls.contains(c->objectName())) listed = c;
            const RightClickResult seen = RightClick(control);
            const std::string what = control->metaObject()->className() + std::string(" ") +
                                     control->objectName().toStdString() + " in " +
                                     (listed ? listed->objectName().toStdString() : "-");
            if (listed) {
                ++withMenu;
                EXPECT_EQ(seen.menu, QStringLiteral("WhatsThisMenu")) << what;
                EXPECT_EQ(seen.control, listed) << what;
            } else {
                EXPECT_EQ(seen.menu, QString()) << what;
            }
        }
        EXPECT_GE(withMenu, windowHelp.whatsThisControls.size());
    }
    // Scroll bars are parts too: the grid's carry its menu, the preview's none.
    Open("TMainScreen");
    EXPECT_EQ(RightClick(main_->ActiveGrid->verticalScrollBar()).control, main_->ActiveGrid);
    auto* preview = qobject_cast<print::TPreviewForm*>(Open("TPreviewForm"));
    EXPECT_EQ(RightClick(preview->ScrollBox1->verticalScrollBar()).menu, QString());
}

TEST_F(ContextHelpTest, WhatsThisShowsTheTextOfTheControlInTheWindowsColourWidthAndFont) {
    const TextCase cases[] = {
        {"TTaskEditor", "TaskLabel", "Enter a description for the task here"},
        {"TReportSetup", "TitleFieldLabel",
         "Enter the title you want printed at the top of each list page here."},
        {"TMainScreen", "Newbutton", nullptr},
        {"TMainScreen", "Editbutton", nullptr},
        {"TMainScreen", "Helpbutton", nullptr},
        {"TMainScreen", "MouseHelpbutton", nullptr},
        {"TMainScreen", "ActiveGrid",
         "This is list of TASKs for the filter you've selected.\r\n\r\nThe tasks are listed in "
         "DATE order"},
        {"TReportSetup", "ReportContentsLabel", nullptr},
        {"TDateSelector", "NextYear", "Click here to advance the calendar one year"},
        {"TFilterForm", "OKButton", "Click here to accept your selection and exit"},
        {"TAskRebuild", "CancelButton", "Click here to cancel and exit"},
        {"TPreviewForm", "HelpButton",
         "Click here for general Velluma help with the Preview  screen."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.control);
        const WindowCase& w = Window(c.window);
        QWidget* window = Open(c.window);
        QWidget* control = Control(window, c.control);
        ASSERT_EQ(RightClick(control).control, control);
        // The menu was closed by RightClick; its item acts on the control it
        // was opened on, as when chosen.
        window->findChild<help::WhatsThisMenu*>()->Item()->trigger();
        if (!c.shows) {
            EXPECT_FALSE(Popup().isVisible());
            continue;
        }
        ASSERT_TRUE(Popup().isVisible());
        EXPECT_EQ(Popup().Text(), QString::fromUtf8(c.shows));
        const PopupHelpWindow::Style& style = Popup().CurrentStyle();
        EXPECT_EQ(style.Color, w.help().Color);
        EXPECT_EQ(style.MaxWidth, w.help().MaxWidth);
        EXPECT_EQ(style.font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(style.font.pixelSize(), w.fontPixels);
        EXPECT_LE(Popup().TextRect().width(), w.help().MaxWidth);
    }
}

TEST_F(ContextHelpTest, MouseHelpShowsTheTextOfTheControlClickedAndGivesTheFocusBack) {
    const TextCase cases[] = {
        // No "What's this?" menu on the check box, but a text.
        {"TTaskEditor", "IsDone", "Check here to mark the task as done or not"},
        {"TTaskEditor", "DateFormat", nullptr},
        {"TTaskEditor", "TaskLabel", "Enter a description for the task here"},
        {"TMainScreen", "ExitButton", "Click here to exit this program"},
        {"TMainScreen", "Editbutton", nullptr},
        {"TMainScreen", "Panel4", nullptr},
        {"TDateSelector", "Calendar", "Click on the date you wish to select"},
        // The filter's: a label inside the key words' box shows the box's
        // text, which is the key words' own.
        {"TFilterForm", "Label3", kKeyWordsText},
        {"TFilterForm", "IncludeDone", "Select to also view the dates marked as Done."},
        {"TReportSetup", "CancelButton",
         "Click here or press [Escape] to cancel and close this window."},
        {"TReportSetup", "ReportContentsLabel", nullptr},
        {"TPreviewForm", "sbZoomPage", "Click here to see the full page."},
        {"TPreviewForm", "PageLabel", nullptr},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.control);
        const WindowCase& w = Window(c.window);
        QWidget* window = Open(c.window);
        QWidget* focus = window->focusWidget();
        auto* button =
            Control<QAbstractButton>(window, w.help().mouseHelpButtonName.toLatin1().constData());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(help::PopupHelp::Of(window)->MouseHelpRunning());
        EXPECT_TRUE(ShowsHelpPointer());

        MouseHelpClick(window, Control(window, c.control));
        if (c.shows) {
            ASSERT_TRUE(Popup().isVisible());
            EXPECT_EQ(Popup().Text(), QString::fromUtf8(c.shows));
            EXPECT_EQ(Popup().CurrentStyle().font.pixelSize(), w.fontPixels);
        } else {
            EXPECT_FALSE(Popup().isVisible());
        }
        Popup().close();
        Settle();
        EXPECT_FALSE(help::PopupHelp::Of(window)->MouseHelpRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->focusWidget(), focus);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(ContextHelpTest, EscDuringMouseHelpShowsNothingAndPutsPointerAndFocusBack) {
    for (const WindowCase& w : kWindows) {
        const QString buttonName = w.help().mouseHelpButtonName;
        if (buttonName.isEmpty()) continue;  // the Rebuild Indexes question has none
        SCOPED_TRACE(w.window);
        QWidget* window = Open(w.window);
        QWidget* focus = window->focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::mouseClick(Control<QAbstractButton>(window, buttonName.toLatin1().constData()),
                          Qt::LeftButton);
        ASSERT_TRUE(ShowsHelpPointer());
        // Through the window system, as a typed key comes: shortcuts first.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        Settle();
        EXPECT_FALSE(Popup().isVisible());
        EXPECT_FALSE(help::PopupHelp::Of(window)->MouseHelpRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->focusWidget(), focus);
        // Esc ended mouse help only: no dialog was cancelled by it.
        EXPECT_TRUE(window->isVisible());
    }
}

}  // namespace
