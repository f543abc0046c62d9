#pragma once

#include <QList>
#include <QString>

class TReportDataSet;
struct TReportTemplate;

// What the designer edits: the template, and the datasets it may name (their fields are
// offered, and the preview tab prepares from them).
class TDesignSource {
public:
    virtual ~TDesignSource() = default;

    virtual QList<TReportDataSet *> AvailableDataSets() const = 0;
    virtual TReportDataSet *FindDataSet(const QString &userName) const = 0;
    virtual const TReportTemplate &Template() const = 0;
    // The designer's Save: the edited template replaces the report's.
    virtual void SetTemplate(const TReportTemplate &templ) = 0;
};
