#pragma once

#include <QDialog>
#include <QList>

#include <memory>
#include <vector>

class QTreeWidgetItem;
class TReportDataSet;
struct TDialogPage;

namespace Ui {
class ReportExpressionEditor;
}

// An object's text with its expressions: several lines, the report's datasets with their
// fields, and the functions, aggregates and variables of expressions, each put into the
// text at the cursor by a double click.
class TReportExpressionEditor : public QDialog {
    Q_OBJECT
public:
    explicit TReportExpressionEditor(const QList<TReportDataSet *> &dataSets, QWidget *parent = nullptr);
    ~TReportExpressionEditor() override;

    void SetText(const QString &text);
    QString Text() const;
    // Puts a text in at the cursor; a "|" in it marks where the cursor goes after.
    void Insert(const QString &snippet);
    // Offers the values of the dialog pages' controls ([Edit1.Text]) with the functions.
    void AddDialogControls(const std::vector<TDialogPage> &dialogs);
    // The template's named data bands with their datasets' user names, and the data band the
    // edited object prints with (empty: none). A total then names the band it counts: COUNT
    // the object's band, SUM, AVG, MIN and MAX the band printing the field put into them.
    struct TDataBand {
        QString name;
        QString dataSet;
    };
    void SetDataBands(const std::vector<TDataBand> &bands, const QString &current);

public slots:
    void treeFieldsItemDoubleClicked(QTreeWidgetItem *item);
    void treeFunctionsItemDoubleClicked(QTreeWidgetItem *item);
    void btnInsertClick();

private:
    std::unique_ptr<Ui::ReportExpressionEditor> ui;
    std::vector<TDataBand> dataBands_;
    QString currentBand_;
};
