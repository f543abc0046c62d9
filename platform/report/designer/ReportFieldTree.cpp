/*
 * A drag-only tree of the report's datasets and their fields. Each field item keeps its
 * expression, built by fieldExpression, in Qt::UserRole, and Expression reads it back. mimeData
 * puts that expression into a drag both under the canvas's own MIME type and as plain text.
 */
#include "ReportFieldTree.h"

#include "ReportDesignCanvas.h"
#include "ReportExpression.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <QMimeData>

TReportFieldTree::TReportFieldTree(QWidget *parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setHeaderHidden(true);
}

void TReportFieldTree::Fill(const QList<TReportDataSet *> &dataSets)
{
    clear();
    for (TReportDataSet *rds : dataSets) {
        auto *top = new QTreeWidgetItem(this, {rds->UserName()});
        // Dataset items cannot be dragged. They also carry no expression, so mimeData would return
        // null for them.
        top->setFlags(top->flags() & ~Qt::ItemIsDragEnabled);
        // Opening a dataset may throw. The error text then becomes the dataset item's tooltip, and
        // any fields already added stay listed.
        try {
            TDbDataSet &ds = rds->OpenedDataSet();
            for (int f = 0; f < ds.FieldCount(); ++f) {
                auto *field = new QTreeWidgetItem(top, {ds.FieldName(f)});
                field->setData(0, Qt::UserRole, fieldExpression(rds->UserName(), ds.FieldName(f)));
                field->setToolTip(0, "Перетащите поле на бэнд или дважды щёлкните по нему");
            }
        } catch (const std::exception &e) {
            top->setToolTip(0, QString::fromUtf8(e.what()));
        }
        top->setExpanded(true);
    }
}

QString TReportFieldTree::Expression(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QStringList TReportFieldTree::mimeTypes() const
{
    return {TReportDesignCanvas::FieldMimeType, "text/plain"};
}

QMimeData *TReportFieldTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Only the first dragged item counts. Returning null starts no drag.
    if (items.isEmpty() || Expression(items.first()).isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    const QString expression = Expression(items.first());
    data->setData(TReportDesignCanvas::FieldMimeType, expression.toUtf8());
    data->setText(expression);
    return data;
}
