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
