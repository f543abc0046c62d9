#pragma once

#include "ReportDesignCommands.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class TReportDialogCanvas;

namespace Ui {
class ReportDialogEditor;
}

// The designer's tab for dialog pages: the pages of the working template (added, chosen,
// deleted), the chosen page's window with its controls (placed, moved, sized, deleted on
// the canvas), and the properties of the selected controls and of the page. Every change is
// reported with the template as it was before, for the designer's undo; the selection of
// such a step is the page's controls as objects whose band is the page's index (a page
// without selected controls: one object of index -1).
class TReportDialogEditor : public QWidget {
    Q_OBJECT
public:
    explicit TReportDialogEditor(QWidget *parent = nullptr);
    ~TReportDialogEditor() override;

    void SetTemplate(TReportTemplate *templ);
    // The datasets the report offers and their fields, for combo and list boxes.
    void SetDataFields(const QList<std::pair<QString, QStringList>> &dataSets);
    TReportDialogCanvas &Canvas();
    int CurrentPage() const;
    // The selection as an undo step keeps it.
    TSelection Refs() const;

    // The template was changed from outside (undo, redo): shows it again, with the
    // selection given (from an undo step of this editor) or as far as it still exists.
    void Refresh();
    void Show(const TSelection &selection);

    // The commands of the tool bar and its menu.
    void AddDialog();
    void AddControl(TDialogControlKind kind);
    // The clipboard's form of the selected controls (empty when none is selected), and back:
    // pasted into the page shown, renamed where their names are taken, a grid step aside
    // where a control of the page lies in the same place. Cut removes without asking.
    QByteArray CopySelected() const;
    void Paste(const QByteArray &data);
    void CutSelected();
public slots:
    // Asks, then deletes the selected controls, or else the page.
    void DeleteSelected();
    void btnAddDialogClick();
    void btnDeleteDialogClick();
    void cmbDialogsActivated(int index);
    void canvasSelectionChanged();
    void gridControlValueEdited(int row, const QVariant &value);
    void gridDialogValueEdited(int row, const QVariant &value);

signals:
    void edited(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore, int mergeId);

private:
    // Makes a change of the template one reported step.
    void edit(const QString &caption, const std::function<void()> &change, int mergeId = -1,
              const std::function<TSelection()> &selectionAfter = {});
    void deletePage(int page);
    void removeSelected(const QString &caption);
    void fillPages();
    void showProperties();
    QStringList fieldNames(const QString &dataSet) const;

    std::unique_ptr<Ui::ReportDialogEditor> ui;
    TReportTemplate *templ_ = nullptr;
    QList<std::pair<QString, QStringList>> dataSets_;
    bool showing_ = false;
    QList<int> controlRows_;
    QList<int> pageRows_;
};

inline const char *kDialogControlsMimeType = "application/x-solvarn-dialog-controls";

// Names not yet taken in the template: "Edit1", "CheckBox2"; pages "Dialog1".
QString newControlName(const TReportTemplate &templ, TDialogControlKind kind);
QString newDialogName(const TReportTemplate &templ);
