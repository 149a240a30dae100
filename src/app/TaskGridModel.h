#pragma once
// The grid's view of TodoTable: one row per listed task, one column per
// GridColumn (ShowDate, ShowTime, ShowDesc, IsDone, KEYS), titled with the
// field's display label.
//
// The model keeps nothing of its own: row counts and cell texts come from the
// table's list of visible records, and the table's change signals become the
// model's begin/end notifications, so no repaint, scroll, post or delete costs
// work proportional to the table.

#include <QAbstractTableModel>
#include <QList>

namespace store {
class TodoTable;
}  // namespace store

class TaskGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit TaskGridModel(store::TodoTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // True between a begin and an end notification, while the views must not
    // push their own current row back into the table.
    bool Changing() const { return changing_ > 0; }

  private:
    store::TodoTable& table_;
    int changing_ = 0;
};
