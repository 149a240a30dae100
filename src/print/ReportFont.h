#pragma once
// A report font realised for one output device: a face and a point size as
// the report asks for them, turned into whole device pixels the way a printer
// driver does it.
//
//   em height in pixels  = Round(dpi x size / 72), halves to the even neighbour
//   FS (realised points) = em pixels x 72 / dpi      FH = FS / 72 inch
//   A, D                 = ascent and descent of the realised font, in whole
//                          device pixels, given in inches; A + D is the cell
//   line height          = FS / 60 inch
//
// "Arial" and "Times New Roman" are drawn with their metric-compatible
// substitutes Liberation Sans and Liberation Serif (fonts-liberation2), named
// explicitly so that no font configuration can pick another face.
//
// REQUIRES: a QGuiApplication exists (font metrics need the font database).

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace print {

class ReportFont {
  public:
    ReportFont(const QString& face, double sizePt, bool bold, bool italic, int dpi);

    // The installed face that draws a report face ("Arial" -> "Liberation
    // Sans", "Times New Roman" -> "Liberation Serif"); other names unchanged.
    static QString InstalledFace(const QString& face);
    // Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
    static int RoundHalfEven(double value);

    const QString& Face() const { return face_; }
    double SizePt() const { return sizePt_; }
    bool Bold() const { return bold_; }
    bool Italic() const { return italic_; }
    int Dpi() const { return dpi_; }

    int EmPixels() const { return emPixels_; }
    double FS() const { return emPixels_ * 72.0 / dpi_; }
    double FH() const { return FS() / 72.0; }
    double LineHeight() const { return FS() / 60.0; }
    double A() const { return ascentPixels_ / double(dpi_); }
    double D() const { return descentPixels_ / double(dpi_); }
    int AscentPixels() const { return ascentPixels_; }
    int DescentPixels() const { return descentPixels_; }

    // Advance width of `text` in inches.
    double TextWidth(const QString& text) const;
    // The Qt font at the device's em height in pixels.
    const QFont& DeviceFont() const { return font_; }

    bool SameRequest(const QString& face, double sizePt, bool bold, bool italic) const;

  private:
    QString face_;
    double sizePt_;
    bool bold_;
    bool italic_;
    int dpi_;
    int emPixels_;
    int ascentPixels_;
    int descentPixels_;
    QFont font_;
    QFontMetricsF metrics_;
};

}  // namespace print
