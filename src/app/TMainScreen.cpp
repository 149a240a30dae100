#include "app/TMainScreen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "app/OpenTaskTableInteractive.h"
#include "app/TAskRebuild.h"
#include "app/TRebuildInd.h"
#include "app/TSplashform.h"
#include "app/TaskGridModel.h"
#include "edit/TDateSelector.h"
#include "edit/TTaskEditor.h"
#include "filter/TFilterForm.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "print/TReportSetup.h"
#include "store/ApolloEnv1.h"
#include "store/FilterExpression.h"
#include "store/TaskCommands.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "ui/ButtonPictures.h"
#include "ui/DesignedColours.h"
#include "ui/FirstActivation.h"
#include "ui/FlatPictureButton.h"
#include "ui/Fonts.h"
#include "ui/MessageBoxes.h"
#include "ui/Placement.h"
#include "ui/ProgramIcon.h"

namespace {

// Texts shown by this window.
const char* const kCaption = "Errandor";
const char* const kSplashText = "Errandor for Windows";
const char* const kNotesCaption = "  Notes";
const char* const kGridName = "Tasks";
const char* const kExitQuestion = "Exit program?";
const char* const kDeleteQuestion = "Delete this task? ";
const char* const kCloneQuestion = "Clone this task?";
const char* const kRebuildDone = "Done!";
const char* const kNoteUnreadable = "This note could not be read: ";
const char* const kListUnreadable = "The list of tasks could not be read to its end:\n%1";
const char* const kIndexRebuiltNow = "\n\nThe indexes will be rebuilt now.";
const char* const kIndexMismatch = "The index does not match the tasks:\n%1";
const char* const kChangeSavedAfter =
    "\n\nThe indexes will be rebuilt now, and the change will then be saved.";
const char* const kIndexStillDamaged =
    "\n\nThe list shows the tasks read before the fault. Rebuild Indexes on the File menu "
    "may mend it.";

// Window and layout sizes in pixels.
constexpr int kOuterWidth = 610;
constexpr int kOuterHeight = 450;
constexpr int kToolBarHeight = 39;
constexpr int kBottomBarHeight = 43;
constexpr int kExitPanelWidth = 99;
constexpr int kSplitterBar = 4;
constexpr int kGridPaneHeight = 208;
constexpr int kNotesCaptionHeight = 22;
constexpr int kMaxTaskNarrowing = 150;

QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow shadow) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setLineWidth(1);
    return panel;
}

}  // namespace

TMainScreen::TMainScreen(const QString& dataDirectory, QWidget* parent)
    : QMainWindow(parent),
      TodoTable(std::make_unique<store::TodoTable>(dataDirectory)),
      TodoApollo(std::make_unique<store::TodoApollo>(*TodoTable)),
      ApolloEnv1(std::make_unique<store::ApolloEnv1>()) {
    setObjectName(QStringLiteral("MainScreen"));
    TodoDataSource = new TaskGridModel(*TodoTable, this);
    framePoll_ = new QTimer(this);
    framePoll_->setInterval(50);
    connect(framePoll_, &QTimer::timeout, this, [this] {
        ++framePolls_;
        PlaceWhenFramed();
    });
    BuildLayout();
    FormCreate();
    CallOnFirstActivation(this, [this] { FormActivate(); });
}

TMainScreen::~TMainScreen() {
    qApp->removeEventFilter(this);
    // The views and their model go before the table they show.
    TodoTable->disconnect(this);
    delete centralWidget();
    delete TodoDataSource;
}

void TMainScreen::BuildLayout() {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(ProgramIcon());
    KeepDesignedColours(this, WindowFace::Silver);
    setFont(WindowFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    // Created first so that it lies under the task panel: seen only while the
    // panel is hidden, that is while the window starts.
    SplashLabel1 = new QLabel(QString::fromUtf8(kSplashText), client);
    SplashLabel1->setObjectName(QStringLiteral("SplashLabel1"));
    SplashLabel1->setFont(DesignFont(kTimesNewRoman, 48, FontStyle::BoldItalic));
    SplashLabel1->setAlignment(Qt::AlignCenter);
    SplashLabel1->setWordWrap(true);
    SplashLabel1->setGeometry(108, 117, 390, 120);

    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = MakePanel(client, "Panel1", QFrame::Raised);
    Panel1->setFixedHeight(kToolBarHeight);
    column->addWidget(Panel1);
    column->addWidget(BuildTaskPanel(client), 1);
    Panel2 = MakePanel(client, "Panel2", QFrame::Raised);
    Panel2->setFixedHeight(kBottomBarHeight);
    column->addWidget(Panel2);
    BuildButtonBars();

    BuildMenus();
    BuildWhatsThisMenu();
    NameUncaptionedControls();
    FollowTheTable();
}

// The tool bar's eight buttons and the bottom bar's three, as designed.
void TMainScreen::BuildButtonBars() {
    auto* bottomLayout = new QHBoxLayout(Panel2);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    Panel3 = new QFrame(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(kExitPanelWidth);
    bottomLayout->addWidget(Panel3);

    struct FlatButton {
        FlatPictureButton** button;
        const char* name;
        const char* caption;
        pictures::Picture picture;
        QFrame* panel;
        int left;
        int top;
        int width;
        void (TMainScreen::*click)();
    };
    const FlatButton buttons[] = {
        {&Editbutton, "Editbutton", "&Edit", pictures::Edit, Panel1, 11, 3, 69,
         &TMainScreen::EditButtonClick},
        {&Newbutton, "Newbutton", "&New", pictures::New, Panel1, 82, 3, 69,
         &TMainScreen::NewButtonClick},
        {&CloneButton, "CloneButton", "&Clone", pictures::Clone, Panel1, 152, 3, 69,
         &TMainScreen::CloneButtonClick},
        {&DeleteButton, "DeleteButton", "&Delete", pictures::Delete, Panel1, 223, 3, 69,
         &TMainScreen::DeleteButtonClick},
        {&Filterbutton, "Filterbutton", "&Filter", pictures::Filter, Panel1, 293, 3, 69,
         &TMainScreen::FilterbuttonClick},
        {&DoneToggleButton, "DoneToggleButton", "D&one", pictures::Done, Panel1, 364, 3, 69,
         &TMainScreen::DoneToggleButtonClick},
        {&Printbutton, "Printbutton", "&Print", pictures::Print, Panel1, 434, 3, 69,
         &TMainScreen::PrintButtonClick},
        {&CalendarButton, "CalendarButton", "Ca&lendar", pictures::Calendar, Panel1, 505, 3, 68,
         &TMainScreen::CalendarButtonClick},
        {&Helpbutton, "Helpbutton", "&Help", pictures::Help, Panel2, 13, 4, 69,
         &TMainScreen::HelpButtonClick},
        {&MouseHelpbutton, "MouseHelpbutton", "", pictures::MouseHelp, Panel2, 89, 4, 33,
         &TMainScreen::MouseHelpButtonClick},
        {&ExitButton, "ExitButton", "E&xit", pictures::Exit, Panel3, 14, 4, 69,
         &TMainScreen::ExitButtonClick},
    };
    for (const FlatButton& b : buttons) {
        *b.button =
            new FlatPictureButton(QString::fromUtf8(b.caption), pictures::Icon(b.picture), b.panel);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        (*b.button)->setGeometry(b.left, b.top, b.width, 32);
        connect(*b.button, &QAbstractButton::clicked, this, b.click);
    }
}

// The task panel fills what the two bars leave; it stays hidden until the
// table is open. The grid sits above the splitter's bar, the notes below.
QWidget* TMainScreen::BuildTaskPanel(QWidget* client) {
    auto* middle = new QWidget(client);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    TaskPanel = MakePanel(middle, "TaskPanel", QFrame::Sunken);
    TaskPanel->setAutoFillBackground(true);
    middleLayout->addWidget(TaskPanel);

    auto* taskLayout = new QVBoxLayout(TaskPanel);
    taskLayout->setContentsMargins(2, 2, 2, 2);
    oxSplit1 = new QSplitter(Qt::Vertical, TaskPanel);
    oxSplit1->setObjectName(QStringLiteral("oxSplit1"));
    oxSplit1->setHandleWidth(kSplitterBar);
    oxSplit1->setOpaqueResize(false);
    oxSplit1->setChildrenCollapsible(false);
    taskLayout->addWidget(oxSplit1);

    ActiveGrid = new QTableView(oxSplit1);
    ActiveGrid->setObjectName(QStringLiteral("ActiveGrid"));
    ActiveGrid->setFont(WindowFont());
    ActiveGrid->setModel(TodoDataSource);
    ActiveGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ActiveGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ActiveGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ActiveGrid->setShowGrid(true);
    ActiveGrid->setWordWrap(false);
    // Cells clip their text like the titles do; an ellipsis would hide the
    // end of a time that just fits.
    ActiveGrid->setTextElideMode(Qt::ElideNone);
    ActiveGrid->setTabKeyNavigation(true);
    ActiveGrid->setCornerButtonEnabled(false);
    ActiveGrid->verticalHeader()->hide();
    ActiveGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ActiveGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(ActiveGrid->font()).height() +
                                                        4);
    QHeaderView* titles = ActiveGrid->horizontalHeader();
    titles->setFont(WindowFont());
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setTextElideMode(Qt::ElideNone);
    titles->setMinimumSectionSize(8);
    // Black on white, the selection navy also when the grid does not have the
    // focus: the window's designed colours, inherited.
    for (int c = 0; c < TodoDataSource->columnCount(); ++c) ApplyColumnWidth(c);

    auto* lowerPane = new QWidget(oxSplit1);
    auto* lowerLayout = new QVBoxLayout(lowerPane);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    Panel4 = new QLabel(QString::fromUtf8(kNotesCaption), lowerPane);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(kNotesCaptionHeight);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lowerLayout->addWidget(Panel4);
    ActiveNotes = new QPlainTextEdit(lowerPane);
    ActiveNotes->setObjectName(QStringLiteral("ActiveNotes"));
    ActiveNotes->setReadOnly(true);
    ActiveNotes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ActiveNotes->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ActiveNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ActiveNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ActiveNotes->setFont(WindowFont());
    lowerLayout->addWidget(ActiveNotes);

    oxSplit1->addWidget(ActiveGrid);
    oxSplit1->addWidget(lowerPane);
    oxSplit1->setStretchFactor(0, 0);
    oxSplit1->setStretchFactor(1, 1);
    oxSplit1->setSizes({kGridPaneHeight, 1000});
    TaskPanel->hide();
    return middle;
}

// The File and Help menus; no entry has a shortcut key.
void TMainScreen::BuildMenus() {
    QMenuBar* MainMenu1 = menuBar();  // the main menu bar
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    struct MenuEntry {
        QMenu* menu;
        QAction** action;  // nullptr for a separator
        const char* name;
        const char* caption;
        void (TMainScreen::*click)();
    };
    const MenuEntry entries[] = {
        {File1, &RebuildIndexes1, "RebuildIndexes1", "&Rebuild Indexes",
         &TMainScreen::RebuildIndexes1Click},
        {File1, nullptr, "N1", "", nullptr},
        {File1, &eXit1, "eXit1", "e&Xit", &TMainScreen::eXit1Click},
        {Help1, &Contents1, "Contents1", "&Contents", &TMainScreen::Contents1Click},
        {Help1, &mnuHelpAbout, "mnuHelpAbout", "&About", &TMainScreen::mnuHelpAboutClick},
        {Help1, nullptr, "N2", "", nullptr},
        {Help1, &QuillonSoftwareProducts1, "QuillonSoftwareProducts1", "Quillon Software Products",
         &TMainScreen::QuillonSoftwareProducts1Click},
    };
    for (const MenuEntry& e : entries) {
        QAction* action = e.action ? e.menu->addAction(QString::fromUtf8(e.caption), this, e.click)
                                   : e.menu->addSeparator();
        action->setObjectName(QString::fromLatin1(e.name));
        if (e.action) *e.action = action;
    }
    // A menu is a window of its own on the screen: it keeps the designed
    // colours too.
    for (QMenu* menu : {File1, Help1}) KeepDesignedColours(menu);
}

// The popup texts, and the right-click menu of the grid, the notes pane and
// every button.
void TMainScreen::BuildWhatsThisMenu() {
    PopupHelp1 = new help::PopupHelp(this, help::MainScreenHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
    Whatsthis = WhatsThisMenu->Item();
}

// What a screen reader calls the controls without a caption of their own (the
// others go by their captions): the notes pane by the caption above it, the
// pointer-help button by its picture, the grid by what it lists (its role
// says it is a table; its "What's this?" text describes it).
void TMainScreen::NameUncaptionedControls() {
    Panel4->setBuddy(ActiveNotes);
    MouseHelpbutton->setAccessibleName(pictures::Meaning(pictures::MouseHelp));
    ActiveGrid->setAccessibleName(QString::fromUtf8(kGridName));
}

// The grid follows the table's current task and the table follows the row the
// user picks. The table announces the current task after every change of its
// rows, when its state is complete again.
void TMainScreen::FollowTheTable() {
    connect(TodoTable.get(), &store::TodoTable::currentChanged, this,
            [this] { ShowCurrentTask(); });
    connect(TodoTable.get(), &store::TodoTable::columnWidthChanged, this,
            [this](int column) { ApplyColumnWidth(column); });
    // Told from inside a read of the rows: acted on once that read is over.
    connect(
        TodoTable.get(), &store::TodoTable::walkFailed, this, [this] { ListWalkFailed(); },
        Qt::QueuedConnection);
    // What the checks of a trusted open mend (from the event loop, once the
    // first rows are shown) is told as the open's notices are.
    connect(TodoTable.get(), &store::TodoTable::openChecksMended, this,
            [this](const QStringList& notices) {
                InfoBox(notices.join(QLatin1Char('\n')));
                SetButtons();
            });
    connect(ActiveGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) GridCurrentRowChanged(current.row());
            });

    ActiveGrid->viewport()->installEventFilter(this);
    ActiveNotes->viewport()->installEventFilter(this);
    // Key preview: every key of this window passes eventFilter first.
    qApp->installEventFilter(this);
}

void TMainScreen::FormCreate() {
    // The engine stores its system properties; they have no effect of their own.
    TodoApollo->SysProp(store::kSysPropBeforeFirstOpen, 0);
    ApolloEnv1->Apply(*TodoApollo);
    // The user's regional formats are read once, now; every window then works
    // in the fixed set unless a dialog holds forms::UserFormatsActive.
    (void)forms::UserFormats();
    FirstActivation = true;
    PlaceWindow();
    Filter = store::FilterState();
    help::SetApplicationHelpFile(QString::fromLatin1(help::kApplicationHelpFileName));
    SetMainWindow(this);
}

// Outer size 610 x 450, frame included; top left corner on a 640 x 480
// screen, else the outer frame centred. Called again once the window manager
// has framed the shown window.
void TMainScreen::PlaceWindow() {
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    const QSize outer = size() + frameExtra;
    if (outer.width() != kOuterWidth || outer.height() != kOuterHeight)
        resize(QSize(kOuterWidth, kOuterHeight) - frameExtra);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    if (area.width() == 640 && area.height() == 480) {
        move(area.topLeft());
    } else {
        move(area.left() + (area.width() - kOuterWidth) / 2,
             area.top() + (area.height() - kOuterHeight) / 2);
    }
}

// The frame's extents arrive from the window manager after the window is
// mapped, and the first activation may run before. Looked for at each move
// (the frame's arrival moves the client area) and by the timer for ten seconds (a loaded desktop
// can take that long); a window without a frame (no window manager) keeps its first placing.
void TMainScreen::PlaceWhenFramed() {
    if (placedInFrame_) return;
    constexpr int kPollsBeforeGivingUp = 200;
    const bool framed = frameGeometry().size() != geometry().size();
    if (!framed && framePolls_ < kPollsBeforeGivingUp) return;
    placedInFrame_ = true;
    framePoll_->stop();
    if (!framed) return;
    PlaceWindow();
    // The grid got its width before the frame was known.
    if (!FirstActivation) AdjustGrid();
}

void TMainScreen::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placedInFrame_) framePoll_->start();
}

void TMainScreen::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) PlaceWhenFramed();
}

void TMainScreen::FormActivate() {
    update();
    if (!FirstActivation) return;

    PlaceWhenFramed();
    if (!OpenAndShowList()) return;
    TaskPanel->show();
    // The columns are fitted to the grid's real width, which it has only once
    // shown; nothing is painted in between.
    AdjustGrid();
    ActiveGrid->setFocus();
    FirstActivation = false;
}

bool TMainScreen::OpenAndShowList() {
    QPointer<TMainScreen> alive(this);
    TodoTable->SetTag(-1);
    // A change that meets a stale index is told and mended in the progress
    // window.
    const auto mender = [this](store::TodoTable&, const xbase::Status& why) {
        return MendIndexForChange(why);
    };
    if (!OpenTaskTableInteractive(*TodoTable, mender)) {
        // The table is closed: nothing is left to ask about.
        closeWithoutQuestion_ = true;
        close();
        return false;
    }
    TodoTable->SetTag(0);
    QCoreApplication::processEvents();
    if (!alive) return false;
    SetUpFilter();
    QCoreApplication::processEvents();
    if (!alive) return false;
    SetButtons();
    return true;
}

void TMainScreen::closeEvent(QCloseEvent* event) {
    if (FirstActivation || closeWithoutQuestion_ || ConfirmBox(QString::fromUtf8(kExitQuestion))) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainScreen::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!FirstActivation) FitMaximized();
}

// Keeps the bottom bar on the screen when the maximised window is taller
// (or wider) than the screen's full-screen client area. One call corrects one
// dimension; the resize it causes corrects the other.
void TMainScreen::FitMaximized() {
    if (!isMaximized()) return;
    QScreen* screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    const QSize frameExtra = outer.size() - size();
    if (area.height() < outer.height()) {
        resize(width(), area.height() - frameExtra.height());
        move(outer.left(), area.top());
    } else if (area.width() < outer.width()) {
        resize(area.width() - frameExtra.width(), height());
        move(area.left(), outer.top());
    }
}

// ---- Grid and notes pane -------------------------------------------------

int TMainScreen::ColumnWidth(int column) const {
    if (column < 0 || column >= store::kGridColumnCount) return 0;
    const store::TodoTable::FieldDef& def =
        TodoTable->ColumnField(static_cast<store::GridColumn>(column));
    const QFontMetrics cells(ActiveGrid->font());
    const QFontMetrics titles(ActiveGrid->horizontalHeader()->font());
    const int width = def.displayWidth * cells.horizontalAdvance(QLatin1Char('0')) + 4;
    return std::max(width, titles.horizontalAdvance(def.displayLabel) + 4);
}

void TMainScreen::ApplyColumnWidth(int column) {
    ActiveGrid->setColumnWidth(column, ColumnWidth(column));
}

// Columns fully visible from the leftmost shown column, in visual order.
int TMainScreen::FullyVisibleColumns() const {
    const QHeaderView* header = ActiveGrid->horizontalHeader();
    const int viewportWidth = ActiveGrid->viewport()->width();
    const int leftmost = header->visualIndexAt(0);
    if (leftmost < 0) return 0;
    int last = leftmost - 1;
    for (int visual = leftmost; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->sectionViewportPosition(logical) + header->sectionSize(logical) > viewportWidth)
            break;
        last = visual;
    }
    return last - leftmost + 1;
}

void TMainScreen::AdjustGrid() {
    // The scroll bars settle first: they decide the width left for columns.
    ActiveGrid->doItemsLayout();
    int count = 0;
    while (TodoDataSource->columnCount() > FullyVisibleColumns()) {
        const int width = TodoTable->ColumnField(store::GridColumn::Task).displayWidth;
        TodoTable->SetColumnDisplayWidth(store::GridColumn::Task, std::max(0, width - 1));
        ActiveGrid->doItemsLayout();
        if (++count >= kMaxTaskNarrowing) break;
    }
}

// A walk met an index entry that leads nowhere, after the table had opened
// (an open mends that itself): the user is told, and the index is rebuilt
// once. Should the rebuilt index fail too, the list stays as far as it was
// read, and the user may rebuild again from the File menu.
void TMainScreen::ListWalkFailed() {
    const xbase::Status failure = TodoTable->WalkFailure();
    if (failure.ok() || !TodoTable->Active() || repairingIndex_) return;  // mended meanwhile
    if (QApplication::activeModalWidget()) {
        // A dialog (a print run, say) may be reading the list: the index is
        // rebuilt once it has closed.
        QTimer::singleShot(100, this, [this] { ListWalkFailed(); });
        return;
    }
    const QString text =
        QString::fromUtf8(kListUnreadable).arg(QString::fromStdString(failure.message()));
    if (indexRepaired_) {
        PlainMessageBox(text + QString::fromUtf8(kIndexStillDamaged));
        return;
    }
    PlainMessageBox(text + QString::fromUtf8(kIndexRebuiltNow));
    indexRepaired_ = true;
    repairingIndex_ = true;
    (void)RunIndexRebuild(*TodoTable, false);
    repairingIndex_ = false;
    SetButtons();
}

xbase::Status TMainScreen::MendIndexForChange(const xbase::Status& why) {
    PlainMessageBox(QString::fromUtf8(kIndexMismatch).arg(QString::fromStdString(why.message())) +
                    QString::fromUtf8(kChangeSavedAfter));
    repairingIndex_ = true;
    const xbase::Status rebuilt = RunIndexRebuild(*TodoTable, false);
    repairingIndex_ = false;
    return rebuilt;
}

void TMainScreen::ShowCurrentTask() {
    if (TodoDataSource->Changing()) return;
    const int row = TodoTable->CurrentRow();
    showingCurrentTask_ = true;
    if (row >= 0 && row < TodoDataSource->rowCount()) {
        const int column = std::max(0, ActiveGrid->currentIndex().column());
        const QModelIndex index = TodoDataSource->index(row, column);
        if (ActiveGrid->currentIndex() != index)
            ActiveGrid->setCurrentIndex(index);
        else if (!ActiveGrid->selectionModel()->isRowSelected(row, QModelIndex()))
            ActiveGrid->selectRow(row);
        // A note that cannot be read shows why, greyed, in place of the note.
        store::Task task;
        const xbase::Status read = TodoTable->ReadCurrentTask(&task);
        ActiveNotes->setPlainText(task.note);
        ActiveNotes->setPlaceholderText(read.ok() ? QString()
                                                  : QString::fromUtf8(kNoteUnreadable) +
                                                        QString::fromStdString(read.message()));
    } else {
        ActiveGrid->selectionModel()->clear();
        ActiveNotes->clear();
        ActiveNotes->setPlaceholderText(QString());
    }
    showingCurrentTask_ = false;
}

void TMainScreen::GridCurrentRowChanged(int row) {
    if (showingCurrentTask_ || TodoDataSource->Changing()) return;
    if (row != TodoTable->CurrentRow()) TodoTable->GotoRow(row);
}

void TMainScreen::ActiveGridDblClick() {
    // After a calendar jump past the last task the table is at its end with
    // the last task still highlighted: that is the task a double-click means.
    if (TodoTable->IsEmpty() || TodoTable->CurrentRow() < 0) return;
    if (ActiveGrid->currentIndex().column() == static_cast<int>(store::GridColumn::Done))
        DoneToggleButton->click();
    else
        Editbutton->click();
}

void TMainScreen::ActiveNotesDblClick() {
    ActiveGridDblClick();
}

// ---- Keys ----------------------------------------------------------------

FlatPictureButton* TMainScreen::AcceleratorButton(QChar letter) const {
    const FlatPictureButton* const buttons[] = {
        Editbutton,       Newbutton,   CloneButton,    DeleteButton, Filterbutton,
        DoneToggleButton, Printbutton, CalendarButton, Helpbutton,   ExitButton};
    for (const FlatPictureButton* button : buttons)
        if (button->AcceleratorLetter() == letter.toUpper() && button->isVisible())
            return const_cast<FlatPictureButton*>(button);
    return nullptr;
}

namespace {

QChar KeyLetter(const QKeyEvent* key) {
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        return QChar(u'A' + (key->key() - Qt::Key_A));
    return {};
}

bool IsAltLetter(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (mods == Qt::AltModifier || mods == (Qt::AltModifier | Qt::ShiftModifier)) &&
           !KeyLetter(key).isNull();
}

}  // namespace

// Alt+letter of a visible button (and Alt+X) must not reach the menu bar's or
// the buttons' own shortcuts: the window answers it itself on the key press.
bool TMainScreen::OpensButtonAccelerator(const QKeyEvent* key) const {
    if (!IsAltLetter(key)) return false;
    const QChar letter = KeyLetter(key);
    return letter == u'X' || AcceleratorButton(letter) != nullptr;
}

bool TMainScreen::FormKeyDown(QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool inGrid = focusWidget() == ActiveGrid;

    if (IsAltLetter(key)) {
        const QChar letter = KeyLetter(key);
        if (letter == u'X') {
            // Alt+X closes once, although the Exit button answers to it too.
            close();
            return true;
        }
        if (FlatPictureButton* button = AcceleratorButton(letter)) {
            button->click();
            return true;
        }
        return false;
    }
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        if ((key->key() == Qt::Key_Insert && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier))) {
            if (Newbutton->isVisible()) Newbutton->click();
            return false;  // still reaches the focused control
        }
        if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
            if (DeleteButton->isVisible()) DeleteButton->click();
            return false;
        }
        if (inGrid) {
            if (!KeyLetter(key).isNull()) {
                if (FlatPictureButton* button = AcceleratorButton(KeyLetter(key))) {
                    button->click();
                    return true;
                }
            }
            if (ActiveGridKeyDown(key)) return true;
        }
    }
    if (key->key() == Qt::Key_F10 && mods == Qt::NoModifier) {
        // The menu key opens the menu bar.
        menuBar()->setActiveAction(File1->menuAction());
        return true;
    }
    return false;
}

bool TMainScreen::ActiveGridKeyDown(QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (Editbutton->isVisible()) Editbutton->click();
        return true;
    }
    // The grid takes no typed characters (no search by first letter).
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TMainScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || widget->window() != this) break;
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) break;
            // A key travels up the parents when ignored; look at it once, at the
            // widget it was sent to.
            QWidget* target = focusWidget();
            if (target ? widget != target : widget != this) break;
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                if (OpensButtonAccelerator(key)) {
                    event->accept();
                    return true;
                }
                break;
            }
            if (FormKeyDown(key)) return true;
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (watched == ActiveGrid->viewport()) {
                // The click before it has made the cell current; make sure.
                const QModelIndex index =
                    ActiveGrid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (index.isValid()) ActiveGrid->setCurrentIndex(index);
                ActiveGridDblClick();
                return true;
            }
            if (watched == ActiveNotes->viewport()) {
                ActiveNotesDblClick();
                return true;
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Commands --------------------------------------------------------------
//
// Every command has one shape: ask (when it asks), one store call, report an
// error, refresh the buttons.

void TMainScreen::ReportError(const xbase::Status& status) {
    if (!status.ok()) PlainMessageBox(QString::fromStdString(status.message()));
}

void TMainScreen::SetButtons() {
    const uint32_t count = TodoApollo->RecCount();
    const uint32_t current = TodoApollo->RecNo();
    if (current > 0 && current <= count) {
        // Going to the record the table already sits on only re-synchronises
        // the view; do that directly, so that a freshly filtered list can go
        // on arriving in slices instead of being read to its end for the move.
        if (TodoTable->Eof() || TodoTable->Bof() || TodoTable->CurrentRow() < 0)
            (void)TodoApollo->Go(current);
        else
            ShowCurrentTask();
    }
    const bool atEnd = TodoTable->IsEmpty() || TodoTable->Eof();
    for (FlatPictureButton* button :
         {DeleteButton, Editbutton, DoneToggleButton, CloneButton, CalendarButton, Printbutton})
        button->setVisible(!atEnd);
    Newbutton->setEnabled(true);
}

void TMainScreen::SetUpFilter() {
    // The installation compiles the expression before it replaces the
    // filter, so no separate test comes first.
    ReportError(TodoApollo->Query(store::BuildFilterExpression(Filter, forms::Today())));
    SetButtons();
}

void TMainScreen::EditButtonClick() {
    CallTaskEdit(EditMode::EditCurrent);
}

void TMainScreen::NewButtonClick() {
    CallTaskEdit(EditMode::AddNew);
    SetButtons();
}

void TMainScreen::CallTaskEdit(EditMode mode) {
    const bool adding = mode == EditMode::AddNew;
    {
        TTaskEditor editor;
        if (adding) {
            editor.FillForAdd();
        } else {
            store::Task task;
            xbase::Status noteRead;
            const xbase::Status read = TodoTable->ReadCurrentTask(&task, &noteRead);
            if (!read.ok()) {
                ReportError(read);
                SetButtons();
                return;
            }
            editor.FillForEdit(
                task, noteRead.ok() ? QString() : QString::fromStdString(noteRead.message()));
        }
        CentreOverMain(&editor);
        if (editor.exec() == QDialog::Accepted) {
            ReportError(
                TodoTable->PostTask(editor.EditedTask(), adding ? store::PostMode::Append
                                                                : store::PostMode::EditCurrent));
        }
    }
    update();
    SetButtons();
}

void TMainScreen::CloneButtonClick() {
    if (ConfirmBox(QString::fromUtf8(kCloneQuestion)))
        ReportError(store::CloneCurrentTask(*TodoTable));
    SetButtons();
}

void TMainScreen::DeleteButtonClick() {
    if (!ConfirmBox(QString::fromUtf8(kDeleteQuestion))) return;
    ReportError(store::DeleteCurrentTask(*TodoTable));
    SetButtons();
}

void TMainScreen::DoneToggleButtonClick() {
    ReportError(store::ToggleCurrentTaskDone(*TodoTable));
    SetButtons();
}

void TMainScreen::FilterbuttonClick() {
    {
        TFilterForm form;
        CentreOverMain(&form);
        form.ShowState(Filter);
        if (form.exec() == QDialog::Accepted) {
            Filter = form.ChosenState();
            SetUpFilter();
        }
    }
    update();
}

void TMainScreen::PrintButtonClick() {
    {
        print::TReportSetup ReportSetup(*TodoTable, TodoTable->DataDirectory(), this);
        CentreOverMain(&ReportSetup);
        ReportSetup.exec();
    }
    update();
}

// Moves the list to the first task on the picked date or, when there is
// none, the first one after it; past the last task the last one stays
// highlighted with the table at its end. The buttons are left as they are.
void TMainScreen::CalendarButtonClick() {
    const std::optional<QDate> picked = TDateSelector::PickDate(forms::Now());
    if (picked) {
        const QString key =
            forms::FormatDateTimeText(QStringLiteral("yyyymmdd"), *picked, forms::FixedFormats());
        ApolloEnv1->SoftSeek = true;
        TodoApollo->SetSoftSeek(ApolloEnv1->SoftSeek);
        // Where the seek leaves the list is its whole answer (the picked
        // date's first task, the next task after it, or the end): whether
        // the date itself was found decides nothing.
        const xbase::Status sought = TodoApollo->Seek(key);
        ApolloEnv1->SoftSeek = false;
        TodoApollo->SetSoftSeek(ApolloEnv1->SoftSeek);
        ReportError(sought);
    }
    update();
}

void TMainScreen::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kMainWindowTopic);
}

void TMainScreen::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}

void TMainScreen::Contents1Click() {
    help::ShowApplicationHelpTopic(help::kMainWindowTopic);
}

// The maker's help file, QUILLON.HLP in the program directory; the Help
// button and Contents keep opening the application's own file afterwards.
void TMainScreen::QuillonSoftwareProducts1Click() {
    help::ShowCompanyHelp();
}

void TMainScreen::ExitButtonClick() {
    close();
}

void TMainScreen::eXit1Click() {
    close();
}

void TMainScreen::mnuHelpAboutClick() {
    TSplashform about;
    about.Okbutton->show();
    about.exec();
}

void TMainScreen::RebuildIndexes1Click() {
    {
        TAskRebuild question;
        CentreOverMain(&question);
        if (question.exec() == QDialog::Accepted) (void)RunIndexRebuild(*TodoTable, true);
    }
    InfoBox(QString::fromUtf8(kRebuildDone));
    update();
    OpenAndShowList();
}
