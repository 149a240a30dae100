/*
 * Each window's WindowHelp is a function-local static: it is built on its first call and the same
 * object is returned for the rest of the run. PopupHelp relies on this when it keeps only a
 * reference. Names in each list are compared with == in a linear scan, so they must match a
 * control's objectName exactly, case included. A text beginning with "->" is a reference that is
 * resolved only against the same window's list. Two popup colours are shared across the windows.
 * The settings that follow the list are passed unchanged to PopupHelp.
 */
#include "help/PopupHelpTexts.h"

#include "help/HelpTopics.h"

namespace help {

namespace {

// Popup colours as the windows' designs store them (0x00BBGGRR).
const QColor kAqua(128, 255, 255);   // 16777088
// kCream is used only by ReportSetupHelp and PreviewFormHelp, which pair it with a narrower line
// width of 200.
const QColor kCream(255, 255, 232);  // 15269887

}  // namespace

// In ActiveGrid and Filterbutton, each "\r\n\r\n" becomes two line separators in LayOutText, so a
// blank line appears between the paragraphs. Editbutton, Newbutton, Helpbutton and MouseHelpbutton
// have no entry here. A click on one of them shows a popup only if a parent between it and the
// window has a text.
const WindowHelp& MainScreenHelp() {
    static const WindowHelp help{
        QStringLiteral("TMainScreen"),
        {
            {QStringLiteral("ActiveGrid"),
             QStringLiteral("This is list of TASKs for the filter you've selected.\r\n\r\nThe "
                            "tasks are listed in DATE order")},
            {QStringLiteral("ActiveNotes"),
             QStringLiteral("This shows any notes for the current task")},
            {QStringLiteral("CalendarButton"),
             QStringLiteral("Click here to pop up a calendar. Select a date, and you will be taken "
                            "to the task which most closely matches that date.")},
            {QStringLiteral("CloneButton"),
             QStringLiteral(
                 "Click here to make an exact duplicate of the currently highlighted task.")},
            {QStringLiteral("DeleteButton"),
             QStringLiteral("Click here to delete  the currently highlighted task. ")},
            {QStringLiteral("DoneToggleButton"),
             QStringLiteral("Click here to toggle the DONE status to yes or no.")},
            {QStringLiteral("ExitButton"), QStringLiteral("Click here to exit this program")},
            {QStringLiteral("Filterbutton"),
             QStringLiteral("Click here to set a filter for only the tasks you wish to "
                            "see.\r\n\r\nThe filter can include a date range, a key word or key "
                            "words, and whether or not to view tasks marked 'done'.")},
            {QStringLiteral("Printbutton"), QStringLiteral("CLick here to print")},
        },
        kAqua,
        300,
        QString::fromLatin1(kMoreText),
        QStringLiteral("Whatsthis"),
        {QStringLiteral("ActiveGrid"), QStringLiteral("ActiveNotes"), QStringLiteral("Editbutton"),
         QStringLiteral("Newbutton"), QStringLiteral("CloneButton"), QStringLiteral("DeleteButton"),
         QStringLiteral("Filterbutton"), QStringLiteral("DoneToggleButton"),
         QStringLiteral("Printbutton"), QStringLiteral("CalendarButton"),
         QStringLiteral("Helpbutton"), QStringLiteral("MouseHelpbutton"),
         QStringLiteral("ExitButton")},
        QStringLiteral("MouseHelpbutton"),
        kMainWindowTopic,
    };
    // This returns the static, so every PopupHelp built from MainScreenHelp shares one object.
    return help;
}

// Each "...Label" entry is a reference. For TaskLabel, FindEntry finds "->Task", mid(2) gives
// "Task", and that entry's plain text is the match at level 0. The popup shows the description
// text but is placed at the label's own rectangle. Labels normally take no focus and are no
// buttons, so listing them here is what gets them an accessible description. MouseHelpButton has
// no entry.
const WindowHelp& TaskEditorHelp() {
    static const WindowHelp help{
        QStringLiteral("TTaskEditor"),
        {
            {QStringLiteral("CalendarButton"),
             QStringLiteral("Click here to select a date from a calendar")},
            {QStringLiteral("CancelButton"), QStringLiteral("Click here to cancel and exit")},
            {QStringLiteral("DateEdit"),
             QStringLiteral("Enter the date here (format will depend upon your Windows settings)")},
            {QStringLiteral("DateEditLabel"), QStringLiteral("->DateEdit")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Windows help with this program")},
            {QStringLiteral("IsDone"),
             QStringLiteral("Check here to mark the task as done or not")},
            {QStringLiteral("KeyWords"),
             QStringLiteral("Enter any Key Words here. A Key word is useful for later filtering of "
                            "the tasks. \r\n\r\nFor instance, if Joe and Betty use this program, "
                            "Joe might use the Key Word  'Joe' and Betty the Key Word 'Betty' when "
                            "entering tasks. Later, they can use the Filter to view only tasks "
                            "with  Key Words of 'Joe' or \"Betty'.\r\n\r\nOr you might divide your "
                            "tasks into 'Home' and 'School', using those  Key Words, and later use "
                            "the filter to view only tasks matching one or the other.\r\n")},
            {QStringLiteral("KeyWordsLabel"), QStringLiteral("->KeyWords")},
            {QStringLiteral("Notes"), QStringLiteral("Enter any notes about this task here")},
            {QStringLiteral("NotesLabel"), QStringLiteral("->Notes")},
            {QStringLiteral("OKButton"), QStringLiteral("Click here to save changes")},
            {QStringLiteral("Task"), QStringLiteral("Enter a description for the task here")},
            {QStringLiteral("TaskLabel"), QStringLiteral("->Task")},
            {QStringLiteral("TimeEdit"), QStringLiteral("Enter the time here (HH:MMam/pm)")},
            {QStringLiteral("TimeEditLabel"), QStringLiteral("->TimeEdit")},
        },
        kAqua,
        300,
        QString::fromLatin1(kMoreText),
        QStringLiteral("Whatsthis"),
        {QStringLiteral("NotesLabel"), QStringLiteral("TaskLabel"), QStringLiteral("KeyWordsLabel"),
         QStringLiteral("DateEditLabel"), QStringLiteral("TimeEditLabel"), QStringLiteral("Notes"),
         QStringLiteral("Task"), QStringLiteral("TimeEdit"), QStringLiteral("DateEdit"),
         QStringLiteral("KeyWords"), QStringLiteral("OKButton"), QStringLiteral("CancelButton"),
         QStringLiteral("HelpButton"), QStringLiteral("MouseHelpButton"),
         QStringLiteral("CalendarButton")},
        QStringLiteral("MouseHelpButton"),
        kTaskEditorTopic,
    };
    // This returns the same object on every call, which PopupHelp needs because it stores only a
    // reference.
    return help;
}

// A control inside the one named Calendar that has no entry of its own falls back to Calendar's
// text at level 1. Its popup is then placed at Calendar's rectangle.
const WindowHelp& DateSelectorHelp() {
    static const WindowHelp help{
        QStringLiteral("TDateSelector"),
        {
            {QStringLiteral("Calendar"), QStringLiteral("Click on the date you wish to select")},
            {QStringLiteral("CancelButton"),
             QStringLiteral("Click here to cancel your selection and exit")},
            {QStringLiteral("CurrentDate"),
             QStringLiteral("Click here to position the calendar at today's date")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Windows help with this program")},
            {QStringLiteral("NextMonth"),
             QStringLiteral("Click here to advance the calendar one month")},
            {QStringLiteral("NextYear"),
             QStringLiteral("Click here to advance the calendar one year")},
            {QStringLiteral("OKButton"),
             QStringLiteral("Click here to accept your selection and exit")},
            {QStringLiteral("PrevMonth"), QStringLiteral("Click here to go back one month")},
            {QStringLiteral("PrevYear"), QStringLiteral("Click here to go back one year")},
        },
        kAqua,
        300,
        QString::fromLatin1(kMoreText),
        QStringLiteral("Whatsthis"),
        {QStringLiteral("PrevYear"), QStringLiteral("PrevMonth"), QStringLiteral("CurrentDate"),
         QStringLiteral("NextMonth"), QStringLiteral("NextYear"), QStringLiteral("OKButton"),
         QStringLiteral("CancelButton"), QStringLiteral("HelpButton"),
         QStringLiteral("MouseHelpButton")},
        QStringLiteral("MouseHelpButton"),
        kDateSelectorTopic,
    };
    // This returns the same object on every call.
    return help;
}

// KeysBox refers to this list's own KeyWords entry. Its popup shows the filter text, never
// TaskEditorHelp's KeyWords text, because references never leave the list they are in.
const WindowHelp& FilterFormHelp() {
    static const WindowHelp help{
        QStringLiteral("TFilterForm"),
        {
            {QStringLiteral("CancelButton"),
             QStringLiteral("Click here to cancel your selection and exit")},
            {QStringLiteral("DateFilter"),
             QStringLiteral("Select a range of dates to filter on, or select 'All Dates'.")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Windows help with this program")},
            {QStringLiteral("IncludeDone"),
             QStringLiteral("Select to also view the dates marked as Done.")},
            {QStringLiteral("KeysBox"), QStringLiteral("->KeyWords")},
            {QStringLiteral("KeyWords"),
             QStringLiteral("Enter any Key Words to filter on here. If you use more than one Key "
                            "Word, separate them with a comma. i.e. 'Joe, Betty'.\r\n")},
            {QStringLiteral("OKButton"),
             QStringLiteral("Click here to accept your selection and exit")},
            {QStringLiteral("ResetButton"),
             QStringLiteral(
                 "Click here to reset the filter back to its defaults - which is all tasks.")},
        },
        kAqua,
        300,
        QString::fromLatin1(kMoreText),
        QStringLiteral("Whatsthis"),
        {QStringLiteral("OKButton"), QStringLiteral("HelpButton"),
         QStringLiteral("MouseHelpButton"), QStringLiteral("CancelButton")},
        QStringLiteral("MouseHelpButton"),
        kFilterTopic,
    };
    // This returns the same object on every call.
    return help;
}

// This window has only three entries and no references. Every other control falls back to a
// parent's text or shows nothing.
const WindowHelp& AskRebuildHelp() {
    static const WindowHelp help{
        QStringLiteral("TAskRebuild"),
        {
            {QStringLiteral("CancelButton"), QStringLiteral("Click here to cancel and exit")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Windows help with this program")},
            {QStringLiteral("OKButton"),
             QStringLiteral("Click here to accept your selection and continue")},
        },
        kAqua,
        300,
        QString::fromLatin1(kMoreText),
        QStringLiteral("Whatsthis"),
        {QStringLiteral("OKButton"), QStringLiteral("HelpButton"), QStringLiteral("CancelButton")},
        QString(),
        kRebuildIndexesTopic,
    };
    // This returns the same object on every call.
    return help;
}

// MaxWidth 200 wraps each popup line at 200 pixels instead of 300, so longer texts such as
// PrintCheckBox take more lines. ReportContentsLabel has no entry, and TitleFieldLabel refers on
// to TitleField.
const WindowHelp& ReportSetupHelp() {
    static const WindowHelp help{
        QStringLiteral("TReportSetup"),
        {
            {QStringLiteral("CancelButton"),
             QStringLiteral("Click here or press [Escape] to cancel and close this window.")},
            {QStringLiteral("DoubleSpace"),
             QStringLiteral("Select this option to use double-space printing")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Windows help with this program")},
            {QStringLiteral("PreviewButton"),
             QStringLiteral("Click here to preview the list. (you can stop the preview whenever "
                            "you like, if you only with to view 1 or 2 pages.)")},
            {QStringLiteral("PrintCheckBox"),
             QStringLiteral("Select this option to also print a small checkbox next to each task "
                            "(for your use in checking them off)")},
            {QStringLiteral("PrintMemoBox"),
             QStringLiteral("Select this option to also print the notes information")},
            {QStringLiteral("PrintNow"), QStringLiteral("Click here to print the list now.")},
            {QStringLiteral("PrintSetup"),
             QStringLiteral("Click here to set up the printer prior to printing the list.")},
            {QStringLiteral("TitleField"),
             QStringLiteral("Enter the title you want printed at the top of each list page here.")},
            {QStringLiteral("TitleFieldLabel"), QStringLiteral("->TitleField")},
        },
        kCream,
        200,
        QString::fromLatin1(kMoreText),
        QStringLiteral("WhatsthisMenuItem"),
        {QStringLiteral("PrintNow"), QStringLiteral("PreviewButton"), QStringLiteral("PrintSetup"),
         QStringLiteral("ReportContentsLabel"), QStringLiteral("TitleFieldLabel"),
         QStringLiteral("TitleField"), QStringLiteral("PrintMemoBox"),
         QStringLiteral("PrintCheckBox"), QStringLiteral("DoubleSpace"),
         QStringLiteral("HelpButton")},
        QStringLiteral("MouseHelpButton"),
        kPrintSetupTopic,
    };
    // This returns the same object on every call.
    return help;
}

// The "sb" names are matched exactly as written, so the controls must carry those object names for
// their texts to be found.
const WindowHelp& PreviewFormHelp() {
    static const WindowHelp help{
        QStringLiteral("TPreviewForm"),
        {
            {QStringLiteral("CloseButton"), QStringLiteral("Click here to close this window.")},
            {QStringLiteral("HelpButton"),
             QStringLiteral("Click here for general Velluma help with the Preview  screen.")},
            {QStringLiteral("sbNextPage"), QStringLiteral("Click here to see the next page.")},
            {QStringLiteral("sbPrevPage"), QStringLiteral("Click here to see the previous page.")},
            {QStringLiteral("sbZoomIn"), QStringLiteral("Click here to Zoom in.")},
            {QStringLiteral("sbZoomOut"), QStringLiteral("Click here to Zoom out.")},
            {QStringLiteral("sbZoomPage"), QStringLiteral("Click here to see the full page.")},
            {QStringLiteral("sbZoomPageWidth"),
             QStringLiteral("Click here to make the width of the page fit into the preview.")},
        },
        kCream,
        200,
        QString::fromLatin1(kMoreText),
        QStringLiteral("WhatsthisMenuItem"),
        {QStringLiteral("sbZoomIn"), QStringLiteral("sbZoomOut"), QStringLiteral("sbZoomPageWidth"),
         QStringLiteral("sbZoomPage"), QStringLiteral("sbPrevPage"), QStringLiteral("sbNextPage"),
         QStringLiteral("CloseButton"), QStringLiteral("HelpButton"),
         QStringLiteral("MouseHelpButton")},
        QStringLiteral("MouseHelpButton"),
        kPreviewTopic,
    };
    // This returns the same object on every call.
    return help;
}

}  // namespace help
