#pragma once
// Answers the modal windows of a test as they come up, nested ones included:
// on every pass of the event loop (the report's page starts included) it
// hands the active modal widget, or nullptr, to `step`, which looks at it and
// acts: clicks a button, records a label, closes it. It stops when it goes.
//
// A step must not block: a click that opens a modal window of its own goes
// through ClickLater, so that the driver keeps running inside that window's
// loop.

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <functional>

// Clicks `button` from the event loop, after the current step.
inline void ClickLater(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

class ModalDriver {
  public:
    explicit ModalDriver(std::function<void(QWidget* modal)> step) : step_(std::move(step)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { step_(QApplication::activeModalWidget()); });
        timer_.start();
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

  private:
    std::function<void(QWidget*)> step_;
    QTimer timer_;
};

// Runs `action` (a click, a key) and, when it opens a modal `Dialog`, runs
// `steps` on it once (a step that waits, for its activation say, may); the
// dialog is cancelled afterwards if still open. False when no such dialog
// opened while `action` ran.
template <class Dialog>
bool InModalDialog(const std::function<void()>& action, const std::function<void(Dialog&)>& steps) {
    bool opened = false;
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog*>(modal);
        if (!dialog || opened) return;
        opened = true;
        steps(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    action();
    // What the action left queued runs before the test looks.
    QCoreApplication::processEvents();
    return opened;
}
