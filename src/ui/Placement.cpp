#include "ui/Placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& RegisteredMainWindow() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

void SetMainWindow(QWidget* mainWindow) {
    RegisteredMainWindow() = mainWindow;
}

QWidget* MainWindow() {
    if (RegisteredMainWindow()) return RegisteredMainWindow();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget)) return widget;
    }
    return nullptr;
}

void CentreOverMain(QWidget* window) {
    QWidget* main = MainWindow();
    if (!window || !main || window == main) return;
    const QRect mainFrame = main->frameGeometry();
    QSize outer = window->frameGeometry().size();
    if (!window->isVisible()) {
        // A window that has never been shown has no frame yet and may not have
        // its final size: take the size it will be shown with and the frame
        // margins the main window has.
        QSize inner = window->size();
        if (!window->testAttribute(Qt::WA_Resized)) {
            inner = window->sizeHint().expandedTo(window->minimumSize());
            if (!inner.isValid()) inner = window->size();
        }
        const QSize margins = mainFrame.size() - main->geometry().size();
        outer = inner + margins;
    }
    // Integer division truncates toward zero, as wanted for a smaller main window.
    const int left = mainFrame.left() + (mainFrame.width() - outer.width()) / 2;
    const int top = mainFrame.top() + (mainFrame.height() - outer.height()) / 2;
    window->move(left, top);
}
