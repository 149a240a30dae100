#pragma once
// Draws report operations (positions in inches) with a QPainter on any paint
// device: the printer, or a preview image at some zoom. Fonts keep the pixel
// height they were realised at for the report's device, and the painter is
// scaled from that device's pixels to the target's, so a page shows the same
// line breaks and proportions at every zoom as on paper.
//
// REQUIRES: `painter` is active for the lifetime of this object; the object
// changes its transform, pen, brush and clip and restores them on destruction.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace print {

class ReportFont;

class ReportPainter {
  public:
    // `targetPixelsPerInch`: the target device's pixels per inch at the zoom
    // wanted; `reportDpi`: the resolution the report's fonts were realised at.
    ReportPainter(QPainter& painter, double targetPixelsPerInch, int reportDpi);
    ~ReportPainter();
    ReportPainter(const ReportPainter&) = delete;
    ReportPainter& operator=(const ReportPainter&) = delete;

    void DrawText(const QPointF& baseline, const QString& text, const ReportFont& font);
    void DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip, const QString& text,
                         const ReportFont& font);
    void FillRect(const QRectF& rect, const QColor& colour);
    void DrawLine(const QPointF& from, const QPointF& to);
    void DrawRectOutline(const QRectF& rect);

  private:
    QPointF Px(const QPointF& inches) const { return inches * reportDpi_; }
    QRectF Px(const QRectF& inches) const;

    QPainter& painter_;
    int reportDpi_;
};

}  // namespace print
