// The task list report recorded at 600 dpi: the layout figures, the cells,
// notes and page breaks, stop and abort.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "PrintTestSupport.h"
#include "print/NoteWrapper.h"

using namespace print;

namespace {

// Inch figures the expected positions are built from. kLH9 and kLH14 each step down one line. kD9
// and kD14 are subtracted from a line's bottom to reach its baseline. kA9 is subtracted from a
// baseline to reach the y where a clipped cell is drawn. For example, the first body line's
// baseline is 1.5 + 0.15 - 16/600, about 1.6233 in.
constexpr double kLH9 = 0.15;
constexpr double kD9 = 16 / 600.0;
constexpr double kA9 = 68 / 600.0;
constexpr double kLH14 = 0.234;
constexpr double kD14 = 25 / 600.0;

// One paper size and spacing mode, with the number of task lines that exactly fill the first page.
struct PageFillCase {
    const char* name;
    QSizeF paper;
    bool doubleSpaced;
    int perPage;
};

// gtest calls this overload to print the case in failure messages, so a failure shows the case
// name instead of raw bytes.
void PrintTo(const PageFillCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportPageFill : public ::testing::TestWithParam<PageFillCase> {};

// Builds perPage + 1 numbered tasks so the last one must spill onto page two, then checks that
// exactly perPage tasks fill page one. For Letter, 56 is the 8.5 in of body between the rules at
// 1.5 and 10.0 divided by the 0.15 in line, rounded down (56.67 becomes 56). Double spacing halves
// it to 28.
TEST_P(ReportPageFill, FillsPageOneThenStartsPageTwo) {
    const PageFillCase& c = GetParam();
    ReportOptions options = kPreviewOptions;
    options.DoubleSpaced = c.doubleSpaced;
    const RecordedReport run = RecordReport(NumberedTasks(c.perPage + 1), options, c.paper);
    // ASSERT rather than EXPECT, because the checks below read page index 1 and need it to exist.
    ASSERT_EQ(run.recording->PageCount(), 2);
    EXPECT_EQ(TaskLinesOn(*run.recording, 0), c.perPage);
    EXPECT_EQ(TaskLinesOn(*run.recording, 1), 1);
    // Numbering starts at 1, so task perPage + 1 is the one expected on the second page.
    EXPECT_NE(FindText(*run.recording, 1, QStringLiteral("Task %1").arg(c.perPage + 1)), nullptr);

    // Exactly a page full stays on one page.
    EXPECT_EQ(RecordReport(NumberedTasks(c.perPage), options, c.paper).recording->PageCount(), 1);
}

// The lambda turns each case's name into the instance suffix, for example
// ReportPageFill.FillsPageOneThenStartsPageTwo/A4.
INSTANTIATE_TEST_SUITE_P(Layout, ReportPageFill,
                         ::testing::Values(PageFillCase{"Letter", kLetter, false, 56},
                                           PageFillCase{"A4", kA4, false, 61},
                                           PageFillCase{"LetterDouble", kLetter, true, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sixty tasks are more than the 56 that fit on Letter, so the header is checked on a first page
// and a continuation page.
TEST(TaskListReport, HeaderStandsWhereTheLayoutSaysOnEveryPage) {
    ReportOptions options = kPreviewOptions;
    options.ListTitle = QStringLiteral("Groceries");
    const RecordedReport run = RecordReport(NumberedTasks(60), options);
    ASSERT_EQ(run.recording->PageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const ReportRecording& r = *run.recording;
        const RecordedOp* title = FindText(r, page, QStringLiteral("Groceries"));
        ASSERT_NE(title, nullptr);
        EXPECT_DOUBLE_EQ(title->p1.x(), 1.0);
        // The title's baseline is the 0.5 in top margin plus one 14-point line, less that line's
        // descent.
        EXPECT_NEAR(title->p1.y(), 0.5 + kLH14 - kD14, 1e-9);
        const ReportFont& titleFont = r.Font(title->font);
        EXPECT_EQ(titleFont.Face(), QStringLiteral("Times New Roman"));
        EXPECT_TRUE(titleFont.Bold());

        const QString pageText = QStringLiteral("Page %1").arg(page + 1);
        const RecordedOp* number = FindText(r, page, pageText);
        ASSERT_NE(number, nullptr);
        // The page number is right-aligned: its left x plus its width, measured in the title font,
        // ends at the 7.5 in right edge.
        EXPECT_NEAR(number->p1.x() + titleFont.TextWidth(pageText), 7.5, 1e-9);
        EXPECT_DOUBLE_EQ(number->p1.y(), title->p1.y());

        // This is the report date that comes from kToday, right-aligned like the page number and
        // one 14-point line lower.
        const RecordedOp* date = FindText(r, page, QStringLiteral("03/05/1998"));
        ASSERT_NE(date, nullptr);
        EXPECT_NEAR(date->p1.x() + titleFont.TextWidth(QStringLiteral("03/05/1998")), 7.5, 1e-9);
        EXPECT_NEAR(date->p1.y(), title->p1.y() + kLH14, 1e-9);

        // Each heading stands 0.02 in right of its column's left edge (1.0, 2.5, 3.5, 7.0). All
        // headings share the baseline 1.45, just above the top rule at 1.5.
        const double headings[] = {1.02, 2.52, 3.52, 7.02};
        const char* names[] = {"Date", "Time", "Task", "Done"};
        for (int i = 0; i < 4; ++i) {
            const RecordedOp* heading = FindText(r, page, QString::fromLatin1(names[i]));
            ASSERT_NE(heading, nullptr) << names[i];
            EXPECT_NEAR(heading->p1.x(), headings[i], 1e-9) << names[i];
            EXPECT_NEAR(heading->p1.y(), 1.45, 1e-9) << names[i];
            EXPECT_TRUE(r.Font(heading->font).Bold());
        }

        // Exactly two lines are drawn per page: the rule at the top of the body and the rule at
        // the bottom, both spanning 1.0 to 7.5.
        const std::vector<RecordedOp> rules = OpsOf(r, page, RecordedOp::Kind::Line);
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0].p1, QPointF(1.0, 1.5));
        EXPECT_EQ(rules[0].p2, QPointF(7.5, 1.5));
        EXPECT_EQ(rules[1].p1, QPointF(1.0, 10.0));
        EXPECT_EQ(rules[1].p2, QPointF(7.5, 10.0));
    }
}

// With no tasks the report still prints one page. Its nine operations are the seven header texts
// plus the two rules, in drawing order, and the recording is marked complete.
TEST(TaskListReport, EmptyViewGivesOnePageWithHeaderAndRulesOnly) {
    const RecordedReport run = RecordReport({});
    ASSERT_EQ(run.recording->PageCount(), 1);
    EXPECT_EQ(PageTexts(*run.recording, 0),
              (QStringList{"Errandor", "Page 1", "03/05/1998", "Date", "Time", "Task", "Done"}));
    EXPECT_EQ(OpsOf(*run.recording, 0, RecordedOp::Kind::Line).size(), 2u);
    EXPECT_EQ(run.recording->PageOps(0).size(), 9u);
    EXPECT_TRUE(run.recording->Complete());
}

// A stored date and time with the text expected in each printed cell. A null pointer means the
// cell draws nothing.
struct CellCase {
    const char* date;
    const char* time;
    const char* dateCell;  // nullptr: no text drawn
    const char* timeCell;
};

void PrintTo(const CellCase& c, std::ostream* out) {
    *out << '"' << c.date << "\" \"" << c.time << '"';
}

class ReportCells : public ::testing::TestWithParam<CellCase> {};

// The clipped-text operations are read in drawing order: the date and time cells when they print,
// then the task text, then the Done cell, which reads No for an unfinished task.
TEST_P(ReportCells, StoredDatesAndTimesPrintInTheReportForms) {
    const CellCase& c = GetParam();
    const RecordedReport run = RecordReport(
        {ListTask(QString::fromLatin1(c.date), QString::fromLatin1(c.time), QStringLiteral("x"))});
    const ReportRecording& r = *run.recording;
    const std::vector<RecordedOp> cells = OpsOf(r, 0, RecordedOp::Kind::ClippedText);
    QStringList texts;
    for (const RecordedOp& op : cells) texts << op.text;
    QStringList expected;
    if (c.dateCell) expected << QString::fromLatin1(c.dateCell);
    if (c.timeCell) expected << QString::fromLatin1(c.timeCell);
    expected << "x"
             << "No";
    EXPECT_EQ(texts, expected);
}

// Cases cover the following: a time just after midnight (00:15 becomes 12:15 am), noon and a leap
// day, and a blank date with a valid time. They also cover an impossible 30 February with a blank
// time, and month 13 with 24:00, where neither cell prints.
INSTANTIATE_TEST_SUITE_P(
    Cells, ReportCells,
    ::testing::Values(CellCase{"19980305", "00:15", "05 Mar, 1998 (Thu)", "12:15 am"},
                      CellCase{"20000229", "12:00", "29 Feb, 2000 (Tue)", "12:00 pm"},
                      CellCase{"        ", "16:40", nullptr, "04:40 pm"},
                      CellCase{"19980230", "     ", nullptr, nullptr},
                      CellCase{"19001329", "24:00", nullptr, nullptr}));

// Runs once without and once with check boxes. With boxes every column moves right by 0.125 in.
// Each cell's clip starts 0.02 in inside its column and stops 0.22 in short of the column's right
// edge.
TEST(TaskListReport, CellsStandInTheirColumnsAndLongTextIsCutBeforeTheEdge) {
    const QString longText(50, QLatin1Char('W'));
    for (const bool boxes : {false, true}) {
        ReportOptions options = kPreviewOptions;
        options.WithCheckBoxes = boxes;
        const RecordedReport run = RecordReport(
            {ListTask(QStringLiteral("19980305"), QStringLiteral("16:40"), longText, true)},
            options);
        const ReportRecording& r = *run.recording;
        const std::vector<RecordedOp> cells = OpsOf(r, 0, RecordedOp::Kind::ClippedText);
        ASSERT_EQ(cells.size(), 4u);
        // The check box column is 0.125 in wide, so every stop to its right moves by that much.
        const double shift = boxes ? 0.125 : 0.0;
        const double columnLeft[] = {1.0, 2.5, 3.5, 7.0};
        const double columnRight[] = {2.5, 3.5, 7.0, 7.5};
        // The baseline of the first body line, which starts at the top rule, 1.5 in.
        const double baseline = 1.5 + kLH9 - kD9;
        for (int i = 0; i < 4; ++i) {
            const RecordedOp& cell = cells[i];
            EXPECT_NEAR(cell.p1.x(), columnLeft[i] + shift + 0.02, 1e-9) << i;
            EXPECT_NEAR(cell.p1.y(), baseline - kA9, 1e-9) << i;
            EXPECT_NEAR(cell.clip.left(), columnLeft[i] + shift + 0.02, 1e-9) << i;
            EXPECT_NEAR(cell.clip.right(), columnRight[i] + shift - 0.22, 1e-9) << i;
            // The clip reaches 0.125 in above and below the baseline, a band 0.25 in tall.
            EXPECT_NEAR(cell.clip.top(), baseline - 0.125, 1e-9) << i;
            EXPECT_NEAR(cell.clip.bottom(), baseline + 0.125, 1e-9) << i;
        }
        EXPECT_EQ(cells[2].text, longText);  // cut by the clip, never wrapped
        // The 50 W's run past the Task column's 7.0 in edge, so only the clip keeps them from
        // overlapping the Done column.
        EXPECT_GT(cells[2].p1.x() + r.Font(cells[2].font).TextWidth(longText), 7.0);
        EXPECT_EQ(cells[3].text, QStringLiteral("Yes"));

        // Rect operations are the check boxes; a report without boxes draws none.
        const std::vector<RecordedOp> squares = OpsOf(r, 0, RecordedOp::Kind::Rect);
        if (!boxes) {
            EXPECT_TRUE(squares.empty());
            continue;
        }
        ASSERT_EQ(squares.size(), 1u);
        EXPECT_NEAR(squares[0].p1.x(), 1.0, 1e-9);
        // The box spans 1.52 to 1.645 in, 0.125 in square. It starts 0.02 in below the top rule at
        // the body's left edge.
        EXPECT_NEAR(squares[0].p1.y(), 1.52, 1e-9);
        EXPECT_NEAR(squares[0].p2.x(), 1.125, 1e-9);
        EXPECT_NEAR(squares[0].p2.y(), 1.645, 1e-9);
        // The headings shift with the columns: 1.02 + 0.125 = 1.145.
        const double headings[] = {1.145, 2.645, 3.645, 7.145};
        const char* names[] = {"Date", "Time", "Task", "Done"};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(FindText(r, 0, QString::fromLatin1(names[i]))->p1.x(), headings[i], 1e-9);
    }
}

// A note's printed lines: the shaded bands and the texts drawn on them.
struct NoteLines {
    // The count of Fill operations, one shaded band per printed note line.
    int bands = 0;
    QStringList texts;
};

// Prints a single task with notes on and collects page one's bands. It also collects the plain
// texts whose y lies below the task's own line, which are the note texts.
NoteLines PrintedNoteLines(const QString& note, bool boxes = false) {
    ReportOptions options = kPreviewOptions;
    options.WithNotes = true;
    options.WithCheckBoxes = boxes;
    const RecordedReport run =
        RecordReport({ListTask(QStringLiteral("19980305"), QStringLiteral("16:40"),
                               QStringLiteral("t"), false, note)},
                     options);
    NoteLines lines;
    lines.bands = int(OpsOf(*run.recording, 0, RecordedOp::Kind::Fill).size());
    for (const RecordedOp& op : OpsOf(*run.recording, 0, RecordedOp::Kind::Text)) {
        if (op.p1.y() > 1.5 + kLH9) lines.texts << op.text;  // below the task line
    }
    return lines;
}

struct NoteCase {
    const char* name;
    const char* note;
    int lines;
};

void PrintTo(const NoteCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportNotes : public ::testing::TestWithParam<NoteCase> {};

// The band count tells how many note lines the report printed for each edge case.
TEST_P(ReportNotes, CountsLinesAsTheNoteEditorBreaksThem) {
    const NoteCase& c = GetParam();
    EXPECT_EQ(PrintedNoteLines(QString::fromUtf8(c.note)).bands, c.lines);
}

// A note that is empty, a lone line break or blanks alone prints nothing, but two lines of blanks
// print two. A break at the end adds no line, and a second break adds one empty line. Bare LF and
// bare CR each break lines too.
INSTANTIATE_TEST_SUITE_P(
    Edges, ReportNotes,
    ::testing::Values(NoteCase{"Empty", "", 0}, NoteCase{"OnlyALineBreak", "\r\n", 0},
                      NoteCase{"OnlyBlanks", "   ", 0}, NoteCase{"TwoLinesOfBlanks", "  \r\n  ", 2},
                      NoteCase{"OneLine", "Buy milk", 1},
                      NoteCase{"BreakAtTheEndAddsNone", "Buy milk\r\n", 1},
                      NoteCase{"TwoBreaksAtTheEndAddOne", "Buy milk\r\n\r\n", 2},
                      NoteCase{"BareLineFeeds", "a\nb\nc", 3},
                      NoteCase{"BareCarriageReturn", "a\rb", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The tab splits the note line into two texts, but the second is drawn right where the first ends
// rather than at a column stop. This holds with and without the check box column.
TEST(TaskListReport, TabInANoteLineStartsNoNewColumn) {
    for (const bool boxes : {false, true}) {
        ReportOptions options = kPreviewOptions;
        options.WithNotes = true;
        options.WithCheckBoxes = boxes;
        const RecordedReport run = RecordReport({ListTask(QString(), QString(), QStringLiteral("t"),
                                                          false, QStringLiteral("before\tafter"))},
                                                options);
        const std::vector<RecordedOp> texts = OpsOf(*run.recording, 0, RecordedOp::Kind::Text);
        ASSERT_GE(texts.size(), 2u);
        const RecordedOp& before = texts[texts.size() - 2];
        const RecordedOp& after = texts.back();
        EXPECT_EQ(before.text, QStringLiteral("before"));
        EXPECT_EQ(after.text, QStringLiteral("after"));
        // Note text begins 0.02 in inside the body's left edge, moved by the 0.125 in box column
        // when boxes are on.
        EXPECT_NEAR(before.p1.x(), boxes ? 1.145 : 1.02, 1e-9);
        EXPECT_NEAR(after.p1.x(),
                    before.p1.x() + run.recording->Font(before.font).TextWidth(before.text), 1e-9);
    }
}

// Breaks a long run of words and then a 200-character unbroken run at 600 pixels. Every line, with
// trailing spaces ignored, must fit the width, and the lines joined again must equal the note with
// its CRLF removed.
TEST(TaskListReport, NoteLinesAreBrokenAtTheNoteEditorWidth) {
    NoteWrapper wrapper;
    wrapper.SetWidth(600);
    QString note;
    for (int i = 0; i < 60; ++i) note += QStringLiteral("word%1 ").arg(i);
    note += QStringLiteral("\r\n") + QString(200, QLatin1Char('x'));
    const QStringList lines = wrapper.Lines(note);
    ASSERT_GT(lines.size(), 3);
    const QFontMetricsF metrics(NoteWrapper::WrapFont());
    QString joined;
    for (const QString& line : lines) {
        QString visible = line;
        while (visible.endsWith(QLatin1Char(' '))) visible.chop(1);
        EXPECT_LE(metrics.horizontalAdvance(visible), 600.0) << line.toStdString();
        joined += line;
    }
    // Words are not split, and nothing is lost.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("word0 word1 ")));
    EXPECT_EQ(joined, QString(note).remove(QStringLiteral("\r\n")));

    // The report sets the editor to the body width less 0.25 in on a 96 ppi
    // screen: 600 pixels for Letter, 577 for A4.
    for (const auto& [paper, width] : {std::pair{kLetter, 600}, std::pair{kA4, 577}}) {
        // An empty row list is enough, because the wrap width is set when the first page is
        // printed after Start.
        TaskRowList rows({});
        ReportRecording recording;
        RecordingCanvas canvas(recording, 600, paper);
        ReportSurface surface(canvas);
        TaskListReport report(rows, kToday, {});
        ASSERT_TRUE(surface.Start().ok);
        report.PrintReport1(surface);
        EXPECT_EQ(report.NoteWrapWidth(), width);
    }
}

// The note has 130 lines. Page one gives the task line one of its 56 lines and so holds 55 note
// bands. Page two holds 56 and page three the remaining 19 (55 + 56 + 19 = 130).
TEST(TaskListReport, LongNoteContinuesUnderFreshHeadersInTheSameBand) {
    QStringList noteLines;
    for (int i = 1; i <= 130; ++i) noteLines << QStringLiteral("line %1").arg(i);
    ReportOptions options = kPreviewOptions;
    options.WithNotes = true;
    options.WithCheckBoxes = true;
    std::vector<store::Task> tasks = {ListTask(QStringLiteral("19980305"), QString(),
                                               QStringLiteral("Long one"), false,
                                               noteLines.join(QStringLiteral("\r\n")))};
    tasks.push_back(ListTask(QStringLiteral("19980306"), QString(), QStringLiteral("Next"), false));
    const RecordedReport run = RecordReport(tasks, options);
    const ReportRecording& r = *run.recording;

    // Page 1: the task line, then 55 note lines; pages 2 and 3 hold 56 each
    // under their own headers, the task line not repeated; the rest on page 3.
    ASSERT_EQ(r.PageCount(), 3);
    EXPECT_EQ(OpsOf(r, 0, RecordedOp::Kind::Fill).size(), 55u);
    EXPECT_EQ(OpsOf(r, 1, RecordedOp::Kind::Fill).size(), 56u);
    EXPECT_EQ(OpsOf(r, 2, RecordedOp::Kind::Fill).size(), 19u);
    for (int page = 0; page < 3; ++page) {
        EXPECT_NE(FindText(r, page, QStringLiteral("Page %1").arg(page + 1)), nullptr);
        EXPECT_EQ(FindText(r, page, QStringLiteral("Long one")) != nullptr, page == 0);
        const std::vector<RecordedOp> bands = OpsOf(r, page, RecordedOp::Kind::Fill);
        // On page one the bands start below the task line at 1.5 + 0.15 = 1.65. On later pages
        // they start at the top rule, since the task line is not repeated.
        EXPECT_NEAR(bands.front().p1.y(), page == 0 ? 1.65 : 1.5, 1e-9);
        for (const RecordedOp& band : bands) {
            // The bands start right of the check box column (1.0 + 0.125) and reach the right edge
            // at 7.5.
            EXPECT_NEAR(band.p1.x(), 1.125, 1e-9);
            EXPECT_NEAR(band.p2.x(), 7.5, 1e-9);
            EXPECT_LE(band.p2.y(), 10.0 + 1e-9);
        }
    }
    const RecordedOp* first = FindText(r, 1, QStringLiteral("line 56"));
    ASSERT_NE(first, nullptr);
    // The continued note keeps the box-shifted text start, 1.02 + 0.125, and sits on the first
    // body line's baseline.
    EXPECT_NEAR(first->p1.x(), 1.145, 1e-9);
    EXPECT_NEAR(first->p1.y(), 1.5 + kLH9 - kD9, 1e-9);
    EXPECT_NE(FindText(r, 2, QStringLiteral("Next")), nullptr);
    // The check box of the next task: the column stops came back.
    EXPECT_EQ(OpsOf(r, 2, RecordedOp::Kind::Rect).size(), 1u);
}

// Fifty-five tasks plus a 56th fill page one's 56 task lines. The 56th task's first note line
// still prints on page one as a 57th line, and its second note line opens page two.
TEST(TaskListReport, FirstNoteLineAfterTheLastTaskLineReachesPastTheBottomRule) {
    std::vector<store::Task> tasks = NumberedTasks(55);
    tasks.push_back(ListTask(QString(), QString(), QStringLiteral("Last on page"), false,
                             QStringLiteral("first\r\nsecond")));
    ReportOptions options = kPreviewOptions;
    options.WithNotes = true;
    const RecordedReport run = RecordReport(tasks, options);
    const ReportRecording& r = *run.recording;
    ASSERT_EQ(r.PageCount(), 2);
    const RecordedOp* first = FindText(r, 0, QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    const std::vector<RecordedOp> bands = OpsOf(r, 0, RecordedOp::Kind::Fill);
    ASSERT_EQ(bands.size(), 1u);
    // The 57th line, 9.9 to 10.05, past the bottom rule at 10.0.
    EXPECT_NEAR(bands[0].p1.y(), 9.9, 1e-9);
    EXPECT_NEAR(bands[0].p2.y(), 10.05, 1e-9);
    const RecordedOp* second = FindText(r, 1, QStringLiteral("second"));
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->p1.y(), 1.5 + kLH9 - kD9, 1e-9);
}

// A 120-character title must appear as one whole text, neither clipped nor shortened.
TEST(TaskListReport, LongTitleIsNotCut) {
    ReportOptions options = kPreviewOptions;
    options.ListTitle = QString(120, QLatin1Char('T'));
    const RecordedReport run = RecordReport(NumberedTasks(1), options);
    EXPECT_NE(FindText(*run.recording, 0, options.ListTitle), nullptr);
}

// The callback sets StopRequested once the surface reports page 2. Thirty tasks and the noted task
// fill 31 lines of page one, and the 80-line note runs onto page two. The stop lets that note
// finish (n80 prints) but walks no further task, so 31 tasks are walked and page two has no task
// line.
TEST(TaskListReport, StopDuringANoteFinishesThatNoteAndPrintsNoFurtherTask) {
    QStringList noteLines;
    for (int i = 1; i <= 80; ++i) noteLines << QStringLiteral("n%1").arg(i);
    std::vector<store::Task> tasks = NumberedTasks(30);
    tasks.push_back(ListTask(QString(), QString(), QStringLiteral("Noted"), false,
                             noteLines.join(QStringLiteral("\n"))));
    for (const store::Task& t : NumberedTasks(100)) tasks.push_back(t);
    ReportOptions options = kPreviewOptions;
    options.WithNotes = true;
    const RecordedReport run =
        RecordReport(tasks, options, kLetter, 600,
                     [](TaskListReport& report, ReportSurface& surface, const QString&) {
                         if (surface.CurrentPage() == 2) report.StopRequested = true;
                     });
    const ReportRecording& r = *run.recording;
    ASSERT_EQ(r.PageCount(), 2);
    EXPECT_NE(FindText(r, 1, QStringLiteral("n80")), nullptr);
    EXPECT_EQ(TaskLinesOn(r, 1), 0);
    EXPECT_EQ(run.tasksWalked, 31u);
    EXPECT_TRUE(run.result.stopped);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_EQ(run.result.endText, QStringLiteral("\nPreview Stopped at page 2!"));
}

// With 500 tasks and a stop seen at page 3, the report walks 56 tasks for each of the first two
// pages. It then walks the one task that began page 3 (113 in all) and ends with a stopped
// message.
TEST(TaskListReport, StopOnALongListEndsOnThePageWhoseStartNoticedIt) {
    const RecordedReport run =
        RecordReport(NumberedTasks(500), {}, kLetter, 600,
                     [](TaskListReport& report, ReportSurface& surface, const QString&) {
                         if (surface.CurrentPage() == 3) report.StopRequested = true;
                     });
    // Page 3 holds the one task whose line began it.
    ASSERT_EQ(run.recording->PageCount(), 3);
    EXPECT_EQ(TaskLinesOn(*run.recording, 2), 1);
    EXPECT_EQ(run.tasksWalked, 56u * 2 + 1);
    EXPECT_EQ(run.statusTexts.first(), QStringLiteral("Printing Page 1\n\n"));
    EXPECT_EQ(run.statusTexts.at(2), QStringLiteral("Printing Page 3\n\n"));
    EXPECT_EQ(run.statusTexts.last(), QStringLiteral("\nPreview Stopped at page 3!"));
}

// Aborting the surface while a note crosses onto page 2 ends the run as aborted with no error. The
// tab stack is back at level 0 with its 5 column stops, the row list is back at its first position
// and page 2 stays empty.
TEST(TaskListReport, AbortInsideANotePageBreakEndsSilentlyWithTheTabStackRestored) {
    QStringList noteLines;
    for (int i = 1; i <= 80; ++i) noteLines << QStringLiteral("n%1").arg(i);
    TaskRowList rows({ListTask(QString(), QString(), QStringLiteral("a"), false,
                               noteLines.join(QStringLiteral("\n"))),
                      ListTask(QString(), QString(), QStringLiteral("b"))});
    ReportRecording recording;
    RecordingCanvas canvas(recording, 600, kLetter);
    ReportSurface surface(canvas);
    TaskListReport report(rows, kToday,
                          {.WithNotes = true, .WithCheckBoxes = true, .PrintToPaper = true});
    QStringList labels;
    const ReportRunResult result = RunReport(surface, report, [&](const QString& label) {
        labels << label;
        if (surface.CurrentPage() == 2) surface.Abort();
    });
    EXPECT_TRUE(result.aborted);
    // Aborting the surface counts as a cancel, so the result's error stays ok.
    EXPECT_TRUE(result.error.ok);  // a user's cancel is no error
    EXPECT_EQ(result.endText, QStringLiteral("\nPrint Canceled!"));
    EXPECT_EQ(labels.last(), result.endText);
    EXPECT_EQ(surface.SavedTabLevels(), 0);
    EXPECT_EQ(surface.TabCount(), 5);  // the column stops, check box included
    EXPECT_EQ(rows.Position(), 0u);
    EXPECT_TRUE(recording.PageOps(1).empty());  // nothing reached page 2
}

// A preview that runs to the end reports Preview Ready. A paper run reports Print Completed, with
// three tasks ending on page 1.
TEST(TaskListReport, EndMessagesOfFinishedRuns) {
    EXPECT_EQ(RecordReport(NumberedTasks(3)).result.endText, QStringLiteral("\nPreview Ready!"));

    TaskRowList rows(NumberedTasks(3));
    ReportRecording recording;
    RecordingCanvas canvas(recording, 600, kLetter);
    ReportSurface surface(canvas);
    TaskListReport report(rows, kToday, {.PrintToPaper = true});
    const ReportRunResult paper = RunReport(surface, report, {});
    EXPECT_EQ(paper.endText, QStringLiteral("\nPrint Completed!"));
    EXPECT_FALSE(paper.aborted);
    EXPECT_EQ(paper.lastPage, 1);
}

// Renders page one at 100 dpi, so one pixel is 0.01 in and Letter becomes 850 × 1100. The probes
// then check the rule, the shaded note band, the empty check box, ink in the title and a blank
// left margin.
TEST(TaskListReport, RecordedPageRendersAsOnPaper) {
    ReportOptions options = kPreviewOptions;
    options.WithNotes = true;
    options.WithCheckBoxes = true;
    options.ListTitle = QStringLiteral("Rendered");
    const RecordedReport run = RecordReport(
        {ListTask(QStringLiteral("19980305"), QStringLiteral("16:40"), QStringLiteral("Render me"),
                  false, QStringLiteral("A shaded note"))},
        options);
    const QImage page = run.recording->RenderPage(0, 100);  // 850 x 1100 pixels
    ASSERT_EQ(page.size(), QSize(850, 1100));
    auto grey = [&](int x, int y) { return qGray(page.pixel(x, y)); };
    // The top rule at y = 1.5 in, across the body (one pixel, perhaps shared
    // by two rows).
    EXPECT_LT(std::min(grey(400, 149), grey(400, 150)), 160);
    // Row 140 is 1.4 in, between the headings' baseline region and the rule, and must be white at
    // x = 4.0 in.
    EXPECT_EQ(grey(400, 140), 255);
    // The note band (second body line, 1.65 to 1.8 in) is shaded where no
    // text stands, right of its text.
    EXPECT_EQ(page.pixel(700, 172), qRgb(229, 229, 229));
    // The check box outline: its left edge at x = 1.0 in, 1.52 to 1.645 in.
    EXPECT_LT(std::min(grey(99, 158), grey(100, 158)), 160);
    // x = 106 is 0.06 in inside the box, so white here means only the outline is drawn.
    EXPECT_EQ(grey(106, 158), 255);  // not filled
    // Some ink in the title area, none in the margin.
    int ink = 0;
    // Rows 55 to 75 and columns 100 to 250 cover 0.55 to 0.75 in down and 1.0 to 2.5 in across,
    // where the bold title text lies.
    for (int y = 55; y < 75; ++y)
        for (int x = 100; x < 250; ++x) ink += grey(x, y) < 128;
    EXPECT_GT(ink, 50);
    // Column 50 is 0.5 in from the left, inside the 1.0 in margin, and must stay white on every
    // sampled row.
    for (int y = 0; y < 1100; y += 5) EXPECT_EQ(grey(50, y), 255);
}

}  // namespace
