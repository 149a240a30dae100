// Times the task editor over a large table: the main window's Edit command
// opening the editor on a task and OK posting it unchanged, as the user does
// it (the dialog is created, filled, shown, closed with OK, and the task is
// posted and the buttons set again), on tasks spread over the list.
//
//   QT_QPA_PLATFORM=offscreen edit_bench DIRECTORY [runs]
//
// DIRECTORY holds an ERRAN.DBF made by `store_bench N DIRECTORY` (or by
// `xbase_bench gen N DIRECTORY`); its tasks are left as they were, each post
// writing what it read.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/TMainScreen.h"
#include "edit/TTaskEditor.h"
#include "forms/DateTimeForms.h"
#include "store/TodoTable.h"
#include "ui/FlatPictureButton.h"
#include "ui/MessageBoxes.h"

namespace {

struct Summary {
    double median = 0;
    double low = 0;
    double high = 0;
};

Summary Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void Print(const char* what, const Summary& s) {
    std::printf("%-44s median %7.3f ms  (%.3f to %.3f)\n", what, s.median, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Errandor"));
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc < 2) {
        std::printf("usage: edit_bench DIRECTORY [runs]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + '/';
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    if (!QFileInfo::exists(dir + "ERRAN.DBF")) {
        std::printf("no ERRAN.DBF in %s\n", qPrintable(dir));
        return 1;
    }
    // Any box would wait for a person: count it instead.
    int boxes = 0;
    SetMessageBoxHandler([&boxes](const MessageBoxRequest&) {
        ++boxes;
        return false;
    });

    TMainScreen window(dir);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (window.FirstActivation && wait.elapsed() < 60000) QCoreApplication::processEvents();
    store::TodoTable& table = window.Table();
    while (!table.RowsComplete()) QCoreApplication::processEvents();
    const int rows = table.RowCount();
    std::printf("tasks listed: %d\n", rows);
    if (rows == 0) return 1;

    std::vector<double> whole;
    std::vector<double> shown;  // from the click until the dialog is up
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        table.GotoRow(static_cast<int>((static_cast<long long>(run) * 7919) % rows));
        QCoreApplication::processEvents();
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TTaskEditor*>(QApplication::activeModalWidget());
            if (!editor) return;
            editor->repaint();  // one whole paint of the dialog, as on screen
            shown.push_back(timer.nsecsElapsed() / 1e6);
            editor->OKButton->click();
        });
        timer.start();
        window.Editbutton->click();
        whole.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("runs: %d, message boxes: %d\n", runs, boxes);
    Print("Edit to the editor shown and painted", Summarise(shown));
    Print("Edit, OK, posted unchanged, buttons set", Summarise(whole));
    return boxes == 0 && static_cast<int>(shown.size()) == runs ? 0 : 1;
}
