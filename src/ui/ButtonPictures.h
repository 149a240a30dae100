#pragma once
// The small pictures of the buttons of every window: 16 x 16 pixels as
// designed, drawn in the 16 colours of the classic system palette so they
// look alike on every theme, and painted in code at the device pixel ratio of
// the screen they are shown on (1 on a plain screen, 1.5 or 2 on a scaled
// one), so they stay sharp: the same drawing in more device pixels, never
// one device pixel's picture scaled up.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pictures {

// The pictures' size in pixels, as designed.
inline constexpr int kPictureSize = 16;

// A picture: painted at `devicePixelRatio` device pixels to the pixel, a
// pixmap of that ratio, kPictureSize pixels square.
using Picture = QPixmap (*)(qreal devicePixelRatio);

QPixmap Edit(qreal devicePixelRatio = 1);       // pencil on a sheet
QPixmap New(qreal devicePixelRatio = 1);        // blank sheet with a folded corner
QPixmap Clone(qreal devicePixelRatio = 1);      // two sheets
QPixmap Delete(qreal devicePixelRatio = 1);     // red cross
QPixmap Filter(qreal devicePixelRatio = 1);     // funnel
QPixmap Done(qreal devicePixelRatio = 1);       // green tick in a box
QPixmap Print(qreal devicePixelRatio = 1);      // printer
QPixmap Calendar(qreal devicePixelRatio = 1);   // calendar sheet
QPixmap Help(qreal devicePixelRatio = 1);       // question mark on a blue disc
QPixmap MouseHelp(qreal devicePixelRatio = 1);  // pointer with a question mark
QPixmap Reset(qreal devicePixelRatio = 1);      // arrow turning back on itself
QPixmap Exit(qreal devicePixelRatio = 1);       // open door with an arrow
QPixmap Ok(qreal devicePixelRatio = 1);         // green tick
QPixmap Cancel(qreal devicePixelRatio = 1);     // red cross, as Delete
QPixmap PrevYear(qreal devicePixelRatio = 1);   // two black triangles pointing left
QPixmap PrevMonth(qreal devicePixelRatio = 1);  // one black triangle pointing left
QPixmap NextMonth(qreal devicePixelRatio = 1);  // one black triangle pointing right
QPixmap NextYear(qreal devicePixelRatio = 1);   // two black triangles pointing right

// The preview window's tool buttons.
QPixmap ZoomIn(qreal devicePixelRatio = 1);         // magnifier with a plus
QPixmap ZoomOut(qreal devicePixelRatio = 1);        // magnifier with a minus
QPixmap ZoomPageWidth(qreal devicePixelRatio = 1);  // page with a double arrow across it
QPixmap ZoomPage(qreal devicePixelRatio = 1);       // whole page in a frame
QPixmap PrevPage(qreal devicePixelRatio = 1);       // arrow pointing left
QPixmap NextPage(qreal devicePixelRatio = 1);       // arrow pointing right

// The icon a button shows `picture` with: painted anew at the ratio of each
// screen it is drawn on; dimmed when the button is disabled.
QIcon Icon(Picture picture);

// What a button's picture stands for, in words: the name a screen reader
// gives a button that shows the picture without a caption ("Zoom in" for
// ZoomIn).
QString Meaning(Picture picture);

}  // namespace pictures
