// Opening the task table as the program does: a missing index built in the
// progress window without a "Done!" box, and each failure told in its box.

#include "app/OpenTaskTableInteractive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include "app/TRebuildInd.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

namespace {

TEST(OpenTaskTableInteractive, AMissingIndexIsBuiltInTheProgressWindowWithoutPacking) {
    TempDir dir;
    BoxScript boxes;
    ASSERT_TRUE(WriteTasks(dir.Dir(), {{"19980305", "", "kept"}, {"19980301", "", "deleted"}}));
    {
        store::TodoTable table(dir.Dir());
        ASSERT_TRUE(store::OpenTaskTable(table).ok());
        ASSERT_TRUE(table.GotoRecNo(2).ok());
        ASSERT_TRUE(table.Delete().ok());
    }
    ASSERT_TRUE(QFile::remove(dir.File("ERRAN.CDX")));

    QStringList shown;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TRebuildInd*>(QApplication::activeModalWidget());
        if (!window || !window->WhatAmIDoing->isVisible()) return;
        const QString text = window->WhatAmIDoing->text();
        if (!text.isEmpty() && !shown.contains(text)) shown << text;
    });
    watch.start();

    store::TodoTable table(dir.Dir());
    EXPECT_TRUE(OpenTaskTableInteractive(table));
    EXPECT_EQ(shown, QStringList{"Rebuilding indexes"});
    EXPECT_TRUE(boxes.asked.empty()) << boxes.Texts().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(dir.File("ERRAN.CDX")));
    store::TodoApollo apollo(table);
    EXPECT_EQ(apollo.RecCount(), 2u);  // no pack
    EXPECT_EQ(apollo.TagArea("KEYS"), 4);
    EXPECT_EQ(ListedTasks(table), (std::vector<store::Task>{{"19980305", "", "kept"}}));
}

TEST(OpenTaskTableInteractive, EachFailureIsToldInItsBox) {
    struct Case {
        const char* what;
        bool held;  // another open holds the table
        MessageBoxRequest::Kind kind;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"no table can be created", false, MessageBoxRequest::Kind::Plain, "Errandor",
         "Unable to open or create ERRAN.DBF"},
        {"the table is held", true, MessageBoxRequest::Kind::Information, "Information",
         "We were unable to open the Todo file: ERRAN.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BoxScript boxes;
        store::TodoTable holder(dir.Dir());
        QString data = dir.Dir() + "missing/";
        if (c.held) {
            ASSERT_TRUE(store::OpenTaskTable(holder).ok());
            data = dir.Dir();
        }
        store::TodoTable table(data);
        EXPECT_FALSE(OpenTaskTableInteractive(table));
        EXPECT_FALSE(table.Active());
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0].kind, c.kind);
        EXPECT_EQ(boxes.asked[0].caption, c.caption);
        EXPECT_EQ(boxes.asked[0].text, c.text);
    }
}

// A pipe named ERRAN.CDX hung the open; now it is left as it is, and the
// user is told which file to move before the open's failure.
TEST(OpenTaskTableInteractive, AFileThatIsNoIndexIsNamedBeforeTheFailure) {
    TempDir dir;
    BoxScript boxes;
    ASSERT_TRUE(WriteTasks(dir.Dir(), {{"19980305", "", "kept"}}));
    ASSERT_TRUE(QFile::remove(dir.File("ERRAN.CDX")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("ERRAN.CDX")).constData(), 0600), 0);
    store::TodoTable table(dir.Dir());
    EXPECT_FALSE(OpenTaskTableInteractive(table));
    EXPECT_FALSE(table.Active());
    ASSERT_EQ(boxes.asked.size(), 2u) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(boxes.asked[0].kind, MessageBoxRequest::Kind::Information);
    EXPECT_TRUE(boxes.asked[0].text.startsWith("ERRAN.CDX is not a regular file"))
        << boxes.asked[0].text.toStdString();
    EXPECT_EQ(boxes.asked[1].text, "We were unable to open the Todo file: ERRAN.DBF");
    EXPECT_TRUE(QFileInfo(dir.File("ERRAN.CDX")).exists());
}

}  // namespace
