/*
 * Maps report drawing in inches onto a QPainter. Px multiplies inches by the report's dpi, and the
 * painter's scale then takes those pixels to the target's. The constructor saves the painter state
 * and sets the scale, pen and brush, and the destructor restores it.
 */
#include "print/ReportPainter.h"

#include <QPainter>
#include <QPen>

#include "print/ReportFont.h"

namespace print {

ReportPainter::ReportPainter(QPainter& painter, double targetPixelsPerInch, int reportDpi)
    : painter_(painter), reportDpi_(reportDpi) {
    painter_.save();
    // A 600 dpi report in a 96 pixel-per-inch preview scales by 0.16, which turns on antialiasing
    // and a cosmetic zero-width pen. On the printer itself the scale is 1, so both stay off.
    const double scale = targetPixelsPerInch / reportDpi;
    painter_.scale(scale, scale);
    painter_.setRenderHint(QPainter::Antialiasing, scale < 1.0);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    // One pixel of the report's device; drawn smaller than a target pixel it
    // stays one target pixel wide so that rules never vanish from a preview.
    QPen pen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (scale < 1.0) {
        pen.setWidthF(0.0);
        pen.setCosmetic(true);
    }
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
}

ReportPainter::~ReportPainter() {
    painter_.restore();
}

QRectF ReportPainter::Px(const QRectF& inches) const {
    return QRectF(inches.topLeft() * reportDpi_, inches.size() * reportDpi_);
}

void ReportPainter::DrawText(const QPointF& baseline, const QString& text, const ReportFont& font) {
    painter_.setFont(font.DeviceFont());
    painter_.drawText(Px(baseline), text);
}

void ReportPainter::DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip,
                                    const QString& text, const ReportFont& font) {
    painter_.setFont(font.DeviceFont());
    // The clip is set inside save and restore so it does not carry over to later draws.
    painter_.save();
    painter_.setClipRect(Px(clip), Qt::IntersectClip);
    // Moves down from the cell top by the font's ascent, to the baseline that drawText expects.
    const QPointF baseline(cellTopLeft.x(), cellTopLeft.y() + font.A());
    painter_.drawText(Px(baseline), text);
    painter_.restore();
}

void ReportPainter::FillRect(const QRectF& rect, const QColor& colour) {
    painter_.fillRect(Px(rect), colour);
}

void ReportPainter::DrawLine(const QPointF& from, const QPointF& to) {
    painter_.drawLine(Px(from), Px(to));
}

void ReportPainter::DrawRectOutline(const QRectF& rect) {
    painter_.drawRect(Px(rect));
}

}  // namespace print
