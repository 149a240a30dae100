// Times the task store over a large table: opening to the first screen of
// rows, a done toggle, a clone, a delete and a filter change, plus the
// resident memory afterwards.
//
//   store_bench [records] [directory]
//
// The table is generated once into `directory` (default: a folder beside the
// program named after the record count) and reused by later runs.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "TaskTableGenerator.h"
#include "forms/DateTimeForms.h"
#include "store/ProgramDirectory.h"
#include "store/TaskCommands.h"
#include "store/TaskTable.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

namespace {

// VmRSS, RssAnon and RssFile of this process in KiB.
std::string Resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string out;
    while (std::getline(status, line)) {
        for (const char* field : {"VmRSS:", "RssAnon:", "RssFile:"}) {
            if (line.rfind(field, 0) == 0) {
                out += field + std::to_string(std::stol(line.substr(std::strlen(field)))) + " KiB ";
            }
        }
    }
    return out;
}

// Stops the benchmark at a step that failed: its figures would mislead.
void Must(const xbase::Status& status, const char* what) {
    if (status.ok()) return;
    std::fprintf(stderr, "%s failed: %s\n", what, status.message().c_str());
    std::exit(1);
}

// The engine alone walking its current order.
void TimeEngineWalk(xbase::WorkArea& area) {
    QElapsedTimer timer;
    timer.start();
    long count = 0;
    Must(area.GoTop(), "GoTop");
    while (!area.Eof()) {
        ++count;
        Must(area.Skip(1), "Skip");
    }
    std::printf("%-40s %9.3f ms (%ld records)\n", "engine walk alone", timer.nsecsElapsed() / 1e6,
                count);
}

void CompleteFromEventLoop(const store::TodoTable& table) {
    while (!table.RowsComplete()) QCoreApplication::processEvents();
}

void Report(const char* what, const QElapsedTimer& timer) {
    std::printf("%-40s %9.3f ms\n", what, timer.nsecsElapsed() / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));

    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString dir = (argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : store::ProgramDirectory() + QString("tasks%1").arg(records)) +
                        '/';
    QDir().mkpath(dir);
    if (!QFileInfo::exists(dir + "ERRAN.DBF")) {
        QElapsedTimer timer;
        timer.start();
        if (!GenerateTaskTable(dir, records)) {
            std::printf("could not generate the table in %s\n", qPrintable(dir));
            return 1;
        }
        Report("generate", timer);
    }
    std::printf("resident before open: %s\n", Resident().c_str());

    store::TodoTable table(dir);
    store::TodoApollo apollo(table);
    QElapsedTimer timer;
    timer.start();
    table.SetTag(-1);
    const store::OpenResult opened = store::OpenTaskTable(table);
    if (!opened.ok()) {
        std::printf("could not open the table: %s\n", qPrintable(opened.message));
        return 1;
    }
    table.SetTag(0);
    Must(apollo.Query(""), "Query");
    const int firstRows = table.RowCount();
    for (int row = 0; row < 30 && row < firstRows; ++row) table.Row(row);
    Report("open to first screen (30 rows)", timer);
    std::printf("rows shown at first: %d\n", firstRows);
    // What the open left out when it trusted the files, which the event
    // loop runs right after the first screen (here at once, so that the
    // call the event loop gets finds nothing left to do).
    const bool trusted = table.WorkArea().IndexState().trustedAsClosed;
    timer.restart();
    const QStringList mended = store::CheckTrustedOpen(table);
    Report("checks the open left out", timer);
    std::printf("the open trusted the files as closed: %s; mended: %d\n", trusted ? "yes" : "no",
                int(mended.size()));
    timer.restart();
    CompleteFromEventLoop(table);
    Report("rest of the rows from the event loop", timer);
    std::printf("rows: %d\n", table.RowCount());
    const int rows = table.RowCount();

    table.GotoRow(rows / 2);
    timer.restart();
    Must(store::ToggleCurrentTaskDone(table), "done toggle");
    table.Row(table.CurrentRow());
    Report("done toggle", timer);

    timer.restart();
    Must(store::CloneCurrentTask(table), "clone");
    table.Row(table.CurrentRow());
    Report("clone", timer);

    timer.restart();
    Must(table.Delete(), "delete");
    table.Row(table.CurrentRow());
    Report("delete", timer);

    timer.restart();
    store::Task task;
    Must(table.ReadCurrentTask(&task), "read");
    task.date = "20291231";
    Must(table.PostTask(task, store::PostMode::EditCurrent), "edit");
    Report("edit moving the task to the end", timer);

    for (const char* filter : {"(.not.DONE)", "", "\"GARDEN\"$UPPER(KEYS)"}) {
        table.First();
        timer.restart();
        Must(apollo.Query(filter), "filter");
        for (int row = 0; row < 30 && row < table.RowCount(); ++row) table.Row(row);
        Report(("filter '" + std::string(filter) + "' to first screen").c_str(), timer);
        timer.restart();
        CompleteFromEventLoop(table);
        Report("rest of the rows from the event loop", timer);
        std::printf("rows: %d\n", table.RowCount());
    }
    Must(apollo.Query(""), "Query");
    CompleteFromEventLoop(table);

    TimeEngineWalk(table.WorkArea());
    std::printf("resident after the walks: %s\n", Resident().c_str());

    timer.restart();
    bool found = false;
    Must(apollo.Seek("2010", &found), "seek");
    Report("seek", timer);

    std::printf("resident at end: %s\n", Resident().c_str());
    return 0;
}
