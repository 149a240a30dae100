#pragma once
// The pictures of the preview window's six tool buttons: 16 x 16, in the
// colours of the classic system palette like the other button pictures
// (ui/ButtonPictures.h). Their greyed state comes from QIcon.

#include <QPixmap>

namespace preview_glyphs {

QPixmap ZoomIn();         // magnifier with a plus
QPixmap ZoomOut();        // magnifier with a minus
QPixmap ZoomPageWidth();  // page with a double arrow across it
QPixmap ZoomPage();       // whole page in a frame
QPixmap PrevPage();       // arrow pointing left
QPixmap NextPage();       // arrow pointing right

}  // namespace preview_glyphs
