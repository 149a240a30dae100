/*
 * Shows one page of a ReportRecording as a white image inside a grey margin. ShowPage sets the
 * page, scale and margin, sizes the widget and drops the cached image. The next paint that reaches
 * the page calls PageImage, which replays the page once into an image that later repaints reuse.
 */
#include "print/PreviewPageWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "print/ReportRecording.h"

namespace print {

namespace {

const QColor kSurround(128, 128, 128);

// Floors to whole pixels but treats floating error as whole: 815.9999999 gives 816, not 815. The
// result is never below 1.
int WholePixels(double pixels) {
    return std::max(1, int(std::floor(pixels + 1e-6)));
}

}  // namespace

PreviewPageWidget::PreviewPageWidget(const ReportRecording& recording, QWidget* parent)
    : QWidget(parent), recording_(recording) {
    // paintEvent fills every exposed pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPageWidget::ShowPage(int index, double pixelsPerInch, int margin) {
    index_ = index;
    pixelsPerInch_ = pixelsPerInch;
    margin_ = margin;
    const QSizeF paper = recording_.PaperInches();
    pageSize_ = QSize(WholePixels(paper.width() * pixelsPerInch),
                      WholePixels(paper.height() * pixelsPerInch));
    image_ = QImage();
    setFixedSize(pageSize_.width() + 2 * margin_, pageSize_.height() + 2 * margin_);
    update();
}

QColor PreviewPageWidget::Surround() {
    return kSurround;
}

const QImage& PreviewPageWidget::PageImage() {
    if (image_.isNull()) {
        image_ = QImage(pageSize_, QImage::Format_RGB32);
        image_.fill(Qt::white);
        // An index outside the recording leaves a blank white page.
        if (index_ >= 0 && index_ < recording_.PageCount()) {
            QPainter painter(&image_);
            recording_.PlayPage(index_, painter, pixelsPerInch_);
        }
    }
    return image_;
}

void PreviewPageWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), kSurround);
    const QRect page(QPoint(margin_, margin_), pageSize_);
    if (event->rect().intersects(page)) painter.drawImage(page.topLeft(), PageImage());
}

}  // namespace print
