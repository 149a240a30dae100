#pragma once
// Where dialogs go: centred over the main window.

class QWidget;

// The window dialogs are centred over. Set by the main window when it is
// created; when none was set, the first top-level QMainWindow is taken.
void SetMainWindow(QWidget* mainWindow);
QWidget* MainWindow();

// Moves `window` so that its outer frame is centred over the main window's
// outer frame (halves truncated toward zero). Call before showing the window;
// a window not yet shown is given the main window's frame margins. Without a
// main window nothing moves.
void CentreOverMain(QWidget* window);
