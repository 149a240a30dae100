#pragma once
// The preview window: shows a recorded report one page at a time. It opens on
// page 1 fitted to the page width, with "Page n of m" in its tool panel; the
// tool buttons zoom in and out by 10 (within 10 to 200 %), fit the page width
// or the whole page, and go to the previous or next page (both hidden for a
// one-page report). Up and Down scroll the page by one step from whichever
// control has the focus. Closing the window ends the playback; the recording
// stays its owner's.
//
// The first activation starts the playback; later ones (after a help window,
// for example) keep the page and the zoom.
//
// REQUIRES: the recording outlives the window; the caller sets the caption.

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

namespace print {

class FilePreview;
class ReportRecording;

class TPreviewForm : public QDialog {
    Q_OBJECT

  public:
    explicit TPreviewForm(const ReportRecording& recording, QWidget* parent = nullptr);
    ~TPreviewForm() override;

    // Set until the first activation has been handled.
    bool FirstActivation = true;

    QScrollArea* ScrollBox1;
    QFrame* Panel2;  // the tool panel along the bottom
    QToolButton* sbZoomIn;
    QToolButton* sbZoomOut;
    QToolButton* sbZoomPageWidth;
    QToolButton* sbZoomPage;
    QToolButton* sbPrevPage;
    QToolButton* sbNextPage;
    QLabel* PageLabel;
    QPushButton* HelpButton;
    QPushButton* MouseHelpButton;
    QPushButton* CloseButton;
    FilePreview* FilePreview1;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

    // Closing ends the playback first.
    void done(int result) override;

  public slots:
    void SBZoomInClick();
    void SBZoomOutClick();
    void SBZoomPageWidthClick();
    void SBZoomPageClick();
    void SBPrevPageClick();
    void SBNextPageClick();
    void CloseButtonClick();
    void HelpButtonClick();
    void MouseHelpButtonClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The first activation (ui/FirstActivation.h): the first page at page width.
    void FormActivate();
    void FilePreview1PageChange();
    void FilePreview1ZoomChange();
    // Up and Down; true when the key was handled.
    bool FormKeyDown(QKeyEvent* key);
};

}  // namespace print
