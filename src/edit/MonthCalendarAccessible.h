#pragma once
// What a screen reader finds in a MonthCalendar, through the QAccessible tree
// the desktop's accessibility bridge reads.
//
// The calendar is a table of six rows of seven days under seven column
// headers (the short day names). Its children are the 7 header cells, then
// the 42 day cells row by row; a cell is named by the day number it shows
// (empty outside the month) and the selected day's cell is the table's one
// selected cell and, while the calendar has the focus, its focused one. Its
// value is the selected date: as text, the date in long form; as a number,
// the day of the month, which a screen reader may also set. The calendar
// announces each change of date on itself (MonthCalendar::SetSelectedDate).

#include <QAccessibleWidget>
#include <QHash>

class MonthCalendar;

class MonthCalendarAccessible : public QAccessibleWidget,
                                public QAccessibleTableInterface,
                                public QAccessibleValueInterface {
  public:
    explicit MonthCalendarAccessible(MonthCalendar* calendar);

    // The factory Qt asks for the interface of a MonthCalendar; installed
    // once by the first calendar.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

    // The index among the table's children of the cell at `row`, `column` of
    // the calendar's 7 x 7 grid (row 0 the day names).
    static int ChildIndex(int row, int column);

    MonthCalendar* Calendar() const;

    // QAccessibleInterface
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // QAccessibleValueInterface: the day of the month.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

  protected:
    ~MonthCalendarAccessible() override;

  private:
    int SelectedChild() const;

    mutable QHash<int, QAccessible::Id> cells_;  // made on first use, by child index
};
