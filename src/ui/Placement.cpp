/*
 * Keeps the main window in a QPointer that clears itself when the window is destroyed; without
 * one, the first top-level QMainWindow is used. CentreOverMain and PlaceBeside both work with
 * outer frames, and OuterSize estimates the frame of a window not yet shown. PlaceBeside leaves
 * the choice of side to BesidePosition, which is pure rectangle arithmetic.
 */
#include "ui/Placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QPointer<QWidget>& RegisteredMainWindow() {
    static QPointer<QWidget> window;
    return window;
}

// The outer frame's size of `window`. A window that has never been shown has
// no frame yet and may not have its final size: take the size it will be
// shown with and the frame margins `framed` has.
QSize OuterSize(const QWidget* window, const QWidget* framed) {
    if (window->isVisible()) return window->frameGeometry().size();
    QSize inner = window->size();
    // Without WA_Resized no explicit resize was made, so the current size is not final. The size
    // hint raised to the minimum size is used instead.
    if (!window->testAttribute(Qt::WA_Resized)) {
        inner = window->sizeHint().expandedTo(window->minimumSize());
        // An invalid hint, as from a widget without a layout, falls back to the current size.
        if (!inner.isValid()) inner = window->size();
    }
    // The margins are borrowed from `framed`: a 802x632 frame around an 800x600 window adds 2x32.
    return inner + (framed->frameGeometry().size() - framed->geometry().size());
}

}  // namespace

void SetMainWindow(QWidget* mainWindow) {
    RegisteredMainWindow() = mainWindow;
}

QWidget* MainWindow() {
    if (RegisteredMainWindow()) return RegisteredMainWindow();
    // topLevelWidgets needs a QApplication; under a bare QCoreApplication there are no widgets to
    // search.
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
    const QSize outer = OuterSize(window, main);
    // Integer division truncates toward zero, as wanted for a smaller main window.
    const int left = mainFrame.left() + (mainFrame.width() - outer.width()) / 2;
    const int top = mainFrame.top() + (mainFrame.height() - outer.height()) / 2;
    window->move(left, top);
}

void PlaceBeside(QWidget* window, const QWidget* other) {
    if (!window) return;
    if (!other) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        // Without `other`, the window's own frame margins are used, whatever it has when this
        // runs.
        const QSize outer = OuterSize(window, window);
        window->move(area.left() + (area.width() - outer.width()) / 2,
                     area.top() + (area.height() - outer.height()) / 2);
        return;
    }
    const QScreen* screen = other->screen();
    if (!screen) return;
    window->move(BesidePosition(other->frameGeometry(), OuterSize(window, other),
                                screen->availableGeometry()));
}

QPoint BesidePosition(const QRect& other, const QSize& size, const QRect& screen) {
    // QRect::right() is left + width - 1, so on a screen ending at 1919, an `other` ending at 1199
    // leaves 720 columns. A 700-wide frame then starts at 1200.
    const int roomRight = screen.right() - other.right();
    const int roomLeft = other.left() - screen.left();
    int left;
    if (size.width() <= roomRight)
        left = other.right() + 1;
    else if (size.width() <= roomLeft)
        left = other.left() - size.width();
    else if (roomRight >= roomLeft)
        left = screen.right() + 1 - size.width();
    else
        left = screen.left();
    // The top follows `other` unless the frame would pass the screen's bottom. With bottom 1079,
    // height 400 and other top 900, the top becomes min(900, 680) = 680.
    const int top = std::min(other.top(), screen.bottom() + 1 - size.height());
    // The final max keeps the corner on the screen even when the frame is larger than the usable
    // area.
    return {std::max(left, screen.left()), std::max(top, screen.top())};
}
