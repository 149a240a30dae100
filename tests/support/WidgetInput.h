#pragma once
// Typing into a window as a user does.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <vector>

// Types `text` over the whole text of `box` and leaves it with Tab; what
// leaving the box sets off (a check queued on the focus change) has run when
// it returns. REQUIRES: the box's window is active.
inline void TypeAndLeave(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// One key as typed, with the modifiers held down with it.
struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Types `keys` as a fast keyboard does: each key right after the one before,
// with no pause for the event loop between them. A key goes to the focused
// control of the active window, or to the window; one typed while no window
// is active reaches nothing.
inline void TypeWithoutPause(const std::vector<KeyStroke>& keys) {
    for (const KeyStroke& k : keys) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (target) QTest::keyClick(target, k.key, k.modifiers);
    }
}
