#pragma once
// Fonts as the windows are designed: a face and a character height in pixels
// (the main window and every dialog use Arial 11 pixels, 8 points). The faces
// resolve to the metric-compatible Liberation fonts the setup installs.

#include <QFont>
#include <QString>

enum class FontStyle { Regular, Bold, Italic, BoldItalic };

inline constexpr const char* kArial = "Arial";
inline constexpr const char* kTimesNewRoman = "Times New Roman";

// `face` at a character height of `pixelHeight` pixels.
QFont DesignFont(const QString& face, int pixelHeight, FontStyle style = FontStyle::Regular);

// The font of the main window and every dialog: Arial, 11 pixels.
QFont WindowFont();
