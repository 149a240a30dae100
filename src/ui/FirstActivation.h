#pragma once
// The start of a window's work, once per showing: a window that does its
// work when it first comes up (the main window opening its table, the
// progress and print status windows running their job, the preview showing
// its first page) starts it on its first activation after it is shown.
//
// Not every platform activates a window it shows (the offscreen platform, a
// window manager that does not give it the focus), so a queued call after the
// show starts it too, once the show's events have run (for a modal dialog,
// inside its event loop). Whichever comes first starts it; activations while
// it runs, or after, start nothing. A show that restores a minimised window
// is the same showing; hiding the window and showing it again is a new one.

#include <functional>

class QWidget;

// Calls `start` once per showing of `window`, as above, while the window is
// visible. REQUIRES: `window` is a window; `start` may run as long as it
// lives (the behaviour goes with it).
void CallOnFirstActivation(QWidget* window, std::function<void()> start);
