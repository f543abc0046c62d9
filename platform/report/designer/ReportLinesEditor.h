#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ReportLinesEditor;
}

// Several lines of text edited at once: a memo's starting text, the items of a list.
class TReportLinesEditor : public QDialog {
    Q_OBJECT
public:
    explicit TReportLinesEditor(QWidget *parent = nullptr);
    ~TReportLinesEditor() override;

    void SetCaption(const QString &caption, const QString &hint);
    void SetText(const QString &text);
    QString Text() const;

private:
    std::unique_ptr<Ui::ReportLinesEditor> ui;
};
