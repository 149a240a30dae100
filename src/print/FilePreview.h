#pragma once
// Plays a report recording back into a scroll area, one page at a time: the
// preview window's page display.
//
// - Start() reads the recording's header (page count, first page number, paper
//   size) and shows the first page at 100 %.
// - The zoom factor is a percentage of actual size: a page is shown
//   PW x PH inches x the screen's pixels per inch x zoom / 100. Every zoom set
//   is clamped to 10..200 and emits ZoomChanged; the page is drawn at the new
//   zoom by RedrawPage() (the window does it on ZoomChanged).
// - Around the page: a margin of 2.5 % of the page width, in screen pixels at
//   100 %, not scaled by the zoom, on each side.
// - Page-width fit: the zoom at which page width + both margins fills the
//   scroll area's inner width, less the vertical scroll bar when the page is
//   then taller than the area. Whole-page fit: the smaller of the zooms at
//   which width + margins fits the area's width less 4 pixels and height +
//   margins its height less 4 pixels.
// - ZoomIn/ZoomOut change the zoom by 10; PrevPage/NextPage move by 1 and do
//   nothing at the first or last page. Showing a page emits PageChanged.
// - Finish() releases the page display and ends playback; the recording is
//   not freed (its owner frees it).
// Only the page shown is played back, so page 1 shows at once however long
// the recording is.
//
// REQUIRES: the scroll area and the recording outlive playback; GUI thread.

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>

namespace print {

class ReportRecording;
class PreviewPageWidget;

// The preview window's page label: "Page 2 of 5".
QString PageLabelText(int currentPage, int firstPage, int pageCount);

class FilePreview : public QObject {
    Q_OBJECT

  public:
    static constexpr double kMinZoom = 10;
    static constexpr double kMaxZoom = 200;
    static constexpr double kZoomInc = 10;
    static constexpr double kMarginPercent = 2.5;
    static constexpr int kPageInc = 1;
    static constexpr int kWholePageSlack = 4;  // pixels

    explicit FilePreview(QScrollArea* scrollBox, QObject* parent = nullptr);
    ~FilePreview() override;

    void SetRecording(const ReportRecording* recording) { recording_ = recording; }

    void Start();
    void Finish();
    bool Playing() const { return playing_; }

    int PageCount() const;
    int FirstPage() const;
    int CurrentPage() const { return currentPage_; }
    void ShowPage(int page);
    void PrevPage();
    void NextPage();

    double ZoomFactor() const { return zoom_; }
    void SetZoomFactor(double zoom);
    void ZoomIn() { SetZoomFactor(zoom_ + kZoomInc); }
    void ZoomOut() { SetZoomFactor(zoom_ - kZoomInc); }
    double ZoomPageWidthFactor() const;
    double ZoomPageFactor() const;
    void RedrawPage();

    double ScreenPixelsPerInch() const;
    // The fixed margin around the page, in screen pixels.
    int MarginPixels() const;
    // The page as shown: its size in screen pixels at the current zoom.
    QSize PagePixels() const;
    // The widget inside the scroll area (margins and page), while playing.
    QWidget* PageDisplay() const;

  signals:
    void PageChanged();
    void ZoomChanged();

  private:
    // The page at 100 %, in screen pixels. REQUIRES: a recording.
    QSizeF ActualSizePixels() const;

    QPointer<QScrollArea> scrollBox_;
    const ReportRecording* recording_ = nullptr;
    QPointer<PreviewPageWidget> display_;
    bool playing_ = false;
    int currentPage_ = 1;
    double zoom_ = 100;
};

}  // namespace print
