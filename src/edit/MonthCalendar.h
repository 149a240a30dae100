#pragma once
// A month calendar control: a 7 x 7 grid of equal cells, the first row the
// short day names from StartOfWeek on, the other six the days of the selected
// date's month in their weekday columns (the 1st always in the first row of
// days, cells outside the month empty and not selectable). The selected day
// is the current cell.
//
// SelectedDate is a date and time; setting it always raises changed(), even
// to the same value. Year, Month and Day set one element of the date (time of
// day zero): a value below 1, a month above 12 or a day past the end of the
// month is ignored, and an equal value changes nothing and raises nothing.
// ShiftMonth and ShiftYear step by +1 or -1 with the day kept where it exists.
// Clicking a day, or the arrow, Home and End keys, set the Day. A new
// calendar holds today (forms::Today()).
//
// A screen reader finds it as a table of days whose value is the selected
// date (MonthCalendarAccessible.h); every change of the date is announced on
// the calendar itself, as a change of its value and, while it has the focus,
// of its focused day.

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>

class MonthCalendar : public QWidget {
    Q_OBJECT

  public:
    explicit MonthCalendar(QWidget* parent = nullptr);

    QDateTime SelectedDate() const;
    void SetSelectedDate(const QDateTime& value);

    int Year() const;
    int Month() const;
    int Day() const;
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);

    int StartOfWeek() const;
    void SetStartOfWeek(int weekday);  // 0 Sunday .. 6 Saturday; others ignored

    // Seven short day names, Monday first (QDate::dayOfWeek() - 1 indexes
    // them). The system locale's names until set.
    void SetShortDayNames(const QStringList& mondayFirst);

    // The selected date in long form, as a screen reader says it. The system
    // locale's long form until set.
    QString LongDateText() const;
    void SetLongDateForm(std::function<QString(const QDate&)> form);

    void ShiftMonth(int delta);
    void ShiftYear(int delta);

    // What a cell shows: a day name in row 0, a day number or "" below.
    QString CellText(int row, int column) const;
    // The grid cell under a point of the widget, or false outside the grid.
    bool CellAt(const QPoint& point, int* row, int* column) const;
    QRect CellRect(int row, int column) const;

    QSize sizeHint() const override;

  signals:
    void changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void SetDate(const QDate& date);
    void AnnounceFocusedDay();

    QDateTime selected_;
    int startOfWeek_ = 0;
    QStringList dayNames_;
    std::function<QString(const QDate&)> longDateForm_;
};
