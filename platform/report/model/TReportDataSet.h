#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "TDbDataSet.h"

// Offers a dataset to reports under a user name, by which a template
// refers to it. Every report dataset of the program is in one global list for as long as it
// lives; a report finds it there only when its EngineOptions.UseGlobalDataSetList is on.
// The report dataset does not own the dataset.
class TReportDataSet : public QObject {
    Q_OBJECT
public:
    explicit TReportDataSet(QObject *parent = nullptr);
    TReportDataSet(const QString &userName, TDbDataSet *dataSet, QObject *parent = nullptr);
    ~TReportDataSet() override;

    QString UserName() const { return userName_; }
    void SetUserName(const QString &name) { userName_ = name; }
    TDbDataSet *DataSet() const { return dataSet_; }
    void SetDataSet(TDbDataSet *dataSet) { dataSet_ = dataSet; }

    // The dataset, opened when it is not active: the engine opens a query when it first
    // reads it. EDbError from the server passes through.
    TDbDataSet &OpenedDataSet();

    // All report datasets alive, in the order created.
    static QList<TReportDataSet *> GlobalList();

private:
    QString userName_;
    QPointer<TDbDataSet> dataSet_;
};

// The report datasets registered with one report. A report dataset destroyed while
// registered drops out of the list by itself.
class TReportDataSetList {
public:
    void Add(TReportDataSet *dataSet); // ignored when already registered or null
    void Remove(TReportDataSet *dataSet);
    void Clear() { items_.clear(); }
    int Count() const;
    QList<TReportDataSet *> Items() const;

private:
    QList<QPointer<TReportDataSet>> items_;
};
