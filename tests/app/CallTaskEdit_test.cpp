// Adding and editing tasks through the real task editor on a real table:
// the user's regional forms in the boxes and the stored forms on disk, the
// note's padding and line breaks, text the task file cannot hold, a note
// that cannot be read, Cancel, and a write the disk refuses.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTest>
#include <csignal>

#include "MainScreenDriver.h"
#include "edit/MonthCalendar.h"
#include "edit/TDateSelector.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "store/TaskLayout.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "support/WidgetInput.h"
#include "ui/FlatPictureButton.h"
#include "xbase/WorkArea.h"

namespace {

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);

class CallTaskEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        previousToday_ = forms::SetTodaySource([this] { return today_; });
    }
    void TearDown() override {
        forms::SetTodaySource(previousToday_);
        forms::InitUserFormats(kUnitedStates);
    }

    QString Dir() const { return dir_.Dir(); }

    // The stored bytes of `field` of record `recno` (a memo's text for NOTE),
    // trailing blanks removed, read with the window closed.
    std::string StoredBytes(uint32_t recno, const char* field) const {
        xbase::WorkArea area;
        EXPECT_TRUE(area.Use(QFile::encodeName(Dir() + "ERRAN.DBF").toStdString()).ok());
        EXPECT_TRUE(area.Go(recno).ok());
        if (std::string_view(field) == store::kNoteField) return area.GetMemo(field);
        return area.GetTrimString(field);
    }

    static QMap<QString, QByteArray> DirectoryBytes(const QString& dir) {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile file(dir + name);
            if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
        }
        return files;
    }

    QDate today_{1998, 3, 5};
    TempDir dir_;
    BoxScript boxes_;
    forms::TodaySource previousToday_;
};

// The worked cases in four regional forms: what the boxes show for a stored
// task, that OK without changes stores the same values, and what typed texts
// become on leaving the box and on disk.
TEST_F(CallTaskEditTest, BoxesShowTheUsersFormsAndOkStoresTheFixedOnes) {
    struct Case {
        QLocale locale;
        const char* dateShown;
        const char* timeShown;
        const char* typedDate;
        const char* typedTime;
        const char* timeAfterLeaving;
        const char* storedDate;
    };
    const Case cases[] = {
        {kUnitedStates, "3/5/98", "4:40 PM", "3/6", "4:40:59 pm", "4:40 PM", "19980306"},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.98", "16:40", "6.3.98", "16:40:59",
         "16:40", "19980306"},
        // Lower Sorbian writes "d.M.yy" and "H:mm".
        {QLocale(QLocale::LowerSorbian, QLocale::Germany), "5.3.98", "16:40", "6.3", "4:40:59 PM",
         "16:40", "19980306"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "1998-03-05", "16:40", "1998-3-6", "16:40:59",
         "16:40", "19980306"},
        // No regional settings (C.UTF-8, POSIX, none set): "m/d/yy" and a 24-hour clock.
        {QLocale::c(), "3/5/98", "16:40", "3/6/1998", "4:40:59 pm", "16:40", "19980306"},
        // Locale forms that would not read back, shown as numbers: Bulgarian
        // writes "5.03.98 г.", Arabic puts direction marks around the '/'.
        {QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "5.03.98", "16:40", "6.3.98", "16:40:59",
         "16:40", "19980306"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "5/3/1998", "4:40 \u0645", "6/3/1998",
         "4:40:59 pm", "4:40 \u0645", "19980306"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        TempDir dir;
        const store::Task stored{"19980305", "16:40", "Dentist", "bring the card", false, "health"};
        ASSERT_TRUE(WriteTasks(dir.Dir(), {stored}));
        forms::InitUserFormats(c.locale);
        auto w = StartMainScreen(dir.Dir());

        QString dateShown;
        QString timeShown;
        ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     dateShown = e.DateEdit->text();
                                     timeShown = e.TimeEdit->text();
                                     e.OKButton->click();
                                 }));
        EXPECT_EQ(dateShown, QString::fromUtf8(c.dateShown));
        EXPECT_EQ(timeShown, QString::fromUtf8(c.timeShown));
        EXPECT_EQ(ListedTasks(w->Table()), std::vector<store::Task>{stored});

        QString timeAfterLeaving;
        ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     TypeAndLeave(e.DateEdit, c.typedDate);
                                     TypeAndLeave(e.TimeEdit, c.typedTime);
                                     timeAfterLeaving = e.TimeEdit->text();
                                     QTest::mouseClick(e.OKButton, Qt::LeftButton);
                                 }));
        EXPECT_EQ(timeAfterLeaving, QString::fromUtf8(c.timeAfterLeaving));
        store::Task changed = stored;
        changed.date = c.storedDate;
        EXPECT_EQ(ListedTasks(w->Table()), std::vector<store::Task>{changed});
        EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join("|").toStdString();
        w.reset();
        forms::InitUserFormats(kUnitedStates);
    }
}

// With a two-digit year on screen a date from another century is stored
// again as it was while its box is left alone; a date typed anew takes the
// current century.
TEST_F(CallTaskEditTest, AnUnchangedDateKeepsItsCentury) {
    today_ = QDate(2025, 6, 1);
    ASSERT_TRUE(WriteTasks(Dir(), {{"19980305", "", "old"}}));
    auto w = StartMainScreen(Dir());
    QString shown;
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 shown = e.DateEdit->text();
                                 TypeAndLeave(e.DateEdit, shown);  // typed again, same text
                                 e.KeyWords->setText("seen");
                                 e.OKButton->click();
                             }));
    EXPECT_EQ(shown, "3/5/98");
    EXPECT_EQ(ListedTasks(w->Table())[0].date, "19980305");
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 TypeAndLeave(e.DateEdit, "3/6/98");
                                 e.OKButton->click();
                             }));
    EXPECT_EQ(ListedTasks(w->Table())[0].date, "20980306");
}

// Under the C locale the editor shows and asks for "m/d/yy": an unchanged
// edit keeps the date and time, the calendar opens on the task's date, and a
// date typed in a form the parse cannot read is answered with the message.
TEST_F(CallTaskEditTest, WithoutRegionalSettingsTheTasksDateIsKeptShownAndAskedFor) {
    forms::InitUserFormats(QLocale::c());
    const store::Task stored{"18980305", "16:40", "old"};  // a century the box does not show
    ASSERT_TRUE(WriteTasks(Dir(), {stored}));
    auto w = StartMainScreen(Dir());
    QString hint;
    QDate calendarStart;
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 hint = e.DateFormat->text();
                                 QTimer::singleShot(0, [&] {
                                     auto* selector = qobject_cast<TDateSelector*>(
                                         QApplication::activeModalWidget());
                                     if (!selector) return;
                                     calendarStart = selector->Calendar->SelectedDate().date();
                                     selector->CancelButton->click();
                                 });
                                 e.CalendarButton->click();
                                 e.OKButton->click();
                             }));
    EXPECT_EQ(hint, "(use: m/d/yy)");
    EXPECT_EQ(calendarStart, QDate(1898, 3, 5));
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join("|").toStdString();
    EXPECT_EQ(ListedTasks(w->Table()), std::vector<store::Task>{stored});

    bool openAfterOk = false;
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 e.DateEdit->setText("5 Mar 1998");
                                 e.OKButton->click();
                                 openAfterOk = e.isVisible();
                             }));
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].text, "Please use the date format m/d/yy\r   Example: 3/5/98");
    EXPECT_EQ(ListedTasks(w->Table()), std::vector<store::Task>{stored});
}

TEST_F(CallTaskEditTest, AddingStoresTheStartingValuesOrWhatWasTypedAndTheDoneBox) {
    auto w = StartMainScreen(Dir());
    ASSERT_TRUE(
        InTaskEditor([&] { w->Newbutton->click(); }, [&](TTaskEditor& e) { e.OKButton->click(); }));
    ASSERT_TRUE(InTaskEditor([&] { w->Newbutton->click(); },
                             [&](TTaskEditor& e) {
                                 QTest::keyClicks(e.Task, "Pay rent");
                                 e.IsDone->setChecked(true);
                                 e.KeyWords->setText("home,money");
                                 e.DateEdit->setText("3/1");
                                 e.TimeEdit->setText("9am");
                                 e.Notes->setPlainText("by transfer");
                                 e.OKButton->click();
                             }));
    EXPECT_EQ(ListedTasks(w->Table()),
              (std::vector<store::Task>{
                  {"", "", "{Task description}", "", false, ""},
                  {"19980301", "09:00", "Pay rent", "by transfer", true, "home,money"}}));
    // The task just added is the current one and the task buttons show.
    EXPECT_EQ(CurrentRow(*w), 1);
    EXPECT_TRUE(w->Editbutton->isVisible());
}

TEST_F(CallTaskEditTest, CancelStoresNothingEvenAfterTheBoxesWereNormalised) {
    const store::Task stored{"19980305", "16:40", "Dentist", "note", false, "health"};
    ASSERT_TRUE(WriteTasks(Dir(), {stored}));
    auto w = StartMainScreen(Dir());
    const QMap<QString, QByteArray> before = DirectoryBytes(Dir());
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 TypeAndLeave(e.DateEdit, "4/1");
                                 TypeAndLeave(e.TimeEdit, "9am");
                                 e.Task->setText("changed");
                                 e.CancelButton->click();
                             }));
    ASSERT_TRUE(InTaskEditor([&] { w->Newbutton->click(); },
                             [&](TTaskEditor& e) { QTest::keyClick(&e, Qt::Key_Escape); }));
    EXPECT_EQ(ListedTasks(w->Table()), std::vector<store::Task>{stored});
    EXPECT_EQ(DirectoryBytes(Dir()), before);
}

// Notes of four, eight, ... characters get one blank more; line breaks are
// stored as CR LF, a lone CR or LF of a stored note shown and stored as one.
TEST_F(CallTaskEditTest, TheNoteIsPaddedAndStoredWithCrLfLineBreaks) {
    ASSERT_TRUE(
        WriteTasks(Dir(), {{"19980301", "", "lone CR", "one\rtwo!"}, {"19980302", "", "lone LF"}}));
    {
        xbase::WorkArea area;  // a note written by another program, LF only
        ASSERT_TRUE(area.Use(QFile::encodeName(Dir() + "ERRAN.DBF").toStdString()).ok());
        ASSERT_TRUE(area.Go(2).ok());
        ASSERT_TRUE(area.ReplaceMemo(store::kNoteField, "x\nyz").ok());
        ASSERT_TRUE(area.Commit().ok());
    }
    auto w = StartMainScreen(Dir());
    const struct {
        const char* typed;  // into a new task's note
        const char* stored;
    } added[] = {{"abcd", "abcd "}, {"ab\nc", "ab\r\nc"}, {"", ""}, {"abcdef\n", "abcdef \r\n"}};
    for (const auto& a : added) {
        ASSERT_TRUE(InTaskEditor([&] { w->Newbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     e.Task->setText("a note");
                                     e.Notes->setPlainText(a.typed);
                                     e.OKButton->click();
                                 }));
    }
    QStringList shown;
    for (uint32_t recno : {1, 2}) {
        ASSERT_TRUE(w->Table().GotoRecNo(recno).ok());
        ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     shown << e.Notes->toPlainText();
                                     e.Notes->appendPlainText("end");
                                     e.OKButton->click();
                                 }));
    }
    EXPECT_EQ(shown, QStringList({"one\ntwo!", "x\nyz"}));
    w.reset();
    EXPECT_EQ(StoredBytes(1, store::kNoteField), "one\r\ntwo!\r\nend");
    EXPECT_EQ(StoredBytes(2, store::kNoteField), "x\r\nyz\r\nend");
    for (uint32_t i = 0; i < std::size(added); ++i)
        EXPECT_EQ(StoredBytes(3 + i, store::kNoteField), added[i].stored) << added[i].typed;
}

// OK without changes stores a note as the memo shows it: a lone CR or LF of
// a note written by another program becomes CR LF; CR LF stays.
TEST_F(CallTaskEditTest, AnUnchangedNoteIsStoredWithCrLfLineBreaks) {
    const struct {
        const char* stored;
        const char* after;
    } notes[] = {
        {"x\nyz", "x\r\nyz"},
        {"a\rb\nc", "a\r\nb\r\nc"},
        {"ends\n", "ends\r\n"},
        {"ab\r\nc", "ab\r\nc"},
    };
    std::vector<store::Task> tasks;
    for (const auto& n : notes) tasks.push_back({"19980305", "", n.stored});
    ASSERT_TRUE(WriteTasks(Dir(), tasks));
    {
        xbase::WorkArea area;
        ASSERT_TRUE(area.Use(QFile::encodeName(Dir() + "ERRAN.DBF").toStdString()).ok());
        for (uint32_t i = 0; i < std::size(notes); ++i) {
            ASSERT_TRUE(area.Go(i + 1).ok());
            ASSERT_TRUE(area.ReplaceMemo(store::kNoteField, notes[i].stored).ok());
        }
        ASSERT_TRUE(area.Commit().ok());
    }
    auto w = StartMainScreen(Dir());
    for (uint32_t i = 0; i < std::size(notes); ++i) {
        ASSERT_TRUE(w->Table().GotoRecNo(i + 1).ok());
        ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                                 [&](TTaskEditor& e) { e.OKButton->click(); }));
    }
    w.reset();
    for (uint32_t i = 0; i < std::size(notes); ++i) {
        SCOPED_TRACE(notes[i].stored);
        EXPECT_EQ(StoredBytes(i + 1, store::kNoteField), notes[i].after);
    }
}

// Plain and Windows-1252 text is stored byte for byte in the code page and
// read back equal; Greek, CJK and an emoji are named in a message and
// nothing is stored.
TEST_F(CallTaskEditTest, TextTheTaskFileCannotHoldIsRefusedWithAMessage) {
    struct Case {
        const char* text;
        const char* bytes;  // Windows-1252; nullptr when it cannot be stored
        const char* named;  // the characters the message names
    };
    const Case cases[] = {
        {"Call Bob re: \"plan\" (#2), 50% off", "Call Bob re: \"plan\" (#2), 50% off", ""},
        {"Café über 5 € – “quoted” — naïve!",
         "Caf\xE9 \xFC"
         "ber 5 \x80 \x96 \x93quoted\x94 \x97 na\xEFve!",
         ""},
        {"Καλημέρα", nullptr, "Κ α λ η μ έ ρ"},
        {"会议 notes", nullptr, "会 议"},
        {"Party 🎉", nullptr, "🎉"},
    };
    auto w = StartMainScreen(Dir());
    uint32_t stored = 0;
    std::vector<uint32_t> records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes_.asked.clear();
        const QString text = QString::fromUtf8(c.text);
        bool openAfterOk = false;
        QString descriptionAfterOk;
        ASSERT_TRUE(InTaskEditor([&] { w->Newbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     e.Task->setText(text);
                                     e.KeyWords->setText(text);
                                     e.Notes->setPlainText(text);
                                     e.OKButton->click();
                                     openAfterOk = e.isVisible();
                                     descriptionAfterOk = e.Task->text();
                                 }));
        if (c.bytes) {
            EXPECT_FALSE(openAfterOk);
            EXPECT_TRUE(boxes_.asked.empty());
            records.push_back(++stored);
            continue;
        }
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(descriptionAfterOk, text);
        ASSERT_EQ(boxes_.asked.size(), 1u);
        const QString named = QString::fromUtf8(c.named);
        EXPECT_EQ(boxes_.asked[0].text,
                  "The task file cannot store some of the characters you typed:\n\n"
                  "Description: " +
                      named + "\nKey words: " + named + "\nNotes: " + named +
                      "\n\nPlease replace them and press OK again.");
    }
    const std::vector<store::Task> listed = ListedTasks(w->Table());
    ASSERT_EQ(listed.size(), 2u);
    w.reset();
    for (uint32_t i = 0; i < 2; ++i) {
        const QString text = QString::fromUtf8(cases[i].text);
        EXPECT_EQ(listed[i].descript, text);
        EXPECT_EQ(listed[i].keys, text);
        EXPECT_EQ(listed[i].note, text);
        for (const char* field : {store::kDescriptField, store::kKeysField, store::kNoteField})
            EXPECT_EQ(StoredBytes(records[i], field), cases[i].bytes) << field;
    }
}

// The editor says so when it opens; an empty memo leaves the note as stored
// while the other fields are written.
TEST_F(CallTaskEditTest, ANoteThatCannotBeReadIsReportedAndKept) {
    ASSERT_TRUE(WriteTasks(Dir(), {{"19980305", "", "damaged", "a long note that was lost"}}));
    ASSERT_TRUE(DamageNote(Dir(), 1));
    auto w = StartMainScreen(Dir());
    boxes_.asked.clear();
    QString memo;
    QString hint;
    ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                             [&](TTaskEditor& e) {
                                 memo = e.Notes->toPlainText();
                                 hint = e.Notes->placeholderText();
                                 e.Task->setText("damaged, seen");
                                 e.OKButton->click();
                             }));
    EXPECT_EQ(memo, "");
    EXPECT_TRUE(hint.startsWith("This note could not be read: ")) << hint.toStdString();
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_TRUE(boxes_.asked[0].text.startsWith(
        "The note of this task could not be read, so the editor shows none."))
        << boxes_.asked[0].text.toStdString();
    store::Task task;
    xbase::Status noteRead;
    ASSERT_TRUE(w->Table().ReadCurrentTask(&task, &noteRead).ok());
    EXPECT_EQ(task.descript, "damaged, seen");
    EXPECT_FALSE(noteRead.ok()) << "the damaged note was replaced";
}

// An edit and an add refused by the disk, first in the memo file (a new
// note), then in the index (no note): the error is shown, the list stays as
// it was and the files are untouched.
TEST_F(CallTaskEditTest, AWriteTheDiskRefusesIsShownAndLeavesTheListAsItWas) {
    const std::vector<store::Task> stored = {{"19980301", "", "first"}, {"19980302", "", "second"}};
    for (const char* note : {"a note with no room", ""}) {
        for (const char* command : {"Editbutton", "Newbutton"}) {
            SCOPED_TRACE(std::string(command) + " with the note '" + note + "'");
            TempDir dir;
            ASSERT_TRUE(WriteTasks(dir.Dir(), stored));
            auto w = StartMainScreen(dir.Dir());
            const QMap<QString, QByteArray> before = DirectoryBytes(dir.Dir());
            boxes_.asked.clear();
            FileSizeLimit full(1);
            ASSERT_TRUE(InTaskEditor([&] { w->findChild<QAbstractButton*>(command)->click(); },
                                     [&](TTaskEditor& e) {
                                         e.Task->setText("a change with no room");
                                         e.Notes->setPlainText(note);
                                         e.OKButton->click();
                                     }));
            ASSERT_EQ(boxes_.asked.size(), 1u);
            EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Plain);
            EXPECT_TRUE(boxes_.asked[0].text.contains("File too large"))
                << boxes_.asked[0].text.toStdString();
            EXPECT_EQ(RowCount(*w), 2);
            EXPECT_EQ(CurrentRow(*w), 0);
            EXPECT_EQ(Cell(*w, 0, store::GridColumn::Task).trimmed(), "first");
            EXPECT_TRUE(w->Editbutton->isVisible());
            EXPECT_EQ(DirectoryBytes(dir.Dir()), before);
        }
    }
}

// Disabled while the work area keeps a record the disk refused: today the
// refused values stay in the current record (the notes pane shows the refused
// note, reading the current task gives the refused description) and the next
// move writes them once the disk has room again.
TEST_F(CallTaskEditTest, ARefusedEditLeavesTheStoredTaskCurrentAndOnDisk) {
    const std::vector<store::Task> stored = {{"19980301", "", "first"}, {"19980302", "", "second"}};
    ASSERT_TRUE(WriteTasks(Dir(), stored));
    auto w = StartMainScreen(Dir());
    {
        FileSizeLimit full(1);
        ASSERT_TRUE(InTaskEditor([&] { w->Editbutton->click(); },
                                 [&](TTaskEditor& e) {
                                     e.Task->setText("a change with no room");
                                     e.Notes->setPlainText("a note with no room");
                                     e.OKButton->click();
                                 }));
        ASSERT_EQ(boxes_.asked.size(), 1u);
        EXPECT_EQ(w->ActiveNotes->toPlainText(), "");
        store::Task current;
        EXPECT_TRUE(w->Table().ReadCurrentTask(&current).ok());
        EXPECT_EQ(current, stored[0]);
    }
    // With room again, the next command writes only what it was asked to.
    ASSERT_TRUE(w->Table().GotoRow(1));
    w->DoneToggleButton->click();
    w.reset();
    std::vector<store::Task> expected = stored;
    expected[1].done = true;
    EXPECT_EQ(ReadTasks(Dir()), expected);
}

}  // namespace
