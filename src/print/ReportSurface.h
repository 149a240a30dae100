#pragma once
// The report surface: a page-drawing model in inches on top of a canvas (the
// printer, or a recording for the preview). The report draws through it and
// never knows which canvas it has.
//
// Model, all positions in inches from the top left corner of the paper
// (PW x PH, the canvas's paper):
// - Margins are distances from the paper edges. Setting the left (right)
//   margin also moves the body's left (right) edge onto it. ResetBody puts all
//   four body edges on the margins.
// - SetFont(face, points) realises the font at the canvas's resolution (see
//   ReportFont: FS, FH, A, D) and clears bold and italic; text is black.
//   Line height LH = FS / 60.
// - (X, Y) is the position; Y is the current line's baseline. Home: X = body
//   left, Y = body top + LH - D. NewLine: X = body left, Y += LH. The current
//   line spans from Y + D - LH (top) to Y + D (bottom), so the k-th line after
//   Home ends at body top + k x LH.
// - LinesLeft: 0 when the current line's bottom is below the body's bottom,
//   else 1 + the whole line heights between the two.
// - Tab stops: an ordered list, each with a left edge (or "after the previous
//   stop"), width, text margin (hundredths of an inch) and shade (percent).
//   The list can be cleared and saved on / restored from a stack. Tab() steps
//   to the next stop, filling its band (full width, current line's top to
//   bottom) when it has a shade; after Home, NewLine or a change of the list
//   the next step goes to the first stop; a step past the last stop leaves the
//   stops. Text printed inside a stop starts at its left edge + text margin,
//   outside a stop at X; afterwards X is at the end of the text and the next
//   text enters a stop only after another step. A TAB in a printed text is a
//   tab step.
// - Lines and rectangle outlines are black, solid, one device pixel wide.
// - NewPage ends the page, adds 1 to the page number, resets the body, goes
//   Home, keeps font and tab stops, and refreshes the status (callback).
//
// Abort: after Abort(), the next drawing operation (text, tab step, line,
// rectangle, new page) throws ReportAborted, which the run catches; the report
// needs no checks of its own.
//
// REQUIRES: Start() before drawing; Finish() once after the report returned or
// threw. A QGuiApplication exists (fonts).

#include <QRgb>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "print/PrintStatus.h"
#include "print/ReportFont.h"

namespace print {

class ReportCanvas;

// Thrown by a drawing operation of an aborted surface. Not an error: the run
// ends silently.
struct ReportAborted {};

struct TabStop {
    double left = 0;
    double width = 0;
    double margin = 0;  // inches
    int shade = 0;      // percent
};

class ReportSurface {
  public:
    // A left edge that puts a stop where the previous one ends (at the body's
    // left edge for the first stop).
    static constexpr double kAfterPrevious = -1.0;

    explicit ReportSurface(ReportCanvas& canvas);
    ReportSurface(const ReportSurface&) = delete;
    ReportSurface& operator=(const ReportSurface&) = delete;

    // --- the job ---
    // Begins the job on page 1 with the body on the margins, Home, and
    // refreshes the status.
    PrintStatus Start();
    // Ends the last page and completes the job, or abandons it when aborted.
    PrintStatus Finish();
    void Abort() { aborted_ = true; }
    bool Aborted() const { return aborted_; }
    // Called with the page number when the job starts and at every new page.
    void SetStatusRefresh(std::function<void(int page)> refresh) {
        statusRefresh_ = std::move(refresh);
    }
    int CurrentPage() const { return page_; }
    double PageWidth() const { return paperWidth_; }
    double PageHeight() const { return paperHeight_; }
    int Dpi() const;

    // --- margins and body ---
    void SetLeftMargin(double inches);
    void SetRightMargin(double inches);
    void SetTopMargin(double inches) { marginTop_ = inches; }
    void SetBottomMargin(double inches) { marginBottom_ = inches; }
    double LeftMargin() const { return marginLeft_; }
    double RightMargin() const { return marginRight_; }
    double TopMargin() const { return marginTop_; }
    double BottomMargin() const { return marginBottom_; }
    void SetBody(double left, double top, double right, double bottom);
    void SetBodyLeft(double x) { bodyLeft_ = x; }
    void SetBodyRight(double x) { bodyRight_ = x; }
    void SetBodyTop(double y) { bodyTop_ = y; }
    void SetBodyBottom(double y) { bodyBottom_ = y; }
    void ResetBody();
    double BodyLeft() const { return bodyLeft_; }
    double BodyRight() const { return bodyRight_; }
    double BodyTop() const { return bodyTop_; }
    double BodyBottom() const { return bodyBottom_; }

    // --- font ---
    void SetFont(const QString& face, double points);
    void SetBold(bool bold);
    void SetItalic(bool italic);
    const ReportFont& Font() const { return *font_; }
    double LineHeight() const { return font_->LineHeight(); }

    // --- position and lines ---
    double X() const { return x_; }
    double Y() const { return y_; }
    void SetX(double x) { x_ = x; }
    void SetY(double y) { y_ = y; }
    void GotoXY(double x, double y);
    void Home();
    void NewLine();
    double LineTop() const;
    double LineBottom() const;
    int LinesLeft() const;

    // --- tab stops ---
    void ClearTabs();
    void SetTab(double left, double width, int marginHundredths, int shadePercent);
    void SaveTabs();
    // REQUIRES: a matching SaveTabs.
    void RestoreTabs();
    int TabCount() const { return int(tabs_.size()); }
    int SavedTabLevels() const { return int(tabStack_.size()); }
    // The stop of the last tab step, or nullptr outside the stops.
    const TabStop* CurrentTab() const;
    void Tab();

    // --- drawing ---
    void Print(const QString& text);
    void PrintLn(const QString& text);
    // The text ends at `x` on the current baseline.
    void PrintRight(const QString& text, double x);
    // The text's character cell with its top left corner at (x, y), cut off at
    // the edges of `clip`; the position does not move.
    void TextRect(const QString& text, double x, double y, double clipLeft, double clipTop,
                  double clipRight, double clipBottom);
    void Line(double x1, double y1, double x2, double y2);
    void Rectangle(double x1, double y1, double x2, double y2);
    void NewPage();

    // The colour of a shade in percent: 10 gives RGB 229, 229, 229.
    static QRgb ShadeColour(int percent);

  private:
    void CheckAbort() const;
    void RealiseFont(const QString& face, double points, bool bold, bool italic);
    void PrintSegment(const QString& text);

    ReportCanvas& canvas_;
    double paperWidth_;
    double paperHeight_;
    bool aborted_ = false;
    bool started_ = false;
    int page_ = 0;
    std::function<void(int)> statusRefresh_;

    double marginLeft_ = 0.5;
    double marginRight_ = 0.5;
    double marginTop_ = 0.5;
    double marginBottom_ = 0.5;
    double bodyLeft_ = 0;
    double bodyRight_ = 0;
    double bodyTop_ = 0;
    double bodyBottom_ = 0;

    std::deque<ReportFont> fonts_;  // realised once, kept at stable addresses
    const ReportFont* font_ = nullptr;

    double x_ = 0;
    double y_ = 0;

    std::vector<TabStop> tabs_;
    std::vector<std::vector<TabStop>> tabStack_;
    int tabIndex_ = -1;    // stop of the last step; -1 before the first
    bool inStop_ = false;  // the next text starts in the current stop
};

}  // namespace print
