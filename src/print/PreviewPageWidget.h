#pragma once
// The widget a FilePreview puts into its scroll area: one recorded page on
// white paper at a given scale, inside a fixed margin. The page is rendered
// once per page and zoom and kept as an image for repaints.
//
// REQUIRES: the recording outlives the widget.

#include <QImage>
#include <QWidget>

namespace print {

class ReportRecording;

class PreviewPageWidget : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewPageWidget(const ReportRecording& recording, QWidget* parent = nullptr);

    // Shows page `index` (0-based) at `pixelsPerInch`, `margin` pixels from
    // every edge; the widget takes the size of page and margins.
    void ShowPage(int index, double pixelsPerInch, int margin);
    QSize PageSize() const { return pageSize_; }
    const QImage& PageImage();
    // The colour around the page, in the margin and in the rest of the view.
    static QColor Surround();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const ReportRecording& recording_;
    int index_ = 0;
    double pixelsPerInch_ = 96;
    int margin_ = 0;
    QSize pageSize_;
    QImage image_;  // null until painted at the current page and scale
};

}  // namespace print
