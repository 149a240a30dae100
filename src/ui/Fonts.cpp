/*
 * Sizes fonts in pixels rather than points, with bold and italic derived from the one style value.
 */
#include "ui/Fonts.h"

QFont DesignFont(const QString& face, int pixelHeight, FontStyle style) {
    QFont font(face);
    font.setPixelSize(pixelHeight);
    font.setBold(style == FontStyle::Bold || style == FontStyle::BoldItalic);
    font.setItalic(style == FontStyle::Italic || style == FontStyle::BoldItalic);
    return font;
}

QFont WindowFont() {
    return DesignFont(kArial, 11);
}
