/*
 * A modal dialog around one multi-line edit. The caller sets the window title and hint, loads the
 * text with SetText, which puts the cursor at the end, and reads it back unchanged with Text.
 */
#include "ReportLinesEditor.h"
#include "ui_ReportLinesEditor.h"

TReportLinesEditor::TReportLinesEditor(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ReportLinesEditor>())
{
    ui->setupUi(this);
    ui->edtLines->setFocus();
}

TReportLinesEditor::~TReportLinesEditor() = default;

void TReportLinesEditor::SetCaption(const QString &caption, const QString &hint)
{
    setWindowTitle(caption);
    ui->lblHint->setText(hint);
}

void TReportLinesEditor::SetText(const QString &text)
{
    ui->edtLines->setPlainText(text);
    ui->edtLines->moveCursor(QTextCursor::End);
}

QString TReportLinesEditor::Text() const
{
    return ui->edtLines->toPlainText();
}
