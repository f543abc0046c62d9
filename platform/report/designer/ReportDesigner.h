#pragma once

#include "ReportDesignCommands.h"
#include "ReportDesignSource.h"
#include "ReportLayout.h"

#include <QDialog>
#include <QUndoStack>

#include <functional>
#include <memory>

class QTreeWidgetItem;
class TReportDesignCanvas;
class TReportDialogEditor;
template <class T> struct TPropertyDef;

namespace Ui {
class ReportDesigner;
}

// The report designer: the band editor over a working copy of the report's template, the
// fields of the report's datasets, the properties of the selected objects and band, the
// clipboard, align and size tools, undo and redo of every edit, page setup, and a preview of
// the template on the report's data. Save puts the copy into the report; closing with
// unsaved changes asks first. The page and each sub-page of the template (printed by
// sub-report objects) are edited on tabs of their own above the bands.
class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TReportDesigner(TDesignSource &report, QWidget *parent = nullptr);
    ~TReportDesigner() override;

    bool Saved() const { return saved_; }
    bool Modified() const { return !undo_.isClean(); }
    const TReportTemplate &EditedTemplate() const;
    // The page whose bands the band editor shows: -1 the report's page, else a sub-page.
    int CurrentPage() const { return page_; }
    void ShowPage(int page);
    TReportDesignCanvas &Canvas();
    TReportDialogEditor &DialogEditor();
    QUndoStack &UndoStack() { return undo_; }

    // The commands of the band and object menus and of the align and size menus.
    void AddBand(TBandKind kind);
    void AddObject(int band, QPointF at, const QString &text = QString(), TObjectKind kind = TObjectKind::Text);
    void Align(TAlign align);
    void SameSize(TSameSize what);

public slots:
    void btnSaveClick();
    void btnUndoClick();
    void btnRedoClick();
    void btnCutClick();
    void btnCopyClick();
    void btnPasteClick();
    void btnDeleteClick();
    void btnPageSetupClick();
    void btnExpressionClick();
    void btnSnapToggled(bool on);
    void spnGridValueChanged(double mm);
    void btnZoom100Click();
    void btnZoomWidthClick();
    void canvasZoomChanged(double zoom);
    void actSelectAllTriggered();
    void treeFieldsItemDoubleClicked(QTreeWidgetItem *item);
    void canvasSelectionChanged();
    void canvasEdited(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore,
                      int mergeId);
    void canvasInsertRequested(int band, QPointF at, const QString &text);
    void canvasObjectDoubleClicked();
    void edtTextChanged();
    void gridObjectValueEdited(int row, const QVariant &value);
    void gridBandValueEdited(int row, const QVariant &value);
    void tabsCurrentChanged(int index);
    void dialogEdited(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore,
                      int mergeId);
    void tabPagesCurrentChanged(int index);
    void tabPagesDoubleClicked(int index);
    void reject() override;
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The window's place, its splitters, the grid and the picture folder as the last designer
    // closed with them.
    void restoreSettings();
    void keepSettings() const;
    // Makes a change of the working template one undo step.
    void edit(const QString &caption, const std::function<void()> &change, int mergeId = -1,
              const std::function<TSelection()> &selectionAfter = {});
    void pushEdit(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore,
                  int mergeId);
    void apply(const TReportTemplate &templ, const TSelection &selection);
    // The template with the sub-page shown back in its place (templ_ holds the shown page's
    // bands as its own, so that every band and object command works on them).
    TReportTemplate whole(const TReportTemplate &templ) const;
    void showPageOf(TReportTemplate templ);
    void refreshPages();
    void dropUnusedSubPages();
    void showProperties();
    // False, with the reason shown, when setting the band's property would leave its records
    // across no room in the band.
    bool acrossAccepted(const TReportBand &b, const TPropertyDef<TReportBand> &def, const QVariant &value);
    void preparePreview();
    void buildMenus();
    bool dialogsShown() const; // the dialog pages' tab is the one in front
    QStringList dataSetNames() const;
    QStringList fieldNames(const QString &dataSet) const;

    std::unique_ptr<Ui::ReportDesigner> ui;
    TDesignSource &report_;
    TReportTemplate templ_;
    QUndoStack undo_;
    bool saved_ = false;
    bool showing_ = false;     // controls are being filled: their signals are no edits
    QList<int> objectRows_;    // the object properties shown, by their index
    QList<int> bandRows_;      // the band properties shown
    TPreparedReport prepared_; // the preview tab's pages
    int page_ = -1;            // the sub-page shown, -1: the report's page
    mutable TReportTemplate whole_;
    QString pictureFolder_; // where the last picture was taken from
};
