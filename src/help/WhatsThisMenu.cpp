#include "help/WhatsThisMenu.h"

#include <QAction>
#include <QContextMenuEvent>

#include "help/PopupHelp.h"
#include "ui/DesignedColours.h"

namespace help {

namespace {

const char* const kItemText = "What's this?";

}  // namespace

WhatsThisMenu::WhatsThisMenu(PopupHelp* popupHelp)
    : QMenu(popupHelp->Window()), popupHelp_(popupHelp) {
    setObjectName(QStringLiteral("WhatsThisMenu"));
    KeepDesignedColours(this);
    item_ = addAction(QString::fromUtf8(kItemText));
    item_->setObjectName(popupHelp->Help().whatsThisItemName);
    connect(item_, &QAction::triggered, this, [this] { popupHelp_->ShowHelp(control_); });

    QWidget* window = popupHelp->Window();
    for (const QString& name : popupHelp->Help().whatsThisControls) {
        QWidget* control = window->findChild<QWidget*>(name);
        if (control)
            attached_ << control;
        else
            missing_ << name;
    }
    // A listed control and its parts take the right click here; every other
    // control of the window keeps it to itself, so it opens no menu.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window) continue;
        if (ListedControlOf(control)) {
            control->installEventFilter(this);
        } else {
            control->setContextMenuPolicy(Qt::PreventContextMenu);
        }
    }
}

void WhatsThisMenu::OpenFor(QWidget* control, const QPoint& globalPosition) {
    control_ = control;
    popup(globalPosition);
}

QWidget* WhatsThisMenu::ListedControlOf(QObject* object) const {
    const QWidget* window = popupHelp_->Window();
    for (QWidget* w = qobject_cast<QWidget*>(object); w && w != window; w = w->parentWidget())
        if (attached_.contains(w)) return w;
    return nullptr;
}

// Parts of a control (a scroll area's bars and viewport, a grid's headers)
// are watched too: a scroll area passes no right click of theirs on.
bool WhatsThisMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        if (QWidget* control = ListedControlOf(watched)) {
            OpenFor(control, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QMenu::eventFilter(watched, event);
}

}  // namespace help
