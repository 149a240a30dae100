/*
 * Stores a report's drawing operations page by page, with one shared font table, and replays a
 * single page through ReportPainter onto any painter or onto a fresh white image. Start resets the
 * recording and opens page 1, StartPage opens each further page, and Append always writes to the
 * newest page, so Start must come before any Append.
 */
#include "print/ReportRecording.h"

#include <QPainter>
#include <cmath>

#include "print/ReportPainter.h"

namespace print {

void ReportRecording::Start(int dpi, const QSizeF& paperInches) {
    dpi_ = dpi;
    paper_ = paperInches;
    complete_ = false;
    fonts_.clear();
    pages_.clear();
    // Start opens the first page itself, so Append has a page to write to before any StartPage.
    pages_.emplace_back();
}

void ReportRecording::StartPage() {
    pages_.emplace_back();
}

int ReportRecording::FontIndex(const ReportFont& font) {
    // Fonts change a few times per page: look from the newest.
    for (int i = int(fonts_.size()) - 1; i >= 0; --i) {
        // Fonts match on face, size, bold and italic, so a repeated request reuses its index and
        // adds no duplicate entry here.
        if (fonts_[i].SameRequest(font.Face(), font.SizePt(), font.Bold(), font.Italic())) return i;
    }
    fonts_.push_back(font);
    return int(fonts_.size()) - 1;
}

void ReportRecording::PlayPage(int index, QPainter& painter, double pixelsPerInch) const {
    // ReportPainter gets both the target resolution and dpi_, the resolution the recorded fonts
    // were realised at.
    ReportPainter out(painter, pixelsPerInch, dpi_);
    for (const RecordedOp& op : pages_[index]) {
        switch (op.kind) {
            case RecordedOp::Kind::Text:
                out.DrawText(op.p1, op.text, fonts_[op.font]);
                break;
            case RecordedOp::Kind::ClippedText:
                out.DrawClippedText(op.p1, op.clip, op.text, fonts_[op.font]);
                break;
            case RecordedOp::Kind::Fill:
                out.FillRect(QRectF(op.p1, op.p2), QColor(op.colour));
                break;
            case RecordedOp::Kind::Line:
                out.DrawLine(op.p1, op.p2);
                break;
            case RecordedOp::Kind::Rect:
                out.DrawRectOutline(QRectF(op.p1, op.p2));
                break;
        }
    }
}

QImage ReportRecording::RenderPage(int index, double pixelsPerInch) const {
    // Paper inches times pixels per inch, rounded: 8.5 x 11 inches at 96 gives 816 x 1056 pixels.
    const QSize size(int(std::lround(paper_.width() * pixelsPerInch)),
                     int(std::lround(paper_.height() * pixelsPerInch)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PlayPage(index, painter, pixelsPerInch);
    return image;
}

}  // namespace print
