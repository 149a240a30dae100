#include "app/TaskGridModel.h"

#include "store/TodoTable.h"

TaskGridModel::TaskGridModel(store::TodoTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    connect(&table_, &store::TodoTable::aboutToReset, this, [this] {
        // Counting rather than using a flag keeps Changing() true until every open pair has ended.
        ++changing_;
        beginResetModel();
    });
    connect(&table_, &store::TodoTable::resetDone, this, [this] {
        endResetModel();
        --changing_;
    });
    connect(&table_, &store::TodoTable::rowAboutToBeInserted, this, [this](int row) {
        ++changing_;
        beginInsertRows(QModelIndex(), row, row);
    });
    connect(&table_, &store::TodoTable::rowInserted, this, [this](int) {
        endInsertRows();
        --changing_;
    });
    connect(&table_, &store::TodoTable::rowAboutToBeRemoved, this, [this](int row) {
        ++changing_;
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(&table_, &store::TodoTable::rowRemoved, this, [this](int) {
        endRemoveRows();
        --changing_;
    });
    // A content change is not structural, so it needs no begin or end and leaves changing_ alone.
    // It repaints every column of the row.
    connect(&table_, &store::TodoTable::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

int TaskGridModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent has no children.
    return parent.isValid() ? 0 : table_.RowCount();
}

int TaskGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store::kGridColumnCount;
}

QVariant TaskGridModel::data(const QModelIndex& index, int role) const {
    // Out-of-range columns get an empty value before the cast to GridColumn.
    if (!index.isValid() || index.column() >= store::kGridColumnCount) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // Only display text and alignment are given; every other role gets an empty value.
    if (role != Qt::DisplayRole) return {};
    return table_.Row(index.row()).Text(static_cast<store::GridColumn>(index.column()));
}

QVariant TaskGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= store::kGridColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return table_.ColumnField(static_cast<store::GridColumn>(section)).displayLabel;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TaskGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells can be selected but not edited; tasks are changed through the task editor.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
