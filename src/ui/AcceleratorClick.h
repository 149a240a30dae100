#pragma once
// Accelerators that press their button at once.
//
// Qt answers a button's accelerator (the letter after '&' in its caption, or a
// shortcut set on it) with an animated click: the button shows pressed and
// clicks 100 ms later. Keys typed in between reach the window first, so Alt+I
// followed at once by Enter closes a dialog with its check box unchanged. A
// button passed here is clicked (a check box toggled, taking the focus as a
// click would give it) as soon as its accelerator is pressed, before the next
// key is read.
//
// An accelerator that several controls of a window share keeps Qt's
// behaviour: each press moves the focus to the next of them and clicks
// nothing.

class QAbstractButton;
class QMessageBox;

// REQUIRES: `button` is alive; the behaviour goes with it.
void ClickAtOnceOnAccelerator(QAbstractButton* button);

// The same for every button of `box`, and for the letters a message box takes
// without Alt (Y for "&Yes", N for "&No"), which it too answers with an
// animated click. REQUIRES: the box has its buttons.
void ClickAtOnceOnAccelerators(QMessageBox* box);
