// The main window's calendar jump: the date selector opens on today and the
// list moves to the first task on the picked date, the next one after it, or
// past the end with the last task highlighted, where commands still act on
// that task.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "MainScreenDriver.h"
#include "edit/MonthCalendar.h"
#include "edit/TDateSelector.h"
#include "forms/Today.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "ui/FlatPictureButton.h"

namespace {

class CalendarJumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        previousToday_ = forms::SetTodaySource([] { return QDate(1998, 3, 5); });
        // In list order: A, B, C, D.
        ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "10:00", "B timed"},
                                            {"19980320", "09:00", "D"},
                                            {"19980305", "", "A untimed"},
                                            {"19980310", "", "C"}}));
        w_ = StartMainScreen(dir_.Dir());
        ASSERT_TRUE(w_->Table().GotoRow(1));
    }
    void TearDown() override {
        w_.reset();
        forms::SetTodaySource(previousToday_);
    }

    // Clicks Calendar and picks `date` (OK), or cancels when it is invalid;
    // gives the date the selector opened on.
    QDate Jump(const QDate& date) {
        QDate opened;
        QTimer::singleShot(0, [&] {
            auto* selector = qobject_cast<TDateSelector*>(QApplication::activeModalWidget());
            if (!selector) return;
            opened = selector->Calendar->SelectedDate().date();
            if (date.isValid()) {
                selector->Calendar->SetSelectedDate(QDateTime(date, QTime(0, 0)));
                selector->OKButton->click();
            } else {
                selector->CancelButton->click();
            }
        });
        w_->CalendarButton->click();
        return opened;
    }

    QString Current() const {
        return Cell(*w_, CurrentRow(*w_), store::GridColumn::Task).trimmed();
    }

    TempDir dir_;
    BoxScript boxes_;
    forms::TodaySource previousToday_;
    std::unique_ptr<TMainScreen> w_;
};

TEST_F(CalendarJumpTest, ShowsTheFirstTaskOnOrAfterThePickedDate) {
    const struct {
        QDate picked;
        const char* current;
    } cases[] = {
        {{1998, 3, 5}, "A untimed"},  // the untimed task of the day comes first
        {{1998, 3, 7}, "C"},          // no task that day: the next one
        {{1998, 1, 1}, "A untimed"},
        {{1998, 3, 20}, "D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Jump(c.picked), QDate(1998, 3, 5));
        EXPECT_EQ(Current(), c.current) << c.picked.toString().toStdString();
        EXPECT_FALSE(w_->Table().Eof());
    }
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(CalendarJumpTest, CancellingLeavesTheListAsItWas) {
    ASSERT_EQ(Current(), "B timed");
    Jump(QDate());
    EXPECT_EQ(Current(), "B timed");
    EXPECT_EQ(RowCount(*w_), 4);
}

// Past the last task the last one stays highlighted and the table is at its
// end; the task buttons keep their state and act on that task.
TEST_F(CalendarJumpTest, PastTheLastTaskTheLastStaysHighlightedAndCommandsActOnIt) {
    Jump(QDate(1999, 1, 1));
    EXPECT_EQ(Current(), "D");
    EXPECT_TRUE(w_->Table().Eof());
    for (FlatPictureButton* button : {w_->Editbutton, w_->CloneButton, w_->DeleteButton,
                                      w_->DoneToggleButton, w_->CalendarButton})
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();

    EXPECT_EQ(EditorOpenedBy([&] { w_->Editbutton->click(); }), "Editing Task: D");
    Jump(QDate(1999, 1, 1));
    const QModelIndex cell = GridIndex(*w_, 3, store::GridColumn::Task);
    EXPECT_EQ(EditorOpenedBy([&] {
                  QTest::mouseDClick(w_->ActiveGrid->viewport(), Qt::LeftButton, {},
                                     w_->ActiveGrid->visualRect(cell).center());
              }),
              "Editing Task: D");
    Jump(QDate(1999, 1, 1));
    w_->DoneToggleButton->click();
    EXPECT_EQ(Cell(*w_, 3, store::GridColumn::Done), "Y");
    EXPECT_EQ(Current(), "D");
    EXPECT_TRUE(boxes_.asked.empty());
}

}  // namespace
