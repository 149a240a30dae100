// Errandor: with arguments, does the command they give on the task table
// (src/cli) without a window or a display, and ends with its status; without
// (or with only Qt's own window options), starts the application, shows the main window (whose
// first activation opens the task table) and serves it until it closes.

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>

#include "app/TMainScreen.h"
#include "cli/CommandLine.h"
#include "store/ProgramDirectory.h"
#include "ui/ProgramIcon.h"

namespace {

int RunCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Errandor"));
    // Unbuffered: a write the output refuses fails where it is made.
    QFile in, out, errors;
    (void)in.open(STDIN_FILENO, QIODevice::ReadOnly);
    (void)out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    (void)errors.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    cli::CommandContext context;
    context.dataDirectory = store::ProgramDirectory();
    context.input = &in;
    context.output = &out;
    context.errors = &errors;
    return cli::RunCommandLine(QCoreApplication::arguments(), context);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (cli::AsksForCommand(arguments)) return RunCommand(argc, argv);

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
