/*
 * Shows a recorded report in a preview that can zoom and turn pages. The constructor lays out a
 * scroll box above a bottom tool panel, places a FilePreview on the scroll box with the recording,
 * and connects the tool buttons to it. The preview's PageChanged signal updates the page label and
 * its ZoomChanged signal triggers a redraw. Playback starts only on the first activation, which
 * also sets the page-width zoom and hides paging for short reports. An application-wide event
 * filter lets Up and Down scroll the box from whichever control in this window has the focus.
 */
#include "print/TPreviewForm.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "print/FilePreview.h"
#include "print/ReportRecording.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/FirstActivation.h"

namespace print {

namespace {

// Placeholder shown until the preview's first PageChanged rebuilds the label from its page
// numbers.
const char* const kFirstPageLabel = "Page 1 of 1";
const char* const kHelpText = "Help";
const char* const kCloseText = "Close";

// The scroll box (383 high) and the tool panel below it (41 high) fill this 608 by 424 area
// exactly. The rows placed in Panel2 use coordinates relative to it, with the speed buttons 25
// wide at a 27-pixel pitch.
constexpr QSize kClientSize(608, 424);

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::ScrollBox, "ScrollBox1", "", 0, 0, 608, 383},
    {K::Panel, "Panel2", "", 0, 383, 608, 41},
    {K::SpeedButton, "sbZoomIn", "", 12, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::ZoomIn},
    {K::SpeedButton, "sbZoomOut", "", 39, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::ZoomOut},
    {K::SpeedButton, "sbZoomPageWidth", "", 66, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::ZoomPageWidth},
    {K::SpeedButton, "sbZoomPage", "", 93, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::ZoomPage},
    {K::SpeedButton, "sbPrevPage", "", 120, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::PrevPage},
    {K::SpeedButton, "sbNextPage", "", 147, 7, 25, 25, "Panel2", kNoFlags, {}, pictures::NextPage},
    {K::Label, "PageLabel", kFirstPageLabel, 198, 7, 165, 25, "Panel2"},
    {K::Button, "HelpButton", kHelpText, 371, 3, 63, 33, "Panel2", kNoFlags, {}, pictures::Help},
    {K::Button, "MouseHelpButton", "", 436, 3, 31, 33, "Panel2", kNoTabStop, {}, pictures::MouseHelp},
    {K::Button, "CloseButton", kCloseText, 501, 3, 89, 33, "Panel2", kDefault | kClosesCancel, {}, pictures::Exit},
};
// clang-format on

}  // namespace

TPreviewForm::TPreviewForm(const ReportRecording& recording, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreviewForm"));
    SetUpFixedDialog(this, "", kClientSize);
    setFont(DesignFont(kArial, 13));
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, ScrollBox1);
    BIND_CONTROL(controls, Panel2);
    BIND_CONTROL(controls, sbZoomIn);
    BIND_CONTROL(controls, sbZoomOut);
    BIND_CONTROL(controls, sbZoomPageWidth);
    BIND_CONTROL(controls, sbZoomPage);
    BIND_CONTROL(controls, sbPrevPage);
    BIND_CONTROL(controls, sbNextPage);
    BIND_CONTROL(controls, PageLabel);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, MouseHelpButton);
    BIND_CONTROL(controls, CloseButton);

    Panel2->setFrameShadow(QFrame::Raised);
    MouseHelpButton->setFocusPolicy(Qt::NoFocus);
    PageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The preview only receives the recording here; nothing is played until FormActivate calls
    // Start.
    FilePreview1 = new FilePreview(ScrollBox1, this);
    FilePreview1->setObjectName(QStringLiteral("FilePreview1"));
    FilePreview1->SetRecording(&recording);
    connect(FilePreview1, &FilePreview::PageChanged, this, &TPreviewForm::FilePreview1PageChange);
    connect(FilePreview1, &FilePreview::ZoomChanged, this, &TPreviewForm::FilePreview1ZoomChange);

    connect(sbZoomIn, &QToolButton::clicked, this, &TPreviewForm::SBZoomInClick);
    connect(sbZoomOut, &QToolButton::clicked, this, &TPreviewForm::SBZoomOutClick);
    connect(sbZoomPageWidth, &QToolButton::clicked, this, &TPreviewForm::SBZoomPageWidthClick);
    connect(sbZoomPage, &QToolButton::clicked, this, &TPreviewForm::SBZoomPageClick);
    connect(sbPrevPage, &QToolButton::clicked, this, &TPreviewForm::SBPrevPageClick);
    connect(sbNextPage, &QToolButton::clicked, this, &TPreviewForm::SBNextPageClick);
    connect(HelpButton, &QPushButton::clicked, this, &TPreviewForm::HelpButtonClick);
    connect(MouseHelpButton, &QPushButton::clicked, this, &TPreviewForm::MouseHelpButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::PreviewFormHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
    // FormActivate also checks FirstActivation, so playback and the initial zoom are set up once
    // however often the window is activated.
    CallOnFirstActivation(this, [this] { FormActivate(); });

    // Key preview: the window sees the arrow keys before the focused control.
    qApp->installEventFilter(this);
}

// Removes the filter that the constructor installed on qApp, so application events stop reaching
// this window as it is destroyed.
TPreviewForm::~TPreviewForm() {
    qApp->removeEventFilter(this);
}

void TPreviewForm::FormActivate() {
    if (!FirstActivation) return;
    FirstActivation = false;
    FilePreview1->Start();
    // Hides paging when there are zero or one pages; the count is read after Start has begun the
    // playback.
    if (FilePreview1->PageCount() < 2) {
        sbPrevPage->hide();
        sbNextPage->hide();
    }
    // Opens fitted to the page width; any later zoom change comes back through
    // FilePreview1ZoomChange.
    FilePreview1->SetZoomFactor(FilePreview1->ZoomPageWidthFactor());
}

// Runs on each PageChanged, so page turns from any source update the label.
void TPreviewForm::FilePreview1PageChange() {
    PageLabel->setText(PageLabelText(FilePreview1->CurrentPage(), FilePreview1->FirstPage(),
                                     FilePreview1->PageCount()));
}

// A new zoom factor shows on screen only once the current page is redrawn at it.
void TPreviewForm::FilePreview1ZoomChange() {
    FilePreview1->RedrawPage();
}

void TPreviewForm::SBZoomInClick() {
    FilePreview1->ZoomIn();
}

void TPreviewForm::SBZoomOutClick() {
    FilePreview1->ZoomOut();
}

void TPreviewForm::SBZoomPageWidthClick() {
    FilePreview1->SetZoomFactor(FilePreview1->ZoomPageWidthFactor());
}

void TPreviewForm::SBZoomPageClick() {
    FilePreview1->SetZoomFactor(FilePreview1->ZoomPageFactor());
}

void TPreviewForm::SBPrevPageClick() {
    FilePreview1->PrevPage();
}

void TPreviewForm::SBNextPageClick() {
    FilePreview1->NextPage();
}

void TPreviewForm::CloseButtonClick() {
    reject();
}

void TPreviewForm::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kPreviewTopic);
}

void TPreviewForm::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}

// QDialog's accept and reject both end in done, so every way of closing the dialog finishes an
// active playback before exec returns.
void TPreviewForm::done(int result) {
    if (FilePreview1->Playing()) FilePreview1->Finish();
    QDialog::done(result);
}

// Because the filter is installed on qApp, it sees key presses for widgets in every window; the
// window() test leaves other windows alone. Returning true keeps the focused control from also
// acting on the arrow.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key travels up the parents when ignored; look at it once, where it
        // was sent.
        if (widget && widget->window() == this &&
            widget == (focusWidget() ? focusWidget() : this) &&
            FormKeyDown(static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TPreviewForm::FormKeyDown(QKeyEvent* key) {
    // Any modifier other than the keypad flag, such as Shift+Down, leaves the key to the focused
    // control; keypad arrows are still taken.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // The scroll range is the whole height the box can show: what is hidden
    // plus what is in view.
    const int range = bar->maximum() + bar->pageStep();
    switch (key->key()) {
        case Qt::Key_Up:
            // Steps up by the bar's single step and stops at 0.
            bar->setValue(std::max(0, bar->value() - bar->singleStep()));
            return true;
        case Qt::Key_Down: {
            int position = bar->value() + bar->singleStep();
            // Caps the value at one below the full range. With a maximum of 600 and a page step of
            // 383 the range is 983, so a value of 595 plus a step of 20 gives 615, which stays;
            // QScrollBar itself bounds the stored value to its maximum.
            if (position >= range) position = range - 1;
            bar->setValue(position);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace print
