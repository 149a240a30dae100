#pragma once
// The question before the Rebuild Indexes command: "Rebuild Indexes now?"
// with OK (default, Enter), Help and Cancel (also Esc). Confirming always
// packs; the dialog offers no choice about it. Help opens the command's help
// topic and leaves the question open; the three buttons carry the "What's
// this?" menu.

#include <QDialog>

class QLabel;
class QPushButton;

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

class TAskRebuild : public QDialog {
    Q_OBJECT

  public:
    explicit TAskRebuild(QWidget* parent = nullptr);

    QLabel* Label1;  // the question, "Rebuild Indexes now?"
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QPushButton* CancelButton;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

  public slots:
    void HelpButtonClick();
};
