#include "print/ReportFont.h"

#include <QFontMetrics>
#include <cmath>

namespace print {

namespace {

QFont DeviceFontFor(const QString& face, int emPixels, bool bold, bool italic) {
    QFont font(ReportFont::InstalledFace(face));
    font.setPixelSize(emPixels);
    font.setBold(bold);
    font.setItalic(italic);
    // Outlines without hinting: the same shapes and advances at every size, so
    // a page looks the same on paper and scaled in the preview.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

}  // namespace

ReportFont::ReportFont(const QString& face, double sizePt, bool bold, bool italic, int dpi)
    : face_(face),
      sizePt_(sizePt),
      bold_(bold),
      italic_(italic),
      dpi_(dpi),
      emPixels_(std::max(1, RoundHalfEven(dpi * sizePt / 72.0))),
      font_(DeviceFontFor(face, emPixels_, bold, italic)),
      metrics_(font_) {
    // A printer driver reports whole-pixel ascent and descent for a realised
    // font; QFontMetrics rounds the design metrics the same way.
    const QFontMetrics whole(font_);
    ascentPixels_ = whole.ascent();
    descentPixels_ = whole.descent();
}

QString ReportFont::InstalledFace(const QString& face) {
    if (face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (face.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return face;
}

int ReportFont::RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5) return int(down) + 1;
    if (fraction < 0.5) return int(down);
    return (std::fmod(down, 2.0) == 0.0) ? int(down) : int(down) + 1;
}

double ReportFont::TextWidth(const QString& text) const {
    return metrics_.horizontalAdvance(text) / dpi_;
}

bool ReportFont::SameRequest(const QString& face, double sizePt, bool bold, bool italic) const {
    return sizePt_ == sizePt && bold_ == bold && italic_ == italic && face_ == face;
}

}  // namespace print
