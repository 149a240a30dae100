/*
 * Turns each canvas call into a RecordedOp appended to the ReportRecording. Positions stay in
 * inches, a font is stored as the index FontIndex returns, and a rectangle is kept as its top left
 * and bottom right corners. BeginJob restarts the recording with the dpi and paper given at
 * construction, NewPage starts a page, and EndJob and AbandonJob both finish it.
 */
#include "print/RecordingCanvas.h"

#include "print/ReportRecording.h"

namespace print {

RecordingCanvas::RecordingCanvas(ReportRecording& recording, int dpi, const QSizeF& paperInches)
    : recording_(recording), dpi_(dpi), paper_(paperInches) {}

PrintStatus RecordingCanvas::BeginJob() {
    recording_.Start(dpi_, paper_);
    return PrintStatus::Ok();
}

void RecordingCanvas::NewPage() {
    // BeginJob already began page 1, by the canvas call order, so this begins each later page.
    recording_.StartPage();
}

PrintStatus RecordingCanvas::EndJob() {
    recording_.Finish();
    return PrintStatus::Ok();
}

// An abandoned preview keeps the pages drawn so far; whoever started the run
// decides whether to show them.
void RecordingCanvas::AbandonJob() {
    recording_.Finish();
}

void RecordingCanvas::DrawText(const QPointF& baseline, const QString& text,
                               const ReportFont& font) {
    RecordedOp op;
    op.kind = RecordedOp::Kind::Text;
    op.font = recording_.FontIndex(font);
    op.p1 = baseline;
    op.text = text;
    recording_.Append(std::move(op));
}

void RecordingCanvas::DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip,
                                      const QString& text, const ReportFont& font) {
    RecordedOp op;
    op.kind = RecordedOp::Kind::ClippedText;
    op.font = recording_.FontIndex(font);
    op.p1 = cellTopLeft;
    op.clip = clip;
    op.text = text;
    recording_.Append(std::move(op));
}

void RecordingCanvas::FillRect(const QRectF& rect, const QColor& colour) {
    RecordedOp op;
    op.kind = RecordedOp::Kind::Fill;
    // QColor::rgb() gives an opaque value, so any alpha in the colour is not recorded.
    op.colour = colour.rgb();
    op.p1 = rect.topLeft();
    op.p2 = rect.bottomRight();
    recording_.Append(std::move(op));
}

void RecordingCanvas::DrawLine(const QPointF& from, const QPointF& to) {
    RecordedOp op;
    // No colour is stored: by the canvas rules, lines and outlines are always black.
    op.kind = RecordedOp::Kind::Line;
    op.p1 = from;
    op.p2 = to;
    recording_.Append(std::move(op));
}

void RecordingCanvas::DrawRectOutline(const QRectF& rect) {
    RecordedOp op;
    op.kind = RecordedOp::Kind::Rect;
    op.p1 = rect.topLeft();
    op.p2 = rect.bottomRight();
    recording_.Append(std::move(op));
}

}  // namespace print
