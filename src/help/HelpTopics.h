#pragma once
// Help topics of the program's windows and the names of the two help files.
//
// The topic numbers are the ones written in ERRAN.HLP (see HelpFileFormat.h):
// a window's Help button (and the main window's Help menu) opens its topic.
//
//   window                          topic
//   main window                     1009
//   task editor, date selector      1004
//   print setup                     1007
//   rebuild indexes question        1015
//   print preview                   1017
//   task filter                     1018

namespace help {

inline constexpr int kMainWindowTopic = 1009;
inline constexpr int kTaskEditorTopic = 1004;
inline constexpr int kDateSelectorTopic = 1004;  // shares the task editor's topic
inline constexpr int kPrintSetupTopic = 1007;
inline constexpr int kRebuildIndexesTopic = 1015;
inline constexpr int kPreviewTopic = 1017;
inline constexpr int kFilterTopic = 1018;

// The application's help file: a bare name, looked for in the program directory.
inline constexpr char kApplicationHelpFileName[] = "ERRAN.HLP";
// The maker's help file about its programs, also in the program directory.
inline constexpr char kCompanyHelpFileName[] = "QUILLON.HLP";

}  // namespace help
