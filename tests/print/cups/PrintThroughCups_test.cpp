// Real printing: the task list goes through Qt's CUPS support to a PDF
// printer of a private scheduler, and the queued job and the PDF it produced
// are checked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include "CupsServer.h"
#include "PrintTestSupport.h"
#include "print/PrinterCanvas.h"

namespace {

const QString kPrinter = QStringLiteral("ErrandorPdf%1").arg(::getpid());

class CupsPrinting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new CupsServer;
        started_ = server_->Start() && server_->AddPdfPrinter(kPrinter);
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

    static ReportRunResult PrintTasks(std::vector<ReportTask> tasks,
                                      const std::function<void(ReportSurface&)>& onStatus = {}) {
        QPrinter printer(QPrinterInfo::printerInfo(kPrinter), QPrinter::HighResolution);
        PrinterCanvas canvas(printer);
        ReportSurface surface(canvas);
        TaskRowList rows(std::move(tasks));
        TaskListReport report(rows, kToday);
        report.ListTitle = QStringLiteral("Errandor CUPS check");
        report.WithNotes = true;
        report.WithCheckBoxes = true;
        return RunReport(surface, report, true, [&](const QString&) {
            if (onStatus) onStatus(surface);
        });
    }

    static CupsServer* server_;
    static bool started_;
};

CupsServer* CupsPrinting::server_ = nullptr;
bool CupsPrinting::started_ = false;

TEST_F(CupsPrinting, TaskListReachesTheQueueAsTestReportAndPrintsItsText) {
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(kPrinter))
        << QPrinterInfo::availablePrinterNames().join(QLatin1Char(',')).toStdString();

    std::vector<ReportTask> tasks = NumberedTasks(70);
    tasks.front() = Task(QStringLiteral("19980305"), QStringLiteral("00:15"),
                         QStringLiteral("Collect the dry cleaning"), true,
                         QStringLiteral("Ticket number 4711"));
    const ReportRunResult result = PrintTasks(tasks);
    ASSERT_TRUE(result.error.ok) << result.error.message.toStdString();
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Completed!"));

    ASSERT_TRUE(server_->WaitForEndedJobs(kPrinter, 1, 120000))
        << server_->ErrorLog().toStdString();
    const std::vector<CupsServer::Job> jobs = server_->Jobs(kPrinter);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, QStringLiteral("Test Report"));
    EXPECT_EQ(jobs[0].state, QStringLiteral("completed"));

    const QStringList pdfs = server_->OutputPdfs();
    ASSERT_EQ(pdfs.size(), 1) << server_->ErrorLog().toStdString();
    const QString text = CupsServer::PdfText(pdfs.first());
    // Keeps the printed PDF for a look (the documentation's page picture).
    const QString keep = qEnvironmentVariable("ERRANDOR_KEEP_PRINTED_PDF");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(pdfs.first(), keep);
    }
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

}  // namespace
