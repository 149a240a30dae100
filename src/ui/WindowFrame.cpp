#include "ui/WindowFrame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstring>

namespace {

// Writes the hints on the window's X11 window. Qt writes its own hints when it
// creates the native window, so this runs on every show, after creation and
// before the window is mapped.
class TitleBarOnlyFilter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
            Apply(window);
        } else if (event->type() == QEvent::WindowStateChange && window->isMinimized()) {
            // A window manager that keeps its minimise button anyway would hide
            // a modal dialog while the window behind it stays blocked.
            QMetaObject::invokeMethod(window, &QWidget::showNormal, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    static void Apply(QWidget* window) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection || !window->internalWinId()) return;
        static const char kName[] = "_MOTIF_WM_HINTS";
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, std::strlen(kName), kName);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply) return;
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        const MotifWmHints hints = kTitleBarOnly;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                            static_cast<xcb_window_t>(window->winId()), atom, atom, 32, 5, &hints);
        xcb_flush(connection);
    }
};

}  // namespace

void AskForTitleBarWithoutButtons(QWidget* window) {
    window->installEventFilter(new TitleBarOnlyFilter(window));
}
