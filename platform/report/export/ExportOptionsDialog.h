#pragma once

#include "ReportExport.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ExportOptionsDialog;
}
class QWidget;

// The options window of an export filter: a check box, number or text field per option.
// The filter's members change only when the user presses OK.
class TExportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TExportOptionsDialog(const QString &caption, std::vector<TExportOption> options, QWidget *parent = nullptr);
    ~TExportOptionsDialog() override;

    // The field of the option with the given caption (tests reach the controls through it).
    QWidget *Field(const QString &caption) const;

    // Shows the window modally; true (and the options stored) on OK.
    static bool ask(const QString &caption, const std::vector<TExportOption> &options);

    void accept() override;

private:
    std::unique_ptr<Ui::ExportOptionsDialog> ui;
    std::vector<TExportOption> options_;
    std::vector<QWidget *> fields_;
};
