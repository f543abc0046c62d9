#pragma once

#include <QTreeWidget>

class TReportDataSet;

// The report's datasets with their fields. A field can be dragged onto a band (it carries
// its expression) or taken by a double click; Expression() gives the item's expression.
class TReportFieldTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TReportFieldTree(QWidget *parent = nullptr);

    // Lists the report's datasets (opening them to learn their fields). A dataset that
    // cannot be opened is listed without fields, its error as the item's hint.
    void Fill(const QList<TReportDataSet *> &dataSets);
    // `[dataset."FIELD"]` for a field's item; empty for a dataset's.
    static QString Expression(const QTreeWidgetItem *item);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};
