#include "app/TaskGridModel.h"

#include "store/TodoTable.h"

TaskGridModel::TaskGridModel(TodoTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    const QList<TodoTable::FieldDef>& fields = table_.Fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].visible) columnFields_ << i;

    connect(&table_, &TodoTable::aboutToReset, this, [this] {
        ++changing_;
        beginResetModel();
    });
    connect(&table_, &TodoTable::resetDone, this, [this] {
        endResetModel();
        --changing_;
    });
    connect(&table_, &TodoTable::rowAboutToBeInserted, this, [this](int row) {
        ++changing_;
        beginInsertRows(QModelIndex(), row, row);
    });
    connect(&table_, &TodoTable::rowInserted, this, [this](int) {
        endInsertRows();
        --changing_;
    });
    connect(&table_, &TodoTable::rowAboutToBeRemoved, this, [this](int row) {
        ++changing_;
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(&table_, &TodoTable::rowRemoved, this, [this](int) {
        endRemoveRows();
        --changing_;
    });
    connect(&table_, &TodoTable::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

int TaskGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.RowCount();
}

int TaskGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnFields_.size());
}

QVariant TaskGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnFields_.size()) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    const TodoTable::RowData row = table_.Row(index.row());
    const QString& name = table_.Fields()[columnFields_[index.column()]].name;
    if (name == QLatin1String("ShowDate")) return row.showDate;
    if (name == QLatin1String("ShowTime")) return row.showTime;
    if (name == QLatin1String("ShowDesc")) return row.showDesc;
    if (name == QLatin1String("IsDone")) return row.isDone;
    if (name == QLatin1String("KEYS")) return row.keys;
    return {};
}

QVariant TaskGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnFields_.size()) return {};
    if (role == Qt::DisplayRole) return table_.Fields()[columnFields_[section]].displayLabel;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TaskGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int TaskGridModel::FieldOfColumn(int column) const {
    return column >= 0 && column < columnFields_.size() ? columnFields_[column] : -1;
}

int TaskGridModel::ColumnOfField(const QString& name) const {
    const int field = table_.FieldIndex(name);
    return field < 0 ? -1 : static_cast<int>(columnFields_.indexOf(field));
}
