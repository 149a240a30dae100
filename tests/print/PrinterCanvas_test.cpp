// The printer canvas on Qt's PDF printer: what a paper run produces, and that
// an abandoned run produces nothing.

#include "print/PrinterCanvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "PrintTestSupport.h"

using namespace print;

namespace {

// Waits at most 30 seconds and returns only what the tool wrote to standard output. A tool that
// fails to run yields empty text, so the checks that follow fail.
QString ToolOutput(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Runs the report through the real printer canvas into a Letter PDF. With `cancelOnPageTwo`, the
// status callback aborts the surface once page 2 is reached. The report's next drawing operation
// then ends the run as aborted.
ReportRunResult PrintToFile(const QString& path, int tasks, bool cancelOnPageTwo) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    PrinterCanvas canvas(printer);
    ReportSurface surface(canvas);
    TaskRowList rows(NumberedTasks(tasks));
    TaskListReport report(rows, kToday,
                          {.ListTitle = QStringLiteral("On paper"), .PrintToPaper = true});
    return RunReport(surface, report, [&](const QString&) {
        if (cancelOnPageTwo && surface.CurrentPage() == 2) surface.Abort();
    });
}

TEST(PrinterCanvas, PaperRunPrintsEveryPageUnderTheDocumentName) {
    // The checks depend on poppler's command-line tools, so the test is skipped rather than failed
    // when they are absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo and pdftotext are missing (scripts/setup installs poppler-utils)";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Sixty tasks are expected to fill exactly two pages, so both "Page 1" and "Page 2" and the
    // last tasks appear in the text.
    const ReportRunResult result = PrintToFile(pdf, 60, false);
    ASSERT_TRUE(result.error.ok) << result.error.message.toStdString();
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Completed!"));

    const QString info = ToolOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Test Report"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    // A Letter page of 8.5 by 11 inches at 72 points per inch is 612 by 792 points.
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();
    const QString text = ToolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char* expected : {"On paper", "Page 1", "Page 2", "03/05/1998", "Task 56", "Task 57",
                                 "05 Mar, 1998 (Thu)", "04:40 pm"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
}

TEST(PrinterCanvas, CancelledRunWritesNothing) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Two hundred tasks make sure the run is still drawing when page 2 arrives. The abort result
    // and the missing file together show that an abandoned job writes no PDF.
    const ReportRunResult result = PrintToFile(pdf, 200, true);
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Canceled!"));
    EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
