#pragma once
// A window's one "What's this?" menu: a popup menu named WhatsThisMenu with
// the single item "What's this?" (named as the window's help gives:
// Whatsthis or WhatsthisMenuItem). A right click (or the menu key) on one of
// the window's listed controls opens it; choosing the item shows the popup
// text of the control it was opened on. Other controls do not get it.
//
// REQUIRES: the window's controls exist, with their object names, when the
// menu is made.

#include <QMenu>
#include <QPointer>
#include <QStringList>

class QAction;

namespace help {

class PopupHelp;

class WhatsThisMenu : public QMenu {
    Q_OBJECT

  public:
    // Attaches the menu to the controls listed in popupHelp->Help(), found by
    // object name among the window's children. The window owns the menu.
    explicit WhatsThisMenu(PopupHelp* popupHelp);

    // The "What's this?" item.
    QAction* Item() const { return item_; }
    // The control the menu was last opened on; null before the first time.
    QWidget* Control() const { return control_; }
    // Listed controls that the window does not have (a design fault).
    const QStringList& MissingControls() const { return missing_; }

    // Opens the menu for `control` at `globalPosition`.
    void OpenFor(QWidget* control, const QPoint& globalPosition);

  private:
    void Attach(QWidget* control);

    PopupHelp* popupHelp_;
    QAction* item_;
    QPointer<QWidget> control_;
    QStringList missing_;
};

}  // namespace help
