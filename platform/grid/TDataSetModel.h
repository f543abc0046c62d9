#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

class TDbDataSet;
class TGridColumns;

// The text a grid shows for a value, and what a handler compares: as a field's AsString
// gives it (empty for NULL; dates as dd.MM.yyyy, timestamps with hh:mm:ss; a NUMERIC with
// its scale's decimals).
QString GridValueText(const QVariant &value, int scale = 0);

// One row of a dataset as a handler sees it while the grid paints that row: the values are
// read from the rows held in memory, without moving the dataset's cursor.
class TGridRow {
public:
    TGridRow() = default;
    TGridRow(const TDbDataSet *dataSet, int row) : dataSet_(dataSet), row_(row) {}

    // 0-based row in the dataset's current order (what RecNo - 1 would be on it).
    int Index() const { return row_; }
    // Null when the dataset has no such field (names compare without regard to case).
    QVariant Value(const QString &fieldName) const;
    QString AsString(const QString &fieldName) const;

private:
    const TDbDataSet *dataSet_ = nullptr;
    int row_ = -1;
};

// The table model of a grid over a TDbDataSet: one model column per grid column, one model
// row per row the dataset holds. It knows no widgets. Every read comes from the rows in
// memory; the row count is the one of the last notification, so a dataset walked with its
// controls disabled is not followed until it enables them again.
//
// Roles: DisplayRole the cell's text (pick-list text where the column has one), EditRole the
// raw value, DecorationRole the image of an image column, TextAlignmentRole numbers to the
// right; the title captions, their hints as tool tips and the row numbers (from 1) as header
// data.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TDataSetModel(const TGridColumns &columns, QObject *parent = nullptr);

    void SetDataSet(TDbDataSet *dataSet);
    TDbDataSet *DataSet() const { return dataSet_; }
    // Re-reads the column collection (columns added, removed, moved or given another field).
    void ColumnsReset();

    // The dataset's field index of a grid column; -1 when the dataset lacks the field.
    int FieldIndexOf(int column) const;
    QVariant CellValue(int row, int column) const;
    // The value's text (DbValueText with the field's scale); CellText also turns key-list
    // values into their pick-list texts.
    QString CellValueText(int row, int column) const;
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void reset();
    void mapFields();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    enum class Pending { None, Insert, Remove };
    // Ends the row change the views were told of, if any; true when it was the expected one.
    bool endPending(Pending expected);
    void rowChanged(int row);

    const TGridColumns &columns_;
    QPointer<TDbDataSet> dataSet_;
    std::vector<int> fieldOfColumn_;
    std::vector<int> scaleOfColumn_;
    int rows_ = 0;
    // A row insertion or removal the views were told of and the dataset has not finished.
    Pending pending_ = Pending::None;
};
