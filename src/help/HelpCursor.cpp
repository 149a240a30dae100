#include "help/HelpCursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace help {

namespace {

constexpr int kSize = 32;

QPixmap DrawHelpPointer() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The arrow, tip at (0, 0): white with a black outline, like the system's.
    QPolygon arrow;
    arrow << QPoint(0, 0) << QPoint(0, 16) << QPoint(4, 12) << QPoint(7, 19) << QPoint(10, 18)
          << QPoint(7, 11) << QPoint(12, 11);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    // The question mark right of the arrow, black on a white halo.
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    QPainterPath mark;
    mark.addText(QPointF(15, 16), font, QStringLiteral("?"));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(mark);
    return pixmap;
}

}  // namespace

QCursor HelpCursor() {
    return QCursor(DrawHelpPointer(), 0, 0);
}

}  // namespace help
