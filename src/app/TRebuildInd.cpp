/*
 * Shows a fixed dialog with a progress bar and a hidden status label, and runs the task index
 * rebuild on the first activation of each showing. FormActivate hands the rebuild job a listener:
 * the phase callback sets Packing and the label text, and the progress callback goes to
 * ProgressReport, which moves the gauge. When the job returns, closing_ is set and a queued
 * WMRebuildDone rejects the dialog. Until then, closeEvent and reject refuse to close it.
 * RunIndexRebuild wraps this in one modal call and returns the job's status.
 */
#include "app/TRebuildInd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QShowEvent>
#include <iterator>

#include "help/HelpKey.h"
#include "help/HelpTopics.h"
#include "store/RebuildTaskIndex.h"
#include "store/TaskLayout.h"
#include "store/TodoTable.h"
#include "ui/ControlTable.h"
#include "ui/FirstActivation.h"
#include "ui/MessageBoxes.h"
#include "ui/Placement.h"

namespace {

const char* const kCaption = "Rebuild Indexes";
const char* const kPackingText = "Permanently removing deleted tasks";
const char* const kIndexingText = "Rebuilding indexes";
const char* const kFailedText = "Rebuild Indexes failed:\n";

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::ProgressBar, "Gauge1", "", 17, 32, 258, 43},
    {K::Label, "WhatAmIDoing", "", 22, 91, 250, 16, "", kHidden},
};
// clang-format on

constexpr int kTagCount = int(std::size(store::kTaskTags));

// A quarter of the summed rises (four tags of 100 each), halves to even.
int QuarterHalfEven(int32_t total) {
    // With kTagCount 4, a total of 250 gives q 62 and r 2, an exact half with q even, so 62 stays;
    // 254 gives q 63 and r 2, with q odd, so it becomes 64.
    int32_t q = total / kTagCount;
    const int32_t r = total % kTagCount;
    if (r * 2 > kTagCount || (r * 2 == kTagCount && q % 2 != 0)) ++q;
    return int(q);
}

}  // namespace

TRebuildInd::TRebuildInd(store::TodoTable& table, QWidget* parent)
    : QDialog(parent), table_(table) {
    // The window has a fixed size of 288 by 141.
    SetUpFixedDialog(this, kCaption, QSize(288, 141));
    // F1 while the indexes are rebuilt: the help of Rebuild Indexes.
    help::SetWindowHelpTopic(this, help::kRebuildIndexesTopic);
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, Gauge1);
    BIND_CONTROL(controls, WhatAmIDoing);
    CallOnFirstActivation(this, [this] { FormActivate(); });
}

void TRebuildInd::ProgressReport(int percent) {
    if (Packing) {
        Gauge1->setValue(qBound(0, percent, 100));
    } else {
        // Only rises are added: a report lower than the last one, as when the next tag starts,
        // just resets the baseline. So 100, then 10, then 60 adds 50 for the last step.
        if (percent > LastPercent) ProgressTotal += percent - LastPercent;
        LastPercent = percent;
        Gauge1->setValue(qBound(0, QuarterHalfEven(ProgressTotal), 100));
    }
    // This runs inside the rebuild call, so close requests delivered here reach reject and
    // closeEvent while closing_ is still false, and they are refused.
    QCoreApplication::processEvents();
}

void TRebuildInd::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show (restored from minimised) is the same showing.
    if (!e->spontaneous()) closing_ = false;
}

void TRebuildInd::closeEvent(QCloseEvent* e) {
    if (!closing_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TRebuildInd::reject() {
    // Esc and the window manager's close must not end the dialog mid-job.
    if (closing_) QDialog::reject();
}

void TRebuildInd::FormActivate() {
    Gauge1->show();
    WhatAmIDoing->clear();
    WhatAmIDoing->show();

    store::RebuildListener listener;
    listener.phaseStarted = [this](store::RebuildPhase phase) {
        Packing = phase == store::RebuildPhase::Packing;
        WhatAmIDoing->setText(Packing ? kPackingText : kIndexingText);
        if (Packing) Gauge1->setValue(0);
    };
    listener.progress = [this](int percent) { ProgressReport(percent); };
    result_ = store::RebuildTaskIndex(table_, PackAlso, listener);

    Gauge1->hide();
    Gauge1->setValue(0);
    // The failure is shown before closing, and the status is kept in result_ either way for
    // RunIndexRebuild to return.
    if (!result_.ok()) InfoBox(kFailedText + QString::fromStdString(result_.message()));

    closing_ = true;
    // Queued, so the reject happens from the event loop after FormActivate has returned, and not
    // inside the activation call.
    QMetaObject::invokeMethod(this, &TRebuildInd::WMRebuildDone, Qt::QueuedConnection);
}

void TRebuildInd::WMRebuildDone() {
    // If the dialog is already hidden, there is nothing to end.
    if (closing_ && isVisible()) QDialog::reject();
}

xbase::Status RunIndexRebuild(store::TodoTable& table, bool packAlso) {
    TRebuildInd dialog(table, MainWindow());
    CentreOverMain(&dialog);
    dialog.PackAlso = packAlso;
    dialog.exec();
    return dialog.Result();
}
