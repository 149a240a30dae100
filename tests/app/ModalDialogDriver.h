#pragma once
// Answering a modal dialog that a command of the main window opens.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Runs `action` (a click, a key) and, when it opens a modal `Dialog`, runs
// `steps` on it; the dialog is cancelled afterwards if still open. False when
// no such dialog opened.
template <class Dialog>
bool InModalDialog(const std::function<void()>& action, const std::function<void(Dialog&)>& steps) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        opened = true;
        steps(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    action();
    // Without a dialog the answer above has not run yet: let it find none.
    QCoreApplication::processEvents();
    return opened;
}
