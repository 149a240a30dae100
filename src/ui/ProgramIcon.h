#pragma once
// The program's icon: the window icon of every window, drawn from the one
// source drawing that is also installed as the launcher's icon
// (packaging/errandor.svg, compiled into the program), so the running
// window and the desktop's menu show the same picture.

#include <QIcon>

// The icon in the sizes window managers and task bars ask for, 16 to 256
// pixels square, each rendered from the drawing.
QIcon ProgramIcon();

// The source drawing as compiled into the program.
QByteArray ProgramIconDrawing();
