#include "ui/AcceleratorClick.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QShortcutEvent>

namespace {

// Clicks `button` as the animated click would when it ends, but now.
void ClickNow(QAbstractButton* button) {
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus))
        button->setFocus(Qt::ShortcutFocusReason);
    button->click();
}

// A shortcut event reaches a button only for a shortcut the button holds
// itself: its caption's accelerator or the shortcut set on it.
class AcceleratorFilter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Shortcut) {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || !button->isEnabled() ||
                static_cast<QShortcutEvent*>(event)->isAmbiguous())
                return false;
            ClickNow(button);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                return PressLetter(box, static_cast<QKeyEvent*>(event));
        }
        return false;
    }

  private:
    // The letter of a button's accelerator typed without Alt, Control or Meta.
    static bool PressLetter(QMessageBox* box, const QKeyEvent* key) {
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
            return false;
        for (QAbstractButton* button : box->buttons()) {
            const QKeySequence accelerator = button->shortcut();
            if (accelerator.isEmpty() || accelerator[0].key() != key->key()) continue;
            if (!button->isEnabled()) return false;
            ClickNow(button);
            return true;
        }
        return false;
    }
};

QObject* Filter() {
    static QPointer<QObject> filter;
    if (!filter) {
        filter = new AcceleratorFilter;
        filter->setParent(QCoreApplication::instance());  // goes with the application
    }
    return filter;
}

}  // namespace

void ClickAtOnceOnAccelerator(QAbstractButton* button) {
    button->installEventFilter(Filter());
}

void ClickAtOnceOnAccelerators(QMessageBox* box) {
    box->installEventFilter(Filter());
    for (QAbstractButton* button : box->buttons()) ClickAtOnceOnAccelerator(button);
}
