/*
 * Lets the user set a list title and three report options, then start a paper print, a preview or
 * the page setup on the shared printer. The title is read from the preferences file when the
 * dialog is built and written back when Cancel, Escape or the close box ends it. Print Now and
 * Preview set PrintToPaper and call DoPrint. DoPrint freezes the task table's controls and walks
 * the table from its first task through a modal TReportPrint. For a preview that ended normally it
 * then shows the recording in a TPreviewForm, and finally returns the table to its earlier task.
 */
#include "print/TReportSetup.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>
#include <memory>

#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "print/PrinterDialogs.h"
#include "print/ReportPreferences.h"
#include "print/ReportRecording.h"
#include "print/SharedPrinter.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TodoTableRows.h"
#include "store/TodoTable.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/MessageBoxes.h"
#include "ui/Placement.h"

namespace print {

namespace {

const char* const kCaption = "Print Report";
const char* const kListContents = "List Contents";
const char* const kPrintNotes = "Print Notes";
const char* const kPrintCheckbox = "Print Checkbox";
const char* const kDoubleSpaced = "Double Spaced";
const char* const kListTitle = "List Title";
const char* const kPrintNow = "Print Now";
const char* const kPreview = "Preview";
const char* const kPrinterSetup = "Printer Setup";
const char* const kHelp = "Help";
const char* const kCancel = "Cancel";
const char* const kNoPrinters = "There are no printers installed";
// The status and preview windows of a run, as this dialog sets them up.
const char* const kPrintStatusCaption = "Print Status";
const char* const kPreviewStatusCaption = "Preview Status";
// The status window's button caption: Cancel for paper and Stop for a preview, which TReportPrint
// stops without asking.
const char* const kCancelButtonText = "Cancel";
const char* const kStopButtonText = "Stop";
const char* const kPreviewCaption = "Preview Report";

constexpr QSize kClientSize(490, 366);

// In tab order: the buttons, then the panel's controls, then Cancel.
using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::Button, "PrintNow", kPrintNow, 20, 322, 75, 33},
    {K::Button, "PreviewButton", kPreview, 113, 322, 75, 33},
    {K::Button, "PrintSetup", kPrinterSetup, 207, 322, 82, 33},
    {K::Button, "HelpButton", kHelp, 297, 322, 63, 33, "", kNoFlags, {}, pictures::Help},
    {K::Button, "MouseHelpButton", "", 365, 322, 31, 33, "", kNoTabStop, {}, pictures::MouseHelp},
    {K::Panel, "ReportContentsPanel", "", 21, 9, 291, 264},
    {K::Label, "ReportContentsLabel", kListContents, 8, 4, 0, 0, "ReportContentsPanel", kSizeToText, {kArial, 11, FontStyle::Bold}},
    {K::CheckBox, "PrintMemoBox", kPrintNotes, 9, 36, 83, 17, "ReportContentsPanel"},
    {K::CheckBox, "PrintCheckBox", kPrintCheckbox, 93, 36, 91, 17, "ReportContentsPanel"},
    {K::CheckBox, "DoubleSpace", kDoubleSpaced, 193, 36, 91, 17, "ReportContentsPanel"},
    {K::Label, "TitleFieldLabel", kListTitle, 7, 66, 0, 0, "ReportContentsPanel", kSizeToText | kCaptionsNext},
    {K::Edit, "TitleField", "", 7, 83, 273, 21, "ReportContentsPanel"},
    {K::Button, "CancelButton", kCancel, 402, 322, 72, 33, "", kNoFlags, {}, pictures::Cancel},
};
// clang-format on

}  // namespace

TReportSetup::TReportSetup(store::TodoTable& table, const QString& programDirectory,
                           QWidget* parent)
    : QDialog(parent), table_(table), iniPath_(PreferencesPath(programDirectory)) {
    setObjectName(QStringLiteral("ReportSetup"));
    SetUpFixedDialog(this, kCaption, kClientSize);
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, ReportContentsPanel);
    BIND_CONTROL(controls, ReportContentsLabel);
    BIND_CONTROL(controls, PrintMemoBox);
    BIND_CONTROL(controls, PrintCheckBox);
    BIND_CONTROL(controls, DoubleSpace);
    BIND_CONTROL(controls, TitleFieldLabel);
    BIND_CONTROL(controls, TitleField);
    BIND_CONTROL(controls, PrintNow);
    BIND_CONTROL(controls, PreviewButton);
    BIND_CONTROL(controls, PrintSetup);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, MouseHelpButton);
    BIND_CONTROL(controls, CancelButton);

    MouseHelpButton->setFocusPolicy(Qt::NoFocus);
    // The title has no length limit.
    TitleField->setMaxLength(std::numeric_limits<int>::max());

    connect(PrintNow, &QPushButton::clicked, this, &TReportSetup::PrintNowClick);
    connect(PreviewButton, &QPushButton::clicked, this, &TReportSetup::PreviewButtonClick);
    connect(PrintSetup, &QPushButton::clicked, this, &TReportSetup::PrintSetupClick);
    connect(HelpButton, &QPushButton::clicked, this, &TReportSetup::HelpButtonClick);
    connect(MouseHelpButton, &QPushButton::clicked, this, &TReportSetup::MouseHelpButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TReportSetup::CancelButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::ReportSetupHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);

    // Only the title is loaded, so the three check boxes start unchecked at every opening.
    LoadPreferences();
}

void TReportSetup::LoadPreferences() {
    // Qualified so that the free function of the same name is called; unqualified lookup inside
    // the class would find this member and recurse.
    TitleField->setText(print::LoadPreferences(iniPath_));
}

void TReportSetup::SavePreferences() {
    const PrintStatus saved = print::SavePreferences(iniPath_, TitleField->text());
    if (!saved.ok) PlainMessageBox(saved.message);
}

bool TReportSetup::PrinterInstalled() {
    if (!InstalledPrinters().isEmpty()) return true;
    InfoBox(QString::fromUtf8(kNoPrinters));
    return false;
}

void TReportSetup::PrintNowClick() {
    // PrintToPaper is set before the print dialog; if that dialog is cancelled nothing runs.
    if (!PrinterInstalled()) return;
    PrintToPaper = true;
    if (!ShowPrintDialog(SharedPrinter(), this)) return;
    DoPrint();
}

void TReportSetup::PreviewButtonClick() {
    if (!PrinterInstalled()) return;
    PrintToPaper = false;
    DoPrint();
}

// The dialog's result is ignored; whatever paper and orientation it leaves on the shared printer
// are used by later runs.
void TReportSetup::PrintSetupClick() {
    if (!PrinterInstalled()) return;
    (void)ShowPageSetupDialog(SharedPrinter(), this);
}

void TReportSetup::CancelButtonClick() {
    SavePreferences();
    // Calls the base reject directly, because calling the overridden reject would come back here
    // without end.
    QDialog::reject();
}

// Sends Escape and the close box through Cancel, so the title is saved on every way out.
void TReportSetup::reject() {
    CancelButtonClick();
}

void TReportSetup::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kPrintSetupTopic);
}

void TReportSetup::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}

void TReportSetup::DoPrint() {
    // The grid and the notes pane stay where they are while the walk moves
    // the task view.
    table_.DisableControls();
    // Taken before First moves the view; a value of zero is treated below as no current task.
    const uint32_t SavedRecNo = table_.RecNo();
    // The report walks from the first task, as TReportPrint requires of its rows.
    table_.First();
    {
        // The row source covers both the status run and the preview, and is destroyed before the
        // table is moved back.
        TodoTableRows rows(table_);
        // Declared outside the status window's block, so the recording outlives the TReportPrint
        // that writes it and is still there for the TPreviewForm that reads it.
        std::unique_ptr<ReportRecording> PreviewStream;
        // Set from the status window below. A run that never reached its end, or ended aborted,
        // counts as aborted and no preview is shown.
        bool aborted = true;
        {
            TReportPrint ReportPrint(rows, SharedPrinter(), this);
            CentreOverMain(&ReportPrint);
            // Assigned before exec because the run starts on the status window's first activation
            // and reads Options then.
            ReportPrint.Options = {.ListTitle = TitleField->text(),
                                   .WithNotes = PrintMemoBox->isChecked(),
                                   .WithCheckBoxes = PrintCheckBox->isChecked(),
                                   .DoubleSpaced = DoubleSpace->isChecked(),
                                   .PrintToPaper = PrintToPaper};
            if (PrintToPaper) {
                ReportPrint.setWindowTitle(QString::fromUtf8(kPrintStatusCaption));
                ReportPrint.CancelButton->setText(QString::fromUtf8(kCancelButtonText));
            } else {
                PreviewStream = std::make_unique<ReportRecording>();
                // Left null for paper, where the status window draws straight to the printer.
                ReportPrint.PreviewStream = PreviewStream.get();
                ReportPrint.setWindowTitle(QString::fromUtf8(kPreviewStatusCaption));
                ReportPrint.CancelButton->setText(QString::fromUtf8(kStopButtonText));
            }
            ReportPrint.exec();
            aborted = !ReportPrint.Ended() || ReportPrint.Result().aborted;
        }
        if (!PrintToPaper && !aborted) {
            // By now the status window is destroyed; the preview only plays the recording and does
            // not run the report again.
            TPreviewForm PreviewForm(*PreviewStream, this);
            PreviewForm.setWindowTitle(QString::fromUtf8(kPreviewCaption));
            CentreOverMain(&PreviewForm);
            PreviewForm.exec();
        }
    }
    // Back to the task that was current; when there was none, or it has gone,
    // the view stays where the walk left it.
    if (SavedRecNo > 0) (void)table_.GotoRecNo(SavedRecNo);
    // Pairs with DisableControls at the start; DoPrint has no early return between the two.
    table_.EnableControls();
}

}  // namespace print
