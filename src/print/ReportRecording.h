#pragma once
// A report recorded page by page for the preview: the paper size in inches,
// the resolution its fonts were realised at, and for every page the list of
// drawing operations in inches. Pages are kept apart, so any one page plays
// back on its own, without the pages before it.
//
// Written by RecordingCanvas during a preview run; read by the preview and by
// tests. Playing a page back draws it as it would come out on paper, at any
// number of pixels per inch.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

#include "print/ReportFont.h"

class QPainter;

namespace print {

struct RecordedOp {
    enum class Kind : std::uint8_t { Text, ClippedText, Fill, Line, Rect };

    Kind kind = Kind::Text;
    int font = -1;    // text kinds: index into ReportRecording::Font
    QRgb colour = 0;  // Fill
    QPointF p1;       // Text: baseline start; ClippedText: cell top left;
                      // Line: start; Fill, Rect: top left
    QPointF p2;       // Line: end; Fill, Rect: bottom right
    QRectF clip;      // ClippedText
    QString text;     // text kinds
};

class ReportRecording {
  public:
    ReportRecording() = default;
    ReportRecording(const ReportRecording&) = delete;
    ReportRecording& operator=(const ReportRecording&) = delete;

    // The header: what the preview reads before showing a page.
    int Dpi() const { return dpi_; }
    QSizeF PaperInches() const { return paper_; }
    int FirstPage() const { return 1; }
    int PageCount() const { return int(pages_.size()); }
    // True once the run that wrote it has finished (normally, stopped or
    // aborted); false while it is being written.
    bool Complete() const { return complete_; }

    // REQUIRES: 0 <= index < PageCount().
    const std::vector<RecordedOp>& PageOps(int index) const { return pages_[index]; }
    // REQUIRES: 0 <= index < number of fonts recorded.
    const ReportFont& Font(int index) const { return fonts_[index]; }

    // Draws page `index` with `painter`, the paper's top left corner at the
    // painter's origin, at `pixelsPerInch`. Paints nothing behind the page.
    void PlayPage(int index, QPainter& painter, double pixelsPerInch) const;
    // The page on white paper, PW x PH inches at `pixelsPerInch`.
    QImage RenderPage(int index, double pixelsPerInch) const;

    // Writing (RecordingCanvas).
    void Start(int dpi, const QSizeF& paperInches);
    void StartPage();
    int FontIndex(const ReportFont& font);
    void Append(RecordedOp op) { pages_.back().push_back(std::move(op)); }
    void Finish() { complete_ = true; }

  private:
    int dpi_ = 600;
    QSizeF paper_;
    bool complete_ = false;
    std::vector<ReportFont> fonts_;
    std::vector<std::vector<RecordedOp>> pages_;
};

}  // namespace print
