/*
 * Shows a modal window with one check box, spin box or line edit per export option, and writes the
 * entered values back through each option's pointer when the user presses OK. fields_ is filled in
 * the same order as options_, so index i links an option to its widget. Cancelling leaves every
 * target unchanged. ask builds the window, runs it and reports whether it was accepted.
 */
#include "ExportOptionsDialog.h"
#include "ui_ExportOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TExportOptionsDialog::TExportOptionsDialog(const QString &caption, std::vector<TExportOption> options, QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), ui(std::make_unique<Ui::ExportOptionsDialog>()),
      options_(std::move(options))
{
    ui->setupUi(this);
    setWindowTitle(caption);
    for (const TExportOption &option : options_) {
        QWidget *field = nullptr;
        switch (option.kind) {
        case TExportOption::Flag: {
            auto *box = new QCheckBox(option.caption, ui->grpOptions);
            box->setChecked(*option.flag);
            ui->layOptions->addRow(box);
            field = box;
            break;
        }
        case TExportOption::Number: {
            auto *spin = new QSpinBox(ui->grpOptions);
            // The range is set before the value because QSpinBox starts with the range 0 to 99; a
            // value of 300 would otherwise be clamped to 99.
            spin->setRange(option.minimum, option.maximum);
            spin->setValue(*option.number);
            ui->layOptions->addRow(option.caption, spin);
            field = spin;
            break;
        }
        case TExportOption::Text: {
            auto *edit = new QLineEdit(*option.text, ui->grpOptions);
            ui->layOptions->addRow(option.caption, edit);
            field = edit;
            break;
        }
        }
        // The caption also serves as the widget's object name.
        field->setObjectName(option.caption);
        fields_.push_back(field);
    }
}

TExportOptionsDialog::~TExportOptionsDialog() = default;

QWidget *TExportOptionsDialog::Field(const QString &caption) const
{
    // The caption must match exactly, and the first matching option wins.
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].caption == caption)
            return fields_[i];
    return nullptr;
}

void TExportOptionsDialog::accept()
{
    for (size_t i = 0; i < options_.size(); ++i) {
        const TExportOption &option = options_[i];
        switch (option.kind) {
        case TExportOption::Flag:
            *option.flag = static_cast<QCheckBox *>(fields_[i])->isChecked();
            break;
        case TExportOption::Number:
            *option.number = static_cast<QSpinBox *>(fields_[i])->value();
            break;
        case TExportOption::Text:
            *option.text = static_cast<QLineEdit *>(fields_[i])->text();
            break;
        }
    }
    // The targets are written before the base accept closes the window with Accepted.
    QDialog::accept();
}

bool TExportOptionsDialog::ask(const QString &caption, const std::vector<TExportOption> &options)
{
    // The options are copied into the dialog, but the copies point at the same targets, so
    // pressing OK still updates the caller's values.
    TExportOptionsDialog dialog(caption, options);
    return dialog.exec() == QDialog::Accepted;
}
