// The program's icon is the launcher's icon file: the drawing compiled into
// the program is the file the install puts beside it, and the window icon's
// pictures are that drawing rendered at each size.

#include "ui/ProgramIcon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const char* const kInstalledIcon = ERRANDOR_SOURCE_DIR "/packaging/errandor.svg";

QByteArray InstalledDrawing() {
    QFile file(QString::fromUtf8(kInstalledIcon));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ProgramIcon, IsTheLaunchersDrawingAtEverySize) {
    const QByteArray installed = InstalledDrawing();
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_EQ(ProgramIconDrawing(), installed);

    QSvgRenderer drawing(installed);
    ASSERT_TRUE(drawing.isValid());
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 64, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        drawing.render(&painter);
        painter.end();
        const QImage shown = icon.pixmap(QSize(size, size), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
