#pragma once
// The context help of each window of the program: its short popup texts, word
// for word (blanks and line breaks included), and its popup settings, menu
// and help controls. One function per window; each returns the same object
// for the whole run.

#include "help/WindowHelp.h"

namespace help {

const WindowHelp& MainScreenHelp();    // TMainScreen
const WindowHelp& TaskEditorHelp();    // TTaskEditor
const WindowHelp& DateSelectorHelp();  // TDateSelector
const WindowHelp& FilterFormHelp();    // TFilterForm
const WindowHelp& AskRebuildHelp();    // TAskRebuild
const WindowHelp& ReportSetupHelp();   // TReportSetup
const WindowHelp& PreviewFormHelp();   // TPreviewForm

}  // namespace help
