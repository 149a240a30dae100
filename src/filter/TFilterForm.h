#pragma once
// The filter dialog, "Task Filter": a date range, key words and whether tasks
// marked done are listed. It edits a FilterState and touches no table; the
// main window fills it from its filter state, shows it and, after OK, takes
// the state back and installs the filter.
//
// OK closes with Accepted only when every character of the key words can be
// stored in the task file: a key holding one that cannot could never match,
// so the dialog names those characters and stays open with the text as
// typed. Reset chooses all dates, ticks "Include tasks marked Done", empties
// the key words and closes with Accepted. Cancel and Esc close with Rejected.

#include <QDialog>

#include "store/FilterState.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

class TFilterForm : public QDialog {
    Q_OBJECT

  public:
    explicit TFilterForm(QWidget* parent = nullptr);

    // Puts `state` into the controls: the date range's item, the tick and the
    // key words as typed.
    void ShowState(const store::FilterState& state);
    // The state the controls hold now.
    store::FilterState ChosenState() const;

    RadioGroup* DateFilter;  // the seven date ranges, in FilterDateIndex order
    QGroupBox* KeysBox;
    QLineEdit* KeyWords;
    QLabel* Label3;  // "(separate keys with commas)" under the key words
    QCheckBox* IncludeDone;
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QPushButton* MouseHelpButton;
    QPushButton* ResetButton;
    QPushButton* CancelButton;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

  public slots:
    void OKButtonClick();
    void ResetButtonClick();
    void HelpButtonClick();
    void MouseHelpButtonClick();
};
