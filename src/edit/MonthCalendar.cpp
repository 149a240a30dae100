/*
 * Keeps the selected date and time in one QDateTime and draws the grid from it. Each path that
 * changes the date (the setters, ShiftMonth and ShiftYear, clicks, keys) ends in SetSelectedDate.
 * SetSelectedDate repaints, emits changed and raises the accessibility events that
 * MonthCalendarAccessible answers.
 */
#include "edit/MonthCalendar.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include "edit/CalendarMonth.h"
#include "edit/MonthCalendarAccessible.h"
#include "forms/Today.h"

namespace {

QStringList SystemShortDayNames() {
    QStringList names;
    const QLocale locale = QLocale::system();
    // QLocale::dayName numbers Monday as 1, so the list comes out Monday first, as dayNames_
    // expects.
    for (int day = 1; day <= 7; ++day) {
        names << locale.dayName(day, QLocale::ShortFormat);
    }
    return names;
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent)
    : QWidget(parent),
      selected_(forms::Today(), QTime(0, 0)),
      dayNames_(SystemShortDayNames()),
      longDateForm_(
          [](const QDate& date) { return QLocale::system().toString(date, QLocale::LongFormat); }) {
    // The static local runs the comma expression only once per process, so the factory is
    // installed by the first calendar only.
    static const bool accessible =
        (QAccessible::installFactory(&MonthCalendarAccessible::Factory), true);
    (void)accessible;
    // Strong focus lets both Tab and a click give the calendar the focus, and the arrow keys then
    // reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

QDateTime MonthCalendar::SelectedDate() const {
    return selected_;
}

void MonthCalendar::SetSelectedDate(const QDateTime& value) {
    // An invalid date is dropped with no signal. A valid one always emits changed, even when it
    // equals the current value.
    if (!value.date().isValid()) {
        return;
    }
    selected_ = value;
    update();
    emit changed();
    // The value event carries the day number, matching MonthCalendarAccessible::currentValue.
    QAccessibleValueChangeEvent announced(this, Day());
    QAccessible::updateAccessibility(&announced);
    AnnounceFocusedDay();
}

void MonthCalendar::AnnounceFocusedDay() {
    if (!hasFocus()) return;
    const calendar::Cell cell = calendar::CellOfDate(selected_.date(), startOfWeek_);
    QAccessibleEvent focused(this, QAccessible::Focus);
    // The child index is the one MonthCalendarAccessible::child uses, so the focus event names the
    // same cell object.
    focused.setChild(MonthCalendarAccessible::ChildIndex(cell.row, cell.column));
    QAccessible::updateAccessibility(&focused);
}

QString MonthCalendar::LongDateText() const {
    return longDateForm_(selected_.date());
}

void MonthCalendar::SetLongDateForm(std::function<QString(const QDate&)> form) {
    longDateForm_ = std::move(form);
}

int MonthCalendar::Year() const {
    return selected_.date().year();
}
int MonthCalendar::Month() const {
    return selected_.date().month();
}
int MonthCalendar::Day() const {
    return selected_.date().day();
}

void MonthCalendar::SetDate(const QDate& date) {
    // Every element setter goes through here, which sets the time of day to midnight.
    SetSelectedDate(QDateTime(date, QTime(0, 0)));
}

void MonthCalendar::SetYear(int year) {
    if (const auto date = calendar::WithYear(selected_.date(), year)) {
        SetDate(*date);
    }
}

void MonthCalendar::SetMonth(int month) {
    if (const auto date = calendar::WithMonth(selected_.date(), month)) {
        SetDate(*date);
    }
}

void MonthCalendar::SetDay(int day) {
    if (const auto date = calendar::WithDay(selected_.date(), day)) {
        SetDate(*date);
    }
}

int MonthCalendar::StartOfWeek() const {
    return startOfWeek_;
}

void MonthCalendar::SetStartOfWeek(int weekday) {
    // A weekday that is out of range or unchanged does nothing. The date is not touched, so no
    // changed is emitted.
    if (weekday >= 0 && weekday <= 6 && weekday != startOfWeek_) {
        startOfWeek_ = weekday;
        update();
    }
}

void MonthCalendar::SetShortDayNames(const QStringList& mondayFirst) {
    if (mondayFirst.size() == 7) {
        dayNames_ = mondayFirst;
        update();
    }
}

void MonthCalendar::ShiftMonth(int delta) {
    SetDate(calendar::ShiftedMonth(selected_.date(), delta));
}

void MonthCalendar::ShiftYear(int delta) {
    const QDate date = selected_.date();
    // 29 February would not exist in the target year, and WithYear would then refuse the step.
    // Moving to the 28th first lets the year change, at the cost of a second changed signal.
    if (QDate::isLeapYear(date.year()) && date.month() == 2 && date.day() == 29) {
        SetDay(28);
    }
    SetYear(Year() + delta);
}

QString MonthCalendar::CellText(int row, int column) const {
    if (row == 0) {
        // Column c shows weekday (startOfWeek + c) mod 7, Sunday being 0; the
        // names are Monday first.
        const int weekday = (startOfWeek_ + column) % 7;
        // The names are Monday first, so weekday w is at (w + 6) % 7: Sunday (0) is at 6 and
        // Monday (1) is at 0.
        return dayNames_.value((weekday + 6) % 7);
    }
    const int day = calendar::DayInCell(selected_.date(), startOfWeek_, row, column);
    return day > 0 ? QString::number(day) : QString();
}

QRect MonthCalendar::CellRect(int row, int column) const {
    // Equal cells; pixels left over at the right and bottom edges belong to
    // no cell.
    const int w = width() / calendar::kColumns;
    const int h = height() / calendar::kRows;
    // Example: a width of 253 gives cells 36 pixels wide covering 252 pixels, and the last pixel
    // belongs to no cell.
    return QRect(column * w, row * h, w, h);
}

bool MonthCalendar::CellAt(const QPoint& point, int* row, int* column) const {
    const int w = width() / calendar::kColumns;
    const int h = height() / calendar::kRows;
    // A widget too small for one pixel per cell, or a negative point, has no cell.
    if (w <= 0 || h <= 0 || point.x() < 0 || point.y() < 0) {
        return false;
    }
    const int c = point.x() / w;
    const int r = point.y() / h;
    // A point in the leftover margin gives an index of 7, which is outside the grid.
    if (c >= calendar::kColumns || r >= calendar::kRows) {
        return false;
    }
    *row = r;
    *column = c;
    return true;
}

QSize MonthCalendar::sizeHint() const {
    return {253, 111};
}

void MonthCalendar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // The selected cell is computed once per paint rather than once per cell.
    const calendar::Cell current = calendar::CellOfDate(selected_.date(), startOfWeek_);
    for (int row = 0; row < calendar::kRows; ++row) {
        for (int column = 0; column < calendar::kColumns; ++column) {
            const QRect cell = CellRect(row, column);
            const bool isCurrent = row == current.row && column == current.column;
            if (isCurrent) {
                painter.fillRect(cell, palette().highlight());
            }
            painter.setPen(isCurrent ? palette().highlightedText().color()
                                     : palette().text().color());
            painter.drawText(cell, Qt::AlignCenter, CellText(row, column));
            if (isCurrent && hasFocus()) {
                painter.setPen(QPen(palette().highlightedText().color(), 1, Qt::DotLine));
                // The dotted rectangle is inset so it stays inside the highlighted cell, and it is
                // drawn only while the calendar has the focus.
                painter.drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
    }
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
    int row = 0;
    int column = 0;
    if (event->button() != Qt::LeftButton || !CellAt(event->position().toPoint(), &row, &column) ||
        row == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int day = calendar::DayInCell(selected_.date(), startOfWeek_, row, column);
    if (day > 0) {
        SetDay(day);
    }
}

void MonthCalendar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    AnnounceFocusedDay();
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
    // The keys move the current cell within the month, as in a grid whose
    // empty cells cannot be entered.
    const int last = selected_.date().daysInMonth();
    int day = Day();
    switch (event->key()) {
        case Qt::Key_Left:
            day -= 1;
            break;
        case Qt::Key_Right:
            day += 1;
            break;
        case Qt::Key_Up:
            day -= 7;
            break;
        case Qt::Key_Down:
            day += 7;
            break;
        case Qt::Key_Home:
            day = 1;
            break;
        case Qt::Key_End:
            day = last;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // A move past either end of the month is ignored rather than wrapped: on the 3rd, Up gives -4
    // and nothing changes.
    if (day >= 1 && day <= last) {
        SetDay(day);
    }
}
