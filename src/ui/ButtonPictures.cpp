/*
 * Each picture is painted with QPainter into a transparent pixmap made by Draw, which sizes it in
 * device pixels and sets its device pixel ratio so that every drawing works in the designed
 * 16-pixel coordinates whatever the ratio. Shared helpers (Sheet, Tick, QuestionMark, StepArrows,
 * Magnifier, Page, Arrow) draw the pieces that several pictures reuse, and they leave pen, brush
 * and antialiasing set on the painter for the caller. PictureEngine holds a Picture function
 * pointer and repaints it for each size Qt asks for, dimming it when disabled; Icon wraps it in a
 * QIcon. Meaning finds a picture's words by comparing its function pointer against a table.
 */
#include "ui/ButtonPictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <functional>

#include "ui/DesignedColours.h"
#include "ui/Fonts.h"

namespace pictures {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kOlive(128, 128, 0);
const QColor kGray(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kTeal(0, 128, 128);
const QColor kAqua(0, 255, 255);

// A picture as designed, painted at `devicePixelRatio` device pixels to the
// pixel: the drawing keeps its coordinates and is painted sharp at the
// ratio, not scaled up from one device pixel.
QPixmap Draw(qreal devicePixelRatio, const std::function<void(QPainter&)>& draw) {
    // The side in device pixels is the designed 16 times the ratio, rounded: 16 at ratio 1, 24 at
    // 1.5, 20 at 1.25. Setting the ratio on the pixmap makes the painter scale the designed
    // coordinates up, so the shapes are drawn at full resolution rather than enlarged afterwards.
    const int device = qRound(kPictureSize * devicePixelRatio);
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap's contents are undefined, so it is cleared first; whatever the drawing leaves
    // untouched stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    return pixmap;
}

// A sheet of paper with a folded top right corner, outline in black.
void Sheet(QPainter& p, int x, int y, int w, int h) {
    // Five corners with the top right one cut off diagonally by 4 pixels; the two lines drawn
    // after the polygon add the fold's crease. Sheet(p, 1, 1, 10, 14) spans x 1 to 11 and y 1 to
    // 15.
    QPolygon outline;
    outline << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h)
            << QPoint(x, y + h);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawPolygon(outline);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

// Turns antialiasing on and leaves it on, so anything the caller draws afterwards is smoothed too;
// this is why Done draws its box before the tick.
void Tick(QPainter& p, const QColor& colour, qreal width) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4));
}

void QuestionMark(QPainter& p, const QRect& box, const QColor& colour) {
    // The font's pixel height equals the box's height, so the mark fills the box: 14 pixels in
    // Help, 11 in MouseHelp.
    p.setFont(DesignFont(kArial, box.height(), FontStyle::Bold));
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QPixmap Edit(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Sheet(p, 1, 1, 10, 14);
        p.setPen(kGray);
        // Grey writing lines at y 5, 7, 9 and 11, drawn before antialiasing is switched on so they
        // stay one crisp pixel wide.
        for (int y = 5; y <= 12; y += 2) p.drawLine(3, y, 8, y);
        p.setRenderHint(QPainter::Antialiasing);
        // Pencil lying from bottom left to top right.
        QPolygonF body;
        body << QPointF(6, 13) << QPointF(13, 6) << QPointF(15, 8) << QPointF(8, 15);
        p.setPen(kBlack);
        p.setBrush(kYellow);
        p.drawPolygon(body);
        p.setBrush(kMaroon);
        // The maroon tip shares the body's lower left edge and ends at (5, 16), below and to the
        // left of the sheet.
        p.drawPolygon(QPolygonF() << QPointF(6, 13) << QPointF(8, 15) << QPointF(5, 16));
    });
}

QPixmap New(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Sheet(p, 3, 1, 10, 14);
        p.setPen(kYellow);
        p.setBrush(kYellow);
        // The yellow disc is drawn after the sheet, so it sits over the sheet's top left corner at
        // (3, 3).
        p.drawEllipse(QPoint(3, 3), 2, 2);
    });
}

QPixmap Clone(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Sheet(p, 1, 1, 9, 11);
        // The second sheet is drawn after the first and covers its lower right part, so it reads
        // as lying in front; the grey lines at y 8, 10 and 12 belong to it.
        Sheet(p, 5, 4, 9, 11);
        p.setPen(kGray);
        for (int y = 8; y <= 13; y += 2) p.drawLine(7, y, 12, y);
    });
}

QPixmap Delete(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // A 4-pixel maroon stroke with a 2-pixel red stroke over the same lines gives a red cross
        // with a maroon border 1 pixel wide on each side.
        p.setPen(QPen(kMaroon, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
}

QPixmap Filter(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        QPolygon funnel;
        funnel << QPoint(1, 2) << QPoint(14, 2) << QPoint(9, 8) << QPoint(9, 14) << QPoint(6, 12)
               << QPoint(6, 8);
        p.setPen(kBlack);
        p.setBrush(kTeal);
        p.drawPolygon(funnel);
        p.setPen(kWhite);
        // A white line just inside the funnel's top edge, on top of the teal fill.
        p.drawLine(3, 3, 12, 3);
    });
}

QPixmap Done(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawRect(1, 2, 12, 12);
        Tick(p, kGreen, 2.5);
    });
}

QPixmap Print(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setPen(kBlack);
        p.setBrush(kWhite);
        // The order matters: the body covers the lower part of the paper going in, and the paper
        // coming out is drawn last, over both the body and the grey tray at y 12.
        p.drawRect(4, 1, 8, 6);  // paper going in
        p.setBrush(kSilver);
        p.drawRect(1, 6, 14, 6);  // body
        p.setBrush(kGray);
        p.drawRect(3, 12, 10, 2);
        p.setBrush(kWhite);
        p.drawRect(4, 10, 8, 5);  // paper coming out
        p.setPen(kGreen);
        p.drawPoint(13, 8);
    });
}

QPixmap Calendar(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setPen(kBlack);
        p.setBrush(kWhite);
        // The red band covers the top 3 rows of the sheet; grey columns fall at x 4, 7, 10 and 13
        // and rows at y 8, 11 and 14, and the two black strokes at x 4 and 11 stick out above the
        // sheet.
        p.drawRect(1, 2, 14, 13);
        p.setBrush(kRed);
        p.drawRect(1, 2, 14, 3);
        p.setPen(kGray);
        for (int x = 4; x < 15; x += 3) p.drawLine(x, 6, x, 14);
        for (int y = 8; y < 15; y += 3) p.drawLine(2, y, 14, y);
        p.setPen(kBlack);
        p.drawLine(4, 1, 4, 3);
        p.drawLine(11, 1, 11, 3);
    });
}

QPixmap Help(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kNavy);
        p.setBrush(kBlue);
        // The disc's rectangle lies on half-pixel coordinates, so the antialiased 1-pixel pen
        // falls on the pixel centres and the outline stays sharp.
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QuestionMark(p, QRect(0, 1, 16, 14), kWhite);
    });
}

QPixmap MouseHelp(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        QPolygon arrow;
        arrow << QPoint(1, 1) << QPoint(1, 12) << QPoint(4, 9) << QPoint(6, 14) << QPoint(8, 13)
              << QPoint(6, 8) << QPoint(10, 8);
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawPolygon(arrow);
        // The mark sits in the right half, in an 8 by 11 box that overlaps the pointer's tip area.
        QuestionMark(p, QRect(8, 0, 8, 11), kNavy);
    });
}

QPixmap Reset(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // Three quarters of a circle, open at the top right, with the arrow
        // head at its upper end pointing back the way it came.
        p.setPen(QPen(kNavy, 2.5, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // drawArc takes angles in sixteenths of a degree, counter-clockwise from three o'clock: it
        // starts at 60 degrees and runs 270 degrees, to 330, leaving the quarter between 330 and
        // 60 open. The flat cap keeps the stroke from reaching past the arrow head drawn over its
        // upper end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kNavy);
        p.drawPolygon(QPolygonF() << QPointF(6.5, 0) << QPointF(11.5, 3.2) << QPointF(6.5, 7));
    });
}

QPixmap Exit(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setPen(kBlack);
        p.setBrush(kOlive);
        // The olive frame is drawn first and the maroon door over its left part, a quadrilateral
        // narrower at the top so it looks swung open.
        p.drawRect(2, 1, 8, 14);  // door frame
        p.setBrush(kMaroon);
        p.drawPolygon(QPolygon() << QPoint(2, 1) << QPoint(7, 3) << QPoint(7, 15) << QPoint(2, 15));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        // The head's tip at x 15.5 lies just past the 2-pixel shaft's end at 15, so the shaft's
        // square end is hidden under the head.
        p.drawPolygon(QPolygonF() << QPointF(15.5, 8) << QPointF(12, 4.5) << QPointF(12, 11.5));
    });
}

QPixmap Ok(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) { Tick(p, kGreen, 3); });
}

QPixmap Cancel(qreal devicePixelRatio) {
    // Returns the same drawing as Delete, but from a separate function, so Meaning can give it its
    // own words.
    return Delete(devicePixelRatio);
}

namespace {

// `count` solid triangles side by side, pointing left or right, centred.
QPixmap StepArrows(int count, bool right, qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [count, right](QPainter& p) {
        p.setPen(kBlack);
        p.setBrush(kBlack);
        const int width = 5;
        // Each triangle is 5 pixels wide and the row is centred by integer division: one triangle
        // starts at x 5, two start at x 3 and end at x 12.
        const int left = (16 - count * width) / 2;
        for (int i = 0; i < count; ++i) {
            const int x0 = left + i * width;
            const int tip = right ? x0 + width - 1 : x0;
            const int base = right ? x0 : x0 + width - 1;
            // Each triangle's base runs from y 3 to 13 on one side of its 5-pixel cell and its tip
            // sits at y 8 on the other, chosen by `right`.
            p.drawPolygon(QPolygon() << QPoint(base, 3) << QPoint(tip, 8) << QPoint(base, 13));
        }
    });
}

}  // namespace

QPixmap PrevYear(qreal devicePixelRatio) {
    return StepArrows(2, false, devicePixelRatio);
}

QPixmap PrevMonth(qreal devicePixelRatio) {
    return StepArrows(1, false, devicePixelRatio);
}

QPixmap NextMonth(qreal devicePixelRatio) {
    return StepArrows(1, true, devicePixelRatio);
}

QPixmap NextYear(qreal devicePixelRatio) {
    return StepArrows(2, true, devicePixelRatio);
}

// The preview window's tool buttons.

namespace {

// A magnifying glass: lens top left, handle to the bottom right.
void Magnifier(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGray, 3, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn first, so the lens drawn after it covers the handle's inner end.
    p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
    p.setPen(QPen(kBlack, 1.2));
    p.setBrush(kAqua);
    p.drawEllipse(QRectF(1, 1, 10, 10));
    // Antialiasing is switched back off, so the plus and minus drawn after this stay crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
}

// A sheet without a folded corner, outline in black.
void Page(QPainter& p, const QRect& r) {
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(r);
    p.setPen(kGray);
    // A QRect's bottom() is top + height - 1, so for QRect(3, 1, 10, 14) the lines fall at y 4, 6,
    // 8, 10 and 12 and run from x 5 to 10.
    for (int y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

void Arrow(QPainter& p, bool left) {
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF shape;
    // Seven corners: the head's point at x 2 (or 14 for the right-hand arrow), and a shaft from y
    // 5.5 to 10.5 reaching the opposite edge.
    if (left) {
        shape << QPointF(2, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(14, 5.5)
              << QPointF(14, 10.5) << QPointF(8, 10.5) << QPointF(8, 14);
    } else {
        shape << QPointF(14, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(2, 5.5)
              << QPointF(2, 10.5) << QPointF(8, 10.5) << QPointF(8, 14);
    }
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kTeal);
    p.drawPolygon(shape);
}

}  // namespace

QPixmap ZoomIn(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Magnifier(p);
        p.setPen(QPen(kBlack, 2));
        p.drawLine(3, 6, 9, 6);
        // The plus is centred on (6, 6), the centre of the lens drawn from 1 to 11.
        p.drawLine(6, 3, 6, 9);
    });
}

QPixmap ZoomOut(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Magnifier(p);
        p.setPen(QPen(kBlack, 2));
        p.drawLine(3, 6, 9, 6);
    });
}

QPixmap ZoomPageWidth(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        Page(p, QRect(3, 1, 10, 14));
        p.setPen(kNavy);
        // A navy double-headed arrow from x 1 to 14 crosses the page at y 8, with each head made
        // of two 2-pixel diagonals.
        p.drawLine(1, 8, 14, 8);
        p.drawLine(1, 8, 3, 6);
        p.drawLine(1, 8, 3, 10);
        p.drawLine(14, 8, 12, 6);
        p.drawLine(14, 8, 12, 10);
    });
}

QPixmap ZoomPage(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) {
        p.setPen(kNavy);
        p.setBrush(Qt::NoBrush);
        // The frame's outline runs along the outermost pixels, 0 to 15, with the smaller page
        // inside it.
        p.drawRect(0, 0, 15, 15);
        Page(p, QRect(4, 2, 7, 11));
    });
}

QPixmap PrevPage(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) { Arrow(p, true); });
}

QPixmap NextPage(qreal devicePixelRatio) {
    return Draw(devicePixelRatio, [](QPainter& p) { Arrow(p, false); });
}

namespace {

// Paints a picture at whatever device pixel ratio its button is drawn at: a
// screen's own scale, QT_SCALE_FACTOR, or a window moved to another screen.
class PictureEngine : public QIconEngine {
  public:
    // Holds only the function pointer, so clone makes a new engine around the same pointer.
    explicit PictureEngine(Picture picture) : picture_(picture) {}

    QIconEngine* clone() const override { return new PictureEngine(picture_); }
    QString key() const override { return QStringLiteral("ErrandorPicture"); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Never reports more than 16 by 16; smaller requests are reported as they are.
        return size.boundedTo(QSize(kPictureSize, kPictureSize));
    }

    // A pixmap of `size` device pixels: the picture at the ratio that fills it.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // The ratio is the request's shorter side over 16, with a floor of 1 pixel: 32 by 32 gives
        // 2, 24 by 20 gives 1.25, and an empty size gives 1/16, which Draw rounds to a 1-pixel
        // pixmap.
        const qreal ratio =
            std::max(1, std::min(size.width(), size.height())) / qreal(kPictureSize);
        return InMode(picture_(ratio), mode);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        // The scale argument is ignored, because `size` already counts device pixels.
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rectangle is turned into device pixels of the target, so a 16 by 16 rectangle on a
        // device at ratio 1.5 asks for a 24 by 24 picture drawn at ratio 1.5. Setting the ratio
        // back before drawing makes the pixmap cover exactly `rect` in logical pixels.
        const qreal ratio = painter->device()->devicePixelRatio();
        const QSize device(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
        QPixmap shown = pixmap(device, mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), shown);
    }

  private:
    static QPixmap InMode(const QPixmap& picture, QIcon::Mode mode) {
        // Only the Disabled mode is changed; active, selected and normal pictures are shown as
        // drawn.
        if (mode != QIcon::Disabled) return picture;
        QStyleOption option;
        // The style dims the picture with the designed palette rather than the theme's, so
        // disabled pictures look alike on every theme.
        option.palette = DesignedPalette();
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }

    Picture picture_;
};

}  // namespace

QIcon Icon(Picture picture) {
    // QIcon takes ownership of the engine and deletes it with the icon.
    return QIcon(new PictureEngine(picture));
}

QString Meaning(Picture picture) {
    struct PictureMeaning {
        Picture picture;
        const char* meaning;
    };
    static const PictureMeaning kMeanings[] = {
        {Edit, "Edit"},
        {New, "New"},
        {Clone, "Clone"},
        {Delete, "Delete"},
        {Filter, "Filter"},
        {Done, "Done"},
        {Print, "Print"},
        {Calendar, "Calendar"},
        {Help, "Help"},
        {MouseHelp, "What's this?"},
        {Reset, "Reset"},
        {Exit, "Exit"},
        {Ok, "OK"},
        {Cancel, "Cancel"},
        {PrevYear, "Previous year"},
        {PrevMonth, "Previous month"},
        {NextMonth, "Next month"},
        {NextYear, "Next year"},
        {ZoomIn, "Zoom in"},
        {ZoomOut, "Zoom out"},
        {ZoomPageWidth, "Page width"},
        {ZoomPage, "Full page"},
        {PrevPage, "Previous page"},
        {NextPage, "Next page"},
    };
    // A linear search by function pointer; a picture that is not in the table gets an empty
    // string, which ControlTable treats as a fatal fault.
    for (const PictureMeaning& m : kMeanings)
        if (m.picture == picture) return QString::fromUtf8(m.meaning);
    return QString();
}

}  // namespace pictures
