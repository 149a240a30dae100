// Creating and opening the task table: the layout of a new table, the index
// rebuilt when ERRAN.CDX is missing, and every way the open can fail leaving
// the files as they were, told as a result with the engine's message.

#include "store/TaskTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "StoreTest.h"
#include "store/RebuildTaskIndex.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "xbase/CdxFormat.h"
#include "xbase/WorkArea.h"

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
