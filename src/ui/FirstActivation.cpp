/*
 * An event filter, owned by the window it watches, arms itself on each non-spontaneous show. It
 * then runs the callback once, on whichever comes first: the next activation or a queued call
 * posted at the show. pending_ makes the later trigger do nothing.
 */
#include "ui/FirstActivation.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <utility>

namespace {

class FirstActivationFilter : public QObject {
  public:
    FirstActivationFilter(QWidget* window, std::function<void()> start)
        : QObject(window), window_(window), start_(std::move(start)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        // Spontaneous shows come from the window system, such as a restore from minimised, so they
        // arm no new start.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            pending_ = true;
            QMetaObject::invokeMethod(
                this, [this] { Start(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::WindowActivate) {
            Start();
        }
        return false;
    }

  private:
    void Start() {
        if (!pending_ || !window_->isVisible()) return;
        pending_ = false;
        start_();
    }

    QWidget* window_;
    std::function<void()> start_;
    bool pending_ = false;  // shown, and not started since
};

}  // namespace

void CallOnFirstActivation(QWidget* window, std::function<void()> start) {
    new FirstActivationFilter(window, std::move(start));
}
