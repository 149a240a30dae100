#pragma once
// Small helpers shared by every window: the program directory, the message
// boxes, blank trimming, text splitting and the placing of dialogs over the
// main window.
//
// The message boxes go through one replaceable handler so that tests can
// answer them and record what was asked; without a handler the real modal
// QMessageBox is shown.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The directory of the running program file, ending in '/'.
QString ProgramDirectory();

// "Yes"/"No" box captioned "Confirm" with the question icon; true only on Yes.
bool ConfirmBox(const QString& text);
// "OK" box captioned "Information" with the information icon.
void InfoBox(const QString& text);
// "OK" box captioned with the application title, without icon.
void PlainMessageBox(const QString& text);

// One question or notice as the handler sees it.
struct MessageBoxRequest {
    enum class Kind { Confirm, Information, Plain };
    Kind kind = Kind::Information;
    QString caption;  // "Confirm", "Information" or the application title
    QString text;
};
// Answers a box: the result is the Yes answer of a Confirm box (ignored for the
// others).
using MessageBoxHandler = std::function<bool(const MessageBoxRequest&)>;
// Installs `handler` (an empty one restores the real boxes); returns the
// previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Leading / trailing / both blanks removed; only the blank (code 32) counts.
QString TrimLeftBlanks(const QString& text);
QString TrimRightBlanks(const QString& text);
QString TrimBlanks(const QString& text);

// Appends to `pieces` the parts of `text` between occurrences of `separator`,
// in order, untrimmed: "a,b" -> a, b; "a," -> a, ""; "" -> "". An empty
// separator yields the whole text as one piece.
void SplitText(const QString& text, const QString& separator, QStringList& pieces);

// The window dialogs are centred over. Set by the main window when it is
// created; when none was set, the first top-level QMainWindow is taken.
void SetMainWindow(QWidget* mainWindow);
QWidget* MainWindow();

// Moves `window` so that its outer frame is centred over the main window's
// outer frame (halves truncated toward zero). Call before showing the window;
// a window not yet shown is given the main window's frame margins.
void CentreOverMain(QWidget* window);
