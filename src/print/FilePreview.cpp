/*
 * Plays a report recording into a scroll area one page at a time. Start() puts a PreviewPageWidget
 * into the scroll area. ShowPage(), PrevPage() and NextPage() move currentPage_ within the
 * recording's page range, and RedrawPage() has that widget draw the page at zoom_. SetRecording()
 * must come before Start(), because every page and size query reads the recording. playing_ guards
 * each call until Finish(), which also runs from the destructor, removes the widget again.
 */
#include "print/FilePreview.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "print/PreviewPageWidget.h"
#include "print/ReportRecording.h"

namespace print {

QString PageLabelText(int currentPage, int firstPage, int pageCount) {
    // Numbers the page from the recording's first page: current 3, first 2, count 5 gives "Page 2
    // of 5".
    return QStringLiteral("Page %1 of %2").arg(currentPage - firstPage + 1).arg(pageCount);
}

FilePreview::FilePreview(QScrollArea* scrollBox, QObject* parent)
    : QObject(parent), scrollBox_(scrollBox) {}

FilePreview::~FilePreview() {
    Finish();
}

int FilePreview::PageCount() const {
    return recording_ ? recording_->PageCount() : 0;
}

int FilePreview::FirstPage() const {
    // Without a recording this is 1, so the clamp and page label still count from 1.
    return recording_ ? recording_->FirstPage() : 1;
}

double FilePreview::ScreenPixelsPerInch() const {
    // Only the horizontal logical DPI is read, and it scales both width and height.
    return scrollBox_->logicalDpiX();
}

int FilePreview::MarginPixels() const {
    if (!recording_) return 0;
    // Worked: an 8.5 inch wide paper at 96 pixels per inch gives 8.5 × 96 × 2.5 / 100 = 20.4,
    // rounded to 20 pixels per side, whatever the zoom.
    return int(std::lround(recording_->PaperInches().width() * ScreenPixelsPerInch() *
                           kMarginPercent / 100.0));
}

QSize FilePreview::PagePixels() const {
    return display_ ? display_->PageSize() : QSize();
}

QWidget* FilePreview::PageDisplay() const {
    return display_;
}

void FilePreview::Start() {
    // A second Start while playing does nothing, so the display widget is made only once per
    // playback.
    if (!recording_ || !scrollBox_ || playing_) return;
    auto* display = new PreviewPageWidget(*recording_);
    scrollBox_->setWidget(display);  // the scroll area owns it from here
    scrollBox_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The view around a page smaller than the box looks like its margin.
    QPalette surround = scrollBox_->viewport()->palette();
    surround.setColor(QPalette::Window, PreviewPageWidget::Surround());
    scrollBox_->viewport()->setPalette(surround);
    scrollBox_->viewport()->setBackgroundRole(QPalette::Window);
    // Without auto-fill the viewport would not paint its Window colour around a small page.
    scrollBox_->viewport()->setAutoFillBackground(true);
    display_ = display;
    playing_ = true;
    zoom_ = 100;
    currentPage_ = FirstPage();
    ShowPage(currentPage_);
}

void FilePreview::Finish() {
    if (!playing_) return;
    playing_ = false;
    // The widget is deleted only while it is still the one in the scroll area; takeWidget detaches
    // it first so the area holds no pointer to it.
    if (scrollBox_ && display_ && scrollBox_->widget() == display_) delete scrollBox_->takeWidget();
    display_.clear();
}

void FilePreview::ShowPage(int page) {
    // With no pages the upper bound would fall below FirstPage(), and std::clamp needs low ≤ high.
    if (!playing_ || PageCount() == 0) return;
    // Example: first page 1, 5 pages, a request for 9 shows page 5.
    currentPage_ = std::clamp(page, FirstPage(), FirstPage() + PageCount() - 1);
    RedrawPage();
    emit PageChanged();
}

void FilePreview::PrevPage() {
    // At the first page nothing happens, and no PageChanged is emitted.
    if (playing_ && currentPage_ - kPageInc >= FirstPage()) ShowPage(currentPage_ - kPageInc);
}

void FilePreview::NextPage() {
    if (playing_ && currentPage_ + kPageInc <= FirstPage() + PageCount() - 1)
        ShowPage(currentPage_ + kPageInc);
}

void FilePreview::SetZoomFactor(double zoom) {
    // Only stores and signals; the page is not redrawn until RedrawPage(). Example: ZoomIn at 195
    // gives 205, stored as 200.
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    emit ZoomChanged();
}

void FilePreview::RedrawPage() {
    if (!playing_ || !display_) return;
    // The widget gets a zero-based page index and pixels per inch: 96 × 150 / 100 = 144 at 150 %.
    // The margin is passed unscaled.
    display_->ShowPage(currentPage_ - FirstPage(), ScreenPixelsPerInch() * zoom_ / 100.0,
                       MarginPixels());
}

QSizeF FilePreview::ActualSizePixels() const {
    return recording_->PaperInches() * ScreenPixelsPerInch();
}

double FilePreview::ZoomPageWidthFactor() const {
    if (!recording_) return zoom_;
    const QSizeF page = ActualSizePixels();
    const int margins = 2 * MarginPixels();
    const QSize inner = scrollBox_->maximumViewportSize();
    // Worked: inner width 800, margins 40, page 816 pixels wide gives 760 / 816 × 100 ≈ 93.1 %.
    double zoom = (inner.width() - margins) / page.width() * 100.0;
    // If the page at that zoom plus margins is taller than the area, a vertical scroll bar will
    // appear, so the width it takes is removed and the zoom is worked out again.
    if (page.height() * zoom / 100.0 + margins > inner.height()) {
        const int bar = scrollBox_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                         scrollBox_->verticalScrollBar());
        zoom = (inner.width() - bar - margins) / page.width() * 100.0;
    }
    return zoom;
}

double FilePreview::ZoomPageFactor() const {
    if (!recording_) return zoom_;
    const QSizeF page = ActualSizePixels();
    // Uses the scroll area's outer size, less 4 pixels of slack and both margins on each axis.
    const QSize room = scrollBox_->size() - QSize(kWholePageSlack, kWholePageSlack) -
                       QSize(2 * MarginPixels(), 2 * MarginPixels());
    // The smaller ratio wins, so both width and height fit.
    return std::min(room.width() / page.width(), room.height() / page.height()) * 100.0;
}

}  // namespace print
