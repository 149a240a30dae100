#pragma once
// Where windows go: dialogs centred over the main window, the help window
// beside the window that asked for it.

class QPoint;
class QRect;
class QSize;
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

// Moves `window` beside `other`: its outer frame right of `other`'s when the
// screen has room there, else left of it, else against the edge of the screen
// that has more room; its top level with `other`'s top, moved up as far as it
// must to end on the screen. Without `other` the window is centred on the
// primary screen. Call before showing the window, as for CentreOverMain.
void PlaceBeside(QWidget* window, const QWidget* other);

// Where PlaceBeside puts an outer frame of `size` beside the outer frame
// `other` on a screen whose usable area is `screen`: the frame's top left
// corner, never left of or above the screen's.
QPoint BesidePosition(const QRect& other, const QSize& size, const QRect& screen);
