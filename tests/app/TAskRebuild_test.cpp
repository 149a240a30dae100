// The Rebuild Indexes question: layout, answers by button and key, and Help
// leaving the question open.

#include "app/TAskRebuild.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "support/HelpRequests.h"

namespace {

void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class AskRebuildTest : public ::testing::Test {};

TEST_F(AskRebuildTest, ShowsTheQuestionWithItsButtonsWhereDesigned) {
    TAskRebuild ask;
    EXPECT_EQ(ask.windowTitle(), "Rebuild Indexes");
    EXPECT_EQ(ask.size(), QSize(283, 193));
    EXPECT_FALSE(ask.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(ask.Label1->text(), "Rebuild Indexes now?");
    EXPECT_TRUE(ask.Label1->font().bold());
    EXPECT_EQ(ask.Label1->font().pixelSize(), 16);
    EXPECT_EQ(ask.Label1->geometry(), QRect(24, 23, 207, 21));
    EXPECT_EQ(ask.OKButton->geometry(), QRect(21, 138, 54, 33));
    EXPECT_EQ(ask.HelpButton->geometry(), QRect(87, 138, 56, 33));
    EXPECT_EQ(ask.CancelButton->geometry(), QRect(202, 138, 66, 33));
    EXPECT_EQ(ask.OKButton->text(), "OK");
    EXPECT_EQ(ask.HelpButton->text(), "Help");
    EXPECT_EQ(ask.CancelButton->text(), "Cancel");
    EXPECT_TRUE(ask.OKButton->isDefault());
    EXPECT_FALSE(ask.HelpButton->focusPolicy() & Qt::TabFocus);
    for (QPushButton* button : {ask.OKButton, ask.HelpButton, ask.CancelButton})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
}

TEST_F(AskRebuildTest, AnswersByButtonAndKey) {
    struct Case {
        const char* what;
        std::function<void(TAskRebuild&)> answer;
        int expected;
    };
    const Case cases[] = {
        {"OK button", [](TAskRebuild& a) { a.OKButton->click(); }, QDialog::Accepted},
        {"Cancel button", [](TAskRebuild& a) { a.CancelButton->click(); }, QDialog::Rejected},
        {"Enter", [](TAskRebuild& a) { PressKey(&a, Qt::Key_Return); }, QDialog::Accepted},
        {"Esc", [](TAskRebuild& a) { PressKey(&a, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        TAskRebuild ask;
        QTimer::singleShot(0, &ask, [&] { c.answer(ask); });
        EXPECT_EQ(ask.exec(), c.expected) << c.what;
    }
}

TEST_F(AskRebuildTest, HelpShowsTopicAndLeavesQuestionOpen) {
    TAskRebuild ask;
    HelpRequests requests;
    bool openAfterHelp = false;
    QTimer::singleShot(0, &ask, [&] {
        ask.HelpButton->click();
        openAfterHelp = ask.isVisible();
        ask.CancelButton->click();
    });
    EXPECT_EQ(ask.exec(), QDialog::Rejected);
    EXPECT_TRUE(openAfterHelp);
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].kind, help::HelpRequest::Kind::Topic);
    EXPECT_EQ(requests.asked[0].file, QStringLiteral("ERRAN.HLP"));
    EXPECT_EQ(requests.asked[0].topic, 1015);
}

}  // namespace
