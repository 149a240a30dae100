// The task table as the views see it: order, display fields, moves, reading
// and posting tasks, deletes, the row list kept in step with the engine,
// filters, seeks, and the signals the views follow.

#include "store/TodoTable.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include "StoreTest.h"
#include "store/ApolloEnv1.h"
#include "store/DbfText.h"
#include "store/TaskCommands.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "support/FileSizeLimit.h"
#include "xbase/File.h"

using namespace store;

namespace {

class TodoTableTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        table_ = std::make_unique<TodoTable>(Dir());
        TodoApollo apollo(*table_);
        ApolloEnv1().Apply(apollo);  // as the main window does when it is created
        ASSERT_TRUE(OpenTaskTable(*table_).ok());
    }
    void TearDown() override {
        table_.reset();
        StoreTest::TearDown();
    }
    Task CurrentTask() const {
        Task task;
        const xbase::Status read = table_->ReadCurrentTask(&task);
        EXPECT_TRUE(read.ok()) << read.message();
        return task;
    }
    // Reads the current task, changes it and posts it over the record.
    template <class Change>
    void EditCurrent(Change change) {
        Task task = CurrentTask();
        change(task);
        const xbase::Status posted = table_->PostTask(task, PostMode::EditCurrent);
        ASSERT_TRUE(posted.ok()) << posted.message();
    }
    std::vector<QString> ListedDescriptions() {
        std::vector<QString> texts;
        for (int row = 0; row < table_->RowCount(); ++row) {
            texts.push_back(table_->Row(row).showDesc.mid(1));
        }
        return texts;
    }

    std::unique_ptr<TodoTable> table_;
};

TEST_F(TodoTableTest, TasksAreListedInDateThenTimeOrder) {
    AddTask(*table_, {"19900101", "", "1 Jan 1990"});
    AddTask(*table_, {"19980305", "09:05", "5 Mar 9:05"});
    AddTask(*table_, {"", "", "undated"});
    AddTask(*table_, {"19980305", "", "5 Mar no time"});
    AddTask(*table_, {"19980305", "17:30", "5 Mar 17:30"});
    AddTask(*table_, {"19980305", "09:05", "5 Mar 9:05 again"});
    const std::vector<QString> expected = {"undated",    "1 Jan 1990",       "5 Mar no time",
                                           "5 Mar 9:05", "5 Mar 9:05 again", "5 Mar 17:30"};
    EXPECT_EQ(ListedDescriptions(), expected);
    EXPECT_EQ(ListedRecNos(*table_), EngineWalk(*table_));
    // The same order comes back from the files.
    ASSERT_TRUE(OpenTaskTable(*table_).ok());
    EXPECT_EQ(ListedDescriptions(), expected);
}

TEST_F(TodoTableTest, DisplayFieldsFollowTheStoredTexts) {
    struct Case {
        Task task;
        QString showDate, showTime, isDone;
    };
    const QString fifty(50, 'x');
    const Case cases[] = {
        {{"", "", "blank"}, "", "", "N"},
        {{"19970305", "17:30", "a"}, "5 Mar, 97", " 05:30pm", "N"},
        {{.date = "20001231", .time = "00:15", .descript = "b", .done = true},
         "31 Dec, 00",
         " 12:15am",
         "Y"},
        {{"19971305", "12:00", "month 13"}, "", " 12:00pm", "N"},
        {{"19980230", "09:05", "30 Feb"}, "", " 09:05am", "N"},
        {{"20000229", "24:00", "bad hour"}, "29 Feb, 00", "", "N"},
        {{"19980305", "9:60", "bad minute"}, "5 Mar, 98", "", "N"},
        {{"1998", "", "short date"}, "", "", "N"},
        {{"19980305", "", fifty}, "5 Mar, 98", "", "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task.descript.toStdString());
        AddTask(*table_, c.task);  // never sets DONE when the task is not done
        const GridRow row = table_->Row(table_->CurrentRow());
        EXPECT_EQ(row.showDate, c.showDate);
        EXPECT_EQ(row.showTime, c.showTime);
        EXPECT_EQ(row.isDone, c.isDone);
        EXPECT_EQ(row.showDesc, ' ' + c.task.descript);
        EXPECT_EQ(row.Text(GridColumn::Date), c.showDate);
        EXPECT_EQ(row.Text(GridColumn::Time), c.showTime);
        EXPECT_EQ(row.Text(GridColumn::Done), c.isDone);
        EXPECT_EQ(row.Text(GridColumn::Task), ' ' + c.task.descript);
        EXPECT_EQ(row.Text(GridColumn::Keys), c.task.keys);
    }
    AddTask(*table_, {"19980305", "", fifty});
    EXPECT_EQ(table_->Row(table_->CurrentRow()).Text(GridColumn::Task).size(), 51);
}

TEST_F(TodoTableTest, OpeningMarkLeavesDisplayFieldsEmpty) {
    AddTask(*table_, {.date = "19970305", .time = "17:30", .descript = "task", .keys = "home"});
    table_->SetTag(-1);
    GridRow row = table_->Row(0);
    EXPECT_EQ(row.showDate, "");
    EXPECT_EQ(row.showTime, "");
    EXPECT_EQ(row.showDesc, "");
    EXPECT_EQ(row.isDone, "");
    table_->SetTag(0);
    row = table_->Row(0);
    EXPECT_EQ(row.showDate, "5 Mar, 97");
    EXPECT_EQ(row.keys, "home");
}

TEST_F(TodoTableTest, FieldDefinitionsCarryLabelsAndWidths) {
    struct Expected {
        const char* name;
        bool display;
        const char* label;
        int width;
        bool visible;
    };
    const Expected expected[] = {
        {"ShowDate", true, "Date", 11, true}, {"ShowTime", true, "Time", 8, true},
        {"ShowDesc", true, "Task", 51, true}, {"DESCRIPT", false, "Task Description", 70, false},
        {"NOTE", false, "Note", 0, false},    {"IsDone", true, "Done?", 4, true},
        {"DONE", false, " ", 0, false},       {"TIME", false, "", 0, false},
        {"DATE", false, "", 0, false},        {"KEYS", false, "Key words", 15, true},
    };
    const QList<TodoTable::FieldDef>& fields = table_->Fields();
    ASSERT_EQ(fields.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].display, expected[i].display);
        EXPECT_EQ(fields[i].displayLabel, expected[i].label);
        EXPECT_EQ(fields[i].displayWidth, expected[i].width);
        EXPECT_EQ(fields[i].visible, expected[i].visible);
    }
    // The grid's columns, left to right.
    QStringList titles;
    for (GridColumn column :
         {GridColumn::Date, GridColumn::Time, GridColumn::Task, GridColumn::Done, GridColumn::Keys})
        titles << table_->ColumnField(column).displayLabel;
    EXPECT_EQ(titles, QStringList({"Date", "Time", "Task", "Done?", "Key words"}));
    int changed = -1;
    QObject::connect(table_.get(), &TodoTable::columnWidthChanged, [&](int c) { changed = c; });
    table_->SetColumnDisplayWidth(GridColumn::Task, 40);
    EXPECT_EQ(changed, static_cast<int>(GridColumn::Task));
    EXPECT_EQ(table_->Fields()[2].displayWidth, 40);
    EXPECT_EQ(table_->ColumnField(GridColumn::Task).displayWidth, 40);
}

TEST_F(TodoTableTest, StoredTextsRoundTripAndAreCutToTheirWidth) {
    const QString note = "first line\nsecond line, caf\u00e9 \u20ac5\n\nlast";
    AddTask(*table_, {"19980305", "09:05", QString(60, 'd'), note, true, QString(70, 'k')});
    ASSERT_TRUE(OpenTaskTable(*table_).ok());
    EXPECT_EQ(CurrentTask(),
              (Task{"19980305", "09:05", QString(50, 'd'), note, true, QString(60, 'k')}));
    // The memo keeps CR LF line ends on disk and Western bytes for other readers.
    EXPECT_EQ(table_->WorkArea().GetMemo("NOTE"),
              "first line\r\nsecond line, caf\xe9 \x80"
              "5\r\n\r\nlast");
}

// Text outside the table's code page is refused whole: no field of the task
// is written, and nothing is replaced by '?'.
TEST_F(TodoTableTest, TextTheCodePageCannotHoldIsRefusedAndNothingIsWritten) {
    struct Case {
        QString text;
        std::string stored;  // the bytes on disk; empty: refused
        QString unstorable;
    };
    const Case cases[] = {
        {"Buy milk", "Buy milk", ""},
        {"Caf\u00e9 \u00fcber \u20ac5 \u201cq\u201d \u2013 \u2014",
         "Caf\xe9 \xfc"
         "ber \x80"
         "5 \x93q\x94 \x96 \x97",
         ""},
        {"\u03b3\u03ac\u03bb\u03b1 milk \u03b3", "", "\u03b3\u03ac\u03bb\u03b1"},
        {"\u725b\u5976", "", "\u725b\u5976"},
        {"milk \U0001F95B", "", "\U0001F95B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(UnstorableCharacters(c.text), c.unstorable);
        TodoApollo apollo(*table_);
        const uint32_t before = apollo.RecCount();
        for (const Task& task : {Task{"", "", c.text}, Task{"", "", "d", c.text},
                                 Task{"", "", "d", "", false, c.text}}) {
            const xbase::Status posted = table_->PostTask(task, PostMode::Append);
            if (c.stored.empty()) {
                EXPECT_FALSE(posted.ok());
                EXPECT_NE(posted.message().find(c.unstorable.toStdString()), std::string::npos)
                    << posted.message();
                EXPECT_EQ(apollo.RecCount(), before);
            } else {
                ASSERT_TRUE(posted.ok()) << posted.message();
                EXPECT_EQ(CurrentTask(), task);
            }
        }
        if (!c.stored.empty()) {
            EXPECT_EQ(table_->WorkArea().GetTrimString("KEYS"), c.stored);
            EXPECT_EQ(table_->WorkArea().GetMemo("NOTE"), "");
        }
    }
}

TEST_F(TodoTableTest, MovesKeepTheCurrentRecordAndSetTheEndFlags) {
    table_->First();
    EXPECT_TRUE(table_->Eof());
    EXPECT_TRUE(table_->Bof());
    EXPECT_EQ(table_->RecNo(), 1u);  // record count + 1 when there is none
    for (const char* date : {"19980301", "19980302", "19980303"})
        AddTask(*table_, {date, "", date});
    table_->First();
    EXPECT_TRUE(table_->Bof());
    EXPECT_FALSE(table_->Eof());
    EXPECT_EQ(table_->RecNo(), 1u);
    table_->Prior();
    EXPECT_TRUE(table_->Bof());
    EXPECT_EQ(table_->RecNo(), 1u);
    table_->Next();
    table_->Next();
    EXPECT_EQ(table_->RecNo(), 3u);
    EXPECT_FALSE(table_->Eof());
    table_->Next();  // past the last: the end flag, same record
    EXPECT_TRUE(table_->Eof());
    EXPECT_EQ(table_->RecNo(), 3u);
    ASSERT_TRUE(table_->GotoRecNo(3).ok());
    EXPECT_FALSE(table_->Eof());
    table_->Last();
    EXPECT_EQ(table_->CurrentRow(), 2);
    EXPECT_TRUE(table_->Eof());
    EXPECT_FALSE(table_->GotoRecNo(9).ok());
    EXPECT_FALSE(table_->GotoRecNo(0).ok());
    EXPECT_EQ(table_->RecNo(), 3u);
}

TEST_F(TodoTableTest, DeleteMakesTheFollowingTaskCurrent) {
    for (const char* date : {"19980301", "19980302", "19980303"})
        AddTask(*table_, {date, "", date});
    ASSERT_TRUE(table_->GotoRecNo(2).ok());
    ASSERT_TRUE(table_->Delete().ok());
    EXPECT_EQ(table_->RecNo(), 3u);  // its successor
    ASSERT_TRUE(table_->Delete().ok());
    EXPECT_EQ(table_->RecNo(), 1u);  // the last one went: the one before it
    EXPECT_FALSE(table_->Eof());
    ASSERT_TRUE(table_->Delete().ok());
    EXPECT_TRUE(table_->IsEmpty());
    EXPECT_TRUE(table_->Eof());
    EXPECT_EQ(table_->RecNo(), 4u);
    EXPECT_FALSE(table_->Delete().ok());
    TodoApollo apollo(*table_);
    EXPECT_EQ(apollo.RecCount(), 3u);  // marked, not removed
    ASSERT_TRUE(OpenTaskTable(*table_).ok());
    EXPECT_TRUE(table_->IsEmpty());
}

TEST_F(TodoTableTest, AWriteWithoutATaskToWriteIsAnErrorAndWritesNothing) {
    TodoApollo apollo(*table_);
    const Task task{"19980301", "", "never"};
    // An empty list has no current task to change or delete.
    EXPECT_FALSE(table_->PostTask(task, PostMode::EditCurrent).ok());
    EXPECT_FALSE(table_->Delete().ok());
    Task read;
    EXPECT_FALSE(table_->ReadCurrentTask(&read).ok());
    EXPECT_EQ(read, Task());
    EXPECT_EQ(apollo.RecCount(), 0u);

    AddTask(*table_, {"19980301", "", "kept"});
    table_->Close();
    for (PostMode mode : {PostMode::EditCurrent, PostMode::Append}) {
        const xbase::Status posted = table_->PostTask(task, mode);
        EXPECT_FALSE(posted.ok());
        EXPECT_NE(posted.message().find("ERRAN.DBF"), std::string::npos) << posted.message();
    }
    EXPECT_FALSE(table_->Delete().ok());
    EXPECT_EQ(ReadTasks(Dir()), (std::vector<Task>{{"19980301", "", "kept"}}));
}

TEST_F(TodoTableTest, EditPostsAndMovesTheTaskToItsNewPlace) {
    for (const char* date : {"19980301", "19980302", "19980303"})
        AddTask(*table_, {date, "", date});
    int removed = -1;
    int inserted = -1;
    QObject::connect(table_.get(), &TodoTable::rowRemoved, [&](int r) { removed = r; });
    QObject::connect(table_.get(), &TodoTable::rowInserted, [&](int r) { inserted = r; });
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    EditCurrent([](Task& t) { t.date = "19980310"; });
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(table_->CurrentRow(), 2);
    EXPECT_EQ(table_->RecNo(), 1u);
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(ListedRecNos(*table_), EngineWalk(*table_));
}

TEST_F(TodoTableTest, DoneToggleChangesOneRowInPlace) {
    AddTask(*table_, {"19980301", "", "19980301", "a note kept as it is"});
    AddTask(*table_, {"19980302", "", "19980302"});
    std::vector<int> changed;
    int resets = 0;
    QObject::connect(table_.get(), &TodoTable::rowChanged, [&](int r) { changed.push_back(r); });
    QObject::connect(table_.get(), &TodoTable::resetDone, [&] { ++resets; });
    QFile memo(Dir() + "ERRAN.FPT");
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    const QByteArray memoBefore = memo.readAll();
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    for (bool expected : {true, false}) {
        ASSERT_TRUE(ToggleCurrentTaskDone(*table_).ok());
        EXPECT_EQ(CurrentTask().done, expected);
        EXPECT_EQ(table_->Row(0).isDone, expected ? "Y" : "N");
        EXPECT_EQ(table_->RecNo(), 1u);
    }
    EXPECT_EQ(changed, (std::vector<int>{0, 0}));
    EXPECT_EQ(resets, 0);
    // The note, unchanged, was not written again.
    memo.seek(0);
    EXPECT_EQ(memo.readAll(), memoBefore);
    EXPECT_EQ(CurrentTask().note, "a note kept as it is");
}

TEST_F(TodoTableTest, RowListStaysEqualToTheEngineOrderThroughRandomChanges) {
    std::mt19937 random(1998);
    auto pick = [&](std::initializer_list<const char*> values) {
        auto it = values.begin();
        std::advance(it, random() % values.size());
        return QString(*it);
    };
    auto randomDate = [&] { return pick({"", "19900101", "19980305", "19980306", "20001231"}); };
    auto randomTime = [&] { return pick({"", "09:05", "17:30", "00:15"}); };
    for (int step = 0; step < 400; ++step) {
        const int op = random() % 6;
        if (op <= 1 || table_->IsEmpty()) {
            AddTask(*table_, {randomDate(), randomTime(), QString("task %1").arg(step)});
            EXPECT_EQ(table_->RecNo(), TodoApollo(*table_).RecCount());
        } else {
            ASSERT_TRUE(table_->GotoRow(random() % table_->RowCount()));
            const uint32_t recno = table_->RecNo();
            if (op == 2) {
                ASSERT_TRUE(table_->Delete().ok());
            } else if (op == 3) {
                EditCurrent([](Task& t) { t.done = !t.done; });
                EXPECT_EQ(table_->RecNo(), recno);
            } else {
                EditCurrent([&](Task& t) {
                    t.date = randomDate();
                    if (op == 5) t.time = randomTime();
                });
                EXPECT_EQ(table_->RecNo(), recno);
            }
        }
        ASSERT_EQ(ListedRecNos(*table_), EngineWalk(*table_)) << "after step " << step;
    }
    const std::vector<uint32_t> listed = ListedRecNos(*table_);
    ASSERT_TRUE(OpenTaskTable(*table_).ok());
    EXPECT_EQ(ListedRecNos(*table_), listed);
}

TEST_F(TodoTableTest, AFilterAppliesWhenInstalledNotWhenTasksChange) {
    AddTask(*table_, {"19980301", "", "open"});
    AddTask(*table_, {.date = "19980302", .descript = "done", .done = true});
    AddTask(*table_, {"19980303", "", "open too"});
    TodoApollo apollo(*table_);
    ASSERT_TRUE(table_->GotoRecNo(3).ok());
    ASSERT_TRUE(apollo.Query("(.not.DONE)").ok());
    EXPECT_EQ(apollo.DBFilter(), "(.not.DONE)");
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(table_->RecNo(), 3u);  // still listed: still current

    // Marking a listed task done keeps it listed; a new done task is listed.
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    EditCurrent([](Task& t) { t.done = true; });
    AddTask(*table_, {.date = "19980304", .descript = "new done", .done = true});
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{1, 3, 4}));

    // Installing the filter again reads the list afresh; the current task
    // left the list, so the one after its place is current.
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    ASSERT_TRUE(apollo.Query("(.not.DONE)").ok());
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{3}));
    EXPECT_EQ(table_->RecNo(), 3u);
    EXPECT_EQ(ListedRecNos(*table_), EngineWalk(*table_));

    ASSERT_TRUE(apollo.Query("").ok());
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(table_->RecNo(), 3u);
}

TEST_F(TodoTableTest, ADamagedNoteIsReportedAndNeverReplacedByAnEmptyOne) {
    AddTask(*table_, {"19980301", "", "damaged", "the note"});
    AddTask(*table_, {"19980302", "", "sound", "other note"});
    table_->Close();
    ASSERT_TRUE(DamageNote(Dir(), 1));
    ASSERT_TRUE(OpenTaskTable(*table_).ok());
    ASSERT_TRUE(table_->GotoRecNo(1).ok());

    Task task;
    const xbase::Status read = table_->ReadCurrentTask(&task);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.message().find("ERRAN.FPT"), std::string::npos) << read.message();
    EXPECT_EQ(task, (Task{"19980301", "", "damaged"}));
    xbase::Status noteStatus;
    ASSERT_TRUE(table_->ReadCurrentTask(&task, &noteStatus).ok());
    EXPECT_EQ(noteStatus.message(), read.message());
    EXPECT_EQ(task, (Task{"19980301", "", "damaged"}));

    // A clone cannot copy what it cannot read: nothing is appended.
    EXPECT_FALSE(CloneCurrentTask(*table_).ok());
    EXPECT_EQ(TodoApollo(*table_).RecCount(), 2u);
    // Posting the task as read, note empty, keeps the damaged note as stored.
    ASSERT_TRUE(ToggleCurrentTaskDone(*table_).ok());
    ASSERT_TRUE(table_->ReadCurrentTask(&task, &noteStatus).ok());
    EXPECT_FALSE(noteStatus.ok());
    EXPECT_TRUE(task.done);
    task.descript = "renamed";
    ASSERT_TRUE(table_->PostTask(task, PostMode::EditCurrent).ok());
    EXPECT_FALSE(table_->ReadCurrentTask(&task).ok());
    EXPECT_EQ(task, (Task{"19980301", "", "renamed", "", true}));
    // A note the user typed replaces it.
    task.note = "typed again";
    ASSERT_TRUE(table_->PostTask(task, PostMode::EditCurrent).ok());
    EXPECT_EQ(CurrentTask(), (Task{"19980301", "", "renamed", "typed again", true}));
    ASSERT_TRUE(table_->GotoRecNo(2).ok());
    EXPECT_EQ(CurrentTask().note, "other note");
}

TEST_F(TodoTableTest, SeekMakesTheFoundTaskCurrent) {
    AddTask(*table_, {"19980301", "", "a"});
    AddTask(*table_, {"19980310", "", "b"});
    AddTask(*table_, {"19980305", "10:00", "c"});
    TodoApollo apollo(*table_);
    table_->First();
    bool found = false;
    ASSERT_TRUE(apollo.Seek("19980305", &found).ok());
    EXPECT_TRUE(found);
    EXPECT_EQ(table_->RecNo(), 3u);
    EXPECT_EQ(table_->CurrentRow(), 1);
    apollo.SetSoftSeek(true);
    ASSERT_TRUE(apollo.Seek("19980306", &found).ok());
    EXPECT_FALSE(found);
    EXPECT_EQ(table_->RecNo(), 2u);
    EXPECT_FALSE(table_->Eof());
    apollo.SetSoftSeek(false);
    table_->Close();
    EXPECT_FALSE(apollo.Seek("19980305", &found).ok());
    EXPECT_FALSE(found);
}

TEST_F(TodoTableTest, FrozenViewsGetOneResetWhenReleased) {
    AddTask(*table_, {"19980301", "", "a"});
    int notices = 0;
    int resets = 0;
    for (auto notice : {&TodoTable::rowInserted, &TodoTable::rowRemoved, &TodoTable::rowChanged,
                        &TodoTable::currentChanged}) {
        QObject::connect(table_.get(), notice, [&] { ++notices; });
    }
    QObject::connect(table_.get(), &TodoTable::resetDone, [&] { ++resets; });
    table_->DisableControls();
    table_->DisableControls();
    AddTask(*table_, {"19980302", "", "b"});
    AddTask(*table_, {"19980303", "", "c"});
    table_->First();
    while (!table_->Eof()) table_->Next();
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    ASSERT_TRUE(table_->Delete().ok());
    EXPECT_EQ(table_->RowCount(), 1);  // what the frozen views still show
    table_->EnableControls();
    EXPECT_EQ(resets, 0);
    table_->EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(notices, 1);  // the current record, once, after the reset
    EXPECT_EQ(table_->RowCount(), 2);
    EXPECT_EQ(table_->RecNo(), 2u);
}

TEST_F(TodoTableTest, SignalsTellTheViewsWhereRowsWent) {
    std::vector<std::string> events;
    QObject::connect(table_.get(), &TodoTable::rowAboutToBeInserted, [&](int r) {
        events.push_back("insert " + std::to_string(r) + " of " +
                         std::to_string(table_->RowCount()));
    });
    QObject::connect(table_.get(), &TodoTable::rowAboutToBeRemoved, [&](int r) {
        events.push_back("remove " + std::to_string(r) + " of " +
                         std::to_string(table_->RowCount()));
    });
    QObject::connect(table_.get(), &TodoTable::currentChanged,
                     [&](int r) { events.push_back("current " + std::to_string(r)); });
    AddTask(*table_, {"19980305", "", "b"});
    AddTask(*table_, {"19980301", "", "a"});
    ASSERT_TRUE(table_->GotoRecNo(1).ok());
    ASSERT_TRUE(table_->Delete().ok());
    const std::vector<std::string> expected = {"insert 0 of 0", "current 0", "insert 0 of 1",
                                               "current 0",     "current 1", "remove 1 of 2",
                                               "current 0"};
    EXPECT_EQ(events, expected);
}

TEST_F(TodoTableTest, APostTheDiskRefusesIsAnErrorAndSoIsTheSeekAfterIt) {
    AddTask(*table_, {"19980301", "", "on disk"});
    const QMap<QString, QByteArray> before = DirectoryBytes();
    TodoApollo apollo(*table_);
    {
        FileSizeLimit full(1);
        const xbase::Status posted =
            table_->PostTask({"19980305", "", "no room", "a note"}, PostMode::Append);
        EXPECT_FALSE(posted.ok());
        // The engine still holds the refused record and tries to write it
        // before it moves: the seek must say the write failed rather than
        // report a key it never looked for as not found.
        bool found = false;
        const xbase::Status sought = apollo.Seek("19980301", &found);
        if (sought.ok()) {
            EXPECT_TRUE(found);  // an engine that dropped the refused record
        } else {
            EXPECT_FALSE(found);
        }
    }
    EXPECT_EQ(ListedRecNos(*table_), (std::vector<uint32_t>{1}));
    EXPECT_EQ(DirectoryBytes(), before);
}

// A post that the disk refused while the index was written was in the table
// and the list all the same, and so was every later post of the session,
// though each was told as refused: users typed them again and got them
// twice. Now a refused post leaves every file as it was, whichever ran out of
// room first, the list shows the tasks as they were, and once there is room
// the same post goes through without reopening the table.
TEST_F(StoreTest, ARefusedPostLeavesEveryFileAsItWasAndGoesThroughOnceThereIsRoom) {
    const std::vector<Task> stored = {{"19980305", "16:40", "Dentist", "bring the card"},
                                      {"19980301", "", "Buy paint"},
                                      {"", "", "Call Anna"}};
    struct Case {
        const char* what;
        Task task;
        PostMode mode;
        // The bytes any file may hold, from the files' sizes before the post.
        std::function<qint64(const QMap<QString, QByteArray>& files)> room;
    };
    const Case cases[] = {
        {"the note of a new task",
         {"19980310", "", "Long note", QString(3000, 'n')},
         PostMode::Append,
         [](const auto& files) { return files["ERRAN.FPT"].size() + 100; }},
        {"a new record",
         {"19980310", "", "No note"},
         PostMode::Append,
         [](const auto& files) { return files["ERRAN.DBF"].size(); }},
        {"the index entries of a new task",
         {"19980310", "", "No note"},
         PostMode::Append,
         [](const auto& files) { return files["ERRAN.DBF"].size() + 4096; }},
        {"the index entries of an edit",
         {"20010101", "", "Call Anna later"},
         PostMode::EditCurrent,
         [](const auto& files) { return files["ERRAN.DBF"].size() + 4096; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(WriteTasks(dir.Dir(), stored));
        TodoTable table(dir.Dir());
        TodoApollo apollo(table);
        ApolloEnv1().Apply(apollo);
        ASSERT_TRUE(OpenTaskTable(table).ok());
        ASSERT_TRUE(table.GotoRow(0));  // Call Anna, undated
        const std::vector<Task> listed = ListedTasks(table);
        const QMap<QString, QByteArray> before = DirectoryBytes(dir.Dir());
        ASSERT_GT(before["ERRAN.CDX"].size(), before["ERRAN.DBF"].size() + 4096);
        {
            FileSizeLimit full(rlim_t(c.room(before)));
            for (int attempt = 0; attempt < 2; ++attempt) {
                const xbase::Status posted = table.PostTask(c.task, c.mode);
                EXPECT_FALSE(posted.ok()) << "attempt " << attempt;
                EXPECT_TRUE(posted.isIoError()) << posted.message();
                EXPECT_EQ(ListedTasks(table), listed);
                EXPECT_TRUE(StoreTest::HoldWhatTheyHeld(before, DirectoryBytes(dir.Dir())));
            }
        }
        ASSERT_TRUE(table.GotoRow(0));
        const xbase::Status posted = table.PostTask(c.task, c.mode);
        ASSERT_TRUE(posted.ok()) << posted.message();
        std::vector<Task> expected = stored;
        if (c.mode == PostMode::EditCurrent) {
            expected[2] = c.task;
        } else {
            expected.push_back(c.task);
        }
        std::sort(expected.begin(), expected.end(),
                  [](const Task& a, const Task& b) { return a.date + a.time < b.date + b.time; });
        EXPECT_EQ(ListedTasks(table), expected);
        table.Close();
        EXPECT_EQ(ReadTasks(dir.Dir()), expected);
    }
}

// The same on a file system that really fills up (a small tmpfs, where this
// process may mount one): the disk has room for the record but not for the
// index's pages, or for a long note.
TEST_F(StoreTest, APostOnAFullFileSystemIsRefusedWholeAndGoesThroughOnceThereIsRoom) {
    TempDir mount;
    const QByteArray mountPoint = QFile::encodeName(mount.Dir());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::vector<Task> stored = {{"19980305", "16:40", "Dentist", "bring the card"},
                                      {"", "", "Call Anna"}};
    ASSERT_TRUE(WriteTasks(mount.Dir(), stored));
    ASSERT_TRUE(QDir(mount.Dir()).mkdir("fill"));
    const std::vector<Task> added = {{"19980310", "", "Short"},
                                     {"19980311", "", "Long note", QString(20000, 'n')}};
    {
        TodoTable table(mount.Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        const std::vector<Task> listed = ListedTasks(table);
        const QMap<QString, QByteArray> before = DirectoryBytes(mount.Dir());
        QFile filler(mount.File("fill/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
        filler.close();
        for (const Task& task : added) {
            SCOPED_TRACE(task.descript.toStdString());
            const xbase::Status posted = table.PostTask(task, PostMode::Append);
            EXPECT_FALSE(posted.ok());
            EXPECT_NE(posted.message().find("No space left"), std::string::npos)
                << posted.message();
            EXPECT_EQ(ListedTasks(table), listed);
            EXPECT_TRUE(StoreTest::HoldWhatTheyHeld(before, DirectoryBytes(mount.Dir())));
        }
        ASSERT_TRUE(filler.remove());
        for (const Task& task : added) {
            const xbase::Status posted = table.PostTask(task, PostMode::Append);
            EXPECT_TRUE(posted.ok()) << posted.message();
        }
    }
    EXPECT_EQ(ReadTasks(mount.Dir()),
              (std::vector<Task>{stored[1], stored[0], added[0], added[1]}));
}

// Sixty tasks; the record of the 29th lies across the table's first 4 KiB
// page, so that an edit of it is kept in the undo journal first.
std::vector<Task> SixtyTasks() {
    std::vector<Task> tasks;
    for (int i = 1; i <= 60; ++i) {
        tasks.push_back({QStringLiteral("199803%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')), "",
                         QStringLiteral("task %1").arg(i),
                         i % 3 ? QString() : QStringLiteral("note %1").arg(i)});
    }
    return tasks;
}

// Its record and keys change, its note (it has none) does not.
Task EditedTwentyNinth() {
    return {"20010101", "10:00", "task 29, edited"};
}

std::vector<Task> SortedByKey(std::vector<Task> tasks) {
    std::stable_sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) {
        return a.date + a.time.leftJustified(5) < b.date + b.time.leftJustified(5);
    });
    return tasks;
}

// The one piece of room not taken before a change was the undo journal's: on
// a full disk an edit of a task whose record crosses a 4 KiB page applied its
// index changes, then failed writing the journal. It was told as refused but
// stayed in the list and the files, and every later post of the session was
// refused with the same error. Now the journal's room is taken with the rest:
// the edit is refused whole, the files hold what they held, later posts that
// fit go through, and the same edit goes through once there is room.
TEST_F(StoreTest, AnEditWhoseJournalHasNoRoomIsRefusedWholeAndLaterPostsGoThrough) {
    const std::vector<Task> stored = SixtyTasks();
    ASSERT_TRUE(WriteTasks(Dir(), stored));
    const std::vector<Task> added = {{"19990101", "", "added one"}, {"19990102", "", "added two"}};
    {
        TodoTable table(Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        // A first post takes the room the files grow ahead by.
        AddTask(table, {"19990301", "", "first post"});
        const std::vector<Task> listed = ListedTasks(table);
        const QMap<QString, QByteArray> before = DirectoryBytes();
        {
            FileSizeLimit full(1);
            for (int attempt = 0; attempt < 2; ++attempt) {
                ASSERT_TRUE(table.GotoRecNo(29).ok());
                const xbase::Status posted =
                    table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent);
                EXPECT_TRUE(posted.isIoError()) << posted.message();
                EXPECT_EQ(posted.message().find("saved"), std::string::npos) << posted.message();
                EXPECT_EQ(ListedTasks(table), listed);
                EXPECT_TRUE(StoreTest::HoldWhatTheyHeld(before, DirectoryBytes()));
            }
            for (const Task& task : added) {
                const xbase::Status posted = table.PostTask(task, PostMode::Append);
                EXPECT_TRUE(posted.ok()) << posted.message();
            }
        }
        ASSERT_TRUE(table.GotoRecNo(29).ok());
        const xbase::Status posted = table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent);
        ASSERT_TRUE(posted.ok()) << posted.message();
    }
    std::vector<Task> expected = stored;
    expected[28] = EditedTwentyNinth();
    expected.push_back({"19990301", "", "first post"});
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(ReadTasks(Dir()), SortedByKey(expected));
}

// The same on a file system that really fills up, as it was seen: an 8 MiB
// tmpfs, sixty tasks, the disk filled, the 29th task edited and two more
// posted. Each is refused whole while the disk is full, and each goes
// through once when there is room.
TEST_F(StoreTest, EditingTheTwentyNinthTaskOnAFullFileSystemIsRefusedWhole) {
    TempDir mount;
    const QByteArray mountPoint = QFile::encodeName(mount.Dir());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=8m") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::vector<Task> stored = SixtyTasks();
    ASSERT_TRUE(WriteTasks(mount.Dir(), stored));
    ASSERT_TRUE(QDir(mount.Dir()).mkdir("fill"));
    const std::vector<Task> added = {{"19990101", "", "added one", QString(3000, 'a')},
                                     {"19990102", "", "added two"}};
    {
        TodoTable table(mount.Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        const std::vector<Task> listed = ListedTasks(table);
        const QMap<QString, QByteArray> before = DirectoryBytes(mount.Dir());
        QFile filler(mount.File("fill/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
        filler.close();
        ASSERT_TRUE(table.GotoRecNo(29).ok());
        xbase::Status posted = table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent);
        EXPECT_NE(posted.message().find("No space left"), std::string::npos) << posted.message();
        EXPECT_FALSE(posted.isNotDurable());
        for (const Task& task : added) {
            posted = table.PostTask(task, PostMode::Append);
            EXPECT_FALSE(posted.ok());
            EXPECT_FALSE(posted.isNotDurable()) << posted.message();
        }
        EXPECT_EQ(ListedTasks(table), listed);
        EXPECT_TRUE(StoreTest::HoldWhatTheyHeld(before, DirectoryBytes(mount.Dir())));
        ASSERT_TRUE(filler.remove());
        ASSERT_TRUE(table.GotoRecNo(29).ok());
        posted = table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent);
        EXPECT_TRUE(posted.ok()) << posted.message();
        for (const Task& task : added) {
            posted = table.PostTask(task, PostMode::Append);
            EXPECT_TRUE(posted.ok()) << posted.message();
        }
    }
    std::vector<Task> expected = stored;
    expected[28] = EditedTwentyNinth();
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(ReadTasks(mount.Dir()), SortedByKey(expected));
    TodoTable table(mount.Dir());
    const OpenResult reopened = OpenTaskTable(table);
    EXPECT_TRUE(reopened.notices.isEmpty()) << reopened.notices.join('|').toStdString();
}

// A commit that failed after the change had gone into the files was told as
// refused, though the task was there at the next start. Now a commit that
// fails before anything of the change is on the disk gives it all back (the
// list and the files as before), and one that fails later keeps the change,
// listed, and says it is saved, not yet on disk.
TEST_F(StoreTest, APostWhoseCommitFailsIsRefusedWholeOrSavedNotYetOnDisk) {
    struct Case {
        const char* what;
        const char* failing;  // the end of the name of the file whose syncs fail
        bool saved;
    };
    const Case cases[] = {
        {"the journal's sync fails", ".undo", false},
        {"the table's sync fails after the journal's", "ERRAN.DBF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::vector<Task> stored = SixtyTasks();
        ASSERT_TRUE(WriteTasks(temp.Dir(), stored));
        {
            TodoTable table(temp.Dir());
            ASSERT_TRUE(OpenTaskTable(table).ok());
            const std::vector<Task> listed = ListedTasks(table);
            const QMap<QString, QByteArray> before = DirectoryBytes(temp.Dir());
            ASSERT_TRUE(table.GotoRecNo(29).ok());
            xbase::File::FailSyncsOf(c.failing);
            const xbase::Status posted = table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent);
            xbase::File::FailSyncsOf("");
            ASSERT_FALSE(posted.ok());
            EXPECT_EQ(posted.isNotDurable(), c.saved) << posted.message();
            if (c.saved) {
                EXPECT_NE(posted.message().find("saved, not yet on disk"), std::string::npos)
                    << posted.message();
                Task current;
                ASSERT_TRUE(table.ReadCurrentTask(&current).ok());
                EXPECT_EQ(current, EditedTwentyNinth());
            } else {
                EXPECT_EQ(ListedTasks(table), listed);
                for (const char* name : {"ERRAN.DBF", "ERRAN.FPT"}) {
                    const QMap<QString, QByteArray> now = DirectoryBytes(temp.Dir());
                    EXPECT_TRUE(
                        StoreTest::HoldWhatTheyHeld({{name, before[name]}}, {{name, now[name]}}))
                        << name;
                }
                ASSERT_TRUE(table.GotoRecNo(29).ok());
                ASSERT_TRUE(table.PostTask(EditedTwentyNinth(), PostMode::EditCurrent).ok());
            }
        }
        std::vector<Task> expected = stored;
        expected[28] = EditedTwentyNinth();
        EXPECT_EQ(ReadTasks(temp.Dir()), SortedByKey(expected));
    }
}

}  // namespace

namespace {

// A table longer than the first slice of rows read at open.
class LongTableTest : public TodoTableTest {
  protected:
    static constexpr int kTasks = 1500;
    void SetUp() override {
        TodoTableTest::SetUp();
        table_->DisableControls();
        for (int i = 0; i < kTasks; ++i) {
            // Dates in reverse record order, so the rows are not record order.
            AddTask(*table_,
                    {QString::asprintf("2%07d", kTasks - i), "", QString("task %1").arg(i)});
        }
        table_->EnableControls();
        ASSERT_TRUE(OpenTaskTable(*table_).ok());
        // The views' idea of the row count, kept as a grid model keeps it.
        QObject::connect(table_.get(), &TodoTable::resetDone, [this] {
            ++resets_;
            viewRows_ = table_->RowCount();
        });
        QObject::connect(table_.get(), &TodoTable::rowInserted, [this] { ++viewRows_; });
        QObject::connect(table_.get(), &TodoTable::rowRemoved, [this] { --viewRows_; });
        viewRows_ = table_->RowCount();
    }
    static void RunEventLoopUntilComplete(const TodoTable& table) {
        for (int turn = 0; turn < 1000 && !table.RowsComplete(); ++turn) {
            QCoreApplication::processEvents();
        }
    }
    int resets_ = 0;
    int viewRows_ = 0;
};

TEST_F(LongTableTest, FirstScreenShowsBeforeTheRestIsRead) {
    EXPECT_FALSE(table_->RowsComplete());
    EXPECT_LT(table_->RowCount(), kTasks);
    EXPECT_GT(table_->RowCount(), 30);
    EXPECT_EQ(table_->CurrentRow(), 0);
    EXPECT_EQ(table_->Row(0).showDesc, " task 1499");
    RunEventLoopUntilComplete(*table_);
    EXPECT_TRUE(table_->RowsComplete());
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(table_->RowCount(), kTasks);
    EXPECT_EQ(viewRows_, kTasks);
    EXPECT_EQ(ListedRecNos(*table_), EngineWalk(*table_));
}

TEST_F(LongTableTest, ChangesWhileReadingKeepTheViewsCountRight) {
    ASSERT_FALSE(table_->RowsComplete());
    AddTask(*table_, {"29999999", "", "last"});
    EXPECT_TRUE(table_->RowsComplete());
    EXPECT_EQ(table_->CurrentRow(), kTasks);
    EXPECT_EQ(viewRows_, kTasks + 1);
    EXPECT_EQ(table_->RowCount(), kTasks + 1);
    EXPECT_EQ(ListedRecNos(*table_), EngineWalk(*table_));
}

TEST_F(LongTableTest, WalkingWithNextReachesEveryRow) {
    table_->DisableControls();
    int seen = 0;
    for (table_->First(); !table_->Eof(); table_->Next()) ++seen;
    table_->EnableControls();
    EXPECT_EQ(seen, kTasks);
    EXPECT_EQ(viewRows_, kTasks);
}

TEST_F(LongTableTest, AFilterKeepsACurrentTaskFarDownTheList) {
    RunEventLoopUntilComplete(*table_);
    ASSERT_TRUE(table_->GotoRecNo(2).ok());  // second to last row
    TodoApollo apollo(*table_);
    ASSERT_TRUE(apollo.Query("(.not.DONE)").ok());
    EXPECT_EQ(table_->RecNo(), 2u);
    EXPECT_EQ(table_->CurrentRow(), kTasks - 2);
    RunEventLoopUntilComplete(*table_);
    EXPECT_EQ(viewRows_, kTasks);
    EXPECT_EQ(table_->RecNo(), 2u);
}

}  // namespace
