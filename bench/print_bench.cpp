// The preview recording of a long task list with notes: how many pages per
// second the report records, and how soon a page can be shown from it.
//
//   print_bench [TASKS]   (default 10000; offscreen platform unless set)
//
// Each task has a date, a time, a description and a note of one to four
// lines (one in ten notes long enough to wrap); notes, check boxes, Letter
// paper at 600 dpi, as the preview of a printer of that resolution records
// it.

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <cstdio>
#include <vector>

#include "forms/DateTimeForms.h"
#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportRun.h"
#include "print/ReportSurface.h"
#include "print/TaskListReport.h"
#include "print/TaskRowList.h"

namespace {

std::vector<store::Task> MakeTasks(int count) {
    std::vector<store::Task> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        store::Task task;
        task.date = QStringLiteral("%1%2%3")
                        .arg(1990 + i % 40)
                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        task.time = QStringLiteral("%1:%2")
                        .arg(i % 24, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        task.descript = QStringLiteral("Task number %1 with a description").arg(i);
        task.done = i % 4 == 0;
        QStringList lines;
        for (int l = 0; l <= i % 4; ++l)
            lines << QStringLiteral("Note line %1 of task %2: call back before noon").arg(l).arg(i);
        if (i % 10 == 0) lines << QStringLiteral("A long remark that runs on and on ").repeated(6);
        task.note = lines.join(QLatin1Char('\n'));
        tasks.push_back(std::move(task));
    }
    return tasks;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    print::TaskRowList rows(MakeTasks(count));
    print::ReportRecording recording;
    print::RecordingCanvas canvas(recording, 600, QSizeF(8.5, 11));
    print::ReportSurface surface(canvas);
    print::TaskListReport report(
        rows, QDate(1998, 3, 5),
        {.ListTitle = QStringLiteral("Benchmark"), .WithNotes = true, .WithCheckBoxes = true});

    QElapsedTimer clock;
    clock.start();
    const print::ReportRunResult result = print::RunReport(surface, report, {});
    const double recordSeconds = clock.nsecsElapsed() / 1e9;
    std::size_t ops = 0;
    for (int p = 0; p < recording.PageCount(); ++p) ops += recording.PageOps(p).size();

    clock.restart();
    const QImage first = recording.RenderPage(0, 96);
    const double firstMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const QImage last = recording.RenderPage(recording.PageCount() - 1, 96);
    const double lastMs = clock.nsecsElapsed() / 1e6;

    std::printf(
        "tasks=%d pages=%d ops=%zu record_s=%.3f pages_per_s=%.1f first_page_ms=%.1f "
        "last_page_ms=%.1f end=%s\n",
        count, recording.PageCount(), ops, recordSeconds, recording.PageCount() / recordSeconds,
        firstMs, lastMs, qPrintable(result.endText.trimmed()));
    return first.isNull() || last.isNull() ? 1 : 0;
}
