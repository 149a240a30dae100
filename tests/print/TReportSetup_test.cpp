// The print setup dialog on a real task table: its layout, the remembered
// title, the printer check, Print Now through the print dialog, Preview into
// the preview window, Printer Setup, and the task view left as it was.

#include "print/TReportSetup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "PrintTestSupport.h"
#include "forms/Today.h"
#include "print/FilePreview.h"
#include "print/PrinterDialogs.h"
#include "print/SharedPrinter.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

using namespace print;

namespace {

// Runs pdftotext in layout mode with "-" as the output, so the text arrives on standard output. It
// waits up to 30 seconds and yields an empty string if the tool is missing or fails.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns an empty string when the file cannot be opened.
QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a scripted visit of the dialog saw.
struct Visit {
    int result = -1;
    // Each entry is the title and button caption joined by "/", for example "Print Status/Cancel".
    QStringList statusCaptions;  // each status window's caption and first button text
    QStringList endLabels;       // each status window's end message
    QStringList previewLabels;   // the preview's page label after each look
    QSizeF previewPage;          // the previewed paper, in screen pixels at its zoom
    int statusWindows = 0;
    int previews = 0;
};

class ReportSetupTest : public ::testing::Test {
  protected:
    // Replaces the date, printer list and printer-dialog sources with fakes. The previous ones are
    // kept and restored in TearDown, in reverse order.
    void SetUp() override {
        previousToday_ = forms::SetTodaySource([] { return kToday; });
        previousPrinters_ = SetPrinterListSource([this] { return printers_; });
        // The fake dialog records each kind it is asked for. For Page Setup it turns the page to
        // landscape when `landscape_` is set, and it answers with `dialogAnswer_`.
        previousDialogs_ = SetPrinterDialogHandler([this](PrinterDialog dialog, QPrinter& printer) {
            dialogs_.push_back(dialog);
            if (dialog == PrinterDialog::PageSetup && landscape_)
                printer.setPageOrientation(QPageLayout::Landscape);
            return dialogAnswer_;
        });
        // The shared printer outlives each test, so its output file, page size and orientation are
        // reset here. TearDown turns it back to portrait so that a landscape test does not carry
        // over.
        QPrinter& printer = SharedPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf_);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
    }
    void TearDown() override {
        SharedPrinter().setPageOrientation(QPageLayout::Portrait);
        SetPrinterDialogHandler(previousDialogs_);
        SetPrinterListSource(previousPrinters_);
        forms::SetTodaySource(previousToday_);
    }

    // Writes `tasks` and opens the table as the main window has it.
    void OpenTable(const std::vector<store::Task>& tasks) {
        ASSERT_TRUE(WriteTasks(dir_.Dir(), tasks));
        table_ = std::make_unique<store::TodoTable>(dir_.Dir());
        const store::OpenResult opened = store::OpenTaskTable(*table_);
        ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
    }

    // Shows the dialog; `act` runs on it at every pass of the loop with the
    // number of times it has run, until it closes the dialog. Status windows
    // are stopped on page `stopAt` (0: never) and closed with OK; preview
    // windows get `onPreview` and are then closed.
    Visit Show(TReportSetup& setup, const std::function<void(TReportSetup&, int)>& act,
               int stopAt = 0, const std::function<void(TPreviewForm&)>& onPreview = {}) {
        Visit visit;
        int steps = 0;
        TReportPrint* status = nullptr;
        // Each of the dialog, status and preview windows is driven only while it is the modal one.
        // So `steps` counts only passes spent on the setup dialog itself.
        ModalDriver driver([&](QWidget* modal) {
            if (modal == &setup) {
                act(setup, steps++);
            } else if (auto* print = qobject_cast<TReportPrint*>(modal)) {
                // A new pointer means a new status window, so each one is counted and captioned
                // once.
                if (print != status) {
                    status = print;
                    ++visit.statusWindows;
                    visit.statusCaptions
                        << print->windowTitle() + "/" + print->CancelButton->text();
                }
                if (!print->Ended()) {
                    // With `stopAt` set, Cancel is clicked whenever the label shows that page, for
                    // example "Printing Page 3" when `stopAt` is 3.
                    if (stopAt > 0 && print->Label1->text().startsWith(
                                          QStringLiteral("Printing Page %1").arg(stopAt)))
                        print->CancelButton->click();
                    return;
                }
                // Once the run has ended, the end message is kept and the button, now OK, closes
                // the window.
                visit.endLabels << print->Label1->text();
                print->CancelButton->click();
            } else if (auto* preview = qobject_cast<TPreviewForm*>(modal)) {
                // The preview is looked at only after its first activation has set the page and
                // zoom.
                if (preview->FirstActivation) return;
                ++visit.previews;
                EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview Report"));
                if (onPreview) onPreview(*preview);
                visit.previewLabels << preview->PageLabel->text();
                // The page size is taken last, after `onPreview` has run, so it reflects any
                // changes made there.
                visit.previewPage = preview->FilePreview1->PagePixels();
                preview->CloseButton->click();
            }
        });
        visit.result = setup.exec();
        return visit;
    }

    // Clicks `button` at the first step and Cancel at the next.
    static std::function<void(TReportSetup&, int)> ClickThenCancel(
        QPushButton* TReportSetup::*button) {
        // Because `step` grows only on passes over the setup dialog, step 1 is the first pass back
        // on it after the windows opened by the button have closed.
        return [button](TReportSetup& s, int step) {
            if (step == 0) ClickLater(s.*button);
            if (step == 1) s.CancelButton->click();
        };
    }

    forms::TodaySource previousToday_;
    PrinterListSource previousPrinters_;
    PrinterDialogHandler previousDialogs_;
    // One printer is listed by default, so the buttons are not stopped by the no-printer check.
    QStringList printers_{QStringLiteral("Office printer")};
    std::vector<PrinterDialog> dialogs_;
    // true means the fake printer dialogs are accepted.
    bool dialogAnswer_ = true;
    bool landscape_ = false;
    TempDir dir_;
    const QString pdf_ = dir_.File(QStringLiteral("printed.pdf"));
    std::unique_ptr<store::TodoTable> table_;
    BoxScript boxes_;
};

TEST_F(ReportSetupTest, WindowAsDesigned) {
    OpenTable({});
    TReportSetup s(*table_, dir_.Dir());
    EXPECT_EQ(s.windowTitle(), QStringLiteral("Print Report"));
    EXPECT_EQ(s.size(), QSize(490, 366));
    EXPECT_EQ(s.font().pixelSize(), 11);
    struct Row {
        QWidget* control;
        QString text;
        QRect geometry;
        QWidget* parent;
    };
    // Gives the caption of a button or label, and an empty string for any other widget, such as
    // the panel or the line edit.
    auto text = [](QWidget* w) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        return QString();
    };
    QWidget* panel = s.ReportContentsPanel;
    const Row rows[] = {
        {s.ReportContentsPanel, "", {21, 9, 291, 264}, &s},
        {s.PrintMemoBox, "Print Notes", {9, 36, 83, 17}, panel},
        {s.PrintCheckBox, "Print Checkbox", {93, 36, 91, 17}, panel},
        {s.DoubleSpace, "Double Spaced", {193, 36, 91, 17}, panel},
        {s.TitleField, "", {7, 83, 273, 21}, panel},
        {s.PrintNow, "Print Now", {20, 322, 75, 33}, &s},
        {s.PreviewButton, "Preview", {113, 322, 75, 33}, &s},
        {s.PrintSetup, "Printer Setup", {207, 322, 82, 33}, &s},
        {s.HelpButton, "Help", {297, 322, 63, 33}, &s},
        {s.MouseHelpButton, "", {365, 322, 31, 33}, &s},
        {s.CancelButton, "Cancel", {402, 322, 72, 33}, &s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->objectName().toStdString());
        EXPECT_EQ(text(row.control), row.text);
        EXPECT_EQ(row.control->geometry(), row.geometry);
        EXPECT_EQ(row.control->parentWidget(), row.parent);
    }
    EXPECT_EQ(s.ReportContentsLabel->text(), QStringLiteral("List Contents"));
    EXPECT_TRUE(s.ReportContentsLabel->font().bold());
    EXPECT_EQ(s.ReportContentsLabel->pos(), QPoint(8, 4));
    EXPECT_EQ(s.TitleFieldLabel->text(), QStringLiteral("List Title"));
    EXPECT_EQ(s.TitleFieldLabel->pos(), QPoint(7, 66));
    EXPECT_EQ(s.MouseHelpButton->focusPolicy(), Qt::NoFocus);
    // Tab order: the buttons, the panel's controls, then Cancel.
    s.show();
    s.PrintNow->setFocus();
    QStringList order;
    QWidget* at = s.PrintNow;
    // Walks the focus chain once around, back to Print Now, and keeps only visible widgets that
    // take Tab focus.
    do {
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&s)) order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != s.PrintNow);
    EXPECT_EQ(order,
              QStringList({"PrintNow", "PreviewButton", "PrintSetup", "HelpButton", "PrintMemoBox",
                           "PrintCheckBox", "DoubleSpace", "TitleField", "CancelButton"}));
    s.hide();
    // A fresh installation: the default title, nothing ticked.
    EXPECT_EQ(s.TitleField->text(), QStringLiteral("Errandor"));
    EXPECT_FALSE(s.PrintMemoBox->isChecked());
    EXPECT_FALSE(s.PrintCheckBox->isChecked());
    EXPECT_FALSE(s.DoubleSpace->isChecked());
}

TEST_F(ReportSetupTest, TitleIsRememberedAndOptionsAreNot) {
    OpenTable({});
    const QString ini = dir_.File(QStringLiteral("ERRAN.INI"));
    // An empty title, and one with non-ASCII letters and trailing spaces, must both come back
    // exactly as typed.
    const QString titles[] = {QString(), QStringLiteral("Einkäufe für Zoë ✓  ")};
    for (const QString& title : titles) {
        {
            TReportSetup s(*table_, dir_.Dir());
            const Visit visit = Show(s, [&](TReportSetup& d, int) {
                d.TitleField->setText(title);
                d.PrintMemoBox->setChecked(true);
                d.PrintCheckBox->setChecked(true);
                d.DoubleSpace->setChecked(true);
                // Even when the dialog is left with Escape, the title is still saved.
                QTest::keyClick(&d, Qt::Key_Escape);  // Escape is Cancel
            });
            EXPECT_EQ(visit.result, QDialog::Rejected);
        }
        if (title.isEmpty()) {
            // An empty title is written as an empty value under a Report section, with CRLF line
            // ends.
            EXPECT_EQ(FileText(ini), QStringLiteral("[Report]\r\nReportTitle=\r\n"));
        }
        TReportSetup again(*table_, dir_.Dir());
        EXPECT_EQ(again.TitleField->text(), title);
        // The three tick boxes are not saved, so each new dialog starts with them cleared.
        EXPECT_FALSE(again.PrintMemoBox->isChecked());
        EXPECT_FALSE(again.PrintCheckBox->isChecked());
        EXPECT_FALSE(again.DoubleSpace->isChecked());
    }
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(ReportSetupTest, UnwritableSettingsFileIsReportedAndTheDialogStillCloses) {
    OpenTable({});
    // Making the directory read-only stops the settings file from being written.
    ASSERT_TRUE(QFile::setPermissions(dir_.Dir(), QFile::ReadOwner | QFile::ExeOwner));
    TReportSetup s(*table_, dir_.Dir());
    const Visit visit = Show(s, [](TReportSetup& d, int) {
        d.TitleField->setText(QStringLiteral("Lost"));
        d.CancelButton->click();
    });
    // Permissions are restored before any ASSERT can return early, so the temporary directory can
    // still be cleaned up.
    QFile::setPermissions(dir_.Dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(visit.result, QDialog::Rejected);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Plain);
    EXPECT_EQ(boxes_.asked[0].text,
              QStringLiteral("Unable to write to ") + dir_.File(QStringLiteral("ERRAN.INI")));
}

TEST_F(ReportSetupTest, NoInstalledPrinterStopsAllThreeButtons) {
    OpenTable(NumberedTasks(3));
    printers_.clear();
    TReportSetup s(*table_, dir_.Dir());
    const Visit visit = Show(s, [](TReportSetup& d, int step) {
        if (step == 0) {
            d.PrintNow->click();
            d.PreviewButton->click();
            d.PrintSetup->click();
        } else if (step == 1) {
            d.CancelButton->click();
        }
    });
    // Each of the three buttons shows the same notice, and none of them goes on to a dialog or a
    // run.
    EXPECT_EQ(boxes_.Texts(), QStringList(3, QStringLiteral("There are no printers installed")));
    EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Information);
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(visit.statusWindows, 0);
    EXPECT_FALSE(QFile::exists(pdf_));
}

TEST_F(ReportSetupTest, CancelInThePrintDialogPrintsNothing) {
    OpenTable(NumberedTasks(3));
    // A false answer stands for Cancel in the print dialog.
    dialogAnswer_ = false;
    TReportSetup s(*table_, dir_.Dir());
    bool openAfterwards = false;
    const Visit visit = Show(s, [&](TReportSetup& d, int step) {
        if (step == 0) {
            d.PrintNow->click();  // the dialog's answer comes at once
            // The dialog must still be open after the cancelled print dialog.
            openAfterwards = d.isVisible();
            d.CancelButton->click();
        }
    });
    EXPECT_TRUE(openAfterwards);
    EXPECT_EQ(dialogs_, std::vector<PrinterDialog>{PrinterDialog::Print});
    EXPECT_EQ(visit.statusWindows, 0);
    EXPECT_FALSE(QFile::exists(pdf_));
}

TEST_F(ReportSetupTest, PrintNowPrintsTheListedTasksInOrderAndKeepsTheCurrentTask) {
    OpenTable({ListTask("19980307", "09:00", "Third, done", true),
               ListTask("19980305", "16:40", "Second"), ListTask("", "", "First, undated"),
               ListTask("19980309", "", "Fourth")});
    // The list without done tasks, as the filter dialog's "done" choice has it.
    store::TodoApollo apollo(*table_);
    // Leaves out the done task. GotoRow(1) then picks a current record that must survive the
    // print.
    ASSERT_TRUE(apollo.Query(QStringLiteral("(.not.DONE)")).ok());
    ASSERT_TRUE(table_->GotoRow(1));
    const uint32_t current = table_->RecNo();

    TReportSetup s(*table_, dir_.Dir());
    s.TitleField->setText(QStringLiteral("Errands"));
    const Visit visit = Show(s, ClickThenCancel(&TReportSetup::PrintNow));
    EXPECT_EQ(dialogs_, std::vector<PrinterDialog>{PrinterDialog::Print});
    EXPECT_EQ(visit.statusCaptions, QStringList("Print Status/Cancel"));
    EXPECT_EQ(visit.endLabels, QStringList("\nPrint Completed!"));
    EXPECT_EQ(visit.previews, 0);
    // After the run the table is back on the same record, with its controls enabled again.
    EXPECT_EQ(table_->RecNo(), current);
    EXPECT_FALSE(table_->ControlsDisabled());

    const QString text = PdfText(pdf_);
    const qsizetype first = text.indexOf(QStringLiteral("First, undated"));
    const qsizetype second = text.indexOf(QStringLiteral("Second"));
    const qsizetype fourth = text.indexOf(QStringLiteral("Fourth"));
    EXPECT_TRUE(text.contains(QStringLiteral("Errands"))) << text.toStdString();
    // The expected order is not the written order. The undated task comes first, then the dated
    // ones by date, and the done task is absent.
    EXPECT_TRUE(first >= 0 && first < second && second < fourth) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Third"))) << text.toStdString();
}

TEST_F(ReportSetupTest, TaskWhoseNoteCannotBeReadStillPrints) {
    ASSERT_TRUE(WriteTasks(dir_.Dir(), {ListTask("19980305", "", "Damaged", false, "Lost note"),
                                        ListTask("19980306", "", "Intact", false, "Kept note")}));
    // Makes one task's note unreadable before the table is opened.
    ASSERT_TRUE(DamageNote(dir_.Dir(), 1));
    OpenTable({});
    TReportSetup s(*table_, dir_.Dir());
    s.PrintMemoBox->setChecked(true);
    const Visit visit = Show(s, ClickThenCancel(&TReportSetup::PrintNow));
    EXPECT_EQ(visit.endLabels, QStringList("\nPrint Completed!"));
    // A broken note shows no message. The joined texts are printed if one appears.
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
    const QString text = PdfText(pdf_);
    EXPECT_TRUE(text.contains(QStringLiteral("Damaged"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kept note"))) << text.toStdString();
    // Only the readable note is printed.
    EXPECT_FALSE(text.contains(QStringLiteral("Lost note"))) << text.toStdString();
}

TEST_F(ReportSetupTest, StoppedPreviewShowsThePagesRecordedSoFar) {
    OpenTable(NumberedTasks(200));
    ASSERT_TRUE(table_->GotoRow(7));
    const uint32_t current = table_->RecNo();
    TReportSetup s(*table_, dir_.Dir());
    const Visit visit =
        Show(s, ClickThenCancel(&TReportSetup::PreviewButton), 3, [](TPreviewForm& p) {
            EXPECT_EQ(p.PageLabel->text(), QStringLiteral("Page 1 of 3"));
            // Five clicks from page 1 of 3 stop at page 3, which is recorded after the callback.
            for (int i = 0; i < 5; ++i) p.sbNextPage->click();
        });
    EXPECT_EQ(visit.statusCaptions, QStringList("Preview Status/Stop"));
    EXPECT_EQ(visit.endLabels, QStringList("\nPreview Stopped at page 3!"));
    EXPECT_EQ(visit.previewLabels, QStringList("Page 3 of 3"));
    // A preview opens no printer dialog and writes no PDF.
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(table_->RecNo(), current);
    EXPECT_FALSE(QFile::exists(pdf_));
}

TEST_F(ReportSetupTest, PrinterSetupTurnsThePageOfLaterRuns) {
    OpenTable(NumberedTasks(5));
    landscape_ = true;
    TReportSetup s(*table_, dir_.Dir());
    const Visit visit = Show(s, [](TReportSetup& d, int step) {
        if (step == 0) d.PrintSetup->click();
        // The preview runs only after Page Setup has turned the shared printer to landscape.
        if (step == 1) ClickLater(d.PreviewButton);
        if (step == 2) d.CancelButton->click();
    });
    EXPECT_EQ(dialogs_, std::vector<PrinterDialog>{PrinterDialog::PageSetup});
    ASSERT_EQ(visit.previews, 1);
    EXPECT_GT(visit.previewPage.width(), visit.previewPage.height());
    // For a Letter page on its side, width over height is 11 / 8.5, about 1.294.
    EXPECT_NEAR(visit.previewPage.width() / visit.previewPage.height(), 11 / 8.5, 0.01);
}

}  // namespace
