// Accelerators typed as a fast keyboard types them: each key right after the
// one before, with no pause for the event loop. The button an accelerator
// names has acted before the next key is read.

#include "ui/AcceleratorClick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/WidgetInput.h"
#include "ui/MessageBoxes.h"

namespace {

// A dialog with a check box "&Include", a second pair of controls sharing the
// letter A, a button "&Reset" that ticks the box and closes with OK, and an OK
// button that takes Enter.
struct TestDialog {
    QDialog dialog;
    QCheckBox* include = new QCheckBox(QStringLiteral("&Include"), &dialog);
    QCheckBox* alpha = new QCheckBox(QStringLiteral("&Alpha"), &dialog);
    QCheckBox* also = new QCheckBox(QStringLiteral("&Also"), &dialog);
    QPushButton* reset = new QPushButton(QStringLiteral("&Reset"), &dialog);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &dialog);

    TestDialog() {
        dialog.resize(300, 200);
        alpha->move(0, 30);
        also->move(0, 60);
        reset->move(0, 100);
        ok->move(100, 100);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(reset, &QPushButton::clicked, [this] {
            include->setChecked(true);
            dialog.accept();
        });
        const QList<QAbstractButton*> buttons{include, alpha, also, reset, ok};
        for (QAbstractButton* button : buttons) ClickAtOnceOnAccelerator(button);
    }

    // Shows the dialog, types `keys` once it is active and returns how it
    // closed; it is cancelled if the keys left it open.
    int Run(const std::vector<KeyStroke>& keys) {
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();
            (void)QTest::qWaitForWindowActive(&dialog);
            TypeWithoutPause(keys);
            if (dialog.isVisible()) dialog.reject();
        });
        return dialog.exec();
    }
};

TEST(AcceleratorClickTest, TheNamedButtonHasActedBeforeTheNextKey) {
    struct Case {
        const char* name;
        std::vector<KeyStroke> keys;
        int result;
        bool included;
    };
    const Case cases[] = {
        {"Alt+I Enter", {{Qt::Key_I, Qt::AltModifier}, {Qt::Key_Return}}, QDialog::Accepted, true},
        {"Alt+I Alt+I Enter",
         {{Qt::Key_I, Qt::AltModifier}, {Qt::Key_I, Qt::AltModifier}, {Qt::Key_Return}},
         QDialog::Accepted,
         false},
        {"Alt+R Escape", {{Qt::Key_R, Qt::AltModifier}, {Qt::Key_Escape}}, QDialog::Accepted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog t;
        EXPECT_EQ(t.Run(c.keys), c.result);
        EXPECT_EQ(t.include->isChecked(), c.included);
        // The toggled box has the focus, as a click on it would give it.
        if (c.included && c.keys.front().key == Qt::Key_I) {
            EXPECT_EQ(t.dialog.focusWidget(), t.include);
        }
    }
}

TEST(AcceleratorClickTest, ASharedAcceleratorMovesTheFocusAndClicksNothing) {
    TestDialog t;
    QWidget* focused[2] = {};
    QTimer::singleShot(0, &t.dialog, [&] {
        t.dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&t.dialog);
        TypeWithoutPause({{Qt::Key_A, Qt::AltModifier}});
        focused[0] = t.dialog.focusWidget();
        TypeWithoutPause({{Qt::Key_A, Qt::AltModifier}});
        focused[1] = t.dialog.focusWidget();
        t.dialog.reject();
    });
    t.dialog.exec();
    EXPECT_EQ(focused[0], t.alpha);
    EXPECT_EQ(focused[1], t.also);
    QTest::qWait(150);  // past the animated click, had one been started
    EXPECT_FALSE(t.alpha->isChecked());
    EXPECT_FALSE(t.also->isChecked());
}

TEST(AcceleratorClickTest, AMessageBoxAnswersItsLettersBeforeTheNextKey) {
    const MessageBoxHandler none = SetMessageBoxHandler({});
    struct Case {
        const char* name;
        std::vector<KeyStroke> keys;
        bool yes;
    };
    const Case cases[] = {
        {"Y Escape", {{Qt::Key_Y}, {Qt::Key_Escape}}, true},
        {"Alt+Y Escape", {{Qt::Key_Y, Qt::AltModifier}, {Qt::Key_Escape}}, true},
        {"N Y", {{Qt::Key_N}, {Qt::Key_Y}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !QTest::qWaitForWindowActive(box)) return;
            poll.stop();
            TypeWithoutPause(c.keys);
            // Keys the box did not take leave it open: answer it so the test goes on.
            if (box->isVisible()) box->button(QMessageBox::No)->click();
        });
        poll.start();
        EXPECT_EQ(ConfirmBox(QStringLiteral("Delete this task?")), c.yes);
    }
    SetMessageBoxHandler(none);
}

}  // namespace
