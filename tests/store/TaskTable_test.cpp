// Creating and opening the task table: the layout of a new table, the index
// rebuilt when ERRAN.CDX is missing, and every way the open can fail leaving
// the files as they were, told as a result with the engine's message.

#include "store/TaskTable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>
#include <utility>

#include "StoreTest.h"
#include "store/ApolloEnv1.h"
#include "store/RebuildTaskIndex.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/FileSizeLimit.h"
#include "xbase/CdxFormat.h"
#include "xbase/CdxIndex.h"
#include "xbase/WorkArea.h"

using namespace store;

namespace {

using Outcome = OpenResult::Outcome;

TEST_F(StoreTest, FirstStartCreatesTheTableWithItsIndexAndOpensItEmpty) {
    TodoTable table(Dir());
    const OpenResult result = OpenTaskTable(table);
    EXPECT_EQ(result.outcome, Outcome::Created);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(QFileInfo::exists(Dir() + "ERRAN.DBF"));
    EXPECT_TRUE(QFileInfo::exists(Dir() + "ERRAN.CDX"));
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RowCount(), 0);

    const std::vector<xbase::FieldInfo>& fields = table.WorkArea().Fields();
    struct Expected {
        const char* name;
        char type;
        int width;
    };
    const Expected expected[] = {{"DATE", 'C', 8},  {"TIME", 'C', 5}, {"DESCRIPT", 'C', 50},
                                 {"NOTE", 'M', 10}, {"DONE", 'L', 1}, {"KEYS", 'C', 60}};
    ASSERT_EQ(fields.size(), std::size(expected));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].width, expected[i].width);
        EXPECT_EQ(fields[i].decimals, 0);
    }

    TodoApollo apollo(table);
    EXPECT_EQ(apollo.TagArea("DATETIME"), 1);
    EXPECT_EQ(apollo.TagArea("DESCRIPT"), 2);
    EXPECT_EQ(apollo.TagArea("DONE"), 3);
    EXPECT_EQ(apollo.TagArea("KEYS"), 4);
    EXPECT_EQ(apollo.IndexOrd(), 1);
    EXPECT_EQ(apollo.SysPropValue(1303), 3);
}

TEST_F(StoreTest, CreateTaskTableFailsWhereNoFileCanBeMade) {
    const xbase::Status created = CreateTaskTable(Dir() + "missing/");
    EXPECT_FALSE(created.ok());
    EXPECT_NE(created.message().find("ERRAN."), std::string::npos) << created.message();
    TodoTable table(Dir() + "missing/");
    const OpenResult result = OpenTaskTable(table);
    EXPECT_EQ(result.outcome, Outcome::CannotCreate);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.message.contains("ERRAN.")) << result.message.toStdString();
    EXPECT_FALSE(table.Active());
}

TEST_F(StoreTest, MissingIndexIsRebuiltWithoutPacking) {
    {
        TodoTable table(Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        AddTask(table, {"19980305", "09:05", "kept"});
        AddTask(table, {"19980301", "", "deleted"});
        AddTask(table, {"", "", "undated"});
        ASSERT_TRUE(table.GotoRecNo(2).ok());
        ASSERT_TRUE(table.Delete().ok());
    }
    ASSERT_TRUE(QFile::remove(Dir() + "ERRAN.CDX"));

    TodoTable table(Dir());
    int rebuilds = 0;
    const OpenResult result = OpenTaskTable(table, [&](TodoTable& t) {
        ++rebuilds;
        return RebuildTaskIndex(t, false);
    });
    EXPECT_EQ(result.outcome, Outcome::Opened);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(QFileInfo::exists(Dir() + "ERRAN.CDX"));
    TodoApollo apollo(table);
    EXPECT_EQ(apollo.RecCount(), 3u);  // the deleted task is still in the file
    EXPECT_EQ(ListedRecNos(table), (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(table.CurrentRow(), 0);
    EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea("DATETIME"));
    EXPECT_GT(apollo.TagArea("KEYS"), 0);
}

// Writes a table whose layout differs from the task table's.
void CreateTable(const QString& dir, const std::vector<xbase::FieldSpec>& fields) {
    ASSERT_TRUE(
        xbase::WorkArea::Create(QFile::encodeName(dir + "ERRAN.DBF").toStdString(), fields).ok());
}

TEST_F(StoreTest, OpenFailsAndTouchesNothingOnAWrongOrDamagedTable) {
    const std::vector<xbase::FieldSpec> good = {{"DATE", 'C', 8, 0},      {"TIME", 'C', 5, 0},
                                                {"DESCRIPT", 'C', 50, 0}, {"NOTE", 'M', 10, 0},
                                                {"DONE", 'L', 1, 0},      {"KEYS", 'C', 60, 0}};
    struct Case {
        const char* name;
        std::function<void(const QString& dir)> make;
    };
    auto without = [&](const char* field) {
        std::vector<xbase::FieldSpec> fields;
        for (const auto& f : good) {
            if (f.name != field) fields.push_back(f);
        }
        return fields;
    };
    auto changed = [&](const char* field, char type, int width) {
        std::vector<xbase::FieldSpec> fields = good;
        for (auto& f : fields) {
            if (f.name == field) {
                f.type = type;
                f.width = width;
            }
        }
        return fields;
    };
    auto writeBytes = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const Case cases[] = {
        {"missing KEYS", [&](const QString& d) { CreateTable(d, without("KEYS")); }},
        {"missing NOTE", [&](const QString& d) { CreateTable(d, without("NOTE")); }},
        {"TIME 6 wide", [&](const QString& d) { CreateTable(d, changed("TIME", 'C', 6)); }},
        {"DESCRIPT 40 wide",
         [&](const QString& d) { CreateTable(d, changed("DESCRIPT", 'C', 40)); }},
        {"DONE as text", [&](const QString& d) { CreateTable(d, changed("DONE", 'C', 1)); }},
        {"NOTE as text", [&](const QString& d) { CreateTable(d, changed("NOTE", 'C', 10)); }},
        {"not a table", [&](const QString& d) { writeBytes(d + "ERRAN.DBF", "not a table\n"); }},
        {"truncated header",
         [&](const QString& d) {
             CreateTable(d, good);
             QFile file(d + "ERRAN.DBF");
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             const QByteArray head = file.read(40);
             file.close();
             writeBytes(d + "ERRAN.DBF", head);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString dir = temp.path() + '/';
        c.make(dir);
        QMap<QString, QByteArray> before;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile f(dir + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before.insert(name, f.readAll());
        }
        TodoTable table(dir);
        const OpenResult result = OpenTaskTable(table);
        EXPECT_EQ(result.outcome, Outcome::CannotOpen);
        EXPECT_TRUE(result.message.contains("ERRAN.DBF")) << result.message.toStdString();
        EXPECT_FALSE(table.Active());
        QMap<QString, QByteArray> after;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile f(dir + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            after.insert(name, f.readAll());
        }
        EXPECT_EQ(before, after);
    }
}

TEST_F(StoreTest, ASecondOpenFailsAndLeavesTheFirstUndisturbed) {
    TodoTable first(Dir());
    ASSERT_TRUE(OpenTaskTable(first).ok());
    AddTask(first, {"19980305", "09:05", "first copy's task"});
    const QMap<QString, QByteArray> before = DirectoryBytes();

    TodoTable second(Dir());
    const OpenResult result = OpenTaskTable(second);
    EXPECT_EQ(result.outcome, Outcome::CannotOpen);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(DirectoryBytes(), before);

    EXPECT_TRUE(first.Active());
    AddTask(first, {"19980306", "", "still works"});
    EXPECT_EQ(first.RowCount(), 2);
    Task current;
    ASSERT_TRUE(first.ReadCurrentTask(&current).ok());
    EXPECT_EQ(current.descript, "still works");
}

TEST_F(StoreTest, ReopeningAnOpenTableKeepsItsTasks) {
    TodoTable table(Dir());
    ASSERT_TRUE(OpenTaskTable(table).ok());
    AddTask(table, {"19980305", "", "one"});
    EXPECT_EQ(OpenTaskTable(table).outcome, Outcome::Opened);
    EXPECT_EQ(ListedTasks(table), (std::vector<Task>{{"19980305", "", "one"}}));
}

// Tasks whose order the index must keep, and the same sorted.
const std::vector<Task> kUnsorted = {{"19980305", "09:05", "second", "a note", false, "home"},
                                     {"19980301", "", "first", "", true, "work"},
                                     {"", "", "undated", "", false, ""}};
const std::vector<Task> kSorted = {kUnsorted[2], kUnsorted[1], kUnsorted[0]};

// An index that lost a tag in a stopped build, holds another program's tag
// this engine cannot keep current, or was left marked as being changed was
// either trusted as it stood or thrown away without a word. Now each is
// mended, the user is told, and every task is listed in order.
TEST_F(StoreTest, IndexMendedAtOpenIsToldAndEveryTaskListed) {
    struct Case {
        const char* what;
        std::function<void(xbase::WorkArea& area, const QString& cdx)> damage;
        const char* notice;
        int rebuilds;
    };
    auto patch = [](const QString& path, const std::function<void(QByteArray&)>& change) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        change(bytes);
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const Case cases[] = {
        {"a tag missing",
         [](xbase::WorkArea& area, const QString& cdx) {
             ASSERT_TRUE(area.CloseIndexes().ok());
             ASSERT_TRUE(QFile::remove(cdx));
             for (const TaskTag& tag : kTaskTags) {
                 if (QLatin1String(tag.name) == kKeysTag) continue;
                 ASSERT_TRUE(area.IndexTag(tag.name, tag.key, tag.condition).ok());
             }
         },
         "lacked index tags", 1},
        {"another program's tag",
         [&](xbase::WorkArea& area, const QString& cdx) {
             ASSERT_TRUE(area.IndexTag("SOUND", "left(DESCRIPT,4)", "").ok());
             area.Close();
             // The same width, on a function this engine does not know.
             patch(cdx, [](QByteArray& bytes) {
                 const qsizetype pool = bytes.indexOf(QByteArray("left(DESCRIPT,4)", 17));
                 ASSERT_GT(pool, 0);
                 bytes.replace(pool, 19, QByteArray("soundex(DESCRIPT)\0\0", 19));
                 const qsizetype header = pool - 512;
                 for (qsizetype at : {header + 504, header + 510}) bytes[at] = 18;
             });
         },
         "The index tag SOUND was removed from ERRAN.CDX", 0},
        {"left marked as being changed",
         [&](xbase::WorkArea& area, const QString& cdx) {
             area.Close();
             patch(cdx, [](QByteArray& bytes) {
                 bytes.replace(xbase::cdx::kHdrMark, 4, QByteArray("BUSY"));
             });
         },
         "ERRAN.CDX could not be trusted", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        ASSERT_TRUE(WriteTasks(temp.Dir(), kUnsorted));
        {
            xbase::WorkArea area;
            ASSERT_TRUE(area.Use(QFile::encodeName(temp.File("ERRAN.DBF")).toStdString()).ok());
            c.damage(area, temp.File("ERRAN.CDX"));
        }
        TodoTable table(temp.Dir());
        int rebuilds = 0;
        const OpenResult result = OpenTaskTable(table, [&](TodoTable& t) {
            ++rebuilds;
            return RebuildTaskIndex(t, false);
        });
        ASSERT_EQ(result.outcome, Outcome::Opened) << result.message.toStdString();
        EXPECT_EQ(rebuilds, c.rebuilds);
        ASSERT_EQ(result.notices.size(), 1) << result.notices.join('|').toStdString();
        EXPECT_TRUE(result.notices[0].contains(c.notice)) << result.notices[0].toStdString();
        TodoApollo apollo(table);
        for (const TaskTag& tag : kTaskTags) EXPECT_GT(apollo.TagArea(tag.name), 0) << tag.name;
        EXPECT_EQ(ListedTasks(table), kSorted);
    }
}

// Damage that keeps the files' times (a failing disk, a backup that copied
// a bad block, a change put back with touch -r, cp -p or rsync -t) was
// trusted by the fast open at every start: tasks missing from the list
// without a word, other tasks' notes. The first rows still show at once;
// the checks the open leaves out run from the event loop right after and
// mend what they find, and a memo file that is not the table's is found at
// open. Each is told.
TEST_F(StoreTest, DamageThatKeepsTheFilesTimesIsFoundMendedAndTold) {
    const std::vector<Task> tasks = {
        {"19980305", "09:05", "second", "a note", false, "home"},
        {"19980301", "", "first", "", true, "work"},
        {"", "", "undated", "", false, ""},
        {"19980310", "", "gone", "", false, ""},
        {"19980311", "", "gone too", "", false, ""},
        {"19980312", "", "last", "", false, ""},
    };
    // Runs `damage` on the files in `dir` and puts their times back.
    auto keepingTimes = [](const QString& dir, const std::function<void()>& damage) {
        std::vector<std::pair<QByteArray, timespec>> times;
        for (const char* name : {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"}) {
            const QByteArray path = QFile::encodeName(dir + name);
            struct stat st {};
            ASSERT_EQ(::stat(path.constData(), &st), 0);
            times.emplace_back(path, st.st_mtim);
        }
        damage();
        for (const auto& [path, modified] : times) {
            const timespec both[2] = {{0, UTIME_OMIT}, modified};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), both, 0), 0)
                << path.constData() << ": " << std::strerror(errno);
        }
    };
    auto changeTag = [](const QString& dir, const char* tag,
                        const std::function<xbase::Status(xbase::CdxIndex&, int)>& change) {
        std::unique_ptr<xbase::CdxIndex> index;
        ASSERT_TRUE(
            xbase::CdxIndex::Open(QFile::encodeName(dir + "ERRAN.CDX").toStdString(), &index).ok());
        ASSERT_TRUE(change(*index, index->findTag(tag)).ok());
        ASSERT_TRUE(index->Close().ok());
    };
    QByteArray earlier;  // a memo file of before a session
    struct Case {
        const char* what;
        std::function<void(const QString& dir)> before;  // a session of ours first
        std::function<void(const QString& dir)> damage;
        int listedAtOnce;  // before the checks left for the event loop
        int listed;
        QString notice;
        bool toldAtOpen;
    };
    const auto none = [](const QString&) {};
    const Case cases[] = {
        {"deletion marks turned to 0x00 and 0xFF on the disk", none,
         [&](const QString& dir) {
             // In place, as a failing disk does it: no program opens the table.
             QFile table(dir + "ERRAN.DBF");
             ASSERT_TRUE(table.open(QIODevice::ReadWrite));
             const QByteArray header = table.read(12);
             const int headerLength = uchar(header[8]) | uchar(header[9]) << 8;
             const int recordLength = uchar(header[10]) | uchar(header[11]) << 8;
             for (const auto& [recno, flag] : {std::pair(4, '\0'), std::pair(5, '\xFF')}) {
                 ASSERT_TRUE(table.seek(headerLength + qint64(recordLength) * (recno - 1)));
                 ASSERT_EQ(table.write(&flag, 1), 1);
             }
         },
         4, 6, "damaged deletion marks (neither blank nor \"*\") were found on 2 tasks", false},
        {"an entry of the list's index lost", none,
         [&](const QString& dir) {
             changeTag(dir, "DATETIME", [](xbase::CdxIndex& index, int tag) {
                 return index.Remove(tag, "19980301", 2);
             });
         },
         3, 4, "ERRAN.CDX could not be trusted (tag DATETIME holds 3 entries", false},
        {"an entry of another tag leading past the table", none,
         [&](const QString& dir) {
             changeTag(dir, "DESCRIPT", [](xbase::CdxIndex& index, int tag) {
                 XBASE_RETURN_IF_ERROR(index.Remove(tag, "UNDATED", 3));
                 return index.Insert(tag, "UNDATED", 9);
             });
         },
         4, 4, "ERRAN.CDX could not be trusted", false},
        {"the memo file of before a note was changed",
         [&](const QString& dir) {
             QFile memo(dir + "ERRAN.FPT");
             ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
             earlier = memo.readAll();
             TodoTable table(dir);
             ASSERT_TRUE(OpenTaskTable(table).ok());
             ASSERT_TRUE(table.GotoRecNo(1).ok());
             Task task;
             ASSERT_TRUE(table.ReadCurrentTask(&task).ok());
             task.note = "a note of today";
             ASSERT_TRUE(table.PostTask(task, PostMode::EditCurrent).ok());
         },
         [&](const QString& dir) {
             QFile memo(dir + "ERRAN.FPT");
             ASSERT_TRUE(memo.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(memo.write(earlier), earlier.size());
         },
         4, 4,
         "ERRAN.FPT, the file of the notes, does not match ERRAN.DBF (was one of them put back "
         "from another day?): 1 note cannot be read. They are not shown as the tasks' notes",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        ASSERT_TRUE(WriteTasks(temp.Dir(), tasks));
        {
            TodoTable table(temp.Dir());
            TodoApollo apollo(table);
            ApolloEnv1().Apply(apollo);
            ASSERT_TRUE(OpenTaskTable(table).ok());
            for (uint32_t recno : {4u, 5u}) {
                ASSERT_TRUE(table.GotoRecNo(recno).ok());
                ASSERT_TRUE(table.Delete().ok());
            }
        }
        c.before(temp.Dir());
        keepingTimes(temp.Dir(), [&] { c.damage(temp.Dir()); });
        TodoTable table(temp.Dir());
        TodoApollo apollo(table);
        ApolloEnv1().Apply(apollo);
        QStringList later;
        QObject::connect(&table, &TodoTable::openChecksMended,
                         [&](const QStringList& notices) { later << notices; });
        const OpenResult result = OpenTaskTable(table);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        EXPECT_TRUE(table.WorkArea().IndexState().trustedAsClosed);
        table.Last();
        EXPECT_EQ(table.RowCount(), c.listedAtOnce);
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        const QStringList told = c.toldAtOpen ? result.notices : later;
        EXPECT_EQ((c.toldAtOpen ? later : result.notices), QStringList());
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.join('|').contains(c.notice)) << told.join('|').toStdString();
        table.Last();
        EXPECT_EQ(table.RowCount(), c.listed);
        EXPECT_EQ(StoreTest::EngineWalk(table).size(), size_t(c.listed));
        if (c.toldAtOpen) {
            ASSERT_TRUE(table.GotoRecNo(1).ok());
            Task task;
            xbase::Status noteRead;
            ASSERT_TRUE(table.ReadCurrentTask(&task, &noteRead).ok());
            EXPECT_FALSE(noteRead.ok());
            EXPECT_EQ(task.note, "");
        }
        // Mended: the next open finds nothing more, but the notes that stay
        // in doubt, told again.
        const qsizetype toldLater = later.size();
        table.Close();
        const OpenResult again = OpenTaskTable(table);
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(later.size(), toldLater);
        EXPECT_EQ(again.notices, c.toldAtOpen ? result.notices : QStringList());
    }
}

// A walk that met an index entry leading past the table stopped there, and
// the list showed the tasks before it as if they were all. Now the walk's
// failure is kept and announced, and a rebuild lists every task again.
TEST_F(StoreTest, WalkStoppedByADamagedIndexIsReportedAndMendedByARebuild) {
    std::vector<Task> tasks;
    for (int i = 0; i < 3000; ++i) {
        tasks.push_back({QStringLiteral("2001%1").arg(i % 360 / 30 + 101, 3, 10, QLatin1Char('0')) +
                             QStringLiteral("%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                         "", QStringLiteral("task %1").arg(i)});
    }
    ASSERT_TRUE(WriteTasks(Dir(), tasks));
    TodoTable table(Dir());
    ASSERT_TRUE(OpenTaskTable(table).ok());
    ASSERT_TRUE(table.WalkFailure().ok());
    ASSERT_FALSE(table.RowsComplete()) << "the damage must lie beyond the first rows read";
    QStringList told;
    QObject::connect(&table, &TodoTable::walkFailed,
                     [&](const QString& message) { told << message; });
    ASSERT_TRUE(DamageDateTimeIndexEnd(Dir()));

    table.Last();
    EXPECT_FALSE(table.WalkFailure().ok());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("ERRAN.CDX")) << told[0].toStdString();
    EXPECT_LT(table.RowCount(), 3000);

    ASSERT_TRUE(RebuildTaskIndex(table, false).ok());
    EXPECT_TRUE(table.WalkFailure().ok());
    EXPECT_EQ(table.RowCount(), 3000);
    EXPECT_EQ(told.size(), 1);
}

// A seek that met a damaged index (an entry leading past the table) was taken
// for a date not found: the calendar jump put the list past its end without
// a word. Now the seek fails naming the index, and the list stays put.
TEST_F(StoreTest, ASeekThatMeetsADamagedIndexFailsNamingItAndTheListStays) {
    // More tasks than the open reads at once, so that the open's own walk
    // does not meet the damage at the end of the list.
    std::vector<Task> tasks(600, Task{"19980301", "", "task"});
    ASSERT_TRUE(WriteTasks(Dir(), tasks));
    // An entry for record 9999, the index's time put back: the open trusts it.
    const QByteArray cdx = QFile::encodeName(Dir() + "ERRAN.CDX");
    struct stat before {};
    ASSERT_EQ(::stat(cdx.constData(), &before), 0);
    {
        std::unique_ptr<xbase::CdxIndex> index;
        ASSERT_TRUE(xbase::CdxIndex::Open(cdx.toStdString(), &index).ok());
        ASSERT_TRUE(index->Insert(index->findTag(kDateTimeTag), "19981231", 9999).ok());
        ASSERT_TRUE(index->Close().ok());
    }
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, cdx.constData(), times, 0), 0);

    TodoTable table(Dir());
    ASSERT_TRUE(OpenTaskTable(table).ok());
    ASSERT_TRUE(table.WorkArea().IndexState().trustedAsClosed);
    ASSERT_TRUE(table.GotoRow(3));
    TodoApollo apollo(table);
    apollo.SetSoftSeek(true);
    bool found = true;
    const xbase::Status sought = apollo.Seek("19981231", &found);
    EXPECT_FALSE(sought.ok());
    EXPECT_NE(sought.message().find("ERRAN.CDX"), std::string::npos) << sought.message();
    EXPECT_FALSE(found);
    EXPECT_EQ(table.CurrentRow(), 3);
    EXPECT_FALSE(table.Eof());
}

// Files copied from a FAT disk or a Windows share carry lower-case names: the
// table was not found and an empty one was made beside it. Now it is found,
// and its names are kept through a pack.
TEST_F(StoreTest, TableNamedInLowerCaseOpensWithItsTasksAndKeepsItsNamesThroughAPack) {
    ASSERT_TRUE(WriteTasks(Dir(), kUnsorted));
    for (const char* name : {"ERRAN.DBF", "ERRAN.FPT", "ERRAN.CDX"}) {
        ASSERT_TRUE(QFile::rename(Dir() + name, Dir() + QString::fromLatin1(name).toLower()));
    }
    const QStringList lowerNames = {"erran.cdx", "erran.dbf", "erran.fpt"};
    {
        TodoTable table(Dir());
        const OpenResult result = OpenTaskTable(table);
        ASSERT_EQ(result.outcome, Outcome::Opened) << result.message.toStdString();
        EXPECT_TRUE(result.notices.isEmpty());
        EXPECT_EQ(ListedTasks(table), kSorted);
        ASSERT_TRUE(table.GotoRow(0));
        ASSERT_TRUE(table.Delete().ok());
        ASSERT_TRUE(RebuildTaskIndex(table, true).ok());
        EXPECT_EQ(TodoApollo(table).RecCount(), 2u);
    }
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files), lowerNames);
    EXPECT_EQ(ReadTasks(Dir()), (std::vector<Task>{kSorted[1], kSorted[2]}));
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files), lowerNames);
}

// A key changed behind the index's back (by another program, or damage in a
// tag the list does not walk) passed the open's checks, and every edit of the
// task was then refused ("not in the index under that key"): the user's
// change was lost, and nothing rebuilt the index. Now the change that meets
// the stale entry has the index rebuilt, once, and is made into the new one.
TEST_F(StoreTest, AChangeMeetingAStaleIndexEntryIsMadeAfterTheIndexIsRebuilt) {
    struct Case {
        const char* what;
        const char* field;  // changed behind the index's back in "second"
        QByteArray text;
        std::function<xbase::Status(TodoTable& table)> change;
        std::vector<Task> listed;  // afterwards
        const char* tag;           // holds no entry under `text` afterwards
    };
    Task edited = kUnsorted[0];
    edited.keys = "garden";
    edited.descript = "second, edited";
    const Case cases[] = {
        {"an edit, the key words changed elsewhere",
         kKeysField,
         "office",
         [&](TodoTable& table) { return table.PostTask(edited, PostMode::EditCurrent); },
         {kSorted[0], kSorted[1], edited},
         kKeysTag},
        {"a delete, the date changed elsewhere",
         kDateField,
         "19980304",
         [](TodoTable& table) { return table.Delete(); },
         {kSorted[0], kSorted[1]},
         kDateTimeTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        ASSERT_TRUE(WriteTasks(temp.Dir(), kUnsorted));
        ASSERT_TRUE(ChangeBehindTheIndex(temp.Dir(), 1, c.field, c.text));
        std::vector<QString> told;
        {
            TodoTable table(temp.Dir());
            const OpenResult opened = OpenTaskTable(table);
            ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
            ASSERT_TRUE(opened.notices.isEmpty()) << "the open takes the index as sound";
            table.SetIndexMender([&](TodoTable& t, const xbase::Status& why) {
                EXPECT_TRUE(why.isStaleIndex());
                told.push_back(QString::fromStdString(why.message()));
                return RebuildTaskIndex(t, false);
            });
            // The row of record 1, "second".
            int row = 0;
            while (row < table.RowCount() && table.RecNoOfRow(row) != 1) ++row;
            ASSERT_TRUE(table.GotoRow(row));
            const xbase::Status changed = c.change(table);
            ASSERT_TRUE(changed.ok()) << changed.message();
            EXPECT_EQ(ListedTasks(table), c.listed);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].contains("ERRAN.CDX")) << told[0].toStdString();
        // Saved, and the index matches: the next open rebuilds nothing.
        TodoTable table(temp.Dir());
        int rebuilds = 0;
        const OpenResult opened = OpenTaskTable(table, [&](TodoTable& t) {
            ++rebuilds;
            return RebuildTaskIndex(t, false);
        });
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(rebuilds, 0);
        EXPECT_TRUE(opened.notices.isEmpty()) << opened.notices.join('|').toStdString();
        EXPECT_EQ(ListedTasks(table), c.listed);
        TodoApollo apollo(table);
        ASSERT_TRUE(apollo.SetOrder(apollo.TagArea(c.tag)).ok());
        bool found = false;
        ASSERT_TRUE(apollo.Seek(QString::fromLatin1(c.text).toUpper(), &found).ok());
        EXPECT_FALSE(found) << "no entry under the key changed elsewhere is left";
    }
}

// The rebuild that mends a stale index for a change failed on a full disk:
// the user was told the index did not match, and the program went on
// without an index (the next start said it "was being changed when its
// program stopped"). Now the user is told why the rebuild failed, the
// change is not made, and the old index stays in use.
TEST_F(StoreTest, AStaleIndexThatCannotBeRebuiltOnAFullDiskStaysAndTheUserIsToldWhy) {
    ASSERT_TRUE(WriteTasks(Dir(), kUnsorted));
    ASSERT_TRUE(ChangeBehindTheIndex(Dir(), 1, kKeysField, "office"));
    Task edited = kUnsorted[0];
    edited.descript = "second, edited";
    std::vector<Task> listed = kSorted;
    listed[2].keys = "office";
    listed.push_back({"19980401", "", "fourth"});
    {
        TodoTable table(Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        // A first post takes the room the index grows ahead by.
        AddTask(table, listed.back());
        ASSERT_TRUE(table.GotoRecNo(1).ok());
        xbase::Status changed;
        {
            FileSizeLimit full(1);
            changed = table.PostTask(edited, PostMode::EditCurrent);
        }
        ASSERT_FALSE(changed.ok());
        EXPECT_FALSE(changed.isStaleIndex()) << changed.message();
        EXPECT_TRUE(changed.isIoError()) << changed.message();
        EXPECT_NE(changed.message().find("the index could not be rebuilt"), std::string::npos)
            << changed.message();
        EXPECT_NE(changed.message().find("File too large"), std::string::npos) << changed.message();
        EXPECT_TRUE(table.WorkArea().HasIndex());
        TodoApollo apollo(table);
        EXPECT_EQ(apollo.IndexOrd(), apollo.TagArea(kDateTimeTag));
        EXPECT_EQ(ListedTasks(table), listed);
    }
    TodoTable table(Dir());
    const OpenResult opened = OpenTaskTable(table);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.notices.isEmpty()) << opened.notices.join('|').toStdString();
    EXPECT_EQ(ListedTasks(table), listed);
}

// What stood in ERRAN.CDX's place and was no index was taken for a damaged
// index: a pipe hung the open, a link leading to a file of the user's had
// that file deleted, and a link to another program's index had it replaced.
// A socket got no advice, a link to nothing a message naming a file the user
// never made. Now the open leaves each as it is and fails, naming it for the
// user with what to do; once it is moved away the index is built again.
TEST_F(StoreTest, WhatStandsInTheIndexPlaceAndIsNoIndexIsLeftAloneAndNamed) {
    TempDir elsewhere;
    const QByteArray text = "my shopping list\n";
    int socketAt = -1;
    QByteArray otherIndex;
    struct Case {
        const char* what;
        std::function<bool(const QString& cdx)> make;
        std::function<bool(const QString& cdx)> leftAsItWas;
        const char* notice;
    };
    const Case cases[] = {
        {"a pipe", [](const QString& cdx) { return ::mkfifo(QFile::encodeName(cdx), 0600) == 0; },
         [](const QString& cdx) {
             struct stat st {};
             return ::lstat(QFile::encodeName(cdx), &st) == 0 && S_ISFIFO(st.st_mode);
         },
         "ERRAN.CDX is not a regular file"},
        {"a link to a text file",
         [&](const QString& cdx) {
             QFile notes(elsewhere.File("notes.txt"));
             return notes.open(QIODevice::WriteOnly) && notes.write(text) == text.size() &&
                    QFile::link(elsewhere.File("notes.txt"), cdx);
         },
         [&](const QString& cdx) {
             QFile notes(elsewhere.File("notes.txt"));
             return QFileInfo(cdx).isSymLink() && notes.open(QIODevice::ReadOnly) &&
                    notes.readAll() == text;
         },
         "ERRAN.CDX is a link to"},
        {"a socket",
         [&](const QString& cdx) {
             socketAt = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray path = QFile::encodeName(cdx);
             std::copy(path.begin(), path.end(), address.sun_path);
             return ::bind(socketAt, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         [](const QString& cdx) {
             struct stat st {};
             return ::lstat(QFile::encodeName(cdx), &st) == 0 && S_ISSOCK(st.st_mode);
         },
         "ERRAN.CDX is not a regular file, so it cannot be the index; it is left as it is. Move "
         "it away"},
        {"a link to nothing",
         [&](const QString& cdx) { return QFile::link(elsewhere.File("gone.cdx"), cdx); },
         [&](const QString& cdx) {
             return QFileInfo(cdx).isSymLink() && !QFileInfo::exists(elsewhere.File("gone.cdx"));
         },
         "ERRAN.CDX is a link to"},
        {"a link to another program's index",
         [&](const QString& cdx) {
             const QString other = elsewhere.File("OTHER.DBF");
             xbase::WorkArea area;
             if (!xbase::WorkArea::Create(QFile::encodeName(other).toStdString(),
                                          {{"NAME", 'C', 20, 0}})
                      .ok() ||
                 !area.Use(QFile::encodeName(other).toStdString()).ok() ||
                 !area.IndexTag("NAME", "upper(NAME)", "").ok()) {
                 return false;
             }
             area.Close();
             QFile index(elsewhere.File("OTHER.CDX"));
             return index.open(QIODevice::ReadOnly) && (otherIndex = index.readAll()).size() > 0 &&
                    QFile::link(elsewhere.File("OTHER.CDX"), cdx);
         },
         [&](const QString& cdx) {
             QFile index(elsewhere.File("OTHER.CDX"));
             return QFileInfo(cdx).isSymLink() && index.open(QIODevice::ReadOnly) &&
                    index.readAll() == otherIndex;
         },
         "which is not an index of this table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        ASSERT_TRUE(WriteTasks(temp.Dir(), kUnsorted));
        const QString cdx = temp.File("ERRAN.CDX");
        ASSERT_TRUE(QFile::remove(cdx));
        ASSERT_TRUE(c.make(cdx));
        const QMap<QString, QByteArray> before = DirectoryBytes(temp.Dir());
        TodoTable table(temp.Dir());
        ::alarm(30);  // a hang ends the test run
        const OpenResult result = OpenTaskTable(table);
        ::alarm(0);
        EXPECT_EQ(result.outcome, Outcome::CannotOpen);
        ASSERT_EQ(result.notices.size(), 1);
        EXPECT_TRUE(result.notices[0].contains(c.notice)) << result.notices[0].toStdString();
        EXPECT_TRUE(c.leftAsItWas(cdx));
        EXPECT_EQ(DirectoryBytes(temp.Dir()), before);
        ASSERT_TRUE(QFile::remove(cdx));
        if (socketAt >= 0) ::close(std::exchange(socketAt, -1));
        const OpenResult reopened = OpenTaskTable(table);
        EXPECT_TRUE(reopened.ok()) << reopened.message.toStdString();
        EXPECT_EQ(ListedTasks(table), kSorted);
    }
}

// Deletion flags neither blank nor "*" (damage) were taken silently: the
// tasks read as not deleted, but an index built while they were marked hid
// them from the list. Now the open says so, sets the flags blank and rebuilds
// the index, so the list and the table agree.
TEST_F(StoreTest, DamagedDeletionMarksAreToldAndTheListAgreesWithTheTable) {
    ASSERT_TRUE(WriteTasks(Dir(), kUnsorted));
    {
        TodoTable table(Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        for (uint32_t recno : {1u, 2u}) {
            ASSERT_TRUE(table.GotoRecNo(recno).ok());
            ASSERT_TRUE(table.Delete().ok());
        }
    }
    ASSERT_TRUE(ChangeBehindTheIndex(Dir(), 1, nullptr, "X"));
    TodoTable table(Dir());
    TodoApollo apollo(table);
    ApolloEnv1().Apply(apollo);
    int rebuilds = 0;
    const OpenResult result = OpenTaskTable(table, [&](TodoTable& t) {
        ++rebuilds;
        return RebuildTaskIndex(t, false);
    });
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(result.notices.size(), 2) << result.notices.join('|').toStdString();
    EXPECT_TRUE(result.notices[0].contains("ERRAN.DBF: a damaged deletion mark"))
        << result.notices[0].toStdString();
    EXPECT_TRUE(result.notices[1].contains("ERRAN.CDX could not be trusted"));
    EXPECT_EQ(ListedTasks(table), (std::vector<Task>{kSorted[0], kSorted[2]}));
    table.Close();
    EXPECT_EQ(ReadTasks(Dir()), (std::vector<Task>{kSorted[0], kSorted[2]}));
}

// A rebuild (with a pack or without) that met a full disk had deleted the
// index first: the program could not open again while the disk stayed full.
// The old index now stays until the new one is whole.
TEST_F(StoreTest, ARebuildOnAFullDiskKeepsTheOldIndexAndTheTableStillOpens) {
    for (bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "with a pack" : "without a pack");
        TempDir temp;
        ASSERT_TRUE(WriteTasks(temp.Dir(), kUnsorted));
        {
            TodoTable table(temp.Dir());
            ASSERT_TRUE(OpenTaskTable(table).ok());
            ASSERT_TRUE(table.GotoRecNo(2).ok());
            ASSERT_TRUE(table.Delete().ok());
        }
        const std::vector<Task> listed = {kSorted[0], kSorted[2]};
        TodoTable table(temp.Dir());
        ASSERT_TRUE(OpenTaskTable(table).ok());
        const QMap<QString, QByteArray> before = DirectoryBytes(temp.Dir());
        {
            FileSizeLimit full(1);
            EXPECT_FALSE(RebuildTaskIndex(table, pack).ok());
            EXPECT_EQ(TodoApollo(table).RecCount(), 3u);
            EXPECT_EQ(ListedTasks(table), listed);
            table.Close();
            EXPECT_TRUE(HoldWhatTheyHeld(before, DirectoryBytes(temp.Dir())));
            int rebuilds = 0;
            const OpenResult reopened = OpenTaskTable(table, [&](TodoTable& t) {
                ++rebuilds;
                return RebuildTaskIndex(t, false);
            });
            ASSERT_TRUE(reopened.ok()) << reopened.message.toStdString();
            EXPECT_EQ(rebuilds, 0);
            EXPECT_TRUE(reopened.notices.isEmpty()) << reopened.notices.join('|').toStdString();
            EXPECT_EQ(ListedTasks(table), listed);
        }
        ASSERT_TRUE(RebuildTaskIndex(table, pack).ok());
        EXPECT_EQ(TodoApollo(table).RecCount(), pack ? 2u : 3u);
        EXPECT_EQ(ListedTasks(table), listed);
        EXPECT_EQ(QDir(temp.Dir()).entryList(QDir::Files),
                  (QStringList{"ERRAN.CDX", "ERRAN.DBF", "ERRAN.FPT"}));
    }
}

TEST_F(StoreTest, TwoTablesDifferingOnlyInCaseAreAnOpenFailure) {
    ASSERT_TRUE(WriteTasks(Dir(), kUnsorted));
    ASSERT_TRUE(QFile::copy(Dir() + "ERRAN.DBF", Dir() + "erran.dbf"));
    const QMap<QString, QByteArray> before = DirectoryBytes();
    TodoTable table(Dir());
    const OpenResult result = OpenTaskTable(table);
    EXPECT_EQ(result.outcome, Outcome::CannotOpen);
    EXPECT_TRUE(result.message.contains("erran.dbf")) << result.message.toStdString();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(DirectoryBytes(), before);
}

}  // namespace
