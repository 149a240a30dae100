// The task editor as a dialog: its layout and texts, the checks of the date
// and time boxes on leaving them and on OK, the calendar button, characters
// the task file cannot store, and the note's padding. Storing what it gives
// back is tested through the main window (tests/app/CallTaskEdit_test.cpp).

#include "edit/TTaskEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

#include "edit/MonthCalendar.h"
#include "edit/TDateSelector.h"
#include "forms/Today.h"
#include "support/BoxScript.h"
#include "support/QtPrinting.h"
#include "support/WidgetInput.h"

namespace {

// Tests TTaskEditor as a modal dialog, with today fixed to kToday by SetUp and restored by
// TearDown. Run queues a zero-delay timer on the editor that waits until the window is active,
// runs `steps`, and clicks Cancel if the dialog is still showing, so exec() always returns. The
// message boxes the editor asks for are collected in boxes_.asked, with their kind and text, where
// the tests check them. Every test fills the editor with FillForAdd before showing it. The final
// PadNoteText test needs no fixture and checks the note padding rule on a bare QPlainTextEdit.
const QDate kToday(1998, 3, 5);

class TaskEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousToday_ = forms::SetTodaySource([] { return kToday; });
    }
    void TearDown() override { forms::SetTodaySource(previousToday_); }

    // Shows `editor` modally and runs `steps` on it once it is up; the result
    // of exec() (steps that leave it open end with Cancel).
    static int Run(TTaskEditor& editor, const std::function<void(TTaskEditor&)>& steps) {
        // Passing the editor as the timer's context means the lambda is dropped if the editor is
        // destroyed first.
        QTimer::singleShot(0, &editor, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
            steps(editor);
            // Steps that closed the dialog themselves keep the result they chose. Anything still
            // open is cancelled, so the test cannot block in exec().
            if (editor.isVisible()) editor.CancelButton->click();
        });
        return editor.exec();
    }

    forms::TodaySource previousToday_;
    // The fixture is created anew for each test, but its asked list is shared by every iteration
    // of a test's loop.
    BoxScript boxes_;
};

TEST_F(TaskEditorTest, LaysOutItsControlsAndTextsAsDesigned) {
    TTaskEditor editor;
    EXPECT_EQ(editor.windowTitle(), "Task Editor");
    EXPECT_EQ(editor.size(), QSize(373, 345));
    EXPECT_FALSE(editor.windowFlags() & Qt::WindowCloseButtonHint);
    const struct {
        QWidget* control;
        QRect place;
    } places[] = {
        {editor.Task, {14, 30, 258, 21}},           {editor.IsDone, {296, 29, 52, 17}},
        {editor.KeyWords, {13, 90, 333, 21}},       {editor.DateEdit, {14, 149, 66, 21}},
        {editor.CalendarButton, {93, 148, 24, 24}}, {editor.TimeEdit, {277, 151, 71, 21}},
        {editor.Notes, {14, 219, 334, 60}},         {editor.OKButton, {14, 295, 66, 33}},
        {editor.HelpButton, {119, 295, 78, 33}},    {editor.MouseHelpButton, {204, 296, 32, 33}},
        {editor.CancelButton, {279, 294, 72, 33}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.control->geometry(), p.place) << p.control->objectName().toStdString();
    const struct {
        QLabel* label;
        QPoint at;
        const char* text;
    } labels[] = {
        {editor.KeyWordsLabel, {15, 71}, "Key words"},
        {editor.DateEditLabel, {14, 133}, "Date (blank for none)"},
        {editor.TimeEditLabel, {246, 132}, "Time (blank for none)"},
        {editor.NotesLabel, {14, 203}, "Notes"},
        {editor.DateFormat, {15, 176}, "(use: mm/dd/yyyy)"},
        {editor.TimeFormat, {276, 174}, "(e.g. 4:40pm)"},
        {editor.TaskLabel, {14, 9}, ""},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->pos(), l.at) << l.label->objectName().toStdString();
        EXPECT_EQ(l.label->text(), l.text);
    }
    EXPECT_EQ(editor.DateFormat->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_EQ(editor.IsDone->text(), "Done?");
    EXPECT_EQ(editor.OKButton->text(), "OK");
    EXPECT_TRUE(editor.OKButton->isDefault());
    EXPECT_EQ(editor.HelpButton->text(), "Help");
    EXPECT_EQ(editor.CancelButton->text(), "Cancel");
    EXPECT_EQ(editor.Task->maxLength(), 50);
    EXPECT_EQ(editor.Notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(editor.MouseHelpButton->focusPolicy(), Qt::NoFocus);

    // Walks the focus chain once from Task back to Task, keeping widgets of this window that take
    // Tab focus. Unlike in the date selector, Help is in the order here, while the NoFocus mouse
    // help button is not.
    QStringList order;
    QWidget* at = editor.Task;
    do {
        if ((at->focusPolicy() & Qt::TabFocus) && at->window() == &editor)
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != editor.Task);
    EXPECT_EQ(order, QStringList({"Task", "IsDone", "KeyWords", "DateEdit", "CalendarButton",
                                  "TimeEdit", "Notes", "OKButton", "HelpButton", "CancelButton"}));
}

TEST_F(TaskEditorTest, WorksInTheUsersFormsOnlyWhileShown) {
    TTaskEditor editor;
    editor.FillForAdd();
    // Before exec(), and again after it, the active short date pattern is the fixed "mm/dd/yyyy".
    // Only while the dialog is shown is it the user's "m/d/yy", and the date hint follows that
    // pattern.
    EXPECT_EQ(forms::ActiveFormats().ShortDatePattern, "mm/dd/yyyy");
    QString dateHint;
    QString timeHint;
    QString activeWhileShown;
    QString typed;
    Run(editor, [&](TTaskEditor& e) {
        activeWhileShown = forms::ActiveFormats().ShortDatePattern;
        dateHint = e.DateFormat->text();
        timeHint = e.TimeFormat->text();
        // The description is focused and selected: typing replaces it.
        QTest::keyClicks(QApplication::focusWidget(), "Dentist");
        typed = e.Task->text();
    });
    EXPECT_EQ(activeWhileShown, "m/d/yy");
    EXPECT_EQ(forms::ActiveFormats().ShortDatePattern, "mm/dd/yyyy");
    EXPECT_EQ(dateHint, "(use: m/d/yy)");
    // Only the shape of the time hint is checked: an hour, minutes and AM or PM.
    EXPECT_TRUE(QRegularExpression("^\\(eg: \\d{1,2}:\\d\\d [AP]M\\)$").match(timeHint).hasMatch())
        << timeHint.toStdString();
    EXPECT_EQ(editor.TaskLabel->text(), "Adding Task");
    EXPECT_EQ(typed, "Dentist");
}

// Leaving a box puts a valid text into the user's full short form and
// answers an invalid one with its message, empties the box and keeps the
// focus there.
TEST_F(TaskEditorTest, LeavingADateOrTimeBoxNormalisesItOrSaysWhatIsWrong) {
    // Typing "3/5" is completed with kToday's year to 3/5/98. Spaces and a trailing slash are
    // accepted, and a four-digit year is shortened. Times lose their seconds and are shown on the
    // 12-hour clock. An empty box is left empty without a message. February 30, dots, "24:00" and
    // "4p" are rejected.
    struct Case {
        bool dateBox;
        const char* typed;
        const char* shown;    // the box's text after leaving it
        const char* message;  // "" when none
    };
    const Case cases[] = {
        {true, "3/5", "3/5/98", ""},
        {true, " 3 / 5 / 98 ", "3/5/98", ""},
        {true, "3/5/98/", "3/5/98", ""},
        {true, "12/31/1999", "12/31/99", ""},
        {true, "", "", ""},
        {true, "02/30/1998", "", "Please use the date format m/d/yy\r   Example: 3/5/98"},
        {true, "3.5.98", "", "Please use the date format m/d/yy\r   Example: 3/5/98"},
        {false, "4:40:59 pm", "4:40 PM", ""},
        {false, "16:40", "4:40 PM", ""},
        {false, "12am", "12:00 AM", ""},
        {false, "24:00", "", "Invalid time. Please use your Windows Time format\r   Example: "},
        {false, "4p", "", "Invalid time. Please use your Windows Time format\r   Example: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case because boxes_ is shared by the whole loop.
        boxes_.asked.clear();
        TTaskEditor editor;
        editor.FillForAdd();
        QString shown;
        QWidget* focus = nullptr;
        Run(editor, [&](TTaskEditor& e) {
            QLineEdit* box = c.dateBox ? e.DateEdit : e.TimeEdit;
            TypeAndLeave(box, QString::fromUtf8(c.typed));
            shown = box->text();
            focus = QApplication::focusWidget();
        });
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        // An empty expected message marks valid input, which must raise no box at all.
        if (*c.message == '\0') {
            EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join("|").toStdString();
            continue;
        }
        ASSERT_EQ(boxes_.asked.size(), 1u);
        EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Information);
        // Only the start of the message is compared. The time message ends with an example whose
        // value is not pinned here.
        EXPECT_TRUE(boxes_.asked[0].text.startsWith(QString::fromUtf8(c.message)))
            << boxes_.asked[0].text.toStdString();
        // After the message, the focus stays on the box that was rejected.
        EXPECT_EQ(focus, c.dateBox ? editor.DateEdit : editor.TimeEdit);
    }
}

// Both boxes end up blank, and a blank date and a blank time are valid. That is why the final OK
// accepts, and the edited task has no date or time while keeping its key words.
TEST_F(TaskEditorTest, OkChecksTheDateThenTheTimeAndStaysOpenUntilBothAreValid) {
    TTaskEditor editor;
    editor.FillForAdd();
    bool openAfterFirstOk = false;
    QWidget* focus = nullptr;
    const int result = Run(editor, [&](TTaskEditor& e) {
        e.DateEdit->setText("2/30/98");
        e.TimeEdit->setText("25:00");
        e.KeyWords->setText("kept");
        e.OKButton->click();
        openAfterFirstOk = e.isVisible();
        focus = QApplication::focusWidget();
        e.OKButton->click();
    });
    EXPECT_TRUE(openAfterFirstOk);
    // Right after the first OK, the focus is on the time box, the later of the two fields checked.
    EXPECT_EQ(focus, editor.TimeEdit);
    ASSERT_EQ(boxes_.asked.size(), 2u);
    EXPECT_TRUE(boxes_.asked[0].text.startsWith("Please use the date format m/d/yy\r"));
    EXPECT_TRUE(boxes_.asked[1].text.startsWith("Invalid time. Please use your Windows Time"));
    EXPECT_EQ(result, QDialog::Accepted);
    const store::Task task = editor.EditedTask();
    EXPECT_EQ(task.date, "");
    EXPECT_EQ(task.time, "");
    EXPECT_EQ(task.keys, "kept");
}

// Text the task file cannot hold is named, field by field, and the dialog
// stays open with the text as typed.
TEST_F(TaskEditorTest, OkNamesCharactersTheTaskFileCannotStoreAndKeepsTheText) {
    // "Café" passes, but each unstorable character is named, with a space between characters. The
    // Greek letters are named under Description. The key words "€, “home”" pass, so they get no
    // line. In the notes, the repeated 会议 is named only once, in the order of first appearance.
    // The focus goes to Task, the first field with a problem.
    TTaskEditor editor;
    editor.FillForAdd();
    QString descriptionAfter;
    QWidget* focus = nullptr;
    bool open = false;
    Run(editor, [&](TTaskEditor& e) {
        e.Task->setText(QString::fromUtf8("Café Καλή"));
        e.KeyWords->setText(QString::fromUtf8("€, “home”"));
        e.Notes->setPlainText(QString::fromUtf8("会议 🎉 会议"));
        e.OKButton->click();
        open = e.isVisible();
        descriptionAfter = e.Task->text();
        focus = QApplication::focusWidget();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(descriptionAfter, QString::fromUtf8("Café Καλή"));
    EXPECT_EQ(focus, editor.Task);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Information);
    EXPECT_EQ(boxes_.asked[0].text,
              QString::fromUtf8("The task file cannot store some of the characters you typed:\n\n"
                                "Description: Κ α λ ή\n"
                                "Notes: 会 议 🎉\n"
                                "\nPlease replace them and press OK again."));
}

TEST_F(TaskEditorTest, CalendarStartsOnTheBoxDateOrTodayAndCancelKeepsTheBox) {
    struct Case {
        const char* box;
        QDate start;  // the selector's date when it opens
        bool ok;      // closed with OK after one step forward a month
        const char* after;
    };
    // An empty box opens the selector on kToday, so one month on gives 4/5/98. For 12/25/99, one
    // month on is January 25, 2000, shown as 1/25/00. Cancel leaves the box as it was, and text
    // that is not a date opens on today without raising any message.
    const Case cases[] = {
        {"", kToday, true, "4/5/98"},
        {"12/25/99", {1999, 12, 25}, true, "1/25/00"},
        {"12/25/99", {1999, 12, 25}, false, "12/25/99"},
        {"nonsense", kToday, false, "nonsense"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        TTaskEditor editor;
        editor.FillForAdd();
        QDate start;
        QString after;
        Run(editor, [&](TTaskEditor& e) {
            e.DateEdit->setText(QString::fromUtf8(c.box));
            // Queued before CalendarButton is clicked, so that it runs once the selector is the
            // active modal widget. It records the starting date, steps one month forward and
            // closes with OK or Cancel.
            QTimer::singleShot(0, [&] {
                auto* selector = qobject_cast<TDateSelector*>(QApplication::activeModalWidget());
                if (!selector) return;
                start = selector->Calendar->SelectedDate().date();
                selector->NextMonth->click();
                (c.ok ? selector->OKButton : selector->CancelButton)->click();
            });
            e.CalendarButton->click();
            after = e.DateEdit->text();
        });
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(after, QString::fromUtf8(c.after));
    }
    EXPECT_TRUE(boxes_.asked.empty());
}

// The rule, traced through the cases: a note is split into lines, and an empty line after a final
// break does not count. Each break counts as two characters. When the total is a nonzero multiple
// of four, one blank is added to the end of the last line. For example, "ab\n" is 2 + 2 = 4 and
// becomes "ab \n". "a\nb\n" is 6 and stays as it is, and an empty note stays empty.
TEST(PadNoteText, GivesANoteOfAMultipleOfFourCharactersOneBlankMore) {
    const struct {
        const char* note;
        const char* padded;
    } cases[] = {
        {"abcd", "abcd "},          // 4
        {"ab\nc", "ab\nc"},         // 5: the break counts two
        {"", ""},                   // no lines
        {"ab\n", "ab \n"},          // 4; the empty line after the break does not count
        {"abcdef\n", "abcdef \n"},  // 8
        {"a\nb\n", "a\nb\n"},       // 6
        {"\n\n", "\n \n"},          // 4: two empty lines, the second is the last
        {"abcdefgh", "abcdefgh "},  // 8
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        QPlainTextEdit memo;
        memo.setPlainText(QString::fromUtf8(c.note));
        PadNoteText(&memo);
        EXPECT_EQ(memo.toPlainText(), QString::fromUtf8(c.padded)) << c.note;
    }
}

}  // namespace
