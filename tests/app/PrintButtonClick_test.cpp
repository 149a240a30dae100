// Printing from the main window: the Print button opens the print setup, and
// a preview run leaves the grid where it was: the same task current, the
// grid not scrolled during the run or after it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>

#include "MainScreenDriver.h"
#include "print/PrinterDialogs.h"
#include "print/SharedPrinter.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TReportSetup.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "ui/FlatPictureButton.h"

namespace {

TEST(PrintButtonClick, PreviewLeavesTheGridAndItsCurrentTaskAsTheyWere) {
    TempDir dir;
    std::vector<store::Task> tasks;
    for (int i = 1; i <= 90; ++i)
        tasks.push_back({QStringLiteral("199803%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1:00").arg(i % 24, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Task %1").arg(i)});
    ASSERT_TRUE(WriteTasks(dir.Dir(), tasks));
    const print::PrinterListSource printers =
        print::SetPrinterListSource([] { return QStringList{QStringLiteral("Office printer")}; });
    print::SharedPrinter().setPageSize(QPageSize(QPageSize::Letter));
    BoxScript boxes;

    auto w = StartMainScreen(dir.Dir());
    ASSERT_FALSE(w->FirstActivation);
    // A task far down the list, with the grid scrolled to it.
    const int row = 60;
    w->ActiveGrid->setCurrentIndex(GridIndex(*w, row, store::GridColumn::Task));
    QApplication::processEvents();
    QScrollBar* bar = w->ActiveGrid->verticalScrollBar();
    ASSERT_GT(bar->value(), 0);
    const int scrolled = bar->value();
    const uint32_t current = w->Table().RecNo();

    int step = 0;
    QList<int> scrollDuringRun;
    QList<int> currentDuringRun;
    bool previewShown = false;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* setup = qobject_cast<print::TReportSetup*>(modal)) {
            if (step == 0) {
                setup->PrintMemoBox->setChecked(true);
                ClickLater(setup->PreviewButton);
            } else if (step == 1) {
                setup->CancelButton->click();
            }
            ++step;
        } else if (auto* status = qobject_cast<print::TReportPrint*>(modal)) {
            scrollDuringRun << bar->value();
            currentDuringRun << CurrentRow(*w);
            if (status->Ended()) status->CancelButton->click();
        } else if (auto* preview = qobject_cast<print::TPreviewForm*>(modal)) {
            if (preview->FirstActivation) return;
            previewShown = true;
            preview->CloseButton->click();
        }
    });
    ASSERT_TRUE(w->Printbutton->isVisible());
    w->Printbutton->click();

    EXPECT_TRUE(previewShown);
    EXPECT_EQ(step, 2);
    ASSERT_FALSE(scrollDuringRun.isEmpty());
    for (int value : scrollDuringRun) EXPECT_EQ(value, scrolled);
    for (int r : currentDuringRun) EXPECT_EQ(r, row);
    QApplication::processEvents();
    EXPECT_EQ(w->Table().RecNo(), current);
    EXPECT_EQ(CurrentRow(*w), row);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(boxes.asked.empty()) << boxes.Texts().join('|').toStdString();
    print::SetPrinterListSource(printers);
}

}  // namespace
