/*
 * Lays out the task list report on a ReportSurface. PrintReport1 sets the margins, the body font,
 * the note wrap width and the column tabs. It then walks the row source until it runs out or
 * StopRequested is set, printing date, time, description and done cells, optionally with a check
 * box and the task's wrapped note. HeaderFooter1 draws each page's title, page number, date,
 * headings and body rules. Notes swap the column tabs for the tabs of a shaded band and restore
 * them through SavedTabs, including across page breaks.
 */
#include "print/TaskListReport.h"

#include <cmath>

#include "print/ReportLayout.h"
#include "print/ReportSurface.h"
#include "print/TaskRowSource.h"

namespace print {

namespace L = report_layout;

namespace {

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// An empty string also counts as blank.
bool IsBlankOnly(const QString& text) {
    for (QChar c : text) {
        if (c != QLatin1Char(' ')) return false;
    }
    return true;
}

// Restores the tab stops saved by HandleMemo on every way out, an abort
// included.
class SavedTabs {
  public:
    // Saves on construction; saved_ records whether a RestoreTabs is still owed, which the
    // destructor pays on any exit.
    explicit SavedTabs(ReportSurface& report) : report_(report) { Save(); }
    ~SavedTabs() {
        if (saved_) report_.RestoreTabs();
    }
    SavedTabs(const SavedTabs&) = delete;
    SavedTabs& operator=(const SavedTabs&) = delete;
    void Save() {
        report_.SaveTabs();
        saved_ = true;
    }
    // Clears the flag first, so the destructor does not restore again after an explicit Restore
    // that no Save followed.
    void Restore() {
        saved_ = false;
        report_.RestoreTabs();
    }

  private:
    ReportSurface& report_;
    bool saved_ = false;
};

}  // namespace

TaskListReport::TaskListReport(TaskRowSource& rows, const QDate& today,
                               const ReportOptions& options)
    : rows_(rows), options_(options), forms_(today) {}

void TaskListReport::DefineColumnTabs(ReportSurface& report) const {
    const double after = ReportSurface::kAfterPrevious;
    const int margin = L::kTextMarginHundredths;
    if (options_.WithCheckBoxes) report.SetTab(L::kSideMargin, L::kCheckBoxWidth, margin, 0);
    report.SetTab(options_.WithCheckBoxes ? after : L::kSideMargin, L::kDateWidth, margin, 0);
    report.SetTab(after, L::kTimeWidth, margin, 0);
    // The task column takes whatever width the paper leaves after the fixed columns, so wider
    // paper widens only the description.
    report.SetTab(after, report.PageWidth() - L::kTaskWidthLessPaper, margin, 0);
    report.SetTab(after, L::kDoneWidth, margin, 0);
}

void TaskListReport::DefineNoteTabs(ReportSurface& report) const {
    const int margin = L::kTextMarginHundredths;
    // With a page width of 8.5 and side margins of 0.5 the band is 7.5. Under check boxes it is
    // narrowed by the box column, so both layouts end at the same right edge.
    const double bandWidth = (report.PageWidth() - L::kSideMargin) - L::kSideMargin;
    if (options_.WithCheckBoxes) {
        report.SetTab(L::kSideMargin, L::kCheckBoxWidth, margin, 0);
        report.SetTab(ReportSurface::kAfterPrevious, bandWidth - L::kCheckBoxWidth, margin,
                      L::kNoteShadePercent);
    } else {
        report.SetTab(L::kSideMargin, bandWidth, margin, L::kNoteShadePercent);
    }
}

double TaskListReport::InnerWidth(const ReportSurface& report) const {
    const TabStop* stop = report.CurrentTab();
    return stop ? stop->width - 2 * L::kTextMargin : 0.0;
}

void TaskListReport::PrintReport1(ReportSurface& report) {
    report.SetLeftMargin(L::kSideMargin);
    report.SetRightMargin(L::kSideMargin);
    report.SetFont(QString::fromLatin1(L::kBodyFace), L::kBodySize);
    report.SetBodyLeft(L::kSideMargin);
    report.SetBodyRight(report.PageWidth() - L::kSideMargin);

    // The note wrap width in screen pixels. A body width less the inset of 7.25 at 96 pixels per
    // inch gives 696. The 1e-9 keeps a product computed as 695.9999999 from truncating to 695, and
    // max keeps the width at least 1.
    const double bodyWidth = report.PageWidth() - 2 * L::kSideMargin;
    // Trunc, with room for the inch fractions doubles cannot hold exactly.
    TempMemo.SetWidth(std::max(
        1, int(std::floor((bodyWidth - L::kNoteWrapInset) * screenPixelsPerInch_ + 1e-9))));

    report.ClearTabs();
    DefineColumnTabs(report);

    HeaderFooter1(report);
    report.Home();

    while (rows_.HasCurrentTask() && !StopRequested) {
        // Copied into current_ because HandleMemo reads the note from there.
        current_ = rows_.CurrentTask();
        const store::Task& task = current_;
        // Checked before each row, so a new page is begun only while another task is left to
        // print.
        if (report.LinesLeft() == 0) {
            report.NewPage();
            HeaderFooter1(report);
        }
        report.SetBold(false);
        if (options_.WithCheckBoxes) {
            report.Tab();
            const double x = report.X();
            const double top = report.LineTop();
            report.Rectangle(x, top + L::kCheckBoxTop, x + L::kCheckBoxWidth,
                             top + L::kCheckBoxBottom);
        }
        report.Tab();
        DoTextRect(report, forms_.DateCell(task.date), InnerWidth(report));
        report.Tab();
        DoTextRect(report, forms_.TimeCell(task.time), InnerWidth(report));
        report.Tab();
        DoTextRect(report, task.descript, InnerWidth(report));
        report.Tab();
        DoTextRect(report, task.done ? kYes : kNo, InnerWidth(report));
        report.NewLine();
        HandleMemo(report);
        if (options_.DoubleSpaced) report.NewLine();
        rows_.Next();
    }
}

void TaskListReport::HeaderFooter1(ReportSurface& report) {
    const double right = report.PageWidth() - L::kSideMargin;
    report.ResetBody();
    report.SetFont(QString::fromLatin1(L::kHeaderFace), L::kHeaderSize);
    report.SetBold(true);
    report.Home();
    report.Print(options_.ListTitle);
    report.PrintRight(QStringLiteral("Page %1").arg(report.CurrentPage()), right);
    report.NewLine();
    report.PrintRight(forms_.TodayText(), right);

    report.SetFont(QString::fromLatin1(L::kBodyFace), L::kBodySize);
    report.SetBold(true);
    report.SetY(report.TopMargin() + L::kHeadingsDrop);
    report.NewLine();
    if (options_.WithCheckBoxes) report.Tab();
    report.Tab();
    report.Print(QStringLiteral("Date"));
    report.Tab();
    report.Print(QStringLiteral("Time"));
    report.Tab();
    report.Print(QStringLiteral("Task"));
    report.Tab();
    report.Print(QStringLiteral("Done"));

    report.SetBold(false);
    report.SetItalic(false);
    report.SetLeftMargin(L::kSideMargin);
    report.SetRightMargin(L::kSideMargin);
    report.SetBody(report.LeftMargin(), report.TopMargin() + L::kBodyTopDrop,
                   report.PageWidth() - report.RightMargin(),
                   report.PageHeight() - report.BottomMargin() - L::kBodyBottomRise);
    report.Line(report.BodyLeft(), report.BodyTop(), report.BodyRight(), report.BodyTop());
    report.Line(report.BodyLeft(), report.BodyBottom(), report.BodyRight(), report.BodyBottom());
    report.Home();
}

void TaskListReport::HandleMemo(ReportSurface& report) {
    if (!options_.WithNotes) return;
    SavedTabs columns(report);
    report.ClearTabs();
    DefineNoteTabs(report);

    const QStringList lines = TempMemo.Lines(current_.note);
    qsizetype count = lines.size();
    // Only a single blank line is dropped; a note of several lines prints its blank lines.
    if (count == 1 && IsBlankOnly(lines.first())) count = 0;

    for (qsizetype i = 0; i < count; ++i) {
        if (options_.WithCheckBoxes) report.Tab();
        report.Tab();
        report.PrintLn(lines.at(i));
        // No break after the note's last line; the next row's own check starts the new page.
        if (report.LinesLeft() == 0 && i + 1 < count) {
            // The column tabs come back before HeaderFooter1 because its headings are placed by
            // tabbing through them; the note tabs are then rebuilt for the rest of the note.
            columns.Restore();
            report.NewPage();
            HeaderFooter1(report);
            columns.Save();
            report.ClearTabs();
            DefineNoteTabs(report);
        }
    }
}

void TaskListReport::DoTextRect(ReportSurface& report, const QString& text, double width) {
    if (const TabStop* stop = report.CurrentTab()) report.SetX(stop->left + L::kTextMargin);
    const double x = report.X();
    const double y = report.Y();
    const double fh = report.Font().FH();
    // The rectangle runs one font height above and below the current Y and stops kCellClipInset
    // short of the cell's inner width.
    report.TextRect(text, x, y - report.Font().A(), x, y - fh, x + width - L::kCellClipInset,
                    y + fh);
}

}  // namespace print
