/*
 * Adapts a TDbDataSet to a Qt table model for the grid. SetDataSet wires the dataset's signals to
 * reset and to the row slots. reset takes the row count and maps each grid column to a field index
 * and scale. Reads go CellValue, then CellValueText, then CellText, and data picks among them by
 * role. An insertion or removal is two steps: the about-to signal opens a begin call and records
 * pending_, and the done signal closes it through endPending. rows_ changes only in reset and
 * endPending, never by reading the dataset live.
 */
#include "TDataSetModel.h"

#include "TDbDataSet.h"
#include "TGridColumn.h"

#include "ImageList.h"

#include <QIcon>

#include <utility>

QString GridValueText(const QVariant &value, int scale)
{
    return DbValueText(value, scale);
}

QString TGridRow::AsString(const QString &fieldName) const
{
    // A missing dataset, a row out of range or an unknown field (index -1) all give an empty
    // string.
    if (!dataSet_ || row_ < 0 || row_ >= dataSet_->RowCount())
        return {};
    const int field = dataSet_->FieldIndex(fieldName);
    return field < 0 ? QString() : GridValueText(dataSet_->Value(row_, field), dataSet_->FieldInfo(field).scale);
}

QVariant TGridRow::Value(const QString &fieldName) const
{
    if (!dataSet_ || row_ < 0 || row_ >= dataSet_->RowCount())
        return {};
    const int field = dataSet_->FieldIndex(fieldName);
    return field < 0 ? QVariant() : dataSet_->Value(row_, field);
}

TDataSetModel::TDataSetModel(const TGridColumns &columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(columns)
{
}

void TDataSetModel::SetDataSet(TDbDataSet *dataSet)
{
    // The same dataset returns without a reset. Otherwise every connection from the old dataset to
    // this model is cut before the new one is wired, and a reset follows even for a null dataset,
    // so views show zero rows.
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet_) {
        connect(dataSet_, &TDbDataSet::opened, this, &TDataSetModel::reset);
        connect(dataSet_, &TDbDataSet::closed, this, &TDataSetModel::reset);
        connect(dataSet_, &TDbDataSet::dataReset, this, &TDataSetModel::reset);
        connect(dataSet_, &TDbDataSet::rowAboutToBeInserted, this, &TDataSetModel::rowAboutToBeInserted);
        connect(dataSet_, &TDbDataSet::rowInserted, this, &TDataSetModel::rowInserted);
        connect(dataSet_, &TDbDataSet::rowAboutToBeRemoved, this, &TDataSetModel::rowAboutToBeRemoved);
        connect(dataSet_, &TDbDataSet::rowRemoved, this, &TDataSetModel::rowRemoved);
        connect(dataSet_, &TDbDataSet::rowChanged, this, &TDataSetModel::rowChanged);
        // dataSet_ is a QPointer, so it reads null once the dataset is gone, and this reset leaves
        // no rows.
        connect(dataSet_, &QObject::destroyed, this, &TDataSetModel::reset);
    }
    reset();
}

void TDataSetModel::ColumnsReset()
{
    reset();
}

void TDataSetModel::reset()
{
    endPending(Pending::None); // a reset overtakes a row change the views were told of
    beginResetModel();
    // An inactive dataset counts as empty.
    rows_ = dataSet_ && dataSet_->Active() ? dataSet_->RowCount() : 0;
    mapFields();
    endResetModel();
}

void TDataSetModel::mapFields()
{
    // Both vectors are resized to the column count on every call, so columnCount follows the
    // column collection even without a dataset.
    fieldOfColumn_.assign(std::size_t(columns_.Count()), -1);
    scaleOfColumn_.assign(std::size_t(columns_.Count()), 0);
    if (!dataSet_ || !dataSet_->Active())
        return;
    for (int c = 0; c < columns_.Count(); ++c) {
        const int field = dataSet_->FieldIndex(columns_[c]->FieldName());
        fieldOfColumn_[std::size_t(c)] = field;
        if (field >= 0)
            scaleOfColumn_[std::size_t(c)] = dataSet_->FieldInfo(field).scale;
    }
}

// Views are told before the dataset changes its rows, while every row still reads as it was:
// a view that moves its current cell off a row being removed then moves the dataset's cursor
// onto the record it shows, not onto the one that takes its place.
void TDataSetModel::rowAboutToBeInserted(int row)
{
    // An insertion at rows_ is an append; with rows_ 10, row 10 is taken and row 11 is ignored.
    // Nothing is begun for an ignored row, so rowInserted finds nothing pending and resets.
    if (row < 0 || row > rows_)
        return;
    beginInsertRows({}, row, row);
    pending_ = Pending::Insert;
}

void TDataSetModel::rowInserted(int)
{
    // False means nothing was pending or a different change was, and only a full reset brings the
    // views back in line.
    if (!endPending(Pending::Insert))
        reset();
}

void TDataSetModel::rowAboutToBeRemoved(int row)
{
    if (row < 0 || row >= rows_)
        return;
    beginRemoveRows({}, row, row);
    pending_ = Pending::Remove;
}

void TDataSetModel::rowRemoved(int)
{
    if (!endPending(Pending::Remove))
        reset();
}

bool TDataSetModel::endPending(Pending expected)
{
    // pending_ is cleared before the end call. reset passes None, which closes any open change and
    // returns false.
    const Pending pending = std::exchange(pending_, Pending::None);
    if (pending == Pending::Insert) {
        ++rows_;
        endInsertRows();
    } else if (pending == Pending::Remove) {
        --rows_;
        endRemoveRows();
    }
    // With Insert pending and Remove expected, the insertion still closes and rows_ grows by one.
    // The false result then makes the caller reset.
    return pending != Pending::None && pending == expected;
}

void TDataSetModel::rowChanged(int row)
{
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

int TDataSetModel::FieldIndexOf(int column) const
{
    // A column outside the map gives -1, the same as a field the dataset lacks.
    return column >= 0 && std::size_t(column) < fieldOfColumn_.size() ? fieldOfColumn_[std::size_t(column)] : -1;
}

QVariant TDataSetModel::CellValue(int row, int column) const
{
    const int field = FieldIndexOf(column);
    // Checked against the dataset's live RowCount, not rows_.
    if (field < 0 || !dataSet_ || row < 0 || row >= dataSet_->RowCount())
        return {};
    return dataSet_->Value(row, field);
}

QString TDataSetModel::CellValueText(int row, int column) const
{
    // Scale 0 for a column outside the map.
    const int scale =
        column >= 0 && std::size_t(column) < scaleOfColumn_.size() ? scaleOfColumn_[std::size_t(column)] : 0;
    return GridValueText(CellValue(row, column), scale);
}

QString TDataSetModel::CellText(int row, int column) const
{
    const QString text = CellValueText(row, column);
    if (column < 0 || column >= columns_.Count())
        return text;
    const TGridColumn *c = columns_[column];
    // The raw text's position in KeyList selects the pick-list text. With KeyList {A, B} and
    // PickList {Active}, B has no partner and shows as B.
    if (!c->PickList().isEmpty() && !c->KeyList().isEmpty()) {
        const qsizetype at = c->KeyList().indexOf(text);
        if (at >= 0 && at < c->PickList().size())
            return c->PickList()[at];
    }
    return text;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(fieldOfColumn_.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount() || index.column() >= columns_.Count())
        return {};
    const TGridColumn *column = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Image columns give no text here; their icon comes through DecorationRole.
        return column->IsImageColumn() ? QVariant() : QVariant(CellText(index.row(), index.column()));
    case Qt::EditRole:
        return CellValue(index.row(), index.column());
    case Qt::DecorationRole: {
        if (!column->IsImageColumn())
            return {};
        const qsizetype at = column->KeyList().indexOf(CellValueText(index.row(), index.column()));
        return at < 0 ? QVariant() : QVariant(column->ImageList()->Icon(int(at)));
    }
    case Qt::TextAlignmentRole: {
        const QVariant v = CellValue(index.row(), index.column());
        // Only these four types align right, and a null value aligns left.
        const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                            v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Short;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section >= columns_.Count())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section]->Title.Caption();
    if (role == Qt::ToolTipRole && !columns_[section]->Title.Hint().isEmpty())
        return columns_[section]->Title.Hint();
    return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    // Without ItemIsEditable, views start no editor on any cell.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
