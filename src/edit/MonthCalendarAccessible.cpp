/*
 * Exposes a MonthCalendar as an accessible table with 49 children: the 7 header cells of row 0,
 * then the 42 day cells. Cell objects are made lazily by child(), registered with QAccessible,
 * cached by index and deleted with the table. The cells hold no copy of the calendar's state.
 * Names, rectangles, selection and focus are all read from the calendar when asked, so the same 49
 * cell objects serve every month. The value interface maps to the selected day of the month.
 */
#include "edit/MonthCalendarAccessible.h"

#include <QWindow>

#include "edit/CalendarMonth.h"
#include "edit/MonthCalendar.h"

namespace {

// One cell of the calendar's grid: a column header (row 0) or a day. It
// reads the calendar each time it is asked, so a cell stays the same cell of
// the grid whichever month is shown.
class CalendarCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // The cell does not own the table. The table deletes the cell's registered interface in its
    // destructor.
    CalendarCell(const MonthCalendarAccessible* table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    bool IsHeader() const { return row_ == 0; }

    // QAccessibleInterface
    bool isValid() const override { return table_->isValid(); }
    // A cell has no QObject of its own, so its window is the table's.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_->window(); }
    QAccessibleInterface* parent() const override {
        // The table interface requires a non-const return.
        return const_cast<MonthCalendarAccessible*>(table_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        return IsHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QString text(QAccessible::Text t) const override {
        // Only the name is given, and it is read from the calendar each time, so it follows month
        // and week-start changes.
        if (t != QAccessible::Name || !isValid()) return {};
        return table_->Calendar()->CellText(row_, column_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const MonthCalendar* calendar = table_->Calendar();
        const QRect cell = calendar->CellRect(row_, column_);
        // CellRect is in widget coordinates, and the rectangle is mapped to screen coordinates
        // because accessibility clients work in global coordinates.
        return QRect(calendar->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const MonthCalendar* calendar = table_->Calendar();
        if (!calendar->isVisible()) state.invisible = true;
        // Headers and empty cells report only visibility, so a screen reader cannot select or
        // focus them.
        if (IsHeader() || text(QAccessible::Name).isEmpty()) return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        // Example: the selected cell of a calendar without the focus is selected but not focused.
        state.focused = state.selected && calendar->hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Header cells offer no table cell interface, so the table's cells are the 42 day cells
        // only.
        if (t == QAccessible::TableCellInterface && !IsHeader())
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface: rows count the days only.
    bool isSelected() const override {
        if (!isValid() || IsHeader()) return false;
        const MonthCalendar* calendar = table_->Calendar();
        const calendar::Cell selected =
            calendar::CellOfDate(calendar->SelectedDate().date(), calendar->StartOfWeek());
        // Comparing the cell to the selected date's cell means exactly one day cell is selected at
        // any time.
        return selected.row == row_ && selected.column == column_;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        // The header of a day cell is the child in row 0 of the same column.
        return {table_->child(MonthCalendarAccessible::ChildIndex(0, column_))};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    // Grid row 1 is table row 0, because the header row is not counted.
    int rowIndex() const override { return row_ - 1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    const MonthCalendarAccessible* table_;
    int row_;
    int column_;
};

// 7 rows times 7 columns gives 49 children.
constexpr int kCellCount = calendar::kRows * calendar::kColumns;

}  // namespace

MonthCalendarAccessible::MonthCalendarAccessible(MonthCalendar* calendar)
    : QAccessibleWidget(calendar, QAccessible::Table) {}

MonthCalendarAccessible::~MonthCalendarAccessible() {
    // Only cells that child() has created are in the cache, and each one is deleted through its
    // registered id.
    for (const QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* MonthCalendarAccessible::Factory(const QString& className, QObject* object) {
    // The class name is checked before the cast, so other widgets fall through to nullptr and Qt's
    // own factories.
    if (className == QLatin1String("MonthCalendar"))
        if (auto* calendar = qobject_cast<MonthCalendar*>(object))
            return new MonthCalendarAccessible(calendar);
    return nullptr;
}

int MonthCalendarAccessible::ChildIndex(int row, int column) {
    // Example: row 2, column 3 gives 2 * 7 + 3 = 17.
    return row * calendar::kColumns + column;
}

MonthCalendar* MonthCalendarAccessible::Calendar() const {
    return static_cast<MonthCalendar*>(widget());
}

QAccessible::Role MonthCalendarAccessible::role() const {
    return QAccessible::Table;
}

QString MonthCalendarAccessible::text(QAccessible::Text t) const {
    // The value text is the calendar's long form of the date. Other texts come from
    // QAccessibleWidget.
    if (t == QAccessible::Value) return Calendar()->LongDateText();
    return QAccessibleWidget::text(t);
}

int MonthCalendarAccessible::childCount() const {
    return kCellCount;
}

QAccessibleInterface* MonthCalendarAccessible::child(int index) const {
    if (index < 0 || index >= kCellCount) return nullptr;
    // Returning the cached interface gives the same pointer on every call, which the pointer
    // comparison in indexOfChild relies on.
    if (const auto found = cells_.constFind(index); found != cells_.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* cell = new CalendarCell(this, index / calendar::kColumns, index % calendar::kColumns);
    cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int MonthCalendarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
}

QAccessibleInterface* MonthCalendarAccessible::childAt(int x, int y) const {
    int row = 0;
    int column = 0;
    // The point comes in screen coordinates, and a point outside the grid has no child.
    if (!Calendar()->CellAt(Calendar()->mapFromGlobal(QPoint(x, y)), &row, &column)) return nullptr;
    return child(ChildIndex(row, column));
}

QAccessibleInterface* MonthCalendarAccessible::focusChild() const {
    // Without the calendar's focus there is no focused child, as in the cell's state().
    return Calendar()->hasFocus() ? child(SelectedChild()) : nullptr;
}

void* MonthCalendarAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

int MonthCalendarAccessible::SelectedChild() const {
    const calendar::Cell selected =
        calendar::CellOfDate(Calendar()->SelectedDate().date(), Calendar()->StartOfWeek());
    // SelectedChild always returns a day cell's index, from 7 to 48.
    return ChildIndex(selected.row, selected.column);
}

QAccessibleInterface* MonthCalendarAccessible::caption() const {
    return nullptr;
}

QAccessibleInterface* MonthCalendarAccessible::summary() const {
    return nullptr;
}

QAccessibleInterface* MonthCalendarAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    // Table row r is grid row r + 1, skipping the headers; rows 0..5 and columns 0..6 are
    // accepted.
    return child(ChildIndex(row + 1, column));
}

int MonthCalendarAccessible::selectedCellCount() const {
    // The selected date always occupies one cell, so the count is always 1.
    return 1;
}

QList<QAccessibleInterface*> MonthCalendarAccessible::selectedCells() const {
    return {child(SelectedChild())};
}

QString MonthCalendarAccessible::columnDescription(int column) const {
    // The column description is the short day name that the header cell shows.
    return Calendar()->CellText(0, column);
}

QString MonthCalendarAccessible::rowDescription(int) const {
    return {};
}

int MonthCalendarAccessible::selectedColumnCount() const {
    return 0;
}

int MonthCalendarAccessible::selectedRowCount() const {
    return 0;
}

int MonthCalendarAccessible::columnCount() const {
    return calendar::kColumns;
}

int MonthCalendarAccessible::rowCount() const {
    // Seven grid rows minus the header row give 6.
    return calendar::kRows - 1;
}

QList<int> MonthCalendarAccessible::selectedColumns() const {
    return {};
}

QList<int> MonthCalendarAccessible::selectedRows() const {
    return {};
}

bool MonthCalendarAccessible::isColumnSelected(int) const {
    return false;
}

bool MonthCalendarAccessible::isRowSelected(int) const {
    return false;
}

bool MonthCalendarAccessible::selectRow(int) {
    // Only single cells are selected, so requests to select whole rows or columns are refused.
    return false;
}

bool MonthCalendarAccessible::selectColumn(int) {
    return false;
}

bool MonthCalendarAccessible::unselectRow(int) {
    return false;
}

bool MonthCalendarAccessible::unselectColumn(int) {
    return false;
}

// The table is built from the date each time it is asked, so there is no model to follow.
void MonthCalendarAccessible::modelChange(QAccessibleTableModelChangeEvent*) {}

QVariant MonthCalendarAccessible::currentValue() const {
    return Calendar()->Day();
}

void MonthCalendarAccessible::setCurrentValue(const QVariant& value) {
    // A value that is not a number converts to 0. WithDay then refuses it, as it refuses a day
    // past the month's end, and nothing changes.
    Calendar()->SetDay(value.toInt());
}

QVariant MonthCalendarAccessible::maximumValue() const {
    // The maximum follows the shown month, for example 29 in a leap-year February.
    return Calendar()->SelectedDate().date().daysInMonth();
}

QVariant MonthCalendarAccessible::minimumValue() const {
    return 1;
}

QVariant MonthCalendarAccessible::minimumStepSize() const {
    return 1;
}
