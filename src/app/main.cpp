// Errandor: starts the application, shows the main window (whose first
// activation opens the task table) and serves it until it closes.

#include <QApplication>
#include <QPointer>

#include "app/TMainScreen.h"
#include "store/ProgramDirectory.h"
#include "ui/ProgramIcon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Errandor"));
    QApplication::setWindowIcon(ProgramIcon());

    QPointer<TMainScreen> MainScreen = new TMainScreen(store::ProgramDirectory());
    MainScreen->setAttribute(Qt::WA_DeleteOnClose);
    MainScreen->show();
    // The first activation runs here; when the table cannot be opened it
    // closes the window and the run ends.
    QCoreApplication::processEvents();
    if (!MainScreen || !MainScreen->isVisible()) return 1;
    return QApplication::exec();
}
