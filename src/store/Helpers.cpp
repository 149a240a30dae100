#include "store/Helpers.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

MessageBoxHandler& BoxHandler() {
    static MessageBoxHandler handler;
    return handler;
}

QPointer<QWidget>& RegisteredMainWindow() {
    static QPointer<QWidget> window;
    return window;
}

// Shows a modal box over the whole application (every window is blocked while
// it is up; the active window gets the focus back when it closes).
bool ShowBox(const MessageBoxRequest& request) {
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
    }
    QWidget* parent = QApplication::activeWindow();
    if (!parent) parent = MainWindow();
    QMessageBox box(icon, request.caption, request.text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    if (request.kind == MessageBoxRequest::Kind::Confirm) box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ');
}

}  // namespace

QString ProgramDirectory() {
    QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

bool ConfirmBox(const QString& text) {
    return ShowBox({MessageBoxRequest::Kind::Confirm, QStringLiteral("Confirm"), text});
}

void InfoBox(const QString& text) {
    ShowBox({MessageBoxRequest::Kind::Information, QStringLiteral("Information"), text});
}

void PlainMessageBox(const QString& text) {
    ShowBox({MessageBoxRequest::Kind::Plain, QGuiApplication::applicationDisplayName(), text});
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(BoxHandler());
    BoxHandler() = std::move(handler);
    return previous;
}

QString TrimLeftBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text.at(start))) ++start;
    return text.mid(start);
}

QString TrimRightBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text.at(end - 1))) --end;
    return text.left(end);
}

QString TrimBlanks(const QString& text) {
    return TrimLeftBlanks(TrimRightBlanks(text));
}

void SplitText(const QString& text, const QString& separator, QStringList& pieces) {
    if (separator.isEmpty()) {
        pieces.append(text);
        return;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0) {
            pieces.append(text.mid(start));
            return;
        }
        pieces.append(text.mid(start, at - start));
        start = at + separator.size();
    }
}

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
