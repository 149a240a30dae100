#pragma once
// Typing into a window as a user does.

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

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
