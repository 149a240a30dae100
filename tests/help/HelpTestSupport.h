#pragma once
// Shared pieces of the help tests: the recorder of help viewer requests, and
// small windows whose controls carry the names the help tables use.

#include <QDialog>
#include <QRect>
#include <QString>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/HelpRequests.h"
#include "support/QtPrinting.h"

// Processes pending events, deferred deletes included.
void Settle();

// One control of a test window: its object name (the design name), kind,
// place, and the name of the panel holding it (null: the window).
struct ControlSpec {
    enum class Kind { Label, Edit, Memo, Check, Button, Panel, Grid };
    const char* name;
    Kind kind;
    QRect geometry;
    const char* parent = nullptr;
};

// A dialog named `name` with the given controls, in Arial 11 pixels high like
// the program's windows, shown at `topLeft` and active.
std::unique_ptr<QDialog> ShowWindow(const char* name, QSize client,
                                    const std::vector<ControlSpec>& controls,
                                    QPoint topLeft = QPoint(40, 40));
// The task editor's controls, and the main window's tool bar, bottom bar,
// grid and notes pane.
std::unique_ptr<QDialog> ShowTaskEditor(QPoint topLeft = QPoint(40, 40));
std::unique_ptr<QDialog> ShowMainScreen(QPoint topLeft = QPoint(40, 40));

// The control named `name` in `window`.
template <class T = QWidget>
T* Control(const QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return control;
}
