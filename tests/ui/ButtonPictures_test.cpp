// The button pictures on plain and scaled screens: each is painted at the
// device pixel ratio it is shown at (1, 1.5, 2), in as many device pixels as
// the ratio gives, with the same drawing in the same places, and the buttons
// show them so rather than a one-pixel picture scaled up.

#include "ui/ButtonPictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <cmath>

#include "ui/FlatPictureButton.h"

namespace {

struct PictureCase {
    const char* name;
    pictures::Picture picture;
};

const PictureCase kPictures[] = {
    {"Edit", pictures::Edit},
    {"New", pictures::New},
    {"Clone", pictures::Clone},
    {"Delete", pictures::Delete},
    {"Filter", pictures::Filter},
    {"Done", pictures::Done},
    {"Print", pictures::Print},
    {"Calendar", pictures::Calendar},
    {"Help", pictures::Help},
    {"MouseHelp", pictures::MouseHelp},
    {"Reset", pictures::Reset},
    {"Exit", pictures::Exit},
    {"Ok", pictures::Ok},
    {"Cancel", pictures::Cancel},
    {"PrevYear", pictures::PrevYear},
    {"PrevMonth", pictures::PrevMonth},
    {"NextMonth", pictures::NextMonth},
    {"NextYear", pictures::NextYear},
    {"ZoomIn", pictures::ZoomIn},
    {"ZoomOut", pictures::ZoomOut},
    {"ZoomPageWidth", pictures::ZoomPageWidth},
    {"ZoomPage", pictures::ZoomPage},
    {"PrevPage", pictures::PrevPage},
    {"NextPage", pictures::NextPage},
};

// A plain screen, and screens scaled to 150 % and 200 %.
const qreal kRatios[] = {1.0, 1.5, 2.0};

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

bool SameColour(QRgb a, QRgb b, int tolerance = 0) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The pixels of the one-pixel picture whose eight neighbours have their
// colour: inside a shape, away from its edges. At any ratio the device pixel
// under the middle of such a pixel has its colour; returns how many differ.
int InnerPixelsMoved(const QImage& base, const QImage& scaled, qreal ratio) {
    int moved = 0;
    for (int y = 1; y < base.height() - 1; ++y) {
        for (int x = 1; x < base.width() - 1; ++x) {
            const QRgb colour = base.pixel(x, y);
            bool inner = true;
            for (int dy = -1; dy <= 1 && inner; ++dy)
                for (int dx = -1; dx <= 1 && inner; ++dx)
                    inner = base.pixel(x + dx, y + dy) == colour;
            if (!inner) continue;
            const QPoint at(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
            if (!SameColour(scaled.pixel(at), colour, 8)) ++moved;
        }
    }
    return moved;
}

// A picture in place of its drawing: the same pixels.
bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!SameColour(a.pixel(x, y), b.pixel(x, y))) return false;
    return true;
}

// Whether `picture`'s opaque pixels are on `shown` with its top left corner at
// `at` (its see-through edges show the button's face).
bool OpaquePixelsAt(const QImage& shown, const QImage& picture, const QPoint& at) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qAlpha(pixel) == 255 && !SameColour(shown.pixel(at + QPoint(x, y)), pixel, 2))
                return false;
        }
    }
    return true;
}

TEST(ButtonPictures, EachIsPaintedAtTheRatioWithTheSameDrawing) {
    for (const PictureCase& c : kPictures) {
        const QImage base = Pixels(c.picture(1.0));
        ASSERT_EQ(base.size(), QSize(16, 16)) << c.name;
        for (const qreal ratio : kRatios) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << ratio);
            const QPixmap picture = c.picture(ratio);
            const int device = qRound(16 * ratio);
            EXPECT_EQ(picture.size(), QSize(device, device));
            EXPECT_EQ(picture.devicePixelRatio(), ratio);
            const QImage pixels = Pixels(picture);
            EXPECT_EQ(InnerPixelsMoved(base, pixels, ratio), 0);
            if (ratio > 1) {
                // Painted, not the one-pixel picture smoothed up to size.
                const QImage smoothed =
                    base.scaled(device, device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                EXPECT_FALSE(SamePixels(pixels, smoothed));
            }
        }
    }
}

// What the buttons draw on this screen is the picture painted at the
// screen's ratio: the icon's pixmap, and the pixels of a push button and of
// a flat picture button as shown. ctest runs this at the plain screen's ratio
// and again with QT_SCALE_FACTOR 1.5 and 2.
TEST(ButtonPictures, ButtonsShowThePicturePaintedAtTheScreensRatio) {
    QPushButton push;
    const QIcon icon = pictures::Icon(pictures::Help);
    push.setIcon(icon);
    push.resize(32, 32);
    FlatPictureButton flat(QString(), icon, nullptr);
    flat.resize(33, 32);
    for (QWidget* button : {static_cast<QWidget*>(&push), static_cast<QWidget*>(&flat)}) {
        SCOPED_TRACE(button->metaObject()->className());
        button->show();
        const qreal ratio = button->devicePixelRatio();
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        const QImage expected = Pixels(pictures::Help(ratio));
        const QPixmap fromIcon = icon.pixmap(QSize(16, 16), ratio);
        EXPECT_EQ(fromIcon.devicePixelRatio(), ratio);
        EXPECT_TRUE(SamePixels(Pixels(fromIcon), expected));

        // Somewhere on the button lies the picture, device pixel for device
        // pixel.
        const QImage shown = Pixels(button->grab());
        bool found = false;
        for (int y = 0; y + expected.height() <= shown.height() && !found; ++y)
            for (int x = 0; x + expected.width() <= shown.width() && !found; ++x)
                found = OpaquePixelsAt(shown, expected, QPoint(x, y));
        EXPECT_TRUE(found);
    }
}

TEST(ButtonPictures, ADisabledButtonsPictureIsDimmedAtItsRatio) {
    const QPixmap dimmed =
        pictures::Icon(pictures::Help).pixmap(QSize(16, 16), 2.0, QIcon::Disabled);
    EXPECT_EQ(dimmed.size(), QSize(32, 32));
    EXPECT_FALSE(SamePixels(Pixels(dimmed), Pixels(pictures::Help(2.0))));
}

}  // namespace
