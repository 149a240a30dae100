#pragma once
// The small pictures of the buttons of every window and the program's icon:
// 16 x 16, drawn in the 16 colours of the classic system palette so they look
// alike on every theme.

#include <QPixmap>
#include <QString>

namespace pictures {

QPixmap Edit();       // pencil on a sheet
QPixmap New();        // blank sheet with a folded corner
QPixmap Clone();      // two sheets
QPixmap Delete();     // red cross
QPixmap Filter();     // funnel
QPixmap Done();       // green tick in a box
QPixmap Print();      // printer
QPixmap Calendar();   // calendar sheet
QPixmap Help();       // question mark on a blue disc
QPixmap MouseHelp();  // pointer with a question mark
QPixmap Reset();      // arrow turning back on itself
QPixmap Exit();       // open door with an arrow
QPixmap Ok();         // green tick
QPixmap Cancel();     // red cross, as Delete
QPixmap PrevYear();   // two black triangles pointing left
QPixmap PrevMonth();  // one black triangle pointing left
QPixmap NextMonth();  // one black triangle pointing right
QPixmap NextYear();   // two black triangles pointing right
QPixmap AppIcon();    // check list, 32 x 32

// The preview window's tool buttons.
QPixmap ZoomIn();         // magnifier with a plus
QPixmap ZoomOut();        // magnifier with a minus
QPixmap ZoomPageWidth();  // page with a double arrow across it
QPixmap ZoomPage();       // whole page in a frame
QPixmap PrevPage();       // arrow pointing left
QPixmap NextPage();       // arrow pointing right

// What a button's picture stands for, in words: the name a screen reader
// gives a button that shows the picture without a caption ("Zoom in" for
// ZoomIn). Empty for the program's icon, which is on no button.
QString Meaning(QPixmap (*picture)());

}  // namespace pictures
