#pragma once
// Shared fixture pieces for the main window tests: one QApplication for the
// whole executable, the message-box seam answered by a script, tasks written
// through the real store, and a main window started on a temporary directory.

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include "app/TMainScreen.h"
#include "store/Helpers.h"
#include "store/TaskTable.h"
#include "store/TodoTable.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& t : texts) *out << " \"" << t.toStdString() << '"';
    *out << " }";
}

inline void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole test run
}

// Answers every box: Confirm boxes from `yes` in order (No when the script is
// used up), the others with OK. Records what was asked.
class BoxScript {
  public:
    BoxScript() {
        previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
            asked.push_back(request);
            if (request.kind != MessageBoxRequest::Kind::Confirm) return true;
            if (yes.empty()) return false;
            const bool answer = yes.front();
            yes.pop_front();
            return answer;
        });
    }
    ~BoxScript() { SetMessageBoxHandler(previous_); }
    BoxScript(const BoxScript&) = delete;
    BoxScript& operator=(const BoxScript&) = delete;

    QStringList Texts() const {
        QStringList texts;
        for (const MessageBoxRequest& r : asked) texts << r.text;
        return texts;
    }

    std::deque<bool> yes;
    std::vector<MessageBoxRequest> asked;

  private:
    MessageBoxHandler previous_;
};

struct TaskSpec {
    QString date;  // "yyyymmdd" or empty
    QString time;  // "hh:nn" or empty
    QString descript;
    QString note;
    QString keys;
    bool done = false;
};

// Creates the task table in `dir` (if missing) and appends `tasks`.
inline bool WriteTasks(const QString& dir, const std::vector<TaskSpec>& tasks) {
    TodoTable table(dir);
    if (!OpenTaskTable(table)) return false;
    for (const TaskSpec& t : tasks) {
        table.Append();
        table.SetFieldText(QStringLiteral("DATE"), t.date);
        table.SetFieldText(QStringLiteral("TIME"), t.time);
        table.SetFieldText(QStringLiteral("DESCRIPT"), t.descript);
        table.SetFieldText(QStringLiteral("NOTE"), t.note);
        table.SetFieldText(QStringLiteral("KEYS"), t.keys);
        table.SetFieldLogical(QStringLiteral("DONE"), t.done);
        if (!table.Post().ok()) return false;
    }
    table.Close();
    return true;
}

inline QString DirOf(const QTemporaryDir& dir) {
    return dir.path() + QLatin1Char('/');
}

// Shows a main window on `dir` and waits until its first activation ended
// (or the window closed itself).
inline std::unique_ptr<TMainScreen> StartMainScreen(const QString& dir) {
    auto window = std::make_unique<TMainScreen>(dir);
    window->show();
    (void)QTest::qWaitFor([&] { return !window->FirstActivation || !window->isVisible(); }, 20000);
    return window;
}

inline QString Cell(const TMainScreen& w, int row, int column) {
    const QAbstractItemModel* model = w.ActiveGrid->model();
    return model->index(row, column).data().toString();
}

inline int RowCount(const TMainScreen& w) {
    return w.ActiveGrid->model()->rowCount();
}

inline int CurrentRow(const TMainScreen& w) {
    return w.ActiveGrid->selectionModel()->currentIndex().row();
}

// Column numbers of the grid as designed.
enum GridColumn { kDateColumn = 0, kTimeColumn, kTaskColumn, kDoneColumn, kKeysColumn };
