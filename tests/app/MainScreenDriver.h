#pragma once
// Driving the main window in a test: started on a temporary directory and
// waited for, and its grid read as the user sees it.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include "app/TMainScreen.h"
#include "edit/TTaskEditor.h"
#include "store/GridColumn.h"
#include "support/ModalDriver.h"

// Shows a main window on `dir` and waits until its first activation ended
// (or the window closed itself).
inline std::unique_ptr<TMainScreen> StartMainScreen(const QString& dir) {
    auto window = std::make_unique<TMainScreen>(dir);
    window->show();
    (void)QTest::qWaitFor([&] { return !window->FirstActivation || !window->isVisible(); }, 20000);
    return window;
}

inline QModelIndex GridIndex(const TMainScreen& w, int row, store::GridColumn column) {
    return w.ActiveGrid->model()->index(row, static_cast<int>(column));
}

inline QString Cell(const TMainScreen& w, int row, store::GridColumn column) {
    return GridIndex(w, row, column).data().toString();
}

inline int RowCount(const TMainScreen& w) {
    return w.ActiveGrid->model()->rowCount();
}

inline int CurrentRow(const TMainScreen& w) {
    return w.ActiveGrid->selectionModel()->currentIndex().row();
}

// Runs `action` (a click, a key) and, when it opens the task editor, `steps`
// on it; the editor is cancelled afterwards if still open. False when no
// editor opened.
inline bool InTaskEditor(const std::function<void()>& action,
                         const std::function<void(TTaskEditor&)>& steps) {
    return InModalDialog<TTaskEditor>(action, [&](TTaskEditor& editor) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        steps(editor);
        if (editor.isVisible()) editor.CancelButton->click();
    });
}

// "Editing Task: <description>" or "Adding Task: <description>" for the task
// editor that `action` opens (then cancelled), "" when none opens.
inline QString EditorOpenedBy(const std::function<void()>& action) {
    QString seen;
    InTaskEditor(action, [&](TTaskEditor& editor) {
        seen = editor.TaskLabel->text() + QStringLiteral(": ") + editor.Task->text();
    });
    return seen;
}
