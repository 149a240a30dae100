#include "store/TRebuildInd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QProgressBar>
#include <QShowEvent>
#include <iterator>

#include "store/Helpers.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"

namespace {

const char* const kCaption = "Rebuild Indexes";
const char* const kPackingText = "Permanently removing deleted tasks";
const char* const kIndexingText = "Rebuilding indexes";
const char* const kFailedText = "Rebuild Indexes failed:\n";

constexpr int kTagCount = int(std::size(kTaskTags));

// A quarter of the summed rises (four tags of 100 each), halves to even.
int QuarterHalfEven(int32_t total) {
    int32_t q = total / kTagCount;
    const int32_t r = total % kTagCount;
    if (r * 2 > kTagCount || (r * 2 == kTagCount && q % 2 != 0)) ++q;
    return int(q);
}

}  // namespace

TRebuildInd::TRebuildInd(TodoTable& table, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), table_(table) {
    setWindowTitle(kCaption);
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(288, 141);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setGeometry(17, 32, 258, 43);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    Gauge1->setFormat("%p%");
    Gauge1->setAlignment(Qt::AlignCenter);
    QPalette palette = Gauge1->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    Gauge1->setPalette(palette);

    WhatAmIDoing = new QLabel(this);
    WhatAmIDoing->setObjectName("WhatAmIDoing");
    WhatAmIDoing->setGeometry(22, 91, 250, 16);
    WhatAmIDoing->hide();
}

void TRebuildInd::ProgressReport(int percent) {
    if (Packing) {
        Gauge1->setValue(qBound(0, percent, 100));
    } else {
        if (percent > LastPercent) ProgressTotal += percent - LastPercent;
        LastPercent = percent;
        Gauge1->setValue(qBound(0, QuarterHalfEven(ProgressTotal), 100));
    }
    QCoreApplication::processEvents();
}

bool TRebuildInd::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void TRebuildInd::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show (restored from minimised) is the same showing.
    if (e->spontaneous()) return;
    jobStarted_ = false;
    closing_ = false;
    // Not every platform activates a window when it shows; the job must still
    // run once the modal loop is going.
    QMetaObject::invokeMethod(this, &TRebuildInd::FormActivate, Qt::QueuedConnection);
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
    // Activation comes again whenever the user switches back to this window,
    // also while the job lets events run.
    if (jobStarted_ || !isVisible()) return;
    jobStarted_ = true;
    RunJob();
}

void TRebuildInd::RunJob() {
    TodoApollo apollo(table_);
    xbase::Status failure;
    auto succeeded = [&failure](const xbase::Status& status) {
        if (!status.ok() && failure.ok()) failure = status;
        return status.ok();
    };

    table_.DisableControls();
    Gauge1->show();
    WhatAmIDoing->clear();
    WhatAmIDoing->show();

    apollo.SetDeleted(false);
    const QString savedFilter = apollo.DBFilter();
    succeeded(apollo.Query(""));
    const int savedOrder = apollo.IndexOrd();

    const QString indexPath = apollo.IndexPath();
    bool indexGone = succeeded(apollo.CloseIndexes());
    if (indexGone && QFile::exists(indexPath) && !QFile::remove(indexPath)) {
        indexGone = false;
        succeeded(xbase::Status::Error("Unable to delete " + indexPath.toStdString()));
    }

    // Nothing is changed on disk unless the old index is gone: tags built into
    // a surviving file would sit beside the old ones.
    if (indexGone) {
        if (PackAlso) {
            WhatAmIDoing->setText(kPackingText);
            Packing = true;
            Gauge1->setValue(0);
            apollo.SetGaugeHook([this](int percent) { ProgressReport(percent); });
            succeeded(apollo.Pack());
            apollo.SetGaugeHook({});
        }

        WhatAmIDoing->setText(kIndexingText);
        Packing = false;
        apollo.SetGaugeHook([this](int percent) { ProgressReport(percent); });
        bool tagsBuilt = true;
        for (const TaskTag& tag : kTaskTags) {
            if (!succeeded(apollo.IndexTag(tag.name, tag.key, tag.condition))) {
                tagsBuilt = false;
                break;
            }
        }
        if (!tagsBuilt) {
            // A partial index would open as if complete; without the file the
            // next open of the table builds it again.
            apollo.CloseIndexes();
            QFile::remove(indexPath);
        } else {
            succeeded(apollo.SetOrder(apollo.TagArea("DATETIME")));
        }
    }
    apollo.SetDeleted(true);
    apollo.SetGaugeHook({});

    Gauge1->hide();
    Gauge1->setValue(0);

    succeeded(apollo.Query(savedFilter));
    succeeded(apollo.SetOrder(savedOrder));

    if (!failure.ok()) InfoBox(kFailedText + QString::fromStdString(failure.message()));

    closing_ = true;
    QMetaObject::invokeMethod(this, &TRebuildInd::WMRebuildDone, Qt::QueuedConnection);
    table_.EnableControls();
}

void TRebuildInd::WMRebuildDone() {
    if (closing_ && isVisible()) QDialog::reject();
}

void RunIndexRebuild(TodoTable& table, bool packAlso) {
    TRebuildInd dialog(table, MainWindow());
    if (MainWindow() != nullptr) CentreOverMain(&dialog);
    dialog.PackAlso = packAlso;
    dialog.exec();
}
