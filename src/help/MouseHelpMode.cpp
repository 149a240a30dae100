/*
 * Runs one round of mouse help for a PopupHelp. Construction sets the help pointer, grabs the
 * mouse on the help's window and filters every event of the application. Moving the mouse switches
 * between the help pointer and the arrow. A left press ends the mode and asks the PopupHelp for
 * help on the control under the pointer, while Esc, the program losing activation, or that window
 * hiding or deactivating ends it without help. Ending undoes the setup once and deletes the object
 * later.
 */
#include "help/MouseHelpMode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "help/HelpCursor.h"
#include "help/PopupHelp.h"

namespace help {

MouseHelpMode::MouseHelpMode(PopupHelp* help)
    : QObject(help), help_(help), window_(help->Window()), focus_(QApplication::focusWidget()) {
    QApplication::setOverrideCursor(HelpCursor());
    window_->grabMouse();
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) Finish(nullptr);
            });
}

// Deleted early, with its window perhaps going too: the focus is left alone.
MouseHelpMode::~MouseHelpMode() {
    Restore(false);
}

bool MouseHelpMode::InEnabledWindow(const QWidget* control) {
    if (!control) return false;
    const QWidget* window = control->window();
    if (!window->isVisible() || !window->isEnabled()) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return true;
    // A modal dialog blocks every window but itself and the windows it owns.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal) return true;
    return false;
}

bool MouseHelpMode::eventFilter(QObject* watched, QEvent* event) {
    if (!running_) return false;
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            // Window objects pass the event on to a widget; act there, once.
            if (!watched->isWidgetType()) return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The widget under the pointer is found from the screen position, since the grab sends
            // the events to the help's window.
            QWidget* under = QApplication::widgetAt(mouse->globalPosition().toPoint());
            if (event->type() == QEvent::MouseMove)
                ShowPointerFor(under);
            else if (event->type() != QEvent::MouseButtonRelease &&
                     mouse->button() == Qt::LeftButton)
                Finish(under);
            // Every mouse event is eaten, so no control under the pointer is pressed or moved
            // over.
            return true;
        }
        case QEvent::ContextMenu:
        case QEvent::Wheel:
            return watched->isWidgetType();
        case QEvent::ShortcutOverride:
            // Esc is wanted as a key press, so no shortcut of a window takes it.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            Finish(nullptr);
            return true;
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            if (watched == window_) Finish(nullptr);
            return false;
        default:
            return false;
    }
}

void MouseHelpMode::Finish(QWidget* clicked) {
    if (!running_) return;
    Restore(true);
    if (clicked && InEnabledWindow(clicked)) help_->ShowHelp(clicked);
    deleteLater();
}

void MouseHelpMode::Restore(bool returnFocus) {
    // Restore acts once: the destructor after Finish finds running_ false and does nothing more.
    if (!running_) return;
    running_ = false;
    qApp->removeEventFilter(this);
    if (window_) window_->releaseMouse();
    QApplication::restoreOverrideCursor();
    if (returnFocus && focus_) focus_->setFocus(Qt::OtherFocusReason);
}

void MouseHelpMode::ShowPointerFor(const QWidget* under) {
    const bool help = InEnabledWindow(under);
    // The cursor is changed only when the kind of pointer changes, not on every move.
    if (help == helpPointer_) return;
    helpPointer_ = help;
    QApplication::changeOverrideCursor(help ? HelpCursor() : QCursor(Qt::ArrowCursor));
}

}  // namespace help
