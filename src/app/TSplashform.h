#pragma once
// The About window: a frameless, always-on-top box with the program's name,
// version and a notice, centred on the screen when shown. The OK button is
// hidden until the caller shows it (the About command does); OK or Enter
// closes the window.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TSplashform : public QDialog {
    Q_OBJECT

  public:
    explicit TSplashform(QWidget* parent = nullptr);

    QFrame* Panel1;   // the lowered panel filling the window, holding the rest
    QLabel* Label2;   // the program's name, "Errandor"
    QLabel* Label4;   // the version line
    QLabel* Label32;  // the platform line, shown by FormCreate
    QLabel* Label1;   // the notice line
    QPushButton* Okbutton;

  public slots:
    void OKbuttonClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
};
