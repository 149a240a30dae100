/*
 * Each public box function builds a request and passes it to ShowBox. ShowBox hands it to the
 * installed handler when there is one, and otherwise shows an application-modal QMessageBox. The
 * handler lives in a function-local static, created on first use and swapped by
 * SetMessageBoxHandler.
 */
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "ui/AcceleratorClick.h"
#include "ui/DesignedColours.h"
#include "ui/Placement.h"

namespace {

MessageBoxHandler& BoxHandler() {
    static MessageBoxHandler handler;
    return handler;
}

// Shows a modal box over the whole application (every window is blocked while
// it is up; the active window gets the focus back when it closes).
bool ShowBox(const MessageBoxRequest& request) {
    // With a handler installed, no box is built and the handler's result is the answer.
    if (BoxHandler()) return BoxHandler()(request);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.kind) {
        case MessageBoxRequest::Kind::Confirm:
            icon = QMessageBox::Question;
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MessageBoxRequest::Kind::Information:
            icon = QMessageBox::Information;
            break;
        case MessageBoxRequest::Kind::Plain:
            break;
        case MessageBoxRequest::Kind::InformationQuestion:
            icon = QMessageBox::Information;
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    QWidget* parent = QApplication::activeWindow();
    // With no active window the box is parented to the main window; with neither, it has no
    // parent.
    if (!parent) parent = MainWindow();
    QMessageBox box(icon, request.caption, request.text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    KeepDesignedColours(&box);
    ClickAtOnceOnAccelerators(&box);
    // Yes is the default, so Enter answers Yes.
    if (request.AsksYesNo()) box.setDefaultButton(QMessageBox::Yes);
    // Only the Yes button gives true; OK, No, Escape and closing the box all give false.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool ConfirmBox(const QString& text) {
    return ShowBox({MessageBoxRequest::Kind::Confirm, QStringLiteral("Confirm"), text});
}

void InfoBox(const QString& text) {
    ShowBox({MessageBoxRequest::Kind::Information, QStringLiteral("Information"), text});
}

void PlainMessageBox(const QString& text) {
    ShowBox({MessageBoxRequest::Kind::Plain, QGuiApplication::applicationDisplayName(), text});
}

bool InfoQuestionBox(const QString& text) {
    return ShowBox(
        {MessageBoxRequest::Kind::InformationQuestion, QStringLiteral("Information"), text});
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // The old handler is moved out before the new one goes in, so the caller can reinstall it
    // later.
    MessageBoxHandler previous = std::move(BoxHandler());
    BoxHandler() = std::move(handler);
    return previous;
}
