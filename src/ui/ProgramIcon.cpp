/*
 * Reads the compiled-in drawing and renders it into transparent square images at each listed size,
 * collected into one icon. A missing file gives an empty drawing, and an invalid drawing gives an
 * empty icon.
 */
#include "ui/ProgramIcon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The launcher's icon file, as the build compiles it in.
const char* const kDrawing = ":/errandor/errandor.svg";

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QByteArray ProgramIconDrawing() {
    QFile file(QString::fromLatin1(kDrawing));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QIcon ProgramIcon() {
    QSvgRenderer drawing(ProgramIconDrawing());
    QIcon icon;
    if (!drawing.isValid()) return icon;
    for (const int size : kSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Without a target rectangle, the drawing fills the painter's whole image, so each size is
        // the full drawing scaled to fit.
        drawing.render(&painter);
        // The painter is ended before the image is converted, so the conversion sees the finished
        // drawing.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
