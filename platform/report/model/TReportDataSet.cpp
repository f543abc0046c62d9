/*
 * Registers every report dataset in a function-local static list from construction to destruction,
 * and opens a report dataset's linked dataset when it is asked for. A report's own list keeps
 * guarded pointers, so an entry whose report dataset was destroyed is skipped whenever the list is
 * read.
 */
#include "TReportDataSet.h"

#include "EReportError.h"
#include "TDbDataSet.h"

namespace {
QList<TReportDataSet *> &globalList()
{
    // Function-local static, so the list exists before the first dataset registers, whatever the
    // order of static initialisation.
    static QList<TReportDataSet *> list;
    return list;
}
} // namespace

TReportDataSet::TReportDataSet(QObject *parent) : QObject(parent)
{
    globalList().append(this);
}

TReportDataSet::TReportDataSet(const QString &userName, TDbDataSet *dataSet, QObject *parent) : TReportDataSet(parent)
{
    userName_ = userName;
    dataSet_ = dataSet;
}

TReportDataSet::~TReportDataSet()
{
    globalList().removeOne(this);
}

TDbDataSet &TReportDataSet::OpenedDataSet()
{
    // Covers both a dataset never linked and a linked one since destroyed, because the guarded
    // pointer then reads null; the message names the user name.
    if (!dataSet_)
        throw EReportError(QString("Набор данных отчёта \"%1\" не связан с набором данных").arg(userName_));
    if (!dataSet_->Active())
        dataSet_->Open();
    return *dataSet_;
}

QList<TReportDataSet *> TReportDataSet::GlobalList()
{
    return globalList();
}

void TReportDataSetList::Add(TReportDataSet *dataSet)
{
    // Duplicates are looked for among live entries only.
    if (dataSet && !Items().contains(dataSet))
        items_.append(dataSet);
}

void TReportDataSetList::Remove(TReportDataSet *dataSet)
{
    items_.removeIf([dataSet](const QPointer<TReportDataSet> &p) { return p == dataSet; });
}

int TReportDataSetList::Count() const
{
    return static_cast<int>(Items().size());
}

QList<TReportDataSet *> TReportDataSetList::Items() const
{
    QList<TReportDataSet *> alive;
    for (const auto &p : items_)
        if (p)
            alive.append(p.data());
    return alive;
}
