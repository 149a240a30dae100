#pragma once
// The print status window: runs one print or one preview recording of the
// task list report when it is first activated, shows the page being produced
// ("Printing Page n"), lets the user cancel a print (after "Cancel
// Printing?") or stop a preview, then says how the run ended and waits for
// OK.
//
// Cancel and Stop are honoured at page starts only: the report runs on the
// GUI thread and waiting input runs when a page starts; a click made while
// the last page is drawn has no effect. Until the end the button is the
// cancel button (Escape presses it); at the end it becomes the default OK
// button, and Escape no longer closes the window. A paper job reaches the
// printer's queue as "Test Report" when the run completes, nothing of it when
// the run was cancelled. An error in the run ends it like a cancel, and is
// shown in the application's error box once the end message is up.
//
// The caller sets the options, the caption and the button's caption
// ("Cancel" or "Stop"), and for a preview the recording to write; it shows
// the window modally once and reads Result() afterwards.
//
// REQUIRES: `rows` is on its first task; `printer` and `rows` (and
// PreviewStream) outlive the window; GUI thread.

#include <QDialog>
#include <QString>

#include "print/ReportOptions.h"
#include "print/ReportRun.h"

class QFrame;
class QLabel;
class QPrinter;
class QPushButton;

namespace print {

class ReportRecording;
class TaskRowSource;

class TReportPrint : public QDialog {
    Q_OBJECT

  public:
    TReportPrint(TaskRowSource& rows, QPrinter& printer, QWidget* parent = nullptr);

    // The run's options; a preview (PrintToPaper false) is recorded into
    // PreviewStream.
    ReportOptions Options;
    ReportRecording* PreviewStream = nullptr;
    // Set by Stop during a preview run.
    bool StopRequested = false;

    QFrame* Panel1;  // the frame around the status text
    QLabel* Label1;  // the status text
    QPushButton* CancelButton;

    // True once the run has ended (the button is OK).
    bool Ended() const { return phase_ == Phase::Ended; }
    // How the run ended; meaningful once Ended().
    const ReportRunResult& Result() const { return result_; }

  public slots:
    void CancelButtonClick();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    enum class Phase { Waiting, Running, Finishing, Ended };

    // The first activation (ui/FirstActivation.h): the run.
    void FormActivate();
    void Run();
    void ShowStatus(const QString& text);
    void TurnIntoOkButton();

    TaskRowSource& rows_;
    QPrinter& printer_;
    Phase phase_ = Phase::Waiting;
    bool cancelRequested_ = false;
    ReportRunResult result_;
};

}  // namespace print
