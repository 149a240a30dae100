#pragma once
// The program's help window: shows one topic of a help file, or the file's
// contents (its contents section and a list of its topics, each leading to
// the topic). One window serves the whole application; it is created on
// first use and reused. It stays usable while a modal dialog is open, so a
// dialog's Help button can be followed by reading the help. When it comes up
// it is placed beside the window that asked (ui/Placement.h, PlaceBeside),
// right of it where the screen has room; while it is up it stays where it is.
//
// A file that cannot be read, or a topic the file does not have, is shown as
// a message naming the file (and, for a missing topic, with the file's
// contents below it), never as an empty page.

#include <QString>
#include <QWidget>

#include "help/HelpFile.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace help {

class HelpWindow : public QWidget {
    Q_OBJECT

  public:
    // The one help window, created hidden on first use.
    static HelpWindow& Instance();

    // Shows topic `topic` of the help file at `path` and brings the window up.
    void ShowTopic(const QString& path, int topic);
    // Shows the contents of the help file at `path` and brings the window up.
    void ShowContents(const QString& path);

    // What the page shows, as plain text.
    QString PageText() const;
    // The topic shown; 0 for the contents or a message.
    int ShownTopic() const { return shownTopic_; }

    QLabel* TopicTitle;
    QTextBrowser* Page;
    QPushButton* ContentsButton;
    QPushButton* CloseButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    HelpWindow();
    void ContentsButtonClick();
    void PageAnchorClicked(const QUrl& link);
    void Load(const QString& path);
    void Present();

    HelpFile file_;
    int shownTopic_ = 0;
};

}  // namespace help
