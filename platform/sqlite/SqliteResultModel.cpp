/*
 * Shows one TSqliteResult as a flat, read-only Qt table. SetResult replaces the whole result
 * inside a model reset, so views re-ask every count and cell.
 */
#include "SqliteResultModel.h"

#include <utility>

TSqliteResultModel::TSqliteResultModel(QObject *parent) : QAbstractTableModel(parent) {}

void TSqliteResultModel::SetResult(TSqliteResult result)
{
    beginResetModel();
    result_ = std::move(result);
    endResetModel();
}

int TSqliteResultModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child level, which a flat table has none of.
    return parent.isValid() ? 0 : result_.RowCount();
}

int TSqliteResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : result_.ColumnCount();
}

QVariant TSqliteResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= result_.RowCount() || index.column() >= result_.ColumnCount())
        return {};
    const QVariant &v = result_.Value(index.row(), index.column());
    // EditRole gives the stored value as it is; DisplayRole gives it as text, with NULL as empty
    // text.
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole)
        return v.isNull() ? QString() : v.toString();
    return {};
}

QVariant TSqliteResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < result_.ColumnCount() ? QVariant(result_.Columns()[section]) : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}
