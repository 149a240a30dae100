#pragma once
// The popup help of one window: placed once on the window (its parent), it
// keeps the window's short texts keyed by control name (WindowHelp) and shows
// them in the application's popup window, started from the "What's this?"
// menu (WhatsThisMenu) or from mouse help. A screen reader reads the same
// text as the description of each control, and F1 in the window opens the
// window's topic (HelpKey.h).
//
// A window attaches its help with:
//   PopupHelp1 = new help::PopupHelp(this, help::TaskEditorHelp());
//   WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
//   MouseHelpButtonClick():  PopupHelp1->StartMouseHelp();
//   HelpButtonClick():       help::ShowApplicationHelpTopic(help::kTaskEditorTopic);

#include <QObject>
#include <QPointer>
#include <optional>

#include "help/PopupHelpLookup.h"
#include "help/WindowHelp.h"

class QWidget;

namespace help {

class MouseHelpMode;

class PopupHelp : public QObject {
    Q_OBJECT

  public:
    // REQUIRES: `help` outlives this object (the tables of PopupHelpTexts.h
    // live for the whole run); one PopupHelp per window, made once every
    // control of the window exists with its design name.
    PopupHelp(QWidget* window, const WindowHelp& help);
    ~PopupHelp() override;

    QWidget* Window() const { return window_; }
    const WindowHelp& Help() const { return help_; }

    // Shows the popup for `control`: the text of the control's name in its
    // window's list, following "->" references and walking up to the parent
    // controls until one has a text, never past the window. Nothing is shown
    // when no text is found. A control of another window is served by that
    // window's PopupHelp, if it has one. Returns whether a popup was shown.
    bool ShowHelp(QWidget* control);

    // Starts mouse help on the window (see MouseHelpMode.h). Does nothing
    // while the window is hidden or mouse help is already running.
    void StartMouseHelp();
    bool MouseHelpRunning() const;

    // The PopupHelp placed on `window`, or null.
    static PopupHelp* Of(const QWidget* window);

  private:
    // The text shown for `control`, and the control it is shown for (the
    // control itself or the parent whose text it is).
    std::optional<PopupHelpMatch> Find(QWidget* control, QWidget** shownFor) const;
    void DescribeControls();

    QWidget* window_;
    const WindowHelp& help_;
    QPointer<MouseHelpMode> mouseHelp_;
};

}  // namespace help
