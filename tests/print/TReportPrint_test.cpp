// The print status window: the run on activation, the page it shows, Stop and
// Cancel at page starts, the OK button at the end, and errors.

#include "print/TReportPrint.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include "PrintTestSupport.h"
#include "forms/Today.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"

using namespace print;

namespace {

// A list whose walk can do something while a task is being drawn.
class WatchedRows : public TaskRowList {
  public:
    using TaskRowList::TaskRowList;
    // Called with the walk's position each time a task is read, before the read.
    std::function<void(std::size_t)> onRead;
    store::Task CurrentTask() const override {
        if (onRead) onRead(Position());
        return TaskRowList::CurrentTask();
    }
};

// What the window showed while it ran and once it had ended.
struct Seen {
    // Repeats are dropped only when they are consecutive, because the callback fires many times
    // while one label shows.
    QStringList labels;  // the label's texts, each once, in order
    QString endLabel;    // the label when the run had ended
    QString button;      // the button's caption then
    bool defaultButton = false;
    bool escapeClosed = false;
    // Stays -1 until `exec` returns.
    int result = -1;
};

class ReportPrintTest : public ::testing::Test {
  protected:
    ReportPrintTest() {
        // Fixing today's date keeps dated report output the same on every run. The destructor puts
        // the previous source back.
        previousToday_ = forms::SetTodaySource([] { return kToday; });
        // The printer writes a Letter-size PDF into the temporary directory, so no real printer is
        // used.
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(pdf_);
        printer_.setPageSize(QPageSize(QPageSize::Letter));
    }
    ~ReportPrintTest() override { forms::SetTodaySource(previousToday_); }

    // Shows `window` modally; `whileRunning` runs at every pass of the loop
    // while the run goes, with the label's text. At the end Escape is pressed,
    // then OK.
    Seen Show(TReportPrint& window,
              const std::function<void(TReportPrint&, const QString&)>& whileRunning = {}) {
        Seen seen;
        ModalDriver driver([&](QWidget* modal) {
            if (modal != &window) return;
            const QString label = window.Label1->text();
            // While the run goes on, the label is recorded only when it changes from the last one.
            if (!window.Ended()) {
                if (seen.labels.isEmpty() || seen.labels.last() != label) seen.labels << label;
                if (whileRunning) whileRunning(window, label);
                return;
            }
            // After the end only the first pass is handled. `endLabel` having been set marks that
            // pass as done.
            if (!seen.endLabel.isNull()) return;
            seen.endLabel = label;
            seen.button = window.CancelButton->text();
            seen.defaultButton = window.CancelButton->isDefault();
            // Escape is pressed to check that it does not close an ended window. `escapeClosed`
            // records whether it did.
            QTest::keyClick(&window, Qt::Key_Escape);
            seen.escapeClosed = !window.isVisible();
            // The button is then clicked to close the window.
            if (window.isVisible()) window.CancelButton->click();
        });
        seen.result = window.exec();
        return seen;
    }

    forms::TodaySource previousToday_;
    TempDir dir_;
    // Declared after `dir_`, so it is initialised after the directory exists. Members initialise
    // in declaration order.
    const QString pdf_ = dir_.File(QStringLiteral("report.pdf"));
    QPrinter printer_{QPrinter::HighResolution};
};

TEST_F(ReportPrintTest, PreviewRunShowsEachPageThenWaitsForOk) {
    TaskRowList rows(NumberedTasks(120));
    ReportRecording recording;
    TReportPrint window(rows, printer_);
    window.Options.PrintToPaper = false;
    window.PreviewStream = &recording;
    window.Options.ListTitle = QStringLiteral("Errands");
    const Seen seen = Show(window);

    // Each page's label appears once, in order, followed by the end message while the window is
    // still shown.
    EXPECT_EQ(seen.labels, QStringList({"Printing Page 1\n\n", "Printing Page 2\n\n",
                                        "Printing Page 3\n\n", "\nPreview Ready!"}));
    EXPECT_EQ(seen.endLabel, QStringLiteral("\nPreview Ready!"));
    EXPECT_EQ(seen.button, QStringLiteral("OK"));
    EXPECT_TRUE(seen.defaultButton);
    // Escape leaves the ended window open, and only the button closes it, with Accepted.
    EXPECT_FALSE(seen.escapeClosed);
    EXPECT_EQ(seen.result, QDialog::Accepted);
    EXPECT_FALSE(window.Result().aborted);
    ASSERT_EQ(recording.PageCount(), 3);
    // The list title appears on the first recorded page, index 0.
    EXPECT_NE(FindText(recording, 0, QStringLiteral("Errands")), nullptr);
    // A preview run writes nothing to the printer's file.
    EXPECT_FALSE(QFile::exists(pdf_));
}

TEST_F(ReportPrintTest, StopIsHonouredAtTheNextPageStart) {
    TaskRowList rows(NumberedTasks(500));
    ReportRecording recording;
    TReportPrint window(rows, printer_);
    window.Options.PrintToPaper = false;
    window.PreviewStream = &recording;
    const Seen seen = Show(window, [](TReportPrint& w, const QString& label) {
        // This is clicked while page 3 is being drawn. The run ends with three pages recorded.
        if (label.startsWith(QStringLiteral("Printing Page 3"))) w.CancelButton->click();
    });
    EXPECT_EQ(seen.endLabel, QStringLiteral("\nPreview Stopped at page 3!"));
    EXPECT_TRUE(window.StopRequested);
    EXPECT_TRUE(window.Result().stopped);
    EXPECT_FALSE(window.Result().aborted);
    EXPECT_EQ(recording.PageCount(), 3);
    // The walk is left at 56 × 2 + 1 = 113 rows.
    EXPECT_EQ(rows.Position(), 56u * 2 + 1);
}

TEST_F(ReportPrintTest, CancelAsksAndOnlyYesAbandonsThePrint) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // The PDF is removed so that the existence check reflects only this pass.
        QFile::remove(pdf_);
        BoxScript boxes;
        // The scripted message box answers the question with `yes`.
        boxes.yes = {yes};
        TaskRowList rows(NumberedTasks(200));
        TReportPrint window(rows, printer_);
        window.Options.PrintToPaper = true;
        bool clicked = false;
        const Seen seen = Show(window, [&](TReportPrint& w, const QString& label) {
            if (!clicked && label.startsWith(QStringLiteral("Printing Page 2"))) {
                clicked = true;
                QTest::keyClick(&w, Qt::Key_Escape);  // Escape presses Cancel while running
            }
        });
        // The question is asked exactly once, even though the driver keeps running while the box
        // is up.
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0].kind, MessageBoxRequest::Kind::InformationQuestion);
        EXPECT_EQ(boxes.asked[0].caption, QStringLiteral("Information"));
        EXPECT_EQ(boxes.asked[0].text, QStringLiteral("Cancel Printing?"));
        EXPECT_EQ(seen.endLabel,
                  yes ? QStringLiteral("\nPrint Canceled!") : QStringLiteral("\nPrint Completed!"));
        EXPECT_EQ(window.Result().aborted, yes);
        // The PDF remains only when the print was not abandoned.
        EXPECT_EQ(QFile::exists(pdf_), !yes);
        // A cancelled print stops at the page that noticed it.
        if (yes) {
            EXPECT_EQ(window.Result().lastPage, 2);
        }
    }
}

TEST_F(ReportPrintTest, ClickWhileTheLastPageIsDrawnHasNoEffect) {
    for (const bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "paper" : "preview");
        QFile::remove(pdf_);
        BoxScript boxes;
        boxes.yes = {true};
        // Ten tasks make a single page, so no later page start can act on the click.
        WatchedRows rows(NumberedTasks(10));
        ReportRecording recording;
        TReportPrint window(rows, printer_);
        window.Options.PrintToPaper = paper;
        window.PreviewStream = &recording;
        rows.onRead = [&](std::size_t position) {
            // The only page start is behind: the click waits for the run to end.
            if (position == 5) ClickLater(window.CancelButton);
        };
        const Seen seen = Show(window);
        EXPECT_EQ(seen.endLabel, paper ? QStringLiteral("\nPrint Completed!")
                                       : QStringLiteral("\nPreview Ready!"));
        // The box script would answer Yes. No question being asked at all shows that the click was
        // dropped.
        EXPECT_TRUE(boxes.asked.empty());
        EXPECT_FALSE(window.StopRequested);
        // The walk read all ten rows.
        EXPECT_EQ(rows.Position(), 10u);
    }
}

TEST_F(ReportPrintTest, FailedPrintEndsAsCancelledAndShowsTheError) {
    BoxScript boxes;
    // The `missing` subdirectory is never created, so the PDF cannot be written.
    const QString unwritable = dir_.File(QStringLiteral("missing/report.pdf"));
    printer_.setOutputFileName(unwritable);
    TaskRowList rows(NumberedTasks(3));
    TReportPrint window(rows, printer_);
    window.Options.PrintToPaper = true;
    const Seen seen = Show(window);
    EXPECT_EQ(seen.endLabel, QStringLiteral("\nPrint Canceled!"));
    EXPECT_EQ(seen.button, QStringLiteral("OK"));
    EXPECT_TRUE(window.Result().aborted);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].kind, MessageBoxRequest::Kind::Plain);
    // The error text names the path that failed. The full text is printed if it does not.
    EXPECT_TRUE(boxes.asked[0].text.contains(unwritable)) << boxes.asked[0].text.toStdString();
}

TEST_F(ReportPrintTest, WindowAsDesigned) {
    TaskRowList rows(NumberedTasks(1));
    TReportPrint window(rows, printer_);
    // Built but not shown; only fixed sizes, fonts and the initial caption are checked.
    EXPECT_EQ(window.size(), QSize(364, 130));
    EXPECT_EQ(window.Panel1->geometry(), QRect(2, 7, 361, 78));
    EXPECT_EQ(window.Label1->parentWidget(), window.Panel1);
    EXPECT_EQ(window.Label1->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(window.Label1->font().bold());
    EXPECT_EQ(window.Label1->font().pixelSize(), 13);
    EXPECT_EQ(window.CancelButton->geometry(), QRect(137, 90, 90, 34));
    EXPECT_EQ(window.CancelButton->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(window.CancelButton->isDefault());
}

}  // namespace
