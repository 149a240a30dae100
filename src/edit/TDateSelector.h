#pragma once
// The date selector: a small modal dialog for picking one date from a month
// calendar, with buttons that step a year or a month back and forth, "Today",
// and a heading that shows the selected date in the user's long date form.
// It knows nothing of tasks.
//
// Callers create it, place it (CentreOverMain), set Calendar's SelectedDate
// to the start date, show it modally and, only when it closes with OK, read
// Calendar's date back; PickDate does all of that in one call.

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <optional>

class MonthCalendar;
class QLabel;
class QPushButton;

namespace help {
class PopupHelp;
class WhatsThisMenu;
}  // namespace help

class TDateSelector : public QDialog {
    Q_OBJECT

  public:
    explicit TDateSelector(QWidget* parent = nullptr);

    // Shows a date selector started on `start`, placed over the main window:
    // the calendar date picked when it closes with OK (the time of day is
    // dropped), nothing when it is cancelled.
    static std::optional<QDate> PickDate(const QDateTime& start);

    QLabel* DateLabel;  // the heading: the selected date, long form
    MonthCalendar* Calendar;
    QPushButton* PrevYear;
    QPushButton* PrevMonth;
    QPushButton* CurrentDate;  // "Today"
    QPushButton* NextMonth;
    QPushButton* NextYear;
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QPushButton* MouseHelpButton;
    QPushButton* CancelButton;
    help::PopupHelp* PopupHelp1;
    help::WhatsThisMenu* WhatsThisMenu;

  public slots:
    void HelpButtonClick();
    void MouseHelpButtonClick();

  private:
    void FormCreate();
    void CalendarChange();
    void PrevYearClick();
    void PrevMonthClick();
    void CurrentDateClick();
    void NextMonthClick();
    void NextYearClick();
};
