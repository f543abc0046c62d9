/*
 * Dialog that edits a report page's size, orientation, margins and columns, keeping the paper
 * list, the orientation buttons and the size fields consistent with one another. SetPage fills the
 * fields, and the slots react to the user's edits; each path ends in validate, which enables OK
 * only when the page leaves room to print. The showing_ flag marks changes the dialog makes
 * itself, so the size and orientation slots ignore them instead of reacting again.
 */
#include "ReportPageSetup.h"
#include "ui_ReportPageSetup.h"

#include <QPushButton>

#include <cmath>
#include <utility>

namespace {

struct TPaper {
    const char *name;
    double width; // portrait, millimetres
    double height;
};

const TPaper kPapers[] = {
    {"A3 (297 × 420 мм)", 297, 420},
    {"A4 (210 × 297 мм)", 210, 297},
    {"A5 (148 × 210 мм)", 148, 210},
    {"B5 (176 × 250 мм)", 176, 250},
};
// Index of the item added after the standard papers, and the bound of every loop over kPapers.
constexpr int kOwnSize = int(std::size(kPapers)); // the last entry: the user's own size

bool same(double a, double b)
{
    // Tolerance of 0.05 mm: 209.97 still matches A4's 210.
    return std::abs(a - b) < 0.05;
}

} // namespace

TReportPageSetup::TReportPageSetup(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ReportPageSetup>())
{
    ui->setupUi(this);
    for (const TPaper &paper : kPapers)
        ui->cmbPaper->addItem(QString::fromUtf8(paper.name));
    ui->cmbPaper->addItem("Другой");
    // A default page sets the fields, the paper choice and the warning before any caller's
    // SetPage.
    SetPage(TReportPage());
}

TReportPageSetup::~TReportPageSetup() = default;

void TReportPageSetup::SetPage(const TReportPage &page)
{
    page_ = page;
    // Guards the size and orientation slots while the fields are filled; the orientation buttons
    // are set right here from the page instead.
    showing_ = true;
    ui->spnWidth->setValue(page.width);
    ui->spnHeight->setValue(page.height);
    ui->rbLandscape->setChecked(page.width > page.height);
    // A square page counts as portrait.
    ui->rbPortrait->setChecked(page.width <= page.height);
    ui->spnMarginLeft->setValue(page.marginLeft);
    ui->spnMarginTop->setValue(page.marginTop);
    ui->spnMarginRight->setValue(page.marginRight);
    ui->spnMarginBottom->setValue(page.marginBottom);
    ui->spnColumns->setValue(page.columns);
    ui->spnColumnWidth->setValue(page.columnWidth);
    ui->spnColumnGap->setValue(page.columnGap);
    showing_ = false;
    showPaper();
    validate();
}

TReportPage TReportPageSetup::Page() const
{
    // Starts from the stored page, so fields the dialog has no control for keep their values.
    TReportPage page = page_;
    page.width = ui->spnWidth->value();
    page.height = ui->spnHeight->value();
    page.marginLeft = ui->spnMarginLeft->value();
    page.marginTop = ui->spnMarginTop->value();
    page.marginRight = ui->spnMarginRight->value();
    page.marginBottom = ui->spnMarginBottom->value();
    page.columns = ui->spnColumns->value();
    page.columnWidth = ui->spnColumnWidth->value();
    page.columnGap = ui->spnColumnGap->value();
    return page;
}

void TReportPageSetup::showPaper()
{
    // Compared in portrait form, so a landscape A4 (297 × 210) still selects A4.
    const double w = std::min(ui->spnWidth->value(), ui->spnHeight->value());
    const double h = std::max(ui->spnWidth->value(), ui->spnHeight->value());
    int index = kOwnSize;
    for (int i = 0; i < kOwnSize; ++i)
        if (same(kPapers[i].width, w) && same(kPapers[i].height, h))
            index = i;
    ui->cmbPaper->setCurrentIndex(index);
}

void TReportPageSetup::cmbPaperActivated(int index)
{
    // The own-size item and any invalid index leave the size fields untouched.
    if (index < 0 || index >= kOwnSize)
        return;
    const bool landscape = ui->rbLandscape->isChecked();
    showing_ = true;
    // The current orientation is kept: choosing A5 in landscape gives 210 × 148.
    ui->spnWidth->setValue(landscape ? kPapers[index].height : kPapers[index].width);
    ui->spnHeight->setValue(landscape ? kPapers[index].width : kPapers[index].height);
    showing_ = false;
    validate();
}

void TReportPageSetup::sizeChanged()
{
    if (showing_)
        return;
    showing_ = true;
    // Orientation follows the typed size: 300 × 200 checks landscape.
    const bool landscape = ui->spnWidth->value() > ui->spnHeight->value();
    ui->rbLandscape->setChecked(landscape);
    ui->rbPortrait->setChecked(!landscape);
    showing_ = false;
    showPaper();
    validate();
}

void TReportPageSetup::rbLandscapeToggled(bool landscape)
{
    if (showing_)
        return;
    const double w = ui->spnWidth->value();
    const double h = ui->spnHeight->value();
    // Returns when the size already agrees with the requested orientation, so nothing is turned
    // twice.
    if ((w > h) == landscape)
        return;
    showing_ = true;
    ui->spnWidth->setValue(h);
    ui->spnHeight->setValue(w);
    // The margins turn with the paper.
    const double left = ui->spnMarginLeft->value();
    const double top = ui->spnMarginTop->value();
    const double right = ui->spnMarginRight->value();
    const double bottom = ui->spnMarginBottom->value();
    // Turning to landscape moves each margin a quarter turn: the old top becomes left, right
    // becomes top, bottom becomes right and left becomes bottom; turning back to portrait undoes
    // it.
    if (landscape) {
        ui->spnMarginLeft->setValue(top);
        ui->spnMarginTop->setValue(right);
        ui->spnMarginRight->setValue(bottom);
        ui->spnMarginBottom->setValue(left);
    } else {
        ui->spnMarginLeft->setValue(bottom);
        ui->spnMarginTop->setValue(left);
        ui->spnMarginRight->setValue(top);
        ui->spnMarginBottom->setValue(right);
    }
    showing_ = false;
    validate();
}

void TReportPageSetup::validate()
{
    const TReportPage page = Page();
    // At least 10 mm of width and of height must remain inside the margins.
    const bool room = page.contentWidth() >= 10 && page.height - page.marginTop - page.marginBottom >= 10;
    // All column spans plus the gaps between them must fit the content width (1e-6 absorbs
    // rounding), and a span must be at least 5 mm; e.g. 3 spans of 60 mm with 5 mm gaps need 190
    // mm.
    const bool columns =
        page.columns * page.columnSpan() + (page.columns - 1) * page.columnGap <= page.contentWidth() + 1e-6 &&
        page.columnSpan() >= 5;
    // Lack of room is reported before the columns; an empty text clears the warning once both
    // checks pass.
    ui->lblWarning->setText(!room      ? QString("Поля не оставляют места для печати.")
                            : !columns ? QString("Колонки не помещаются на странице.")
                                       : QString());
    ui->btnOk->setEnabled(room && columns);
}
