/*
 * Connects one window to its help texts. The constructor writes each text into the accessible
 * description of the window's controls and registers the window's topic. Find collects the names
 * from a control up to the window and passes them to FindPopupHelp. ShowHelp places the match in
 * the shared popup over the control that owns the text. StartMouseHelp creates the self-deleting
 * MouseHelpMode, which mouseHelp_ tracks.
 */
#include "help/PopupHelp.h"

#include <QAbstractButton>
#include <QWidget>

#include "help/HelpKey.h"
#include "help/MouseHelpMode.h"
#include "help/PopupHelpLookup.h"
#include "help/PopupHelpWindow.h"

namespace help {

PopupHelp::PopupHelp(QWidget* window, const WindowHelp& help)
    : QObject(window), window_(window), help_(help) {
    setObjectName(QStringLiteral("PopupHelp1"));
    // This runs once, here, so a control added to the window later gets no description.
    DescribeControls();
    SetWindowHelpTopic(window, help.topic);
}

PopupHelp::~PopupHelp() {
    // mouseHelp_ is a QPointer, so this does nothing once the mode has deleted itself; otherwise
    // the mode ends here, before QObject deletes the remaining children.
    delete mouseHelp_;
}

std::optional<PopupHelpMatch> PopupHelp::Find(QWidget* control, QWidget** shownFor) const {
    QStringList names;
    QList<QWidget*> chain;
    // The walk stops below window_, so the window's own name is never collected. names[i] and
    // chain[i] are the same widget, which is why match->level can index chain.
    for (QWidget* w = control; w && w != window_; w = w->parentWidget()) {
        names << w->objectName();
        chain << w;
    }
    std::optional<PopupHelpMatch> match = FindPopupHelp(help_.list, names);
    if (match && shownFor) *shownFor = chain[match->level];
    return match;
}

// Every control the user works or reaches, and every control the list names,
// is described by what "What's this?" shows for it.
void PopupHelp::DescribeControls() {
    QStringList listed;
    for (const PopupHelpEntry& entry : help_.list) listed << entry.name;
    for (QWidget* control : window_->findChildren<QWidget*>()) {
        // Controls of another top-level window, such as a dialog parented to this one, are left to
        // that window.
        if (control->window() != window_) continue;
        const bool worked = control->focusPolicy() != Qt::NoFocus ||
                            qobject_cast<QAbstractButton*>(control) != nullptr;
        if (!worked && !listed.contains(control->objectName())) continue;
        if (const std::optional<PopupHelpMatch> match = Find(control, nullptr)) {
            QString text = match->text;
            // KeyWords in TaskEditorHelp ends in "\r\n"; after this and trimmed(), its description
            // ends with the last sentence.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            control->setAccessibleDescription(text.trimmed());
        }
    }
}

bool PopupHelp::ShowHelp(QWidget* control) {
    if (!control) return false;
    if (control->window() != window_) {
        PopupHelp* other = Of(control->window());
        return other && other->ShowHelp(control);
    }
    QWidget* shownFor = nullptr;
    const std::optional<PopupHelpMatch> match = Find(control, &shownFor);
    if (!match) return false;
    const QRect onScreen(shownFor->mapToGlobal(QPoint(0, 0)), shownFor->size());
    PopupHelpWindow::Instance().ShowText(
        match->text, match->topic, {help_.Color, help_.MaxWidth, window_->font(), help_.MoreText},
        onScreen);
    return true;
}

void PopupHelp::StartMouseHelp() {
    // This keeps MouseHelpMode's requirement that the window is visible.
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
