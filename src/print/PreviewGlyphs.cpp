/*
 * Draws the preview toolbar's 16 × 16 button images. Each public function passes a drawing lambda
 * to Draw(), which gives it a painter on a transparent pixmap. The helpers Magnifier(), Page() and
 * Arrow() draw the shared shapes: the zoom glyphs add a plus or minus to the magnifier, the fit
 * glyphs draw a page with a navy frame or double arrow, and the page buttons draw mirrored arrows.
 */
#include "print/PreviewGlyphs.h"

#include <QPainter>
#include <functional>

namespace preview_glyphs {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGray(128, 128, 128);
const QColor kTeal(0, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kAqua(0, 255, 255);

QPixmap Draw(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(16, 16);
    // Transparent fill, so only the drawn strokes show on the button.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    return pixmap;
}

// A magnifying glass: lens top left, handle to the bottom right.
void Magnifier(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The handle is drawn before the lens, so the lens covers the handle's inner end.
    p.setPen(QPen(kGray, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    p.setPen(QPen(kBlack, 1.2));
    p.setBrush(kAqua);
    p.drawEllipse(QRectF(1, 1, 10, 10));
    // Antialiasing is switched off again so the plus or minus drawn next stays sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
}

// A sheet without a folded corner, outline in black.
void Page(QPainter& p, const QRect& r) {
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(r);
    p.setPen(kGray);
    // Grey rows every 2 pixels stand for text. For QRect(3, 1, 10, 14) they are at y = 4, 6, …,
    // 12, from x = 5 to 10.
    for (int y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

void Arrow(QPainter& p, bool left) {
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF shape;
    if (left) {
        // The tip is at (2, 8), and the shaft runs from y 5.5 to 10.5 back to x = 14.
        shape << QPointF(2, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(14, 5.5)
              << QPointF(14, 10.5) << QPointF(8, 10.5) << QPointF(8, 14);
    } else {
        // The same outline mirrored, with its tip at (14, 8).
        shape << QPointF(14, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(2, 5.5)
              << QPointF(2, 10.5) << QPointF(8, 10.5) << QPointF(8, 14);
    }
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kTeal);
    p.drawPolygon(shape);
}

}  // namespace

QPixmap ZoomIn() {
    return Draw([](QPainter& p) {
        Magnifier(p);
        p.setPen(QPen(kBlack, 2));
        // The plus is centred at (6, 6), the centre of the lens drawn in QRectF(1, 1, 10, 10).
        p.drawLine(3, 6, 9, 6);
        p.drawLine(6, 3, 6, 9);
    });
}

QPixmap ZoomOut() {
    return Draw([](QPainter& p) {
        Magnifier(p);
        p.setPen(QPen(kBlack, 2));
        p.drawLine(3, 6, 9, 6);
    });
}

QPixmap ZoomPageWidth() {
    return Draw([](QPainter& p) {
        Page(p, QRect(3, 1, 10, 14));
        p.setPen(kNavy);
        // A double-headed arrow across the page stands for fitting its width.
        p.drawLine(1, 8, 14, 8);
        p.drawLine(1, 8, 3, 6);
        p.drawLine(1, 8, 3, 10);
        p.drawLine(14, 8, 12, 6);
        p.drawLine(14, 8, 12, 10);
    });
}

QPixmap ZoomPage() {
    return Draw([](QPainter& p) {
        p.setPen(kNavy);
        p.setBrush(Qt::NoBrush);
        // A frame round the whole 16-pixel image, with a small page inside it, stands for fitting
        // the whole page.
        p.drawRect(0, 0, 15, 15);
        Page(p, QRect(4, 2, 7, 11));
    });
}

QPixmap PrevPage() {
    return Draw([](QPainter& p) { Arrow(p, true); });
}

QPixmap NextPage() {
    return Draw([](QPainter& p) { Arrow(p, false); });
}

}  // namespace preview_glyphs
