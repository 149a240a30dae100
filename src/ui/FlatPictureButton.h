#pragma once
// A flat push button with a small picture left of a left-aligned caption, in
// the manner of a tool bar speed button: no frame until the mouse is over it,
// sunken while pressed, never takes the keyboard focus (so the grid keeps it).
//
// The letter after '&' in the caption is underlined. Its accelerator is
// handled by the main window, which decides precedence over menus and hidden
// buttons; the mnemonic Qt registers for the caption is not relied on, and
// clicks at once where it does fire.

#include <QAbstractButton>
#include <QIcon>

class FlatPictureButton : public QAbstractButton {
    Q_OBJECT

  public:
    FlatPictureButton(const QString& caption, const QIcon& picture, QWidget* parent);

    // The accelerator letter of the caption in upper case; a null QChar when
    // the caption has none.
    QChar AcceleratorLetter() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QIcon picture_;  // 16 x 16, painted at the screen's ratio
    bool hovered_ = false;
};
