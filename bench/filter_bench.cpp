// Times the task filter of the main window over a large table: SetUpFilter
// with the grid's first screen painted, for several filter states, and the
// whole Filter command (dialog shown, controls set, OK) the same way.
//
//   QT_QPA_PLATFORM=offscreen filter_bench [records] [directory]
//
// The table is generated into `directory` when it holds none (the same table
// store_bench makes) and reused by later runs. Today is fixed at 15 June 2010
// so that the date ranges select the same tasks on every run.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "TaskTableGenerator.h"
#include "app/TMainScreen.h"
#include "filter/TFilterForm.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "store/FilterExpression.h"
#include "store/ProgramDirectory.h"
#include "store/TodoTable.h"
#include "ui/FlatPictureButton.h"
#include "ui/RadioGroup.h"

namespace {

struct NamedState {
    const char* name;
    store::FilterState state;
};

const NamedState kStates[] = {
    {"done hidden", {store::kAllDates, false, ""}},
    {"next 30 days", {store::kNext30Days, true, ""}},
    {"before today, done hidden", {store::kBeforeToday, false, ""}},
    {"key garden", {store::kAllDates, true, "garden"}},
    {"next 365 days, done hidden, 2 keys", {store::kNext365Days, false, "home, work"}},
    {"40 keys, one found",
     {store::kAllDates, true,
      "k01,k02,k03,k04,k05,k06,k07,k08,k09,k10,k11,k12,"
      "k13,k14,k15,k16,k17,k18,k19,k20,k21,k22,k23,k24,"
      "k25,k26,k27,k28,k29,k30,k31,k32,k33,k34,k35,k36,"
      "k37,k38,k39,garden"}},
    {"no task matches", {store::kAllDates, true, "nowhere"}},
};

void WaitForAllRows(TMainScreen& w) {
    while (!w.Table().RowsComplete()) QApplication::processEvents();
}

// Prints the time taken to the first screen, then waits for the rest of the
// rows to count them.
void Report(const char* what, const char* state, const QElapsedTimer& timer, TMainScreen& w) {
    const double ms = timer.nsecsElapsed() / 1e6;
    WaitForAllRows(w);
    std::printf("%-25s %-35s %8.3f ms  (%d tasks listed)\n", what, state, ms, w.Table().RowCount());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    forms::SetTodaySource([] { return QDate(2010, 6, 15); });

    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString dir = (argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : store::ProgramDirectory() + QString("tasks%1").arg(records)) +
                        '/';
    QDir().mkpath(dir);
    if (!QFileInfo::exists(dir + "ERRAN.DBF") && !GenerateTaskTable(dir, records)) {
        std::printf("could not generate the table in %s\n", qPrintable(dir));
        return 1;
    }

    TMainScreen w(dir);
    w.show();
    while (w.FirstActivation && w.isVisible()) QApplication::processEvents();
    if (!w.isVisible()) {
        std::printf("the table in %s could not be opened\n", qPrintable(dir));
        return 1;
    }
    WaitForAllRows(w);
    QElapsedTimer timer;

    // The list keeps the current task in view when it is still listed (else
    // the next one listed after its place), so the rows up to its place are
    // read before the first screen: each state is timed from the unfiltered
    // list with the first task current and with the middle one current.
    const auto placeCurrent = [&](bool middle) {
        w.Filter = store::FilterState();
        w.SetUpFilter();
        WaitForAllRows(w);
        if (middle)
            w.Table().GotoRow(w.Table().RowCount() / 2);
        else
            w.Table().First();
        w.SetButtons();
    };

    // SetUpFilter alone: expression built and installed, buttons set, the
    // grid's first screen painted.
    for (const bool middle : {false, true}) {
        for (const NamedState& s : kStates) {
            placeCurrent(middle);
            w.Filter = s.state;
            timer.start();
            w.SetUpFilter();
            w.ActiveGrid->viewport()->repaint();
            Report(middle ? "SetUpFilter, middle" : "SetUpFilter, first", s.name, timer, w);
        }
    }

    // The whole command: the dialog is created, filled, shown, answered as
    // soon as it is up, and the filter applied.
    for (const bool middle : {false, true}) {
        for (const NamedState& s : kStates) {
            placeCurrent(middle);
            QTimer::singleShot(0, [&] {
                auto* form = qobject_cast<TFilterForm*>(QApplication::activeModalWidget());
                if (!form) return;
                form->DateFilter->SetItemIndex(s.state.FilterDateIndex);
                form->IncludeDone->setChecked(s.state.FilterIncludeDone);
                form->KeyWords->setText(s.state.FilterKeys);
                form->OKButton->click();
            });
            timer.start();
            w.Filterbutton->click();
            w.ActiveGrid->viewport()->repaint();
            Report(middle ? "Filter command, middle" : "Filter command, first", s.name, timer, w);
        }
    }
    return 0;
}
