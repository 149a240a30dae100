// What a screen reader finds on every window of the program, through the same
// QAccessible tree the desktop's accessibility bridge reads: every control a
// user can reach or work has a name, and each caption is tied to the control
// it captions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>

#include "MainScreenDriver.h"
#include "app/TAskRebuild.h"
#include "app/TRebuildInd.h"
#include "app/TSplashform.h"
#include "edit/TDateSelector.h"
#include "edit/TTaskEditor.h"
#include "filter/TFilterForm.h"
#include "help/HelpWindow.h"
#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportRun.h"
#include "print/ReportSurface.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TReportSetup.h"
#include "print/TaskListReport.h"
#include "print/TaskRowList.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

namespace {

// Roles of the things a user works: the bridge announces them by name.
bool WorkedByTheUser(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Table:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::PageTab:
        case QAccessible::MenuItem:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

// A readable path to an interface: the object names (or classes) from the
// window down.
QString Describe(QAccessibleInterface* node) {
    QStringList path;
    for (QAccessibleInterface* at = node; at; at = at->parent()) {
        QObject* object = at->object();
        if (!object) {
            path.prepend(QStringLiteral("role %1").arg(int(at->role())));
            continue;
        }
        path.prepend(object->objectName().isEmpty()
                         ? QString::fromLatin1(object->metaObject()->className())
                         : object->objectName());
        if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) break;
    }
    return path.join(QLatin1Char('/'));
}

// Every control under `node` that takes the focus or is worked by the user
// and has no name. The cells of a table are its data, not controls: an empty
// date is an empty cell.
void CollectUnnamed(QAccessibleInterface* node, QStringList* unnamed) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->role() == QAccessible::Cell) continue;
        const bool control = child->state().focusable || WorkedByTheUser(child->role());
        if (control && child->text(QAccessible::Name).trimmed().isEmpty())
            *unnamed << Describe(child);
        CollectUnnamed(child, unnamed);
    }
}

QStringList UnnamedControls(QWidget* window) {
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(window), &unnamed);
    return unnamed;
}

std::unique_ptr<print::ReportRecording> RecordTwoPages() {
    auto recording = std::make_unique<print::ReportRecording>();
    std::vector<store::Task> tasks;
    for (int i = 1; i <= 70; ++i)
        tasks.push_back({QStringLiteral("19980305"), QString(), QStringLiteral("Task %1").arg(i)});
    print::TaskRowList rows(std::move(tasks));
    print::RecordingCanvas canvas(*recording, 600, QSizeF(8.5, 11.0));
    print::ReportSurface surface(canvas);
    print::TaskListReport report(rows, QDate(1998, 3, 5), {});
    (void)print::RunReport(surface, report, [](const QString&) {});
    return recording;
}

// Every window of the program, by class.
const char* const kWindows[] = {
    "TMainScreen", "TTaskEditor",  "TDateSelector", "TFilterForm",  "TAskRebuild", "TRebuildInd",
    "TSplashform", "TReportSetup", "TReportPrint",  "TPreviewForm", "HelpWindow",
};

class AccessibleNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Alpha", "", false, ""},
                                            {"", "09:05", "Beta", "note B", true, "home"}}));
        QApplication::setQuitOnLastWindowClosed(false);
        main_ = StartMainScreen(dir_.Dir());
        ASSERT_FALSE(main_->FirstActivation);
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(dir_.File(QStringLiteral("status.pdf")));
    }
    void TearDown() override {
        window_.reset();
        help::HelpWindow::Instance().close();
        main_.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // The window of class `name`, filled and shown as its command shows it.
    QWidget* Open(const char* name) {
        window_.reset();
        const QString window = QString::fromLatin1(name);
        if (window == QStringLiteral("TMainScreen")) return main_.get();
        if (window == QStringLiteral("HelpWindow")) {
            help::HelpWindow& help = help::HelpWindow::Instance();
            help.ShowContents(dir_.File(QStringLiteral("ERRAN.HLP")));
            return &help;
        }
        if (window == QStringLiteral("TTaskEditor")) {
            auto editor = std::make_unique<TTaskEditor>();
            editor->FillForAdd();
            window_ = std::move(editor);
        } else if (window == QStringLiteral("TDateSelector")) {
            window_ = std::make_unique<TDateSelector>();
        } else if (window == QStringLiteral("TFilterForm")) {
            window_ = std::make_unique<TFilterForm>();
        } else if (window == QStringLiteral("TAskRebuild")) {
            window_ = std::make_unique<TAskRebuild>();
        } else if (window == QStringLiteral("TRebuildInd")) {
            window_ = std::make_unique<TRebuildInd>(main_->Table());
        } else if (window == QStringLiteral("TSplashform")) {
            window_ = std::make_unique<TSplashform>();
        } else if (window == QStringLiteral("TReportSetup")) {
            window_ = std::make_unique<print::TReportSetup>(main_->Table(), dir_.Dir());
        } else if (window == QStringLiteral("TReportPrint")) {
            // Not shown: showing it runs the report.
            window_ = std::make_unique<print::TReportPrint>(rows_, printer_);
            return window_.get();
        } else if (window == QStringLiteral("TPreviewForm")) {
            if (!recording_) recording_ = RecordTwoPages();
            window_ = std::make_unique<print::TPreviewForm>(*recording_);
        }
        if (!window_) throw std::runtime_error(std::string("cannot open ") + name);
        window_->show();
        if (auto* preview = qobject_cast<print::TPreviewForm*>(window_.get())) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->FirstActivation; }));
        }
        return window_.get();
    }

    TempDir dir_;
    std::unique_ptr<TMainScreen> main_;
    std::unique_ptr<print::ReportRecording> recording_;  // outlives the preview showing it
    std::unique_ptr<QWidget> window_;
    print::TaskRowList rows_{std::vector<store::Task>{}};
    QPrinter printer_;
};

TEST_F(AccessibleNamesTest, EveryControlOfEveryWindowHasAName) {
    for (const char* name : kWindows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UnnamedControls(Open(name)), QStringList());
    }
}

// Each caption is its control's buddy: a screen reader reads the control by
// the caption's text and finds the caption as the control's label.
TEST_F(AccessibleNamesTest, CaptionsAreTiedToTheirControls) {
    struct CaptionCase {
        const char* window;
        const char* caption;
        const char* control;
    };
    const CaptionCase cases[] = {
        {"TMainScreen", "Panel4", "ActiveNotes"},
        {"TTaskEditor", "TaskLabel", "Task"},
        {"TTaskEditor", "KeyWordsLabel", "KeyWords"},
        {"TTaskEditor", "DateEditLabel", "DateEdit"},
        {"TTaskEditor", "TimeEditLabel", "TimeEdit"},
        {"TTaskEditor", "NotesLabel", "Notes"},
        {"TDateSelector", "DateLabel", "Calendar"},
        {"TReportSetup", "TitleFieldLabel", "TitleField"},
        {"HelpWindow", "TopicTitle", "Page"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.caption);
        QWidget* window = Open(c.window);
        auto* caption = window->findChild<QLabel*>(QString::fromLatin1(c.caption));
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(caption->buddy(), control);
        ASSERT_FALSE(caption->text().trimmed().isEmpty());

        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(read->text(QAccessible::Name), caption->text());
        QStringList labels;
        for (const auto& [other, relation] : read->relations(QAccessible::Label))
            labels << other->object()->objectName();
        EXPECT_EQ(labels, QStringList(caption->objectName()));
    }
}

}  // namespace
