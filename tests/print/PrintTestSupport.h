#pragma once
// Shared pieces of the printing tests: paper sizes, tasks, a report recorded
// at 600 dpi through the real surface and run, and lookups in the recording.

#include <QDate>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportRun.h"
#include "print/ReportSurface.h"
#include "print/TaskListReport.h"
#include "print/TaskRowList.h"
#include "support/QtPrinting.h"

inline const QSizeF kLetter(8.5, 11.0);
inline const QSizeF kA4(210 / 25.4, 297 / 25.4);
inline const QDate kToday(1998, 3, 5);

// A listed task by its printed fields (keys do not print).
inline store::Task ListTask(const QString& date, const QString& time, const QString& descript,
                            bool done = false, const QString& note = QString()) {
    return store::Task{date, time, descript, note, done};
}

// `count` tasks "Task 1", "Task 2", ... with a date and time, no notes.
inline std::vector<store::Task> NumberedTasks(int count, const QString& note = QString()) {
    std::vector<store::Task> tasks;
    for (int i = 1; i <= count; ++i)
        tasks.push_back(ListTask(QStringLiteral("19980305"), QStringLiteral("16:40"),
                                 QStringLiteral("Task %1").arg(i), i % 2 == 0, note));
    return tasks;
}

// A preview run under the title a new settings file gives.
inline const print::ReportOptions kPreviewOptions{.ListTitle = QStringLiteral("Errandor")};

struct RecordedReport {
    std::unique_ptr<print::ReportRecording> recording = std::make_unique<print::ReportRecording>();
    print::ReportRunResult result;
    std::size_t tasksWalked = 0;
    QStringList statusTexts;  // every label text shown, in order
};

// Runs the report into a recording. `onStatus` runs at each status refresh
// (the place where the window handles Stop and Cancel) with the report and
// the surface.
inline RecordedReport RecordReport(
    std::vector<store::Task> tasks, const print::ReportOptions& options = kPreviewOptions,
    const QSizeF& paper = kLetter, int dpi = 600,
    const std::function<void(print::TaskListReport&, print::ReportSurface&, const QString&)>&
        onStatus = {}) {
    RecordedReport out;
    print::TaskRowList rows(std::move(tasks));
    print::RecordingCanvas canvas(*out.recording, dpi, paper);
    print::ReportSurface surface(canvas);
    print::TaskListReport report(rows, kToday, options);
    out.result = print::RunReport(surface, report, [&](const QString& label) {
        out.statusTexts << label;
        if (onStatus) onStatus(report, surface, label);
    });
    out.tasksWalked = rows.Position();
    return out;
}

// The ops of one page (0-based) of a kind.
inline std::vector<print::RecordedOp> OpsOf(const print::ReportRecording& recording, int page,
                                            print::RecordedOp::Kind kind) {
    std::vector<print::RecordedOp> ops;
    for (const print::RecordedOp& op : recording.PageOps(page))
        if (op.kind == kind) ops.push_back(op);
    return ops;
}

// The texts drawn on a page, in drawing order, both text kinds.
inline QStringList PageTexts(const print::ReportRecording& recording, int page) {
    QStringList texts;
    for (const print::RecordedOp& op : recording.PageOps(page))
        if (op.kind == print::RecordedOp::Kind::Text ||
            op.kind == print::RecordedOp::Kind::ClippedText)
            texts << op.text;
    return texts;
}

// The first op on a page drawing exactly `text`, or nullptr.
inline const print::RecordedOp* FindText(const print::ReportRecording& recording, int page,
                                         const QString& text) {
    for (const print::RecordedOp& op : recording.PageOps(page))
        if ((op.kind == print::RecordedOp::Kind::Text ||
             op.kind == print::RecordedOp::Kind::ClippedText) &&
            op.text == text)
            return &op;
    return nullptr;
}

// Task lines on a page: every task line has a done cell.
inline int TaskLinesOn(const print::ReportRecording& recording, int page) {
    int count = 0;
    for (const print::RecordedOp& op : OpsOf(recording, page, print::RecordedOp::Kind::ClippedText))
        if (op.text == QLatin1String("Yes") || op.text == QLatin1String("No")) ++count;
    return count;
}
