/*
 * Implements the inch-based page model over a ReportCanvas: margins and body edges, a cache of
 * realised fonts, the baseline position, tab stops with shaded bands, and drawing calls forwarded
 * to the canvas. Start, then the drawing calls, then Finish must come in that order. Each drawing
 * call first checks the abort flag and throws ReportAborted when it is set. Each page start calls
 * the status refresh with the new page number.
 */
#include "print/ReportSurface.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <cmath>

#include "print/ReportCanvas.h"

namespace print {

namespace {

// Positions are sums of inch fractions that binary doubles do not hold
// exactly; a line that ends on the body's bottom edge must count as inside.
constexpr double kSlack = 1e-9;

constexpr const char* kDefaultFace = "Arial";
constexpr double kDefaultPoints = 10;

}  // namespace

ReportSurface::ReportSurface(ReportCanvas& canvas)
    : canvas_(canvas),
      paperWidth_(canvas.PaperInches().width()),
      paperHeight_(canvas.PaperInches().height()) {
    // Realising a default font here gives font_ a target before any call that reads line heights.
    RealiseFont(QString::fromLatin1(kDefaultFace), kDefaultPoints, false, false);
    ResetBody();
}

int ReportSurface::Dpi() const {
    return canvas_.Dpi();
}

PrintStatus ReportSurface::Start() {
    PrintStatus status = canvas_.BeginJob();
    if (!status.ok) return status;
    started_ = true;
    page_ = 1;
    ResetBody();
    Home();
    // A failed BeginJob returns early, so page 1 is announced only for a job that began.
    if (statusRefresh_) statusRefresh_(page_);
    return status;
}

PrintStatus ReportSurface::Finish() {
    // Finish without a successful Start, or a second Finish, does nothing and succeeds.
    if (!started_) return PrintStatus::Ok();
    started_ = false;
    if (aborted_) {
        canvas_.AbandonJob();
        return PrintStatus::Ok();
    }
    return canvas_.EndJob();
}

void ReportSurface::CheckAbort() const {
    if (aborted_) throw ReportAborted{};
}

// --- margins and body ---

void ReportSurface::SetLeftMargin(double inches) {
    marginLeft_ = inches;
    // Only the left and right setters move the body; top and bottom margins take effect at the
    // next ResetBody.
    bodyLeft_ = inches;
}

void ReportSurface::SetRightMargin(double inches) {
    marginRight_ = inches;
    // Measured from the paper's right edge: a 0.5 margin on 8.5-inch paper puts the body edge at
    // 8.0.
    bodyRight_ = paperWidth_ - inches;
}

void ReportSurface::SetBody(double left, double top, double right, double bottom) {
    bodyLeft_ = left;
    bodyTop_ = top;
    bodyRight_ = right;
    bodyBottom_ = bottom;
}

void ReportSurface::ResetBody() {
    SetBody(marginLeft_, marginTop_, paperWidth_ - marginRight_, paperHeight_ - marginBottom_);
}

// --- font ---

void ReportSurface::RealiseFont(const QString& face, double points, bool bold, bool italic) {
    for (const ReportFont& known : fonts_) {
        // A matching realised font is reused; deque storage keeps earlier font pointers valid as
        // new fonts are added.
        if (known.SameRequest(face, points, bold, italic)) {
            font_ = &known;
            return;
        }
    }
    fonts_.emplace_back(face, points, bold, italic, canvas_.Dpi());
    font_ = &fonts_.back();
}

void ReportSurface::SetFont(const QString& face, double points) {
    RealiseFont(face, points, false, false);
}

void ReportSurface::SetBold(bool bold) {
    // Keeps the face, size and italic of the current font and changes only bold.
    RealiseFont(font_->Face(), font_->SizePt(), bold, font_->Italic());
}

void ReportSurface::SetItalic(bool italic) {
    RealiseFont(font_->Face(), font_->SizePt(), font_->Bold(), italic);
}

// --- position and lines ---

void ReportSurface::GotoXY(double x, double y) {
    x_ = x;
    y_ = y;
}

void ReportSurface::Home() {
    x_ = bodyLeft_;
    // The first line ends one line height below the body top: LH 0.2, D 0.05 and top 0.5 give Y
    // 0.65 and a line bottom of 0.7.
    y_ = bodyTop_ + LineHeight() - font_->D();
    tabIndex_ = -1;
    inStop_ = false;
}

void ReportSurface::NewLine() {
    x_ = bodyLeft_;
    y_ += LineHeight();
    tabIndex_ = -1;
    inStop_ = false;
}

double ReportSurface::LineBottom() const {
    return y_ + font_->D();
}

double ReportSurface::LineTop() const {
    return LineBottom() - LineHeight();
}

int ReportSurface::LinesLeft() const {
    const double room = bodyBottom_ - LineBottom();
    // A line already below the body, beyond rounding, leaves no room at all.
    if (room < -kSlack) return 0;
    // Counts the current line plus the whole lines below it: room 0.45 with LH 0.2 gives 1 + 2 =
    // 3.
    return 1 + int(std::floor(room / LineHeight() + kSlack));
}

// --- tab stops ---

void ReportSurface::ClearTabs() {
    tabs_.clear();
    tabIndex_ = -1;
    inStop_ = false;
}

void ReportSurface::SetTab(double left, double width, int marginHundredths, int shadePercent) {
    TabStop stop;
    if (left == kAfterPrevious) {
        // The stop begins where the previous stop's width ends; the first stop begins at the
        // body's left edge.
        stop.left = tabs_.empty() ? bodyLeft_ : tabs_.back().left + tabs_.back().width;
    } else {
        stop.left = left;
    }
    stop.width = width;
    // The margin is given in hundredths of an inch: 5 becomes 0.05.
    stop.margin = marginHundredths / 100.0;
    stop.shade = shadePercent;
    tabs_.push_back(stop);
    tabIndex_ = -1;
    inStop_ = false;
}

void ReportSurface::SaveTabs() {
    tabStack_.push_back(tabs_);
}

void ReportSurface::RestoreTabs() {
    // An unmatched restore leaves the stops unchanged.
    if (tabStack_.empty()) return;
    tabs_ = std::move(tabStack_.back());
    tabStack_.pop_back();
    tabIndex_ = -1;
    inStop_ = false;
}

const TabStop* ReportSurface::CurrentTab() const {
    if (tabIndex_ < 0 || tabIndex_ >= int(tabs_.size())) return nullptr;
    return &tabs_[tabIndex_];
}

QRgb ReportSurface::ShadeColour(int percent) {
    // Integer arithmetic truncates: 25 percent gives 255 * 75 / 100 = 191.
    const int level = 255 * (100 - percent) / 100;
    return qRgb(level, level, level);
}

void ReportSurface::Tab() {
    CheckAbort();
    // Stepping past the last stop parks tabIndex_ at the count, so CurrentTab gives null and later
    // steps stay outside the stops.
    if (tabIndex_ + 1 >= int(tabs_.size())) {
        tabIndex_ = int(tabs_.size());
        inStop_ = false;
        return;
    }
    ++tabIndex_;
    const TabStop& stop = tabs_[tabIndex_];
    x_ = stop.left;
    inStop_ = true;
    // The band is filled at the step, before any text, so the text lands on top of the shade.
    if (stop.shade > 0) {
        canvas_.FillRect(
            QRectF(QPointF(stop.left, LineTop()), QPointF(stop.left + stop.width, LineBottom())),
            QColor(ShadeColour(stop.shade)));
    }
}

// --- drawing ---

void ReportSurface::PrintSegment(const QString& text) {
    // The text margin applies once, on the first segment after a step; even an empty segment moves
    // X there.
    if (inStop_) {
        const TabStop& stop = tabs_[tabIndex_];
        x_ = stop.left + stop.margin;
        inStop_ = false;
    }
    if (text.isEmpty()) return;
    canvas_.DrawText(QPointF(x_, y_), text, *font_);
    x_ += font_->TextWidth(text);
}

void ReportSurface::Print(const QString& text) {
    CheckAbort();
    qsizetype start = 0;
    for (;;) {
        // Each TAB splits the text: "a\tb" prints a, steps to the next stop, then prints b in that
        // stop.
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), start);
        if (tab < 0) {
            PrintSegment(text.mid(start));
            return;
        }
        PrintSegment(text.mid(start, tab - start));
        Tab();
        start = tab + 1;
    }
}

void ReportSurface::PrintLn(const QString& text) {
    Print(text);
    NewLine();
}

void ReportSurface::PrintRight(const QString& text, double x) {
    CheckAbort();
    // The width in the current font puts the text's right end at x; X becomes x even for empty
    // text.
    const double start = x - font_->TextWidth(text);
    if (!text.isEmpty()) canvas_.DrawText(QPointF(start, y_), text, *font_);
    x_ = x;
    inStop_ = false;
}

void ReportSurface::TextRect(const QString& text, double x, double y, double clipLeft,
                             double clipTop, double clipRight, double clipBottom) {
    CheckAbort();
    if (text.isEmpty()) return;
    canvas_.DrawClippedText(QPointF(x, y),
                            QRectF(QPointF(clipLeft, clipTop), QPointF(clipRight, clipBottom)),
                            text, *font_);
}

void ReportSurface::Line(double x1, double y1, double x2, double y2) {
    CheckAbort();
    canvas_.DrawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void ReportSurface::Rectangle(double x1, double y1, double x2, double y2) {
    CheckAbort();
    canvas_.DrawRectOutline(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
}

void ReportSurface::NewPage() {
    CheckAbort();
    // The canvas ends the page before the number, body and position are reset for the next page.
    canvas_.NewPage();
    ++page_;
    ResetBody();
    Home();
    // The refresh comes last, so an Abort during it throws at the report's next drawing call.
    if (statusRefresh_) statusRefresh_(page_);
}

}  // namespace print
