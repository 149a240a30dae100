#pragma once
// The print setup dialog: the list title (remembered in ERRAN.INI beside the
// program), three options for one visit (notes, check boxes, double spacing,
// unchecked at every opening), and the runs: Print Now (through the print
// dialog), Preview, and Printer Setup (paper and orientation for the rest of
// the program's run). Each of the three first checks that a printer is
// installed. The dialog stays open after a run, so several runs can follow;
// Cancel (or Escape) saves the title and closes it.
//
// A run (DoPrint) walks the tasks the main window lists, under its filter and
// in its order, on the main window's task view: the view's controls are
// frozen while it runs, and afterwards the task that was current is current
// again.
//
// REQUIRES: `table` is open and outlives the dialog; GUI thread.

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace store {
class TodoTable;
}  // namespace store

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

namespace print {

class TReportSetup : public QDialog {
    Q_OBJECT

  public:
    // `programDirectory`: where the settings file ERRAN.INI is kept.
    TReportSetup(store::TodoTable& table, const QString& programDirectory,
                 QWidget* parent = nullptr);

    // True while a run started by Print Now is prepared, false for Preview.
    bool PrintToPaper = false;

    QFrame* ReportContentsPanel;
    QLabel* ReportContentsLabel;
    QCheckBox* PrintMemoBox;
    QCheckBox* PrintCheckBox;
    QCheckBox* DoubleSpace;
    QLabel* TitleFieldLabel;
    QLineEdit* TitleField;
    QPushButton* PrintNow;
    QPushButton* PreviewButton;
    QPushButton* PrintSetup;
    QPushButton* HelpButton;
    QPushButton* MouseHelpButton;
    QPushButton* CancelButton;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

    // The title from the settings file ("Errandor" when none is stored).
    void LoadPreferences();
    // Stores the title; a file that cannot be written is reported in the
    // application's error box.
    void SavePreferences();
    // One print or preview run with the dialog's title and options.
    void DoPrint();

  public slots:
    void PrintNowClick();
    void PreviewButtonClick();
    void PrintSetupClick();
    void CancelButtonClick();
    void HelpButtonClick();
    void MouseHelpButtonClick();

  protected:
    // Escape and closing the window are Cancel.
    void reject() override;

  private:
    // False, after telling the user, when no printer is installed.
    bool PrinterInstalled();

    store::TodoTable& table_;
    QString iniPath_;
};

}  // namespace print
