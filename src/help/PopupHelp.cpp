#include "help/PopupHelp.h"

#include <QWidget>

#include "help/MouseHelpMode.h"
#include "help/PopupHelpLookup.h"
#include "help/PopupHelpWindow.h"

namespace help {

PopupHelp::PopupHelp(QWidget* window, const WindowHelp& help)
    : QObject(window), window_(window), help_(help) {
    setObjectName(QStringLiteral("PopupHelp1"));
}

PopupHelp::~PopupHelp() {
    delete mouseHelp_;
}

bool PopupHelp::ShowHelp(QWidget* control) {
    if (!control) return false;
    if (control->window() != window_) {
        PopupHelp* other = Of(control->window());
        return other && other->ShowHelp(control);
    }
    QStringList names;
    QList<QWidget*> chain;
    for (QWidget* w = control; w && w != window_; w = w->parentWidget()) {
        names << w->objectName();
        chain << w;
    }
    const std::optional<PopupHelpMatch> match = FindPopupHelp(help_.list, names);
    if (!match) return false;
    QWidget* shownFor = chain[match->level];
    const QRect onScreen(shownFor->mapToGlobal(QPoint(0, 0)), shownFor->size());
    PopupHelpWindow::Instance().ShowText(
        match->text, match->topic, {help_.Color, help_.MaxWidth, window_->font(), help_.MoreText},
        onScreen);
    return true;
}

void PopupHelp::StartMouseHelp() {
    if (mouseHelp_ || !window_->isVisible()) return;
    mouseHelp_ = new MouseHelpMode(this);
}

bool PopupHelp::MouseHelpRunning() const {
    return !mouseHelp_.isNull();
}

PopupHelp* PopupHelp::Of(const QWidget* window) {
    return window ? window->findChild<PopupHelp*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace help
