#pragma once
// A window's one "What's this?" menu: a popup menu named WhatsThisMenu with
// the single item "What's this?" (named as the window's help gives:
// Whatsthis or WhatsthisMenuItem). A right click (or the menu key) on one of
// the window's listed controls, any part of it included (a scroll bar, a
// viewport), opens it; choosing the item shows the popup text of the control
// it was opened on. A right click anywhere else in the window opens no menu
// at all, not even a control's own (an edit box's, a scroll bar's).
//
// REQUIRES: the window's controls exist, with their object names, when the
// menu is made; controls made later keep their own right-click behaviour.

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

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The listed control that `object` is or is part of; null for none.
    QWidget* ListedControlOf(QObject* object) const;

    PopupHelp* popupHelp_;
    QAction* item_;
    QPointer<QWidget> control_;
    QList<QWidget*> attached_;  // the listed controls the window has
    QStringList missing_;
};

}  // namespace help
