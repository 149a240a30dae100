#include "print/TReportPrint.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <memory>

#include "forms/Today.h"
#include "help/HelpKey.h"
#include "help/HelpTopics.h"
#include "print/NoteWrapper.h"
#include "print/PrinterCanvas.h"
#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportSurface.h"
#include "print/TaskListReport.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/FirstActivation.h"
#include "ui/MessageBoxes.h"

namespace print {

namespace {

const char* const kCancelText = "Cancel";
const char* const kOkText = "OK";
const char* const kCancelQuestion = "Cancel Printing?";

constexpr QSize kClientSize(364, 130);

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::Panel, "Panel1", "", 2, 7, 361, 78},
    {K::Label, "Label1", "", 1, 1, 359, 76, "Panel1", kCentred, {kArial, 13, FontStyle::Bold}},
    {K::Button, "CancelButton", kCancelText, 137, 90, 90, 34, "", kNoFlags, {kArial, 13, FontStyle::Bold}, pictures::Cancel},
};
// clang-format on

}  // namespace

TReportPrint::TReportPrint(TaskRowSource& rows, QPrinter& printer, QWidget* parent)
    : QDialog(parent), rows_(rows), printer_(printer) {
    setObjectName(QStringLiteral("ReportPrint"));
    SetUpFixedDialog(this, "", kClientSize);
    // F1 while a report runs: the help of printing.
    help::SetWindowHelpTopic(this, help::kPrintSetupTopic);
    // The window's own font is the one notes are broken in.
    setFont(NoteWrapper::WrapFont());
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, Panel1);
    BIND_CONTROL(controls, Label1);
    BIND_CONTROL(controls, CancelButton);

    connect(CancelButton, &QPushButton::clicked, this, &TReportPrint::CancelButtonClick);
    CallOnFirstActivation(this, [this] { FormActivate(); });
}

void TReportPrint::FormActivate() {
    // The window runs the report once, whatever showings follow.
    if (phase_ == Phase::Waiting) Run();
}

void TReportPrint::Run() {
    phase_ = Phase::Running;
    TaskListReport report(rows_, forms::Today(), Options);
    report.SetScreenPixelsPerInch(logicalDpiX());

    ReportRecording scratch;  // only when no recording was given
    std::unique_ptr<ReportCanvas> canvas;
    if (Options.PrintToPaper) {
        canvas = std::make_unique<PrinterCanvas>(printer_);
    } else {
        canvas = std::make_unique<RecordingCanvas>(PreviewStream ? *PreviewStream : scratch,
                                                   printer_.resolution(),
                                                   printer_.paperRect(QPrinter::Inch).size());
    }
    ReportSurface surface(*canvas);
    result_ = RunReport(
        surface, report, [this](const QString& text) { ShowStatus(text); },
        [&] {
            // Cancel and Stop are clicked here, and seen when the page goes on.
            QCoreApplication::processEvents();
            report.StopRequested = StopRequested;
            if (cancelRequested_) surface.Abort();
        });

    // Input that waited while the last page was drawn finds the run over.
    phase_ = Phase::Finishing;
    QCoreApplication::processEvents();
    TurnIntoOkButton();
    phase_ = Phase::Ended;
    if (!result_.error.ok) PlainMessageBox(result_.error.message);
}

void TReportPrint::ShowStatus(const QString& text) {
    Label1->setText(text);
}

void TReportPrint::TurnIntoOkButton() {
    CancelButton->setText(QString::fromUtf8(kOkText));
    CancelButton->setIcon(pictures::Icon(pictures::Ok));
    CancelButton->setAutoDefault(true);
    CancelButton->setDefault(true);
    CancelButton->setFocus();
}

void TReportPrint::CancelButtonClick() {
    switch (phase_) {
        case Phase::Ended:
            accept();
            return;
        case Phase::Running:
            if (!Options.PrintToPaper) {
                StopRequested = true;
            } else if (!cancelRequested_ && InfoQuestionBox(QString::fromUtf8(kCancelQuestion))) {
                cancelRequested_ = true;
            }
            return;
        case Phase::Waiting:
        case Phase::Finishing:
            return;
    }
}

void TReportPrint::reject() {
    // Escape presses the button while it cancels or stops, not once it is OK.
    if (phase_ == Phase::Running) CancelButtonClick();
}

void TReportPrint::closeEvent(QCloseEvent* e) {
    // Until the end only Cancel or Stop ends the run; afterwards closing the
    // window is OK.
    if (phase_ != Phase::Ended) {
        e->ignore();
        return;
    }
    done(QDialog::Accepted);
    e->accept();
}

}  // namespace print
