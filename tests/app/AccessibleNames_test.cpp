// What a screen reader finds on every window of the program, through the same
// QAccessible tree the desktop's accessibility bridge reads: every window and
// every control a user can reach or work has a short name, each caption is
// tied to the control it captions, and a control with a "What's this?" text
// is described by it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QRadioButton>
#include <string>

#include "ProgramWindows.h"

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

// A name is a caption or a meaning, not a sentence.
constexpr int kLongestName = 50;

void CollectLongNames(QAccessibleInterface* node, QStringList* tooLong) {
    if (node->text(QAccessible::Name).size() > kLongestName) *tooLong << Describe(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) CollectLongNames(child, tooLong);
}

class AccessibleNamesTest : public ProgramWindowsTest {};

TEST_F(AccessibleNamesTest, EveryWindowAndEveryControlHasAShortName) {
    for (const char* name : kProgramWindows) {
        SCOPED_TRACE(name);
        QWidget* window = Open(name);
        EXPECT_FALSE(
            QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(UnnamedControls(window), QStringList());
        QStringList tooLong;
        CollectLongNames(QAccessible::queryAccessibleInterface(window), &tooLong);
        EXPECT_EQ(tooLong, QStringList());
    }
}

// A control is read by its name and described by what "What's this?" shows
// for it: its own text, the text a caption refers to, or its group's.
TEST_F(AccessibleNamesTest, ControlsAreDescribedByTheirWhatsThisTexts) {
    struct DescriptionCase {
        const char* window;
        const char* control;  // "" for the window
        const char* name;
        const char* description;
    };
    const DescriptionCase cases[] = {
        {"TMainScreen", "ActiveGrid", "Tasks",
         "This is list of TASKs for the filter you've selected.\n\nThe tasks are listed in DATE "
         "order"},
        {"TMainScreen", "ActiveNotes", "  Notes", "This shows any notes for the current task"},
        {"TMainScreen", "CloneButton", "Clone",
         "Click here to make an exact duplicate of the currently highlighted task."},
        {"TMainScreen", "Editbutton", "Edit", ""},
        {"TTaskEditor", "Task", "Adding Task", "Enter a description for the task here"},
        {"TTaskEditor", "TaskLabel", "Adding Task", "Enter a description for the task here"},
        {"TTaskEditor", "IsDone", "Done?", "Check here to mark the task as done or not"},
        {"TTaskEditor", "CalendarButton", "Calendar",
         "Click here to select a date from a calendar"},
        {"TDateSelector", "Calendar", nullptr, "Click on the date you wish to select"},
        {"TDateSelector", "PrevYear", "Previous year", "Click here to go back one year"},
        {"TFilterForm", "KeyWords", nullptr,
         "Enter any Key Words to filter on here. If you use more than one Key Word, separate "
         "them with a comma. i.e. 'Joe, Betty'."},
        {"TFilterForm", "IncludeDone", "Include tasks marked Done",
         "Select to also view the dates marked as Done."},
        {"TAskRebuild", "OKButton", "OK", "Click here to accept your selection and continue"},
        {"TReportSetup", "TitleField", "List Title",
         "Enter the title you want printed at the top of each list page here."},
        {"TReportSetup", "MouseHelpButton", "What's this?", ""},
        {"TPreviewForm", "sbZoomIn", "Zoom in", "Click here to Zoom in."},
        {"TSplashform", "", "About Errandor", ""},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.control);
        QWidget* window = Open(c.window);
        QWidget* control =
            *c.control ? window->findChild<QWidget*>(QString::fromLatin1(c.control)) : window;
        ASSERT_NE(control, nullptr);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
        if (c.name) {
            EXPECT_EQ(read->text(QAccessible::Name), QString::fromUtf8(c.name));
        }
        EXPECT_EQ(read->text(QAccessible::Description), QString::fromUtf8(c.description));
    }
    // The items of the date range group are described by the group's text.
    auto* filter = Open("TFilterForm");
    const QList<QRadioButton*> items = filter->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 7);
    for (QRadioButton* item : items)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Description),
                  "Select a range of dates to filter on, or select 'All Dates'.");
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
