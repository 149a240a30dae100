// The message boxes: through the test seam, and as the real Qt boxes.

#include "ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "support/BoxScript.h"
#include "support/QtPrinting.h"

namespace {

// BoxScript receives the boxes through the handler: yes holds the answers given in turn to
// ConfirmBox and InfoQuestionBox, and asked records every box asked for, including InfoBox and
// PlainMessageBox, which return nothing.
TEST(MessageBoxTest, BoxesReachTheHandlerWithTheirCaptions) {
    BoxScript script;
    script.yes = {false, true};
    EXPECT_FALSE(ConfirmBox("Delete this task? "));
    EXPECT_TRUE(ConfirmBox("Exit program?"));
    InfoBox("Done!");
    PlainMessageBox("Unable to open or create ERRAN.DBF");
    EXPECT_FALSE(ConfirmBox("No answer left"));  // a used-up script answers No
    script.yes = {true, false};
    EXPECT_TRUE(InfoQuestionBox("Cancel Printing?"));
    EXPECT_FALSE(InfoQuestionBox("Cancel Printing?"));
    const std::vector<MessageBoxRequest>& boxes = script.asked;
    // Reassigning yes gives new answers but keeps asked, so the seven requests span both scripts:
    // three Confirm, one Information, one Plain and two InformationQuestion.
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].kind, MessageBoxRequest::Kind::Confirm);
    EXPECT_EQ(boxes[0].caption, "Confirm");
    // The text reaches the handler unchanged, trailing space included.
    EXPECT_EQ(boxes[0].text, "Delete this task? ");
    EXPECT_EQ(boxes[2].kind, MessageBoxRequest::Kind::Information);
    EXPECT_EQ(boxes[2].caption, "Information");
    EXPECT_EQ(boxes[3].kind, MessageBoxRequest::Kind::Plain);
    // A plain box is captioned with the program's name rather than with a kind of message.
    EXPECT_EQ(boxes[3].caption, "Errandor");
    EXPECT_EQ(boxes[5].kind, MessageBoxRequest::Kind::InformationQuestion);
    EXPECT_EQ(boxes[5].caption, "Information");
    EXPECT_EQ(boxes[5].text, "Cancel Printing?");
}

// What a real box showed; it is answered by clicking a button from a timer
// once it is up.
struct ShownBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

TEST(MessageBoxTest, RealBoxesHaveTheirCaptionIconAndButtons) {
    // An empty handler makes the boxes show as real Qt message boxes; the old handler is kept and
    // put back at the end.
    const MessageBoxHandler none = SetMessageBoxHandler({});
    // The poll timer fires inside the box's own modal loop, which show() enters; once a
    // QMessageBox is the active modal widget it stops polling, records what the box shows and
    // clicks the given answer, which closes the box and lets show() return.
    auto run = [](QMessageBox::StandardButton answer, auto&& show) {
        ShownBox seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* button : box->buttons()) {
                // Buttons are kept as their standard-button numbers, sorted, so the comparison
                // ignores the order in which the platform lays them out.
                seen.buttons << QString::number(box->standardButton(button));
            }
            seen.buttons.sort();
            box->button(answer)->click();
        });
        poll.start();
        show();
        return seen;
    };
    bool answer = false;
    ShownBox confirm = run(QMessageBox::Yes, [&] { answer = ConfirmBox("Clone this task?"); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(confirm.caption, "Confirm");
    EXPECT_EQ(confirm.text, "Clone this task?");
    EXPECT_EQ(confirm.icon, QMessageBox::Question);
    QStringList yesNo{QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)};
    yesNo.sort();
    EXPECT_EQ(confirm.buttons, yesNo);

    run(QMessageBox::No, [&] { answer = ConfirmBox("Exit program?"); });
    EXPECT_FALSE(answer);

    ShownBox info = run(QMessageBox::Ok, [] { InfoBox("Done!"); });
    EXPECT_EQ(info.caption, "Information");
    EXPECT_EQ(info.icon, QMessageBox::Information);
    EXPECT_EQ(info.buttons, QStringList{QString::number(QMessageBox::Ok)});

    ShownBox question =
        run(QMessageBox::Yes, [&] { answer = InfoQuestionBox("Cancel Printing?"); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(question.caption, "Information");
    EXPECT_EQ(question.text, "Cancel Printing?");
    EXPECT_EQ(question.icon, QMessageBox::Information);
    EXPECT_EQ(question.buttons, yesNo);
    run(QMessageBox::No, [&] { answer = InfoQuestionBox("Cancel Printing?"); });
    EXPECT_FALSE(answer);

    ShownBox plain =
        run(QMessageBox::Ok, [] { PlainMessageBox("Unable to open or create ERRAN.DBF"); });
    EXPECT_EQ(plain.caption, "Errandor");
    EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
    SetMessageBoxHandler(none);
}

}  // namespace
