#pragma once
// What a window asks of the window manager's frame around it.
//
// A fixed dialog has a title bar and a border but no title-bar buttons, and
// cannot be resized. Qt only restricts the window's functions for that; the
// decorations are asked for here too, through the Motif hints that X11 window
// managers read, before the window is first mapped. A window manager may still
// offer buttons it decides to keep (openbox keeps close and minimise): a
// dialog keeps a close request harmless itself, and a minimised one is shown
// again at once.

#include <cstdint>

class QWidget;

// The Motif window-manager hints as X11 stores them (_MOTIF_WM_HINTS, five
// 32-bit values).
struct MotifWmHints {
    static constexpr uint32_t kFunctionsFlag = 1u << 0;
    static constexpr uint32_t kDecorationsFlag = 1u << 1;
    static constexpr uint32_t kMoveFunction = 1u << 2;
    static constexpr uint32_t kBorderDecoration = 1u << 1;
    static constexpr uint32_t kTitleDecoration = 1u << 3;

    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    int32_t inputMode = 0;
    uint32_t status = 0;
};

// A title bar and a border; the user may move the window and nothing else.
constexpr MotifWmHints kTitleBarOnly = {
    MotifWmHints::kFunctionsFlag | MotifWmHints::kDecorationsFlag, MotifWmHints::kMoveFunction,
    MotifWmHints::kBorderDecoration | MotifWmHints::kTitleDecoration, 0, 0};

// Makes `window` (a top-level widget not yet shown) ask for a title bar
// without buttons each time it is shown (on X11; other platforms keep Qt's
// own hints), and shows it again whenever it is minimised.
void AskForTitleBarWithoutButtons(QWidget* window);
