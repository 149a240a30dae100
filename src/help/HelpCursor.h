#pragma once
// The help pointer of mouse help: an arrow with a question mark beside it,
// its hot spot at the arrow's tip (the top left pixel).
//
// REQUIRES: a QGuiApplication exists.

#include <QCursor>

namespace help {

QCursor HelpCursor();

}  // namespace help
