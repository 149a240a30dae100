// Real printing: the task list goes through Qt's CUPS support to a PDF
// printer of a private scheduler, and the queued job and the PDF it produced
// are checked: once at the printer canvas, once the way a user prints, from
// the print setup dialog through the real print dialog, and against the
// preview shown before it.
//
// The printer is the default one and its own paper is Letter, where Qt's
// paper is A4 until told otherwise. Each test runs in a process of its own
// (ctest), so each starts with the process's printer settings untouched and
// finds only its own jobs in the queue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>

#include "CupsServer.h"
#include "PrintTestSupport.h"
#include "forms/Today.h"
#include "print/FilePreview.h"
#include "print/PrinterCanvas.h"
#include "print/SharedPrinter.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TReportSetup.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

using namespace print;

namespace {

const QString kPrinter = QStringLiteral("ErrandorPdf%1").arg(::getpid());

// What a visit of the print setup dialog showed in its first preview and
// then printed with Print Now.
struct PreviewThenPaper {
    QString pageLabel;  // the preview's page label when it opened
    int previewPages = 0;
    QSize previewPage;  // the first page as the preview shows it, in pixels
    CupsServer::PdfPages paper;
};

class CupsPrinting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new CupsServer;
        started_ = server_->Start() && server_->AddPdfPrinter(kPrinter) &&
                   server_->MakeDefaultPrinter(kPrinter, QStringLiteral("Letter"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (started_) return;
        // In CI the setup script has installed everything and we run as root:
        // not being able to print there is a failure, not a skip.
        if (qEnvironmentVariableIsSet("CI")) FAIL() << server_->SkipReason().toStdString();
        GTEST_SKIP() << "no private CUPS scheduler: " << server_->SkipReason().toStdString();
    }

    static ReportRunResult PrintTasks(std::vector<store::Task> tasks,
                                      const std::function<void(ReportSurface&)>& onStatus = {}) {
        QPrinter printer(QPrinterInfo::printerInfo(kPrinter), QPrinter::HighResolution);
        PrinterCanvas canvas(printer);
        ReportSurface surface(canvas);
        TaskRowList rows(std::move(tasks));
        TaskListReport report(rows, kToday,
                              {.ListTitle = QStringLiteral("Errandor CUPS check"),
                               .WithNotes = true,
                               .WithCheckBoxes = true,
                               .PrintToPaper = true});
        return RunReport(surface, report, [&](const QString&) {
            if (onStatus) onStatus(surface);
        });
    }

    // The PDF of the printer's one job, once it has completed under the
    // document name "Test Report"; empty (and the test failed) otherwise. The
    // PDF is kept for a look when ERRANDOR_KEEP_PRINTED_PDF names a file (the
    // documentation's page picture).
    static QString PrintedPdf() {
        if (!server_->WaitForEndedJobs(kPrinter, 1, 120000)) {
            ADD_FAILURE() << "no job ended: " << server_->ErrorLog().toStdString();
            return {};
        }
        const std::vector<CupsServer::Job> jobs = server_->Jobs(kPrinter);
        if (jobs.size() != 1) {
            ADD_FAILURE() << jobs.size() << " jobs instead of one";
            return {};
        }
        EXPECT_EQ(jobs[0].name, QStringLiteral("Test Report"));
        EXPECT_EQ(jobs[0].state, QStringLiteral("completed"));
        const QStringList pdfs = server_->OutputPdfs();
        if (pdfs.size() != 1) {
            ADD_FAILURE() << pdfs.size() << " PDFs: " << server_->ErrorLog().toStdString();
            return {};
        }
        const QString keep = qEnvironmentVariable("ERRANDOR_KEEP_PRINTED_PDF");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(pdfs.first(), keep);
        }
        return pdfs.first();
    }

    // The text of the printer's one job (see PrintedPdf).
    static QString PrintedText() {
        const QString pdf = PrintedPdf();
        return pdf.isEmpty() ? QString() : CupsServer::PdfText(pdf);
    }

    // A visit to the print setup dialog over `taskCount` tasks, as a user makes
    // it in a freshly started program: Landscape in the printer setup dialog when
    // `chooseLandscape`, then Preview (read, closed), then Print Now through the
    // print dialog, then Cancel. All the dialogs are Qt's real ones.
    static PreviewThenPaper PreviewThenPrint(int taskCount, bool chooseLandscape) {
        PreviewThenPaper seen;
        TempDir dir;
        EXPECT_TRUE(WriteTasks(dir.Dir(), NumberedTasks(taskCount)));
        store::TodoTable table(dir.Dir());
        EXPECT_TRUE(store::OpenTaskTable(table).ok());
        BoxScript boxes;

        TReportSetup setup(table, dir.Dir());
        std::vector<QAbstractButton*> clicks{setup.PreviewButton, setup.PrintNow,
                                             setup.CancelButton};
        if (chooseLandscape) clicks.insert(clicks.begin(), setup.PrintSetup);
        std::size_t next = 0;
        bool clicked = false;  // the setup dialog's click has not opened its window yet
        ModalDriver driver([&](QWidget* modal) {
            if (modal == &setup) {
                if (!clicked && next < clicks.size()) ClickLater(clicks[next++]);
                clicked = true;
                return;
            }
            if (!modal) return;
            clicked = false;
            if (auto* pageSetup = qobject_cast<QPageSetupDialog*>(modal)) {
                if (!pageSetup->isVisible()) return;
                auto* landscape = pageSetup->findChild<QRadioButton*>(QStringLiteral("landscape"));
                EXPECT_NE(landscape, nullptr);
                if (landscape) landscape->click();
                pageSetup->accept();
            } else if (auto* status = qobject_cast<TReportPrint*>(modal)) {
                if (status->Ended()) status->CancelButton->click();
            } else if (auto* preview = qobject_cast<TPreviewForm*>(modal)) {
                if (preview->FirstActivation) return;
                seen.pageLabel = preview->PageLabel->text();
                seen.previewPages = preview->FilePreview1->PageCount();
                seen.previewPage = preview->FilePreview1->PagePixels();
                preview->CloseButton->click();
            } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
                if (print->isVisible()) print->accept();
            }
        });
        setup.exec();
        EXPECT_EQ(next, clicks.size());
        EXPECT_TRUE(boxes.asked.empty()) << boxes.Texts().join('|').toStdString();

        const QString pdf = PrintedPdf();
        if (!pdf.isEmpty()) seen.paper = CupsServer::PdfPageInfo(pdf);
        return seen;
    }

    static CupsServer* server_;
    static bool started_;
};

CupsServer* CupsPrinting::server_ = nullptr;
bool CupsPrinting::started_ = false;

TEST_F(CupsPrinting, TaskListReachesTheQueueAsTestReportAndPrintsItsText) {
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(kPrinter))
        << QPrinterInfo::availablePrinterNames().join(QLatin1Char(',')).toStdString();

    std::vector<store::Task> tasks = NumberedTasks(70);
    tasks.front() = ListTask(QStringLiteral("19980305"), QStringLiteral("00:15"),
                             QStringLiteral("Collect the dry cleaning"), true,
                             QStringLiteral("Ticket number 4711"));
    const ReportRunResult result = PrintTasks(tasks);
    ASSERT_TRUE(result.error.ok) << result.error.message.toStdString();
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Completed!"));

    const QString text = PrintedText();
    for (const char* expected :
         {"Errandor CUPS check", "Page 1", "Page 2", "03/05/1998", "Date", "Time", "Task", "Done",
          "05 Mar, 1998 (Thu)", "12:15 am", "04:40 pm", "Collect the dry cleaning",
          "Ticket number 4711", "Task 70", "Yes"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                                  << text.toStdString();
}

TEST_F(CupsPrinting, CancelledPrintLeavesNothingInTheQueue) {
    const std::size_t before = server_->Jobs(kPrinter).size();
    const int pdfsBefore = int(server_->OutputPdfs().size());
    const ReportRunResult result = PrintTasks(NumberedTasks(200), [](ReportSurface& surface) {
        if (surface.CurrentPage() == 2) surface.Abort();
    });
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(result.error.ok);
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Canceled!"));
    QThread::msleep(3000);
    EXPECT_EQ(server_->Jobs(kPrinter).size(), before);
    EXPECT_EQ(server_->OutputPdfs().size(), pdfsBefore);
}

// The whole way a user prints: Print in the setup dialog, the print dialog
// (the real one, listing the scheduler's printer) answered Print, the status
// window's OK, Cancel in the setup dialog; then the queue and the PDF.
TEST_F(CupsPrinting, PrintNowThroughThePrintDialogQueuesTheListedTasks) {
    TempDir dir;
    std::vector<store::Task> tasks = NumberedTasks(60);
    tasks[0] = ListTask(QStringLiteral("19980305"), QStringLiteral("00:15"),
                        QStringLiteral("Collect the dry cleaning"), true,
                        QStringLiteral("Ticket number 4711\nClosed on Mondays"));
    tasks[1].note = QStringLiteral("Bring the receipt");
    ASSERT_TRUE(WriteTasks(dir.Dir(), tasks));
    store::TodoTable table(dir.Dir());
    ASSERT_TRUE(store::OpenTaskTable(table).ok());
    const forms::TodaySource today = forms::SetTodaySource([] { return kToday; });
    BoxScript boxes;

    TReportSetup setup(table, dir.Dir());
    setup.TitleField->setText(QStringLiteral("Errands through CUPS"));
    setup.PrintMemoBox->setChecked(true);
    setup.PrintCheckBox->setChecked(true);
    QStringList printersOffered;
    QString endLabel;
    int setupSteps = 0;
    ModalDriver driver([&](QWidget* modal) {
        if (modal == &setup) {
            if (setupSteps == 0) ClickLater(setup.PrintNow);
            if (setupSteps == 1) setup.CancelButton->click();
            ++setupSteps;
        } else if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
            if (!dialog->isVisible()) return;
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            if (printers)
                for (int i = 0; i < printers->count(); ++i)
                    printersOffered << printers->itemText(i);
            EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
            EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
            EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintCollateCopies));
            // Copies and collation can be chosen; no page range, no file.
            auto* range = dialog->findChild<QWidget*>(QStringLiteral("gbPrintRange"));
            EXPECT_TRUE(range && !range->isEnabled());
            EXPECT_NE(dialog->findChild<QSpinBox*>(QStringLiteral("copies")), nullptr);
            EXPECT_NE(dialog->findChild<QCheckBox*>(QStringLiteral("collate")), nullptr);
            dialog->accept();
        } else if (auto* status = qobject_cast<TReportPrint*>(modal)) {
            if (!status->Ended()) return;
            endLabel = status->Label1->text();
            status->CancelButton->click();
        }
    });
    setup.exec();
    forms::SetTodaySource(today);

    EXPECT_EQ(setupSteps, 2);
    EXPECT_EQ(printersOffered, QStringList(kPrinter));
    EXPECT_EQ(SharedPrinter().printerName(), kPrinter);
    EXPECT_EQ(endLabel, QStringLiteral("\nPrint Completed!"));
    EXPECT_TRUE(boxes.asked.empty()) << boxes.Texts().join('|').toStdString();

    const QString text = PrintedText();
    for (const char* expected :
         {"Errands through CUPS", "Page 1", "Page 2", "03/05/1998", "05 Mar, 1998 (Thu)",
          "12:15 am", "Collect the dry cleaning", "Ticket number 4711", "Closed on Mondays",
          "Bring the receipt", "Task 60"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                                  << text.toStdString();
}

// Width over height.
double Shape(const QSizeF& page) {
    return page.height() > 0 ? page.width() / page.height() : 0;
}

// The first preview showed the pages that were printed: as many, of the same
// shape, on Letter paper of `letterPoints` as the text runs. 57 tasks take two
// pages on Letter, upright (56 task lines a page) and in Landscape (40), where
// Qt's A4 upright would take one (61).
void ExpectPreviewShowedThePrintedPages(const PreviewThenPaper& seen, const QSizeF& letterPoints) {
    EXPECT_EQ(seen.paper.count, 2);
    EXPECT_NEAR(seen.paper.points.width(), letterPoints.width(), 1);
    EXPECT_NEAR(seen.paper.points.height(), letterPoints.height(), 1);
    EXPECT_EQ(seen.pageLabel, QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(seen.previewPages, seen.paper.count);
    EXPECT_NEAR(Shape(seen.previewPage), Shape(seen.paper.points), 0.01);
}

// Before anything is printed, the preview is laid out on the default
// printer's own paper, not on Qt's.
TEST_F(CupsPrinting, FirstPreviewShowsThePagesThePrinterPrints) {
    ExpectPreviewShowedThePrintedPages(PreviewThenPrint(57, false), QSizeF(612, 792));
}

TEST_F(CupsPrinting, FirstPreviewAfterChoosingLandscapeShowsThePagesThePrinterPrints) {
    ExpectPreviewShowedThePrintedPages(PreviewThenPrint(57, true), QSizeF(792, 612));
}

}  // namespace
