#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/FlatPictureButton.h"
#include "store/TAskRebuild.h"
#include "store/TodoApollo.h"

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
    for (int row = 0; row < RowCount(w); ++row) tasks << Cell(w, row, kTaskColumn);
    return tasks;
}

TEST(RebuildIndexesCommand, KeepsListOrderAndFilterAndPacksOnlyOnOk) {
    EnsureApplication();
    for (bool ok : {false, true}) {
        QTemporaryDir dir;
        BoxScript boxes;
        ASSERT_TRUE(WriteTasks(DirOf(dir), {{"19980307", "", "Charlie", "", "", false},
                                            {"", "", "Undated", "", "", false},
                                            {"19980305", "", "Alpha", "", "", false},
                                            {"19980306", "", "Bravo", "", "", true},
                                            {"19980308", "", "Delta", "", "", false}}));
        auto w = StartMainScreen(DirOf(dir));
        // Hide done tasks, then delete Charlie.
        w->FilterIncludeDone = false;
        w->SetUpFilter();
        ASSERT_EQ(Tasks(*w), QStringList({" Undated", " Alpha", " Charlie", " Delta"}));
        w->ActiveGrid->setCurrentIndex(w->ActiveGrid->model()->index(2, kTaskColumn));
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
        EXPECT_EQ(TodoApollo(w->Table()).RecCount(), ok ? 4u : 5u);
    }
}

}  // namespace
