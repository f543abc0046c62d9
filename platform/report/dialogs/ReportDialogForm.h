#pragma once

#include "ReportLayout.h"
#include "ReportTemplate.h"

#include <QDialog>

#include <vector>

// The dialog pages of a report at run time: each page a modal window built from its
// controls, the values entered read back into the page.

// Creates the page's controls on `client` (its client area), each named as the control,
// a control lying wholly inside a group box created inside that box. Returns the widgets
// in the order of the page's controls.
std::vector<QWidget *> buildDialogControls(QWidget *client, const TDialogPage &page);

// A dialog page shown as a window: a button whose result is OK accepts it, one whose result
// is Cancel (or Esc, or closing the window) cancels it.
class TReportDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportDialogForm(const TDialogPage &page, QWidget *parent = nullptr);

    // The page with the values its controls hold now.
    TDialogPage Values() const;
    QWidget *Control(const QString &name) const;

private:
    TDialogPage page_;
    std::vector<QWidget *> widgets_;
};

// Fills the items of the combo and list boxes that take them from a dataset's field, with
// the field's values in the dataset's order. EReportError for an unknown dataset or field.
void fillDialogItems(TReportTemplate &templ, const TDataSetLookup &lookup);

// Shows the template's dialog pages one after another; what the user enters goes into the
// template's controls. False as soon as one is cancelled.
bool runReportDialogs(TReportTemplate &templ, QWidget *parent);
