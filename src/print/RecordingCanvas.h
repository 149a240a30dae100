#pragma once
// A canvas that records the report into a ReportRecording for the preview,
// as it would be drawn on a device of `dpi` pixels per inch with paper of
// `paperInches` (normally the current printer's resolution and paper).
//
// REQUIRES: `recording` outlives the canvas. BeginJob clears it.

#include "print/ReportCanvas.h"

namespace print {

class ReportRecording;

class RecordingCanvas : public ReportCanvas {
  public:
    RecordingCanvas(ReportRecording& recording, int dpi, const QSizeF& paperInches);

    int Dpi() const override { return dpi_; }
    QSizeF PaperInches() const override { return paper_; }

    PrintStatus BeginJob() override;
    void NewPage() override;
    PrintStatus EndJob() override;
    void AbandonJob() override;

    void DrawText(const QPointF& baseline, const QString& text, const ReportFont& font) override;
    void DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip, const QString& text,
                         const ReportFont& font) override;
    void FillRect(const QRectF& rect, const QColor& colour) override;
    void DrawLine(const QPointF& from, const QPointF& to) override;
    void DrawRectOutline(const QRectF& rect) override;

  private:
    ReportRecording& recording_;
    int dpi_;
    QSizeF paper_;
};

}  // namespace print
