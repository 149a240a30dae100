#pragma once
// The application's help file and the requests the windows' help commands
// make of the help viewer (HelpViewer.h).

#include <QString>

namespace help {

// The application's help file name; "ERRAN.HLP" (no directory) until changed.
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& file);

// A window's Help button: topic `topic` of the application's help file. The
// window stays open.
void ShowApplicationHelpTopic(int topic);

// The Help menu's company entry: the contents of QUILLON.HLP in the program
// directory. The application's help file name is changed to that file for
// this one request and then put back, so the Help buttons keep opening their
// topics of the application's help file.
void ShowCompanyHelp();

}  // namespace help
