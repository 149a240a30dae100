#include "help/WhatsThisMenu.h"

#include <QAbstractScrollArea>
#include <QAction>

#include "help/PopupHelp.h"

namespace help {

namespace {

const char* const kItemText = "What's this?";

}  // namespace

WhatsThisMenu::WhatsThisMenu(PopupHelp* popupHelp)
    : QMenu(popupHelp->Window()), popupHelp_(popupHelp) {
    setObjectName(QStringLiteral("WhatsThisMenu"));
    item_ = addAction(QString::fromUtf8(kItemText));
    item_->setObjectName(popupHelp->Help().whatsThisItemName);
    connect(item_, &QAction::triggered, this, [this] { popupHelp_->ShowHelp(control_); });

    QWidget* window = popupHelp->Window();
    for (const QString& name : popupHelp->Help().whatsThisControls) {
        QWidget* control = window->findChild<QWidget*>(name);
        if (control)
            Attach(control);
        else
            missing_ << name;
    }
}

void WhatsThisMenu::OpenFor(QWidget* control, const QPoint& globalPosition) {
    control_ = control;
    popup(globalPosition);
}

void WhatsThisMenu::Attach(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& position) {
                // Scroll areas report the position in their viewport's terms.
                const auto* area = qobject_cast<QAbstractScrollArea*>(control);
                const QWidget* origin = area ? area->viewport() : control;
                OpenFor(control, origin->mapToGlobal(position));
            });
}

}  // namespace help
