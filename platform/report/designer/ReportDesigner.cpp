#include "ReportDesigner.h"
#include "ui_ReportDesigner.h"

#include "Dialogs.h"
#include "ReportDesignCanvas.h"
#include "ReportExpression.h"
#include "ReportPainter.h"
#include "TDbDataSet.h"
#include "TReport.h"

#include <QPainter>
#include <QPrinter>

namespace {

const TBandKind kKinds[] = {TBandKind::ReportTitle, TBandKind::PageHeader, TBandKind::MasterData,
                            TBandKind::PageFooter};

int hIndex(Qt::Alignment a)
{
    return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : 0;
}
int vIndex(Qt::Alignment a)
{
    return (a & Qt::AlignTop) ? 0 : (a & Qt::AlignBottom) ? 2 : 1;
}

} // namespace

TReportDesigner::TReportDesigner(TReport &report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesigner>()), report_(report), templ_(report.Template())
{
    ui->setupUi(this);
    ui->cmbBandKind->setCurrentIndex(2);
    ui->splitterMain->setStretchFactor(0, 3);
    ui->splitterMain->setStretchFactor(1, 2);
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(300);
    connect(&previewTimer_, &QTimer::timeout, ui->preview, &QPrintPreviewWidget::updatePreview);
    fillFields();
    ui->canvas->SetTemplate(&templ_);
    showPage();
    ui->preview->updatePreview();
}

TReportDesigner::~TReportDesigner() = default;

TReportDesignCanvas &TReportDesigner::Canvas()
{
    return *ui->canvas;
}

void TReportDesigner::fillFields()
{
    ui->treeFields->clear();
    ui->cmbBandDataSet->clear();
    ui->cmbBandDataSet->addItem(QString());
    for (TReportDataSet *rds : report_.AvailableDataSets()) {
        auto *top = new QTreeWidgetItem(ui->treeFields, {rds->UserName()});
        ui->cmbBandDataSet->addItem(rds->UserName());
        try {
            TDbDataSet &ds = rds->OpenedDataSet();
            for (int f = 0; f < ds.FieldCount(); ++f)
                new QTreeWidgetItem(top, {ds.FieldName(f)});
        } catch (...) {
            HandleException();
        }
        top->setExpanded(true);
    }
}

void TReportDesigner::changed()
{
    modified_ = true;
    ui->canvas->Refresh();
    previewTimer_.start();
}

void TReportDesigner::btnAddBandClick()
{
    TReportBand band;
    band.kind = kKinds[std::max(0, ui->cmbBandKind->currentIndex())];
    if (band.kind == TBandKind::MasterData && ui->cmbBandDataSet->count() > 1)
        band.dataSet = ui->cmbBandDataSet->itemText(1);
    // Bands keep their printing order: title, header, data, footer.
    auto at = templ_.bands.begin();
    while (at != templ_.bands.end() && at->kind <= band.kind)
        ++at;
    const int index = int(at - templ_.bands.begin());
    templ_.bands.insert(at, band);
    changed();
    ui->canvas->Select(index, -1);
}

void TReportDesigner::btnDeleteBandClick()
{
    const int band = ui->canvas->SelectedBand();
    if (band < 0)
        return;
    templ_.bands.erase(templ_.bands.begin() + band);
    changed();
    ui->canvas->Select(templ_.bands.empty() ? -1 : std::min(band, int(templ_.bands.size()) - 1), -1);
}

void TReportDesigner::btnAddTextClick()
{
    if (ui->canvas->SelectedBand() < 0) {
        if (templ_.bands.empty())
            btnAddBandClick();
        ui->canvas->Select(0, -1);
    }
    ui->canvas->AddText(ui->canvas->SelectedBand(), QPointF(0, 0));
}

void TReportDesigner::btnDeleteTextClick()
{
    if (!ui->canvas->SelectedText())
        return;
    const int band = ui->canvas->SelectedBand();
    auto &objects = templ_.bands[band].objects;
    objects.erase(objects.begin() + ui->canvas->SelectedObject());
    changed();
    ui->canvas->Select(band, -1);
}

void TReportDesigner::btnSaveClick()
{
    report_.Template() = templ_;
    saved_ = true;
    modified_ = false;
}

void TReportDesigner::reject()
{
    if (modified_) {
        TQuestion q;
        q.text = "Сохранить изменения шаблона?";
        q.buttons = {mrYes, mrNo, mrCancel};
        const int answer = TDialogs::Current().Ask(q);
        if (answer == mrCancel)
            return;
        if (answer == mrYes)
            btnSaveClick();
    }
    QDialog::reject();
}

void TReportDesigner::treeFieldsItemDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!item || !item->parent())
        return;
    const QString expression = fieldExpression(item->parent()->text(0), item->text(0));
    if (!ui->canvas->SelectedText()) {
        btnAddTextClick();
        ui->edtText->clear();
    }
    ui->edtText->insert(expression);
    objectPropertyChanged();
}

void TReportDesigner::canvasSelectionChanged()
{
    showObject();
    showBand();
}

void TReportDesigner::canvasTemplateChanged()
{
    changed();
}

void TReportDesigner::showObject()
{
    showing_ = true;
    const TReportText *o = ui->canvas->SelectedText();
    ui->grpObject->setEnabled(o != nullptr);
    const TReportText blank;
    const TReportText &v = o ? *o : blank;
    ui->edtText->setText(v.text);
    ui->cmbFont->setCurrentFont(QFont(v.style.font.family));
    ui->spnSize->setValue(v.style.font.size);
    ui->chkBold->setChecked(v.style.font.bold);
    ui->chkItalic->setChecked(v.style.font.italic);
    ui->cmbHAlign->setCurrentIndex(hIndex(v.style.alignment));
    ui->cmbVAlign->setCurrentIndex(vIndex(v.style.alignment));
    ui->chkFrame->setChecked(v.style.frame.any());
    ui->spnLeft->setValue(v.rect.left());
    ui->spnTop->setValue(v.rect.top());
    ui->spnWidth->setValue(v.rect.width());
    ui->spnHeight->setValue(v.rect.height());
    showing_ = false;
}

void TReportDesigner::showBand()
{
    showing_ = true;
    const int band = ui->canvas->SelectedBand();
    ui->grpBand->setEnabled(band >= 0);
    if (band >= 0) {
        const auto &b = templ_.bands[band];
        ui->cmbBandDataSet->setEnabled(b.kind == TBandKind::MasterData);
        int index = ui->cmbBandDataSet->findText(b.dataSet, Qt::MatchFixedString);
        if (index < 0) { // a name the report does not offer now: keep it
            ui->cmbBandDataSet->addItem(b.dataSet);
            index = ui->cmbBandDataSet->count() - 1;
        }
        ui->cmbBandDataSet->setCurrentIndex(index);
        ui->spnBandHeight->setValue(b.height);
    }
    showing_ = false;
}

void TReportDesigner::showPage()
{
    showing_ = true;
    ui->spnPageWidth->setValue(templ_.page.width);
    ui->spnPageHeight->setValue(templ_.page.height);
    ui->spnMarginLeft->setValue(templ_.page.marginLeft);
    ui->spnMarginTop->setValue(templ_.page.marginTop);
    ui->spnMarginRight->setValue(templ_.page.marginRight);
    ui->spnMarginBottom->setValue(templ_.page.marginBottom);
    showing_ = false;
}

void TReportDesigner::pagePropertyChanged()
{
    if (showing_)
        return;
    TReportPage page;
    page.width = ui->spnPageWidth->value();
    page.height = ui->spnPageHeight->value();
    page.marginLeft = ui->spnMarginLeft->value();
    page.marginTop = ui->spnMarginTop->value();
    page.marginRight = ui->spnMarginRight->value();
    page.marginBottom = ui->spnMarginBottom->value();
    // A page with no room inside its margins could never print: keep the last good one.
    if (page.contentWidth() < 10 || page.height - page.marginTop - page.marginBottom < 10)
        return;
    templ_.page = page;
    changed();
}

void TReportDesigner::objectPropertyChanged()
{
    TReportText *o = ui->canvas->SelectedText();
    if (showing_ || !o)
        return;
    o->text = ui->edtText->text();
    o->style.font.family = ui->cmbFont->currentFont().family();
    o->style.font.size = ui->spnSize->value();
    o->style.font.bold = ui->chkBold->isChecked();
    o->style.font.italic = ui->chkItalic->isChecked();
    const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    o->style.alignment = h[std::max(0, ui->cmbHAlign->currentIndex())] | v[std::max(0, ui->cmbVAlign->currentIndex())];
    if (ui->chkFrame->isChecked() != o->style.frame.any())
        o->style.frame.setAll(ui->chkFrame->isChecked());
    o->rect = QRectF(ui->spnLeft->value(), ui->spnTop->value(), std::max(1.0, ui->spnWidth->value()),
                     std::max(1.0, ui->spnHeight->value()));
    changed();
}

void TReportDesigner::bandPropertyChanged()
{
    const int band = ui->canvas->SelectedBand();
    if (showing_ || band < 0)
        return;
    auto &b = templ_.bands[band];
    if (b.kind == TBandKind::MasterData)
        b.dataSet = ui->cmbBandDataSet->currentText();
    b.height = std::max(1.0, ui->spnBandHeight->value());
    changed();
}

void TReportDesigner::previewPaintRequested(QPrinter *printer)
{
    printer->setFullPage(true);
    printer->setPageLayout(reportPageLayout(templ_.page));
    QPainter painter(printer);
    try {
        const TReportTemplate run = templ_.isEmpty() ? tableTemplate(report_.AvailableDataSets(), templ_.page) : templ_;
        const TPreparedReport prepared =
            layoutReport(run, [this](const QString &name) { return report_.FindDataSet(name); });
        paintReport(painter, *printer, prepared);
    } catch (const std::exception &e) {
        // A half-typed expression is no error worth a message box: the page says what is wrong.
        painter.drawText(QRectF(0, 0, printer->width(), printer->height()), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromUtf8(e.what()));
    }
}
