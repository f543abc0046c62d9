#pragma once

#include "ReportTemplate.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ReportPageSetup;
}

// The page of a report: paper (a standard size or one of the user's), orientation,
// margins and columns. OK is refused while the margins leave no room to print in or the
// columns do not fit between them.
class TReportPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit TReportPageSetup(QWidget *parent = nullptr);
    ~TReportPageSetup() override;

    void SetPage(const TReportPage &page);
    TReportPage Page() const;

public slots:
    void cmbPaperActivated(int index);
    void sizeChanged();
    void rbLandscapeToggled(bool landscape);
    void validate();

private:
    void showPaper();

    std::unique_ptr<Ui::ReportPageSetup> ui;
    TReportPage page_; // what the dialog does not edit stays as it came
    bool showing_ = false;
};
