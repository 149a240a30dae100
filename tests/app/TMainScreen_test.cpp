#include "app/TMainScreen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>

#include "MainScreenDriver.h"
#include "filter/TFilterForm.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "support/WidgetInput.h"
#include "ui/FlatPictureButton.h"
#include "xbase/WorkArea.h"

namespace {

class MainScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.IsValid()); }

    // Tasks in list order: A, B, C (dated, so DATETIME order is A, B, C).
    void WriteThreeTasks() {
        ASSERT_TRUE(WriteTasks(Dir(), {{"19980305", "09:05", "Alpha", "note A", false, "home"},
                                       {"19980306", "", "Bravo", "note B", true, "work"},
                                       {"19980307", "17:30", "Charlie", "note C", false, ""}}));
    }

    QString Dir() const { return dir_.Dir(); }

    void SelectRow(TMainScreen& w, int row, store::GridColumn column = store::GridColumn::Task) {
        const QModelIndex index = GridIndex(w, row, column);
        QTest::mouseClick(w.ActiveGrid->viewport(), Qt::LeftButton, {},
                          w.ActiveGrid->visualRect(index).center());
        ASSERT_EQ(CurrentRow(w), row);
    }

    static QStringList VisibleButtons(const TMainScreen& w) {
        QStringList names;
        for (FlatPictureButton* b : w.findChildren<FlatPictureButton*>())
            if (b->isVisible()) names << b->objectName();
        names.sort();
        return names;
    }

    TempDir dir_;
    BoxScript boxes_;
};

TEST_F(MainScreenTest, FirstStartInEmptyDirectoryCreatesTableAndShowsEmptyList) {
    auto w = StartMainScreen(Dir());
    ASSERT_FALSE(w->FirstActivation);
    EXPECT_TRUE(QFile::exists(Dir() + "ERRAN.DBF"));
    EXPECT_TRUE(QFile::exists(Dir() + "ERRAN.CDX"));
    EXPECT_TRUE(w->TaskPanel->isVisible());
    EXPECT_EQ(RowCount(*w), 0);
    EXPECT_TRUE(w->ActiveNotes->toPlainText().isEmpty());
    EXPECT_EQ(VisibleButtons(*w), QStringList({"ExitButton", "Filterbutton", "Helpbutton",
                                               "MouseHelpbutton", "Newbutton"}));
    EXPECT_TRUE(boxes_.asked.empty());

    // Delete key and letters of hidden buttons do nothing.
    w->ActiveGrid->setFocus();
    QTest::keyClick(w->ActiveGrid, Qt::Key_Delete);
    QTest::keyClick(w->ActiveGrid, Qt::Key_D);
    QTest::keyClick(w->ActiveGrid, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(w->ActiveGrid, Qt::Key_O, Qt::AltModifier);
    QTest::mouseDClick(w->ActiveGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
}

TEST_F(MainScreenTest, WindowLayoutFollowsTheDesign) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    EXPECT_EQ(w->windowTitle(), "Errandor");
    EXPECT_EQ(w->frameGeometry().size(), QSize(610, 450));
    EXPECT_EQ(w->Panel1->height(), 39);
    EXPECT_EQ(w->Panel2->height(), 43);
    EXPECT_EQ(w->Panel3->width(), 99);
    EXPECT_EQ(w->Panel3->geometry().right(), w->Panel2->contentsRect().right());

    struct Expected {
        FlatPictureButton* button;
        const char* caption;
        QRect geometry;
    };
    const Expected buttons[] = {
        {w->Editbutton, "&Edit", {11, 3, 69, 32}},
        {w->Newbutton, "&New", {82, 3, 69, 32}},
        {w->CloneButton, "&Clone", {152, 3, 69, 32}},
        {w->DeleteButton, "&Delete", {223, 3, 69, 32}},
        {w->Filterbutton, "&Filter", {293, 3, 69, 32}},
        {w->DoneToggleButton, "D&one", {364, 3, 69, 32}},
        {w->Printbutton, "&Print", {434, 3, 69, 32}},
        {w->CalendarButton, "Ca&lendar", {505, 3, 68, 32}},
        {w->Helpbutton, "&Help", {13, 4, 69, 32}},
        {w->MouseHelpbutton, "", {89, 4, 33, 32}},
        {w->ExitButton, "E&xit", {14, 4, 69, 32}},
    };
    for (const Expected& e : buttons) {
        EXPECT_EQ(e.button->text(), e.caption);
        EXPECT_EQ(e.button->geometry(), e.geometry) << e.caption;
        EXPECT_TRUE(e.button->isVisible()) << e.caption;
    }

    QStringList menus;
    for (QAction* top : w->menuBar()->actions()) {
        menus << top->text();
        for (QAction* entry : top->menu()->actions()) {
            menus << (entry->isSeparator() ? "-" : entry->text());
            EXPECT_TRUE(entry->shortcut().isEmpty());
        }
    }
    EXPECT_EQ(menus, QStringList({"&File", "&Rebuild Indexes", "-", "e&Xit", "&Help", "&Contents",
                                  "&About", "-", "Quillon Software Products"}));

    EXPECT_EQ(w->oxSplit1->handleWidth(), 4);
    EXPECT_FALSE(w->oxSplit1->opaqueResize());
    EXPECT_EQ(w->oxSplit1->sizes().at(0), 208);
    EXPECT_EQ(w->Panel4->text(), "  Notes");
    EXPECT_EQ(w->Panel4->height(), 22);
    EXPECT_TRUE(w->ActiveNotes->isReadOnly());

    QStringList titles;
    for (int c = 0; c < w->ActiveGrid->model()->columnCount(); ++c)
        titles << w->ActiveGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Date", "Time", "Task", "Done?", "Key words"}));
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Date), "5 Mar, 98");
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Time), " 09:05am");
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Task), " Alpha");
    EXPECT_EQ(Cell(*w, 1, store::GridColumn::Done), "Y");
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Keys), "home");
}

TEST_F(MainScreenTest, AdjustGridFitsAllColumnsWithoutNarrowingTaskBelowItsTitle) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    QHeaderView* header = w->ActiveGrid->horizontalHeader();
    const int columns = w->ActiveGrid->model()->columnCount();
    EXPECT_LE(header->sectionPosition(columns - 1) + header->sectionSize(columns - 1),
              w->ActiveGrid->viewport()->width());
    EXPECT_FALSE(w->ActiveGrid->horizontalScrollBar()->isVisible());
    const QFontMetrics metrics(header->font());
    const int zero = QFontMetrics(w->ActiveGrid->font()).horizontalAdvance('0');
    const auto width = [&](store::GridColumn column) {
        return w->ActiveGrid->columnWidth(static_cast<int>(column));
    };
    EXPECT_EQ(width(store::GridColumn::Date), 11 * zero + 4);
    EXPECT_GE(width(store::GridColumn::Done), metrics.horizontalAdvance("Done?") + 4);

    // A window so narrow that nothing can fit: 150 steps, Task stays wider
    // than its title.
    w->setMinimumSize(0, 0);
    w->resize(200, 450);
    w->AdjustGrid();
    EXPECT_GE(width(store::GridColumn::Task), metrics.horizontalAdvance("Task") + 4);
    EXPECT_EQ(w->Table().ColumnField(store::GridColumn::Task).displayWidth, 0);

    // A width where narrowing Task helps: it stops as soon as all columns fit.
    TempDir other;
    ASSERT_TRUE(WriteTasks(other.Dir(), {{"", "", "x"}}));
    auto fitted = StartMainScreen(other.Dir());
    fitted->resize(fitted->width() - 150, fitted->height());
    fitted->AdjustGrid();
    QHeaderView* fittedHeader = fitted->ActiveGrid->horizontalHeader();
    const int right =
        fittedHeader->sectionPosition(columns - 1) + fittedHeader->sectionSize(columns - 1);
    EXPECT_LE(right, fitted->ActiveGrid->viewport()->width());
    EXPECT_GT(right + zero, fitted->ActiveGrid->viewport()->width());
}

TEST_F(MainScreenTest, DeleteLeavesSuccessorOrPredecessorCurrent) {
    struct Case {
        int tasks;
        int deleteRow;
        int expectedRow;  // -1: list empty
        const char* expectedTask;
    };
    const Case cases[] = {
        {1, 0, -1, ""},         // the only task
        {3, 2, 1, " Bravo"},    // the last task: the one before it
        {3, 1, 1, " Charlie"},  // a middle task: its successor
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<store::Task> tasks = {
            {"19980305", "", "Alpha"}, {"19980306", "", "Bravo"}, {"19980307", "", "Charlie"}};
        tasks.resize(c.tasks);
        ASSERT_TRUE(WriteTasks(dir.Dir(), tasks));
        auto w = StartMainScreen(dir.Dir());
        SelectRow(*w, c.deleteRow);
        boxes_.asked.clear();
        boxes_.yes = {true};
        w->DeleteButton->click();
        EXPECT_EQ(boxes_.Texts(), QStringList("Delete this task? "));
        EXPECT_EQ(RowCount(*w), c.tasks - 1);
        EXPECT_EQ(CurrentRow(*w), c.expectedRow) << "deleting row " << c.deleteRow;
        if (c.expectedRow >= 0) {
            EXPECT_EQ(Cell(*w, c.expectedRow, store::GridColumn::Task), c.expectedTask);
        }
        EXPECT_EQ(w->DeleteButton->isVisible(), c.expectedRow >= 0);
        EXPECT_EQ(w->Editbutton->isVisible(), c.expectedRow >= 0);
    }
}

TEST_F(MainScreenTest, NoToDeleteChangesNothing) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    SelectRow(*w, 1);
    boxes_.yes = {false};
    w->DeleteButton->click();
    EXPECT_EQ(RowCount(*w), 3);
    EXPECT_EQ(CurrentRow(*w), 1);
}

TEST_F(MainScreenTest, CloneCopiesEverythingButTheDoneFlag) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    SelectRow(*w, 1);  // Bravo: done, with note and keys
    boxes_.yes = {false, true};
    w->CloneButton->click();  // No: nothing changes
    EXPECT_EQ(RowCount(*w), 3);
    w->CloneButton->click();
    EXPECT_EQ(boxes_.Texts(), QStringList({"Clone this task?", "Clone this task?"}));
    ASSERT_EQ(RowCount(*w), 4);
    const int copy = CurrentRow(*w);
    ASSERT_TRUE(copy == 1 || copy == 2);
    const int original = copy == 1 ? 2 : 1;
    for (store::GridColumn column : {store::GridColumn::Date, store::GridColumn::Time,
                                     store::GridColumn::Task, store::GridColumn::Keys})
        EXPECT_EQ(Cell(*w, copy, column), Cell(*w, original, column));
    EXPECT_EQ(Cell(*w, copy, store::GridColumn::Done), "N");
    EXPECT_EQ(Cell(*w, original, store::GridColumn::Done), "Y");
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "note B");
    store::Task copied;
    ASSERT_TRUE(w->Table().ReadCurrentTask(&copied).ok());
    EXPECT_EQ(copied, (store::Task{"19980306", "", "Bravo", "note B", false, "work"}));
}

TEST_F(MainScreenTest, DoneToggleTwiceRestoresFlagAndKeepsTaskCurrent) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    SelectRow(*w, 2);
    w->DoneToggleButton->click();
    EXPECT_EQ(Cell(*w, 2, store::GridColumn::Done), "Y");
    EXPECT_EQ(CurrentRow(*w), 2);
    w->DoneToggleButton->click();
    EXPECT_EQ(Cell(*w, 2, store::GridColumn::Done), "N");
    EXPECT_EQ(CurrentRow(*w), 2);
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(MainScreenTest, ToolBarAcceleratorsActBeforeTheNextKey) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    w->ActiveGrid->setFocus();
    // D&one on Alpha, then down to Bravo and D&one again: each toggle lands
    // on the task that was current when its keys were typed.
    TypeWithoutPause({{Qt::Key_O, Qt::AltModifier},
                      {Qt::Key_Down},
                      {Qt::Key_O, Qt::AltModifier},
                      {Qt::Key_Down}});
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Done), "Y");
    EXPECT_EQ(Cell(*w, 1, store::GridColumn::Done), "N");
    EXPECT_EQ(Cell(*w, 2, store::GridColumn::Done), "N");
    EXPECT_EQ(CurrentRow(*w), 2);
}

TEST_F(MainScreenTest, NotesPaneFollowsTheCurrentRow) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "note A");
    SelectRow(*w, 2);
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "note C");
    w->ActiveGrid->setFocus();
    QTest::keyClick(w->ActiveGrid, Qt::Key_Up);
    EXPECT_EQ(CurrentRow(*w), 1);
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "note B");
    EXPECT_EQ(w->Table().CurrentRow(), 1);
}

TEST_F(MainScreenTest, ANoteThatCannotBeReadSaysSoAndIsKeptThroughADoneToggle) {
    WriteThreeTasks();
    ASSERT_TRUE(DamageNote(Dir(), 2));  // Bravo's
    auto w = StartMainScreen(Dir());
    SelectRow(*w, 1);
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "");
    EXPECT_TRUE(w->ActiveNotes->placeholderText().startsWith("This note could not be read: "))
        << w->ActiveNotes->placeholderText().toStdString();
    EXPECT_TRUE(w->ActiveNotes->placeholderText().contains("ERRAN.FPT"));
    w->DoneToggleButton->click();
    EXPECT_EQ(Cell(*w, 1, store::GridColumn::Done), "N");
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
    // Cloning cannot copy the note: the error is shown and nothing is added.
    boxes_.yes = {true};
    w->CloneButton->click();
    ASSERT_EQ(boxes_.asked.size(), 2u);
    EXPECT_EQ(boxes_.asked[1].caption, "Errandor");
    EXPECT_TRUE(boxes_.asked[1].text.contains("ERRAN.FPT")) << boxes_.asked[1].text.toStdString();
    EXPECT_EQ(RowCount(*w), 3);
    // The next task's note shows, with nothing in its place.
    SelectRow(*w, 2);
    EXPECT_EQ(w->ActiveNotes->toPlainText(), "note C");
    EXPECT_EQ(w->ActiveNotes->placeholderText(), "");
}

TEST_F(MainScreenTest, DoubleClickTogglesOnDoneColumnAndEditsElsewhere) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    auto doubleClick = [&](int row, store::GridColumn column) {
        const QModelIndex index = GridIndex(*w, row, column);
        QTest::mouseDClick(w->ActiveGrid->viewport(), Qt::LeftButton, {},
                           w->ActiveGrid->visualRect(index).center());
    };
    EXPECT_EQ(EditorOpenedBy([&] { doubleClick(0, store::GridColumn::Done); }), "");
    EXPECT_EQ(Cell(*w, 0, store::GridColumn::Done), "Y");
    EXPECT_EQ(EditorOpenedBy([&] { doubleClick(2, store::GridColumn::Task); }),
              "Editing Task: Charlie");
    EXPECT_EQ(Cell(*w, 2, store::GridColumn::Done), "N");
    EXPECT_EQ(EditorOpenedBy([&] {
                  QTest::mouseDClick(w->ActiveNotes->viewport(), Qt::LeftButton, {},
                                     w->ActiveNotes->viewport()->rect().center());
              }),
              "Editing Task: Charlie");
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(MainScreenTest, ButtonAcceleratorsBeatMenusAndBareLettersWorkInTheGrid) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    QSignalSpy filterClicks(w->Filterbutton, &QAbstractButton::clicked);
    QSignalSpy helpClicks(w->Helpbutton, &QAbstractButton::clicked);

    w->ActiveGrid->setFocus();
    EXPECT_TRUE(InModalDialog<TFilterForm>(
        [&] { QTest::keyClick(w->ActiveGrid, Qt::Key_F, Qt::AltModifier); }, [](TFilterForm&) {}));
    EXPECT_EQ(filterClicks.count(), 1);
    EXPECT_FALSE(w->File1->isVisible());
    w->ActiveNotes->setFocus();
    QTest::keyClick(w->ActiveNotes, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(helpClicks.count(), 1);
    EXPECT_FALSE(w->Help1->isVisible());

    boxes_.asked.clear();
    w->ActiveGrid->setFocus();
    QTest::keyClick(w->ActiveGrid, Qt::Key_D);
    QTest::keyClick(w->ActiveGrid, Qt::Key_X);
    EXPECT_EQ(boxes_.Texts(), QStringList({"Delete this task? ", "Exit program?"}));
    EXPECT_EQ(RowCount(*w), 3);
    EXPECT_TRUE(w->isVisible());

    // Letters typed elsewhere than in the grid are not accelerators.
    boxes_.asked.clear();
    w->ActiveNotes->setFocus();
    QTest::keyClick(w->ActiveNotes, Qt::Key_D);
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(MainScreenTest, AltXAsksOnceAndNoKeepsWindowAndSelection) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    SelectRow(*w, 2);
    w->ActiveGrid->setFocus();
    QTest::keyClick(w->ActiveGrid, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(boxes_.Texts(), QStringList("Exit program?"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(CurrentRow(*w), 2);
    EXPECT_EQ(RowCount(*w), 3);

    boxes_.yes = {true};
    w->ExitButton->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainScreenTest, InsertAndEnterRunTheEditorCommands) {
    WriteThreeTasks();
    auto w = StartMainScreen(Dir());
    w->ActiveGrid->setFocus();
    const QString adding = "Adding Task: {Task description}";
    EXPECT_EQ(EditorOpenedBy([&] { QTest::keyClick(w->ActiveGrid, Qt::Key_Insert); }), adding);
    EXPECT_EQ(
        EditorOpenedBy([&] { QTest::keyClick(w->ActiveGrid, Qt::Key_Plus, Qt::KeypadModifier); }),
        adding);
    EXPECT_EQ(EditorOpenedBy([&] { QTest::keyClick(w->ActiveGrid, Qt::Key_Return); }),
              "Editing Task: Alpha");
    EXPECT_EQ(EditorOpenedBy([&] { QTest::keyClick(w->ActiveGrid, Qt::Key_N, Qt::AltModifier); }),
              adding);
    EXPECT_EQ(EditorOpenedBy([&] { w->Editbutton->click(); }), "Editing Task: Alpha");
    // The + of the main keyboard is not the keypad's.
    EXPECT_EQ(EditorOpenedBy([&] { QTest::keyClick(w->ActiveGrid, Qt::Key_Plus); }), "");
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_EQ(CurrentRow(*w), 0);
    EXPECT_EQ(RowCount(*w), 3);
}

TEST_F(MainScreenTest, TableThatCannotBeOpenedClosesTheWindow) {
    // Held by another open.
    ASSERT_TRUE(WriteTasks(Dir(), {{"", "", "held"}}));
    {
        store::TodoTable holder(Dir());
        ASSERT_TRUE(store::OpenTaskTable(holder).ok());
        auto w = StartMainScreen(Dir());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(boxes_.Texts(), QStringList("We were unable to open the Todo file: ERRAN.DBF"));
    }
    // A table with another layout.
    TempDir other;
    ASSERT_TRUE(xbase::WorkArea::Create((other.Dir() + "ERRAN.DBF").toStdString(),
                                        {{"DATE", 'C', 8, 0}, {"TIME", 'C', 4, 0}})
                    .ok());
    boxes_.asked.clear();
    auto w = StartMainScreen(other.Dir());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxes_.Texts(), QStringList("We were unable to open the Todo file: ERRAN.DBF"));
}

// An index damaged under the open table stopped the list's walk, and the
// list showed the tasks before the damage as if they were all. Now the user
// is told and the index is rebuilt; an index that opens damaged is mended by
// the open itself, with a word.
TEST_F(MainScreenTest, AListCutShortByADamagedIndexIsToldAndRebuilt) {
    std::vector<store::Task> tasks;
    for (int i = 0; i < 3000; ++i) {
        tasks.push_back({QStringLiteral("2001%1").arg(i % 9 + 1, 2, 10, QLatin1Char('0')) + "01",
                         "", QStringLiteral("task %1").arg(i)});
    }
    ASSERT_TRUE(WriteTasks(Dir(), tasks));
    auto w = StartMainScreen(Dir());
    ASSERT_TRUE(w->isVisible());
    // Opened again, the table has read only its first rows when the index is
    // damaged; the rest are read from the event loop.
    ASSERT_TRUE(store::OpenTaskTable(w->Table()).ok());
    ASSERT_FALSE(w->Table().RowsComplete());
    // The checks the open left out are run first: the damage comes after
    // them, and the walk meets it.
    EXPECT_EQ(store::CheckTrustedOpen(w->Table()), QStringList());
    ASSERT_FALSE(w->Table().RowsComplete());
    ASSERT_TRUE(DamageDateTimeIndexEnd(Dir()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.asked.empty() && RowCount(*w) == 3000; }));
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_TRUE(boxes_.Texts()[0].startsWith("The list of tasks could not be read to its end:\n"))
        << boxes_.Texts()[0].toStdString();
    EXPECT_TRUE(boxes_.Texts()[0].endsWith("The indexes will be rebuilt now."));
    EXPECT_TRUE(w->Table().WalkFailure().ok());

    // Damaged while closed: the next start mends it and says so.
    w.reset();
    boxes_.asked.clear();
    ASSERT_TRUE(DamageDateTimeIndexEnd(Dir()));
    w = StartMainScreen(Dir());
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_TRUE(boxes_.Texts()[0].startsWith("ERRAN.CDX could not be trusted"))
        << boxes_.Texts()[0].toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowCount(*w) == 3000; }));
}

// A deletion mark damaged on the disk, the table's time kept, was trusted at
// every start: the task stayed out of the list without a word. Now the main
// window shows the list at once, and the checks the open left out mend the
// damage from the event loop and tell it, as the open's own notices are.
TEST_F(MainScreenTest, DamageTheOpenTrustedIsToldOnceTheListIsShown) {
    WriteThreeTasks();
    {
        store::TodoTable table(Dir());
        ASSERT_TRUE(store::OpenTaskTable(table).ok());
        ASSERT_TRUE(table.GotoRecNo(2).ok());
        ASSERT_TRUE(table.Delete().ok());
    }
    const QByteArray dbf = QFile::encodeName(Dir() + "ERRAN.DBF");
    struct stat st {};
    ASSERT_EQ(::stat(dbf.constData(), &st), 0);
    ASSERT_TRUE(ChangeBehindTheIndex(Dir(), 2, nullptr, QByteArray(1, '\0')));
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dbf.constData(), times, 0), 0);

    auto w = StartMainScreen(Dir());
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.asked.empty(); }));
    ASSERT_EQ(boxes_.asked.size(), 1u) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(boxes_.asked[0].caption, "Information");
    EXPECT_TRUE(boxes_.Texts()[0].startsWith(
        "ERRAN.DBF: a damaged deletion mark (neither blank nor \"*\") was found on a task; it "
        "is kept as not deleted.\nERRAN.CDX could not be trusted"))
        << boxes_.Texts()[0].toStdString();
    EXPECT_EQ(RowCount(*w), 3);
    QTest::qWait(50);
    EXPECT_EQ(boxes_.asked.size(), 1u);
}

// A change that met an index not matching the tasks (a done flag set by
// another program) was refused every time, and the user's change was lost.
// Now the user is told once, the index is rebuilt, and the change is saved.
TEST_F(MainScreenTest, AChangeMeetingAStaleIndexIsToldOnceAndSaved) {
    WriteThreeTasks();
    ASSERT_TRUE(ChangeBehindTheIndex(Dir(), 1, "DONE", "T"));
    auto w = StartMainScreen(Dir());
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
    SelectRow(*w, 0);
    w->DoneToggleButton->click();
    ASSERT_EQ(boxes_.asked.size(), 1u) << boxes_.Texts().join('|').toStdString();
    const QString told = boxes_.Texts()[0];
    EXPECT_TRUE(told.startsWith("The index does not match the tasks:\n")) << told.toStdString();
    EXPECT_TRUE(told.contains("ERRAN.CDX")) << told.toStdString();
    EXPECT_TRUE(
        told.endsWith("The indexes will be rebuilt now, and the change will then be saved."));
    EXPECT_EQ(CurrentRow(*w), 0);
    w->DoneToggleButton->click();  // the index matches now: nothing more to tell
    w->DoneToggleButton->click();
    EXPECT_EQ(boxes_.asked.size(), 1u) << boxes_.Texts().join('|').toStdString();
    w.reset();
    const std::vector<store::Task> stored = ReadTasks(Dir());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].descript, "Alpha");
    EXPECT_FALSE(stored[0].done) << "the flag the user saw set, toggled";
}

}  // namespace
