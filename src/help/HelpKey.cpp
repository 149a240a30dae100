/*
 * Stores a window's help topic as a dynamic property and answers F1 through one application-wide
 * event filter, installed by the first SetWindowHelpTopic call, which looks up the topic of the
 * key's window and its owners.
 */
#include "help/HelpKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "help/HelpFiles.h"

namespace help {

namespace {

const char* const kTopicProperty = "errandorHelpTopic";

// Sees every key before the control it is sent to; answers a plain F1 that
// no popup has taken.
class HelpKeyFilter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only F1 with no modifier, or with just the keypad flag, counts; Shift+F1 and the like
        // pass on.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier)) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || QApplication::activePopupWidget()) return false;
        const int topic = WindowHelpTopic(widget->window());
        // With no topic found, F1 goes on to the control as usual.
        if (topic == 0) return false;
        ShowApplicationHelpTopic(topic);
        return true;
    }
};

}  // namespace

void SetWindowHelpTopic(QWidget* window, int topic) {
    static const bool installed = [] {
        qApp->installEventFilter(new HelpKeyFilter(qApp));
        return true;
    }();
    (void)installed;
    window->setProperty(kTopicProperty, topic);
}

int WindowHelpTopic(const QWidget* window) {
    // Each step goes to the top-level window of the parent, so a dialog falls back to the window
    // it was opened over.
    for (const QWidget* w = window; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        const QVariant topic = w->property(kTopicProperty);
        if (topic.isValid()) return topic.toInt();
    }
    return 0;
}

}  // namespace help
