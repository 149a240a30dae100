#pragma once
// Mouse help on one window, from its start by the window's mouse-help button
// to the next left click, Esc, or the window losing the keyboard focus.
//
// While it runs: the pointer is the help pointer over the enabled windows of
// the program and the normal arrow elsewhere; all mouse input goes to the
// window and reaches no control (a click presses no button); Esc reaches no
// control either. A left click ends it and shows the popup text of the
// control under the pointer (labels included) when that control belongs to
// an enabled window: one not disabled and not blocked by a modal dialog.
// Esc or the loss of focus ends it without a popup. In every case the
// pointer returns to normal and the control that had the focus gets it back.
//
// Created by PopupHelp::StartMouseHelp, as a child of the PopupHelp; it
// deletes itself when it ends. Deleting it earlier ends it without a popup.

#include <QObject>
#include <QPointer>

class QWidget;

namespace help {

class PopupHelp;

class MouseHelpMode : public QObject {
    Q_OBJECT

  public:
    // REQUIRES: help->Window() is visible.
    explicit MouseHelpMode(PopupHelp* help);
    ~MouseHelpMode() override;

    // Whether `control` belongs to an enabled window of the program.
    static bool InEnabledWindow(const QWidget* control);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Ends the mode; shows the popup for `clicked` when it is given and
    // belongs to an enabled window.
    void Finish(QWidget* clicked);
    // Puts the pointer, the mouse and (when `returnFocus`) the focus back.
    void Restore(bool returnFocus);
    void ShowPointerFor(const QWidget* under);

    PopupHelp* help_;
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    bool running_ = true;
    bool helpPointer_ = true;
};

}  // namespace help
