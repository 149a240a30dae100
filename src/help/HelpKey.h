#pragma once
// F1: the help topic of the window the user is in.
//
// F1 in a window opens the window's topic of the application's help file, as
// its Help button or the main window's Help menu does. A window without a
// topic of its own (a message box, Qt's print dialog) opens the topic of the
// window it was opened over. While a popup is up (a "What's this?" popup, a
// menu) F1 is the popup's key: the "What's this?" popup closes at it and
// opens no topic of the window (PopupHelpWindow.h). The help window answers
// F1 with the contents of the file it shows.
//
// A window that carries a PopupHelp has its topic from its WindowHelp; the
// others set theirs here.

class QWidget;

namespace help {

// Makes F1 in `window` (a top-level widget) open topic `topic` of the
// application's help file.
void SetWindowHelpTopic(QWidget* window, int topic);

// The topic F1 opens in `window`: its own, else that of the window it was
// opened over, and so on; 0 for none.
int WindowHelpTopic(const QWidget* window);

}  // namespace help
