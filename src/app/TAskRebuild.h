#pragma once
// The question before the Rebuild Indexes command: "Rebuild Indexes now?"
// with OK (default, Enter), Help and Cancel (also Esc). Confirming always
// packs; the dialog offers no choice about it.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TAskRebuild : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kHelpTopic = 1015;

    explicit TAskRebuild(QWidget* parent = nullptr);

    QLabel* Label1;  // the question, "Rebuild Indexes now?"
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QPushButton* CancelButton;

    // Shows a help topic; the Help button calls it with kHelpTopic and the
    // dialog stays open. Empty: Help does nothing.
    std::function<void(int topic)> ShowHelpTopic;

  private:
    void HelpButtonClick();
};
