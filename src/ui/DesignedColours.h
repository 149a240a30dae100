#pragma once
// The colours every window of the program is drawn in, whatever palette the
// desktop hands to Qt (a dark theme, a high-contrast one, Adwaita dark).
//
// One rule for every window: a window keeps its designed colours whole. The
// window, base, button and highlight colours and every text role come from
// one palette here, all of them together, so no text is ever drawn in one
// palette's colour over another palette's background. The design is a light
// one: black text on a light grey face (the main window's and the About
// window's silver), white boxes, a navy selection in white. Each text role
// reads at 4.5:1 or better against the background it is drawn on; disabled
// text is dimmed as in any light theme.
//
// Qt's own dialogs (print, page setup) are not designed here and follow the
// desktop's palette whole.

#include <QColor>
#include <QPalette>

class QWidget;

// The main window's face, which the button pictures draw in too.
inline const QColor kSilver(192, 192, 192);

// The face of a window: its background and its buttons.
enum class WindowFace {
    Dialog,  // light grey, every dialog, menu and popup
    Silver,  // the main window and the About window
};

// The whole designed palette, every role of every colour group set.
QPalette DesignedPalette(WindowFace face = WindowFace::Dialog);

// Gives `window` (a window, a dialog, a menu or a popup: a widget of its
// own on the screen) the designed palette; its controls inherit it. A control
// that is designed in colours of its own sets them over it afterwards.
void KeepDesignedColours(QWidget* window, WindowFace face = WindowFace::Dialog);
