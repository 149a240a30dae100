// Small windows with named controls for the help tests.

#include "HelpTestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Runs three rounds because handling one round's events, such as a close or a deleteLater, can
// post more events or deletes that a single pass would leave pending. DeferredDelete is sent
// explicitly because processEvents by itself may leave deleteLater requests undelivered.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Controls are built in list order, and a named parent is found by object name through Control, so
// a panel must come before anything placed in it, or Control throws. Geometry is relative to the
// parent. For example, ExitButton at (14,4) in Panel3, which is at (503,0) in Panel2, which is at
// (0,362), lands at (517,366) in the window.
std::unique_ptr<QDialog> ShowWindow(const char* name, QSize client,
                                    const std::vector<ControlSpec>& controls, QPoint topLeft) {
    auto window = std::make_unique<QDialog>();
    window->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    window->setFont(font);
    window->resize(client);
    window->move(topLeft);
    for (const ControlSpec& wanted : controls) {
        // A null parent name puts the control straight on the window.
        QWidget* parent = wanted.parent ? Control(*window, wanted.parent) : window.get();
        // The name doubles as the visible caption of labels, check boxes and buttons.
        const QString text = QString::fromLatin1(wanted.name);
        // Every Kind enumerator is handled below, so control is always set before it is used.
        QWidget* control = nullptr;
        switch (wanted.kind) {
            case ControlSpec::Kind::Label:
                control = new QLabel(text, parent);
                break;
            case ControlSpec::Kind::Edit:
                control = new QLineEdit(parent);
                break;
            case ControlSpec::Kind::Memo:
                control = new QPlainTextEdit(parent);
                break;
            case ControlSpec::Kind::Check:
                control = new QCheckBox(text, parent);
                break;
            case ControlSpec::Kind::Button:
                control = new QPushButton(text, parent);
                break;
            case ControlSpec::Kind::Panel: {
                auto* panel = new QFrame(parent);
                panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
                control = panel;
                break;
            }
            case ControlSpec::Kind::Grid:
                control = new QTableView(parent);
                break;
        }
        // The object name, not the caption, is what Control and the help lookups search for.
        control->setObjectName(text);
        control->setGeometry(wanted.geometry);
    }
    window->show();
    window->activateWindow();
    // Showing and activating do not guarantee that the window system has made the window active. A
    // test that drives keys or mouse help at an inactive window would misbehave, so this fails
    // loudly instead.
    if (!QTest::qWaitForWindowActive(window.get())) throw std::runtime_error("window not active");
    return window;
}

std::unique_ptr<QDialog> ShowTaskEditor(QPoint topLeft) {
    using K = ControlSpec::Kind;
    // The names match the ones the task editor's help tables use, so lookups and popups resolve
    // against these controls.
    return ShowWindow("TaskEditor", QSize(373, 345),
                      {
                          {"TaskLabel", K::Label, QRect(14, 9, 120, 14)},
                          {"Task", K::Edit, QRect(14, 30, 258, 21)},
                          {"IsDone", K::Check, QRect(296, 29, 52, 17)},
                          {"KeyWordsLabel", K::Label, QRect(15, 71, 80, 14)},
                          {"KeyWords", K::Edit, QRect(13, 90, 333, 21)},
                          {"DateEditLabel", K::Label, QRect(14, 133, 120, 14)},
                          {"DateEdit", K::Edit, QRect(14, 149, 66, 21)},
                          {"CalendarButton", K::Button, QRect(93, 148, 24, 24)},
                          {"DateFormat", K::Label, QRect(15, 176, 120, 14)},
                          {"TimeEditLabel", K::Label, QRect(246, 132, 120, 14)},
                          {"TimeEdit", K::Edit, QRect(277, 151, 71, 21)},
                          {"TimeFormat", K::Label, QRect(276, 174, 80, 14)},
                          {"NotesLabel", K::Label, QRect(14, 203, 80, 14)},
                          {"Notes", K::Memo, QRect(14, 219, 334, 60)},
                          {"OKButton", K::Button, QRect(14, 295, 66, 33)},
                          {"HelpButton", K::Button, QRect(119, 295, 78, 33)},
                          {"MouseHelpButton", K::Button, QRect(204, 296, 32, 33)},
                          {"CancelButton", K::Button, QRect(279, 294, 72, 33)},
                      },
                      topLeft);
}

std::unique_ptr<QDialog> ShowMainScreen(QPoint topLeft) {
    using K = ControlSpec::Kind;
    // Panel3 follows Panel2 because it sits inside it, and every button follows the panel that
    // holds it, as ShowWindow requires.
    std::vector<ControlSpec> controls = {
        {"Panel1", K::Panel, QRect(0, 0, 602, 39)},
        {"Panel2", K::Panel, QRect(0, 362, 602, 43)},
        {"Panel3", K::Panel, QRect(503, 0, 99, 43), "Panel2"},
        {"ActiveGrid", K::Grid, QRect(0, 39, 602, 200)},
        {"ActiveNotes", K::Memo, QRect(0, 250, 602, 110)},
        {"Helpbutton", K::Button, QRect(13, 4, 69, 32), "Panel2"},
        {"MouseHelpbutton", K::Button, QRect(89, 4, 33, 32), "Panel2"},
        {"ExitButton", K::Button, QRect(14, 4, 69, 32), "Panel3"},
    };
    // These are placed left to right in Panel1, in this order.
    const char* const toolBar[] = {"Editbutton",   "Newbutton",     "CloneButton",
                                   "DeleteButton", "Filterbutton",  "DoneToggleButton",
                                   "Printbutton",  "CalendarButton"};
    // Each button is 69 wide with a 2-pixel gap, so the step is 71. The first sits at x=11 and the
    // eighth at 11+7*71=508, ending at 577, inside the 602-wide panel.
    int left = 11;
    for (const char* name : toolBar) {
        controls.push_back({name, K::Button, QRect(left, 3, 69, 32), "Panel1"});
        left += 71;
    }
    return ShowWindow("MainScreen", QSize(602, 405), controls, topLeft);
}
