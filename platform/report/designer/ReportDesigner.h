#pragma once

#include "ReportTemplate.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QPrinter;
class QTreeWidgetItem;
class TReport;

namespace Ui {
class ReportDesigner;
}

// The report designer: the band editor over a working copy of the report's template, the
// fields of the report's datasets, the selected object's and band's properties, and a live
// preview. Save puts the copy into the report; closing with unsaved changes asks first.
class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TReportDesigner(TReport &report, QWidget *parent = nullptr);
    ~TReportDesigner() override;

    bool Saved() const { return saved_; }
    bool Modified() const { return modified_; }
    const TReportTemplate &EditedTemplate() const { return templ_; }
    class TReportDesignCanvas &Canvas();

public slots:
    void btnAddBandClick();
    void btnDeleteBandClick();
    void btnAddTextClick();
    void btnDeleteTextClick();
    void btnSaveClick();
    void treeFieldsItemDoubleClicked(QTreeWidgetItem *item, int column);
    void canvasSelectionChanged();
    void canvasTemplateChanged();
    void objectPropertyChanged();
    void bandPropertyChanged();
    void pagePropertyChanged();
    void previewPaintRequested(QPrinter *printer);
    void reject() override;

private:
    void fillFields();
    void showObject();
    void showBand();
    void showPage();
    void changed();

    std::unique_ptr<Ui::ReportDesigner> ui;
    TReport &report_;
    TReportTemplate templ_;
    bool saved_ = false;
    bool modified_ = false;
    bool showing_ = false; // controls are being filled: their signals are no edits
    // Typing re-lays the preview out once the keys pause, not on every key.
    QTimer previewTimer_;
};
