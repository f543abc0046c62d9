#pragma once

#include "SqliteFile.h"

#include <QAbstractTableModel>

// A read-only table model over the rows of a select, for showing the update file's rows in a
// view: headers are the column names, cells the values (NULL shows as empty).
class TSqliteResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSqliteResultModel(QObject *parent = nullptr);

    void SetResult(TSqliteResult result);
    const TSqliteResult &Result() const { return result_; }
    void Clear() { SetResult(TSqliteResult()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the value as text; Qt::EditRole: the value itself.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TSqliteResult result_;
};
