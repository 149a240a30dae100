/*
 * Checks the per-window popup help tables. Window finds a WindowHelp by its window class among
 * seven tables, and TextOf returns one entry's text as UTF-8 bytes. The tests compare chosen texts
 * byte for byte and check each window's settings and counts. They check that every entry resolves
 * through FindPopupHelp to a plain text in the same window, and which text a control shows once
 * lookup walks from the control up through its parents.
 */
#include "help/PopupHelpTexts.h"

#include <gtest/gtest.h>

#include "HelpTestSupport.h"
#include "help/HelpTopics.h"
#include "help/PopupHelpLookup.h"

namespace {

using namespace help;

const WindowHelp& Window(const char* windowClass) {
    for (const WindowHelp* w :
         {&MainScreenHelp(), &TaskEditorHelp(), &DateSelectorHelp(), &FilterFormHelp(),
          &AskRebuildHelp(), &ReportSetupHelp(), &PreviewFormHelp()})
        if (w->windowClass == QLatin1String(windowClass)) return *w;
    // Records a failure but still returns a table, so the caller can go on. Later results for that
    // call then come from the main screen's table.
    ADD_FAILURE() << "no help for " << windowClass;
    return MainScreenHelp();
}

QByteArray TextOf(const char* windowClass, const char* control) {
    for (const PopupHelpEntry& e : Window(windowClass).list)
        if (e.name == QLatin1String(control)) return e.text.toUtf8();
    // Returns an empty array, so the byte comparison fails as well as this non-fatal failure being
    // recorded.
    ADD_FAILURE() << windowClass << " has no entry " << control;
    return {};
}

// Written byte by byte (0x0d 0x0a is a line break, 0x22 a double quote), so
// that a slip in the table's escapes or blanks cannot repeat itself here.
TEST(PopupHelpTexts, TrickyTextsAreExactToTheByte) {
    struct Case {
        const char* window;
        const char* control;
        QByteArray bytes;
    };
    // The expected bytes keep the texts' spacing and capitals exactly as stored. TaskLabel's raw
    // "->Task" reference is expected unresolved, because TextOf reads the table directly and does
    // not call FindPopupHelp.
    const Case cases[] = {
        {"TMainScreen", "DeleteButton",
         "Click here to delete\x20\x20the currently highlighted task.\x20"},
        {"TMainScreen", "ActiveGrid",
         "This is list of TASKs for the filter you've selected.\x0d\x0a\x0d\x0aThe tasks are "
         "listed in DATE order"},
        {"TMainScreen", "Printbutton", "CLick here to print"},
        {"TTaskEditor", "KeyWords",
         "Enter any Key Words here. A Key word is useful for later filtering of the tasks. "
         "\x0d\x0a\x0d\x0a"
         "For instance, if Joe and Betty use this program, Joe might use the Key Word\x20\x20'Joe' "
         "and Betty the Key Word 'Betty' when entering tasks. Later, they can use the Filter to "
         "view only tasks with\x20\x20Key Words of 'Joe' or \x22"
         "Betty'.\x0d\x0a\x0d\x0a"
         "Or you might divide your tasks into 'Home' and 'School', using those\x20\x20Key Words, "
         "and later use the filter to view only tasks matching one or the other.\x0d\x0a"},
        {"TFilterForm", "KeyWords",
         "Enter any Key Words to filter on here. If you use more than one Key Word, separate "
         "them with a comma. i.e. 'Joe, Betty'.\x0d\x0a"},
        {"TPreviewForm", "HelpButton",
         "Click here for general Velluma help with the Preview\x20\x20screen."},
        {"TReportSetup", "PreviewButton",
         "Click here to preview the list. (you can stop the preview whenever you like, if you "
         "only with to view 1 or 2 pages.)"},
        {"TTaskEditor", "TaskLabel", "->Task"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.window, c.control), c.bytes) << c.window << "." << c.control;
}

TEST(PopupHelpTexts, WindowSettingsFollowTheDesign) {
    struct Case {
        const char* window;
        QColor color;
        int maxWidth;
        const char* item;
        const char* mouseHelpButton;
        int topic;
        int entries;
        int menuControls;
    };
    const QColor aqua(128, 255, 255), cream(255, 255, 232);
    // Each row gives the colour, the width limit, the What's-this item name, the mouse-help button
    // name (empty for TAskRebuild), the window's topic, the number of list entries and the number
    // of controls given the What's-this menu.
    const Case cases[] = {
        {"TMainScreen", aqua, 300, "Whatsthis", "MouseHelpbutton", 1009, 9, 13},
        {"TTaskEditor", aqua, 300, "Whatsthis", "MouseHelpButton", 1004, 15, 15},
        {"TDateSelector", aqua, 300, "Whatsthis", "MouseHelpButton", 1004, 9, 9},
        {"TFilterForm", aqua, 300, "Whatsthis", "MouseHelpButton", 1018, 8, 4},
        {"TAskRebuild", aqua, 300, "Whatsthis", "", 1015, 3, 3},
        {"TReportSetup", cream, 200, "WhatsthisMenuItem", "MouseHelpButton", 1007, 10, 10},
        {"TPreviewForm", cream, 200, "WhatsthisMenuItem", "MouseHelpButton", 1017, 8, 9},
    };
    for (const Case& c : cases) {
        const WindowHelp& w = Window(c.window);
        SCOPED_TRACE(c.window);
        EXPECT_EQ(w.Color, c.color);
        EXPECT_EQ(w.MaxWidth, c.maxWidth);
        EXPECT_EQ(w.MoreText, QStringLiteral("Click here or press F1 for more..."));
        EXPECT_EQ(w.whatsThisItemName, QString::fromLatin1(c.item));
        EXPECT_EQ(w.mouseHelpButtonName, QString::fromLatin1(c.mouseHelpButton));
        EXPECT_EQ(w.topic, c.topic);
        EXPECT_EQ(int(w.list.size()), c.entries);
        EXPECT_EQ(int(w.whatsThisControls.size()), c.menuControls);
        for (const PopupHelpEntry& e : w.list) {
            // Every reference leads to a plain text of the same window.
            const auto match = FindPopupHelp(w.list, {e.name});
            ASSERT_TRUE(match.has_value()) << e.name.toStdString();
            EXPECT_FALSE(match->text.startsWith(QStringLiteral("->")));
            EXPECT_EQ(e.topic, 0);
        }
    }
}

TEST(PopupHelpTexts, LabelsShowTheirControlsTextsAndSomeControlsShowNothing) {
    struct Case {
        const WindowHelp& window;
        // Lookup falls back to parents only when the control's own chain finds nothing. The main
        // screen buttons show nothing because neither they nor Panel1 or Panel2 have an entry.
        QStringList names;  // control, then parents below the window
        const char* shows;  // null: nothing
    };
    const Case cases[] = {
        {TaskEditorHelp(), {"TaskLabel"}, "Enter a description for the task here"},
        {TaskEditorHelp(), {"IsDone"}, "Check here to mark the task as done or not"},
        {TaskEditorHelp(), {"DateFormat"}, nullptr},
        {ReportSetupHelp(),
         {"TitleFieldLabel", "ReportContentsPanel"},
         "Enter the title you want printed at the top of each list page here."},
        {ReportSetupHelp(), {"ReportContentsLabel", "ReportContentsPanel"}, nullptr},
        {MainScreenHelp(), {"Editbutton", "Panel1"}, nullptr},
        {MainScreenHelp(), {"Newbutton", "Panel1"}, nullptr},
        {MainScreenHelp(), {"Helpbutton", "Panel2"}, nullptr},
        {MainScreenHelp(), {"MouseHelpbutton", "Panel2"}, nullptr},
        // The hint label inside the key words box has no text of its own.
        {FilterFormHelp(),
         {"Label3", "KeysBox"},
         "Enter any Key Words to filter on here. If you use more than one Key Word, separate them "
         "with a comma. i.e. 'Joe, Betty'.\r\n"},
    };
    for (const Case& c : cases) {
        const auto match = FindPopupHelp(c.window.list, c.names);
        // Labels the case with the window class and the control, so a failing row can be told
        // apart.
        SCOPED_TRACE((c.window.windowClass + "." + c.names.first()).toStdString());
        if (!c.shows) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->text, QString::fromUtf8(c.shows));
    }
}

}  // namespace
