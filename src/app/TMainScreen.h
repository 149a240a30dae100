#pragma once
// The main window: tool bar, task grid with the note of the current task
// below it, bottom bar with Help and Exit, and the File and Help menus. It
// owns the task table components for the whole run, opens the table on its
// first activation and routes every command to the table.
//
// Keys: the window looks at every key before the focused control. Alt plus
// the marked letter of a visible button clicks it from anywhere in the window
// and beats a menu with the same letter; while the grid has the focus the
// letter alone does the same, and the grid takes no other typed characters.
// Hidden buttons do not react.

#include <QMainWindow>
#include <memory>

#include "store/FilterState.h"
#include "xbase/Status.h"

class FlatPictureButton;
class QAction;
class QFrame;
class QKeyEvent;
class QTimer;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class TaskGridModel;

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

namespace store {
class ApolloEnv1;
class TodoApollo;
class TodoTable;
}  // namespace store

class TMainScreen : public QMainWindow {
    Q_OBJECT

  public:
    // `dataDirectory` (ending in '/') holds the task table; the program passes
    // ProgramDirectory().
    explicit TMainScreen(const QString& dataDirectory, QWidget* parent = nullptr);
    ~TMainScreen() override;

    // Set until the first activation has finished: closing asks nothing and
    // resizing is not corrected.
    bool FirstActivation = true;
    // The filter state, never saved.
    store::FilterState Filter;

    store::TodoTable& Table() { return *TodoTable; }

    // Tool bar, bottom bar and menu.
    QFrame* Panel1;  // the tool bar along the top
    FlatPictureButton* Editbutton;
    FlatPictureButton* Newbutton;
    FlatPictureButton* CloneButton;
    FlatPictureButton* DeleteButton;
    FlatPictureButton* Filterbutton;
    FlatPictureButton* DoneToggleButton;
    FlatPictureButton* Printbutton;
    FlatPictureButton* CalendarButton;
    QFrame* Panel2;  // the bottom bar: Help, pointer help and Panel3
    FlatPictureButton* Helpbutton;
    FlatPictureButton* MouseHelpbutton;
    QFrame* Panel3;  // the right end of the bottom bar, holding Exit
    FlatPictureButton* ExitButton;
    QMenu* File1;                       // the "&File" menu
    QAction* RebuildIndexes1;           // File: "&Rebuild Indexes"
    QAction* eXit1;                     // File: "e&Xit"
    QMenu* Help1;                       // the "&Help" menu
    QAction* Contents1;                 // Help: "&Contents"
    QAction* mnuHelpAbout;              // Help: "&About"
    QAction* QuillonSoftwareProducts1;  // Help: "Quillon Software Products"
    // Context help: the popup texts, and the "What's this?" menu of the grid,
    // the notes pane and every button.
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;
    QAction* Whatsthis;  // its one item, "What's this?"

    // Task panel.
    QFrame* TaskPanel;
    QSplitter* oxSplit1;  // the splitter between the grid and the notes
    QTableView* ActiveGrid;
    QLabel* Panel4;  // the "  Notes" caption bar above the notes pane
    QPlainTextEdit* ActiveNotes;
    QLabel* SplashLabel1;  // the big title seen under the task panel while starting

    // What CallTaskEdit opens the task editor on.
    enum class EditMode {
        EditCurrent = 0,  // the current task
        AddNew = 1,       // a new task
    };

  public slots:
    void EditButtonClick();
    void NewButtonClick();
    void CloneButtonClick();
    void DeleteButtonClick();
    void FilterbuttonClick();
    void DoneToggleButtonClick();
    void PrintButtonClick();
    void CalendarButtonClick();
    void HelpButtonClick();
    void MouseHelpButtonClick();
    void ExitButtonClick();
    void eXit1Click();
    void RebuildIndexes1Click();
    void Contents1Click();
    void mnuHelpAboutClick();
    void QuillonSoftwareProducts1Click();

    // Re-synchronises the view on the current task and shows the task
    // buttons only when the list has one.
    void SetButtons();
    // Installs the filter expression built from the filter state and today's
    // date (forms::Today), then SetButtons.
    void SetUpFilter();
    // Narrows the "Task" column until all columns fit the grid's width.
    void AdjustGrid();
    // The task editor on the current task or on a new one; on OK the task is
    // posted, in every case the buttons are set again.
    void CallTaskEdit(EditMode mode);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // The layout, by area.
    void BuildLayout();
    void BuildButtonBars();
    QWidget* BuildTaskPanel(QWidget* client);
    void BuildMenus();
    void BuildWhatsThisMenu();
    void NameUncaptionedControls();
    void FollowTheTable();

    void FormCreate();
    void PlaceWindow();
    // Places the window again once the window manager's frame is known.
    void PlaceWhenFramed();
    // The first activation of a showing (ui/FirstActivation.h): the table is
    // opened and the list shown.
    void FormActivate();
    // Opens the task table and shows the list under the filter state: the
    // first activation and the Rebuild Indexes command. False when the table
    // could not be opened; the window is then closing.
    bool OpenAndShowList();
    void FitMaximized();
    bool FormKeyDown(QKeyEvent* key);
    bool ActiveGridKeyDown(QKeyEvent* key);
    void ActiveGridDblClick();
    void ActiveNotesDblClick();

    FlatPictureButton* AcceleratorButton(QChar letter) const;
    bool OpensButtonAccelerator(const QKeyEvent* key) const;
    void ApplyColumnWidth(int column);
    int ColumnWidth(int column) const;
    int FullyVisibleColumns() const;
    void ShowCurrentTask();
    void GridCurrentRowChanged(int row);
    void ListWalkFailed();
    // Tells the user that a change met an index that does not match the
    // tasks, and rebuilds it in the progress window (the change is then
    // made again).
    xbase::Status MendIndexForChange(const xbase::Status& why);
    // Shows a failed command's error in the application's error box.
    void ReportError(const xbase::Status& status);

    std::unique_ptr<store::TodoTable> TodoTable;
    std::unique_ptr<store::TodoApollo> TodoApollo;
    std::unique_ptr<store::ApolloEnv1> ApolloEnv1;  // the engine settings the table is seen under
    TaskGridModel* TodoDataSource;

    bool showingCurrentTask_ = false;
    bool closeWithoutQuestion_ = false;
    bool indexRepaired_ = false;   // a walk failure has had its rebuild
    bool repairingIndex_ = false;  // that rebuild is running
    // A window manager frames the window some time after it is shown; until
    // the frame is known (or it is clear there is none) the timer looks again.
    QTimer* framePoll_;
    int framePolls_ = 0;
    bool placedInFrame_ = false;
};
