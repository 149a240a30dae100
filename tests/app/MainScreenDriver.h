#pragma once
// Driving the main window in a test: started on a temporary directory and
// waited for, and its grid read as the user sees it.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <memory>

#include "app/TMainScreen.h"
#include "store/GridColumn.h"

// Shows a main window on `dir` and waits until its first activation ended
// (or the window closed itself).
inline std::unique_ptr<TMainScreen> StartMainScreen(const QString& dir) {
    auto window = std::make_unique<TMainScreen>(dir);
    window->show();
    (void)QTest::qWaitFor([&] { return !window->FirstActivation || !window->isVisible(); }, 20000);
    return window;
}

inline QModelIndex GridIndex(const TMainScreen& w, int row, GridColumn column) {
    return w.ActiveGrid->model()->index(row, static_cast<int>(column));
}

inline QString Cell(const TMainScreen& w, int row, GridColumn column) {
    return GridIndex(w, row, column).data().toString();
}

inline int RowCount(const TMainScreen& w) {
    return w.ActiveGrid->model()->rowCount();
}

inline int CurrentRow(const TMainScreen& w) {
    return w.ActiveGrid->selectionModel()->currentIndex().row();
}
