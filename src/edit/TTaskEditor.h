#pragma once
// The task editor: the one modal dialog through which a task is added or
// changed. It is filled from a task (FillForEdit) or with the starting values
// of a new one (FillForAdd), shows the date and time in the user's own short
// forms, checks each of the two boxes when the user leaves it and both again
// on OK, offers the date selector for the date, and hands back the task to
// store (EditedTask) in the stored forms.
//
// While it is shown the user's format set is the active one
// (forms::UserFormatsActive); before and after, the fixed set is.
//
// OK closes the dialog only when the date and time boxes hold valid texts (or
// nothing) and the description, key words and note hold only characters the
// task file can store; otherwise it says what is wrong and stays open with
// the text as typed.

#include <QDialog>
#include <QString>
#include <optional>

#include "forms/DateTimeForms.h"
#include "store/Task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Gives a note whose length is a positive multiple of four one more character:
// when the memo has at least one line (an empty line after a final line break
// does not count) and its whole text, each line break counted as the two
// characters carriage return and line feed, is longer than 0 and a multiple
// of 4, one blank is appended to its last counted line. Otherwise the memo is
// left alone.
void PadNoteText(QPlainTextEdit* memo);

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

class TTaskEditor : public QDialog {
    Q_OBJECT

  public:
    explicit TTaskEditor(QWidget* parent = nullptr);
    ~TTaskEditor() override;

    // Fills the dialog from `task` (stored forms) to edit it. A note that
    // could not be read is passed as `noteProblem` (why, or empty): the memo
    // stays empty and says why, and an empty memo leaves the stored note as
    // it is.
    void FillForEdit(const store::Task& task, const QString& noteProblem = QString());
    // Fills the dialog with the starting values of a new task.
    void FillForAdd();

    // The task to store after OK, in the stored forms: the description, key
    // words and done flag as shown, the note after PadNoteText with CR LF
    // line breaks, the date as "yyyymmdd" and the time as "hh:nn" (blank when
    // the box is empty). The date and time are the ones the boxes were checked
    // as on OK; a date whose box still holds the text it was filled with is
    // the stored one, so a short-year pattern never moves it into another
    // century.
    store::Task EditedTask();

    // Labels.
    QLabel* TaskLabel;  // "Editing Task" or "Adding Task"
    QLabel* KeyWordsLabel;
    QLabel* DateEditLabel;
    QLabel* TimeEditLabel;
    QLabel* NotesLabel;
    QLabel* DateFormat;  // the date format hint, in red
    QLabel* TimeFormat;  // an example of the time form
    // Controls, in tab order.
    QLineEdit* Task;
    QCheckBox* IsDone;
    QLineEdit* KeyWords;
    QLineEdit* DateEdit;
    QPushButton* CalendarButton;
    QLineEdit* TimeEdit;
    QPlainTextEdit* Notes;
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QPushButton* MouseHelpButton;
    QPushButton* CancelButton;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

    // Set by OKButtonClick, cleared by a failed check of a box.
    bool InputValid = false;

  public slots:
    void DateEditExit();
    void TimeEditExit();
    void CalendarButtonClick();
    void OKButtonClick();
    void HelpButtonClick();
    void MouseHelpButtonClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void FormCreate();
    void FormActivate();
    void FormShow();
    // Says which characters of the description, key words and note the task
    // file cannot store; false when there are any.
    bool TextsCanBeStored();
    void SetLabelText(QLabel* label, const QString& text);

    // The date and time boxes are read by one rule, on leaving them, for the
    // calendar and on OK: empty is none; the text this dialog last wrote is
    // the value it wrote it for; any other text is parsed in the user's set.
    std::optional<QDate> DateInBox() const;
    std::optional<QTime> TimeInBox() const;
    // Write a value into its box in the user's short form.
    void ShowDate(const QDate& date);
    void ShowTime(const QTime& time);

    // A value this dialog wrote into a box, and the text it wrote.
    template <typename Value>
    struct Shown {
        QString text;
        Value value;
    };
    Shown<QDate> shownDate_;
    Shown<QTime> shownTime_;
    std::optional<forms::UserFormatsActive> userFormats_;  // while shown
};
