// The shared helpers: blank trimming, splitting, the program directory, the
// message boxes (through the test handler and as real Qt boxes) and the
// placing of dialogs over the main window.

#include "store/Helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "StoreFixture.h"

namespace {

TEST(TrimBlanksTest, RemovesOnlyBlanks) {
    struct Case {
        QString text, left, right, both;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"     ", "", "", ""},
        {"  home ", "home ", "  home", "home"},
        {"\thome ", "\thome ", "\thome", "\thome"},
        {" a b ", "a b ", " a b", "a b"},
        {" x\t", "x\t", " x\t", "x\t"},
        {QString(" \u00A0 "), QString("\u00A0 "), QString(" \u00A0"), QString("\u00A0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TrimLeftBlanks(c.text), c.left);
        EXPECT_EQ(TrimRightBlanks(c.text), c.right);
        EXPECT_EQ(TrimBlanks(c.text), c.both);
    }
}

TEST(SplitTextTest, AppendsPiecesBetweenSeparators) {
    struct Case {
        QString text, separator;
        QStringList pieces;
    };
    const Case cases[] = {
        {"home, work", ",", {"home", " work"}},
        {"home", ",", {"home"}},
        {"", ",", {""}},
        {"home,", ",", {"home", ""}},
        {",home", ",", {"", "home"}},
        {"home,,work", ",", {"home", "", "work"}},
        {"a--b-c", "--", {"a", "b-c"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + c.separator.toStdString());
        QStringList pieces{"kept"};
        SplitText(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, QStringList{"kept"} + c.pieces);
    }
}

TEST(ProgramDirectoryTest, IsTheProgramsDirectoryWithTrailingSlash) {
    const QString dir = ProgramDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath() + '/');
}

TEST_F(StoreTest, BoxesReachTheHandlerWithTheirCaptions) {
    confirmAnswer_ = false;
    EXPECT_FALSE(ConfirmBox("Delete this task? "));
    confirmAnswer_ = true;
    EXPECT_TRUE(ConfirmBox("Exit program?"));
    InfoBox("Done!");
    PlainMessageBox("Unable to open or create ERRAN.DBF");
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_EQ(boxes_[0].kind, MessageBoxRequest::Kind::Confirm);
    EXPECT_EQ(boxes_[0].caption, "Confirm");
    EXPECT_EQ(boxes_[0].text, "Delete this task? ");
    EXPECT_EQ(boxes_[2].kind, MessageBoxRequest::Kind::Information);
    EXPECT_EQ(boxes_[2].caption, "Information");
    EXPECT_EQ(boxes_[3].kind, MessageBoxRequest::Kind::Plain);
    EXPECT_EQ(boxes_[3].caption, "Errandor");
}

// What a real box showed; it is answered by clicking a button from a timer
// once it is up.
struct ShownBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

TEST(MessageBoxTest, RealBoxesHaveTheirCaptionIconAndButtons) {
    const MessageBoxHandler none = SetMessageBoxHandler({});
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

    ShownBox plain =
        run(QMessageBox::Ok, [] { PlainMessageBox("Unable to open or create ERRAN.DBF"); });
    EXPECT_EQ(plain.caption, "Errandor");
    EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
    SetMessageBoxHandler(none);
}

TEST(CentreOverMainTest, CentresTheOuterFrameOverTheMainWindow) {
    QMainWindow main;
    main.setGeometry(100, 80, 610, 450);
    main.show();
    SetMainWindow(&main);
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{288, 141}, Case{283, 193}, Case{701, 501}, Case{611, 451}}) {
        QDialog dialog(&main);
        dialog.resize(c.width, c.height);
        CentreOverMain(&dialog);
        dialog.show();
        const QRect mainFrame = main.frameGeometry();
        const QRect frame = dialog.frameGeometry();
        SCOPED_TRACE(c.width);
        // Halves truncated toward zero, also when the dialog is the larger.
        EXPECT_EQ(frame.left(), mainFrame.left() + (mainFrame.width() - frame.width()) / 2);
        EXPECT_EQ(frame.top(), mainFrame.top() + (mainFrame.height() - frame.height()) / 2);
    }
    SetMainWindow(nullptr);
}

}  // namespace
