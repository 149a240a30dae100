// The Rebuild Indexes command of the main window: the question, the job with
// packing on OK only, "Done!" either way, and the list reopened as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "MainScreenDriver.h"
#include "app/TAskRebuild.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "ui/FlatPictureButton.h"

namespace {

// Answers the "Rebuild Indexes now?" question with OK or Cancel once it is up.
void AnswerRebuildQuestion(bool ok, bool* asked) {
    QTimer::singleShot(0, [ok, asked] {
        auto* question = qobject_cast<TAskRebuild*>(QApplication::activeModalWidget());
        if (!question) return;
        *asked = true;
        (ok ? question->OKButton : question->CancelButton)->click();
    });
}

QStringList Tasks(const TMainScreen& w) {
    QStringList tasks;
    for (int row = 0; row < RowCount(w); ++row) tasks << Cell(w, row, store::GridColumn::Task);
    return tasks;
}

TEST(RebuildIndexesCommand, KeepsListOrderAndFilterAndPacksOnlyOnOk) {
    for (bool ok : {false, true}) {
        TempDir dir;
        BoxScript boxes;
        ASSERT_TRUE(WriteTasks(dir.Dir(), {{"19980307", "", "Charlie"},
                                           {"", "", "Undated"},
                                           {"19980305", "", "Alpha"},
                                           {.date = "19980306", .descript = "Bravo", .done = true},
                                           {"19980308", "", "Delta"}}));
        auto w = StartMainScreen(dir.Dir());
        // Hide done tasks, then delete Charlie.
        w->Filter.FilterIncludeDone = false;
        w->SetUpFilter();
        ASSERT_EQ(Tasks(*w), QStringList({" Undated", " Alpha", " Charlie", " Delta"}));
        w->ActiveGrid->setCurrentIndex(GridIndex(*w, 2, store::GridColumn::Task));
        boxes.yes = {true};
        w->DeleteButton->click();
        ASSERT_EQ(Tasks(*w), QStringList({" Undated", " Alpha", " Delta"}));
        boxes.asked.clear();

        bool asked = false;
        AnswerRebuildQuestion(ok, &asked);
        w->RebuildIndexes1->trigger();
        EXPECT_TRUE(asked);
        EXPECT_EQ(boxes.Texts(), QStringList("Done!")) << "ok " << ok;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(Tasks(*w), QStringList({" Undated", " Alpha", " Delta"})) << "ok " << ok;
        EXPECT_EQ(CurrentRow(*w), 0);
        EXPECT_TRUE(w->Editbutton->isVisible());
        EXPECT_EQ(store::TodoApollo(w->Table()).RecCount(), ok ? 4u : 5u);
    }
}

}  // namespace
