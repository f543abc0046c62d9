#include "ReportDesigner.h"
#include "ui_ReportDesigner.h"

#include "Dialogs.h"
#include "ReportDesignCanvas.h"
#include "ReportDesignProperties.h"
#include "ReportExpressionEditor.h"
#include "ReportPageSetup.h"
#include "TReport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace {

constexpr int kTextMergeId = 10;      // typing into the text box is one undo step
constexpr int kPropertyMergeId = 100; // + the property's index: spinning one value likewise

// A new object's size, as far as its band allows.
QRectF newObjectRect(const TReportTemplate &templ, int band, QPointF at)
{
    const double width = std::min(40.0, templ.page.contentWidth());
    const double height = std::min(6.0, templ.bands[size_t(band)].height);
    return QRectF(std::clamp(at.x(), 0.0, templ.page.contentWidth() - width),
                  std::clamp(at.y(), 0.0, templ.bands[size_t(band)].height - height), width, height);
}

// The value all objects share, or an invalid one when they differ.
template <class T, class Get> QVariant common(const QList<const T *> &items, Get get)
{
    QVariant value;
    for (int i = 0; i < items.size(); ++i) {
        const QVariant v = get(*items[i]);
        if (i == 0)
            value = v;
        else if (v != value)
            return {};
    }
    return value;
}

} // namespace

TReportDesigner::TReportDesigner(TReport &report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesigner>()), report_(report), templ_(report.Template())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    ui->splitterDesign->setStretchFactor(0, 3);
    ui->splitterDesign->setStretchFactor(1, 1);
    ui->splitterDesign->setSizes({820, 360});
    ui->splitterSide->setSizes({220, 380, 160});
    ui->btnSnap->setChecked(ui->canvas->SnapToGrid());
    ui->spnGrid->setValue(ui->canvas->GridStep());
    ui->btnUndo->setEnabled(false);
    ui->btnRedo->setEnabled(false);
    connect(&undo_, &QUndoStack::canUndoChanged, ui->btnUndo, &QWidget::setEnabled);
    connect(&undo_, &QUndoStack::canRedoChanged, ui->btnRedo, &QWidget::setEnabled);
    connect(&undo_, &QUndoStack::undoTextChanged, this,
            [this](const QString &text) { ui->btnUndo->setToolTip("Отменить: " + text + " (Ctrl+Z)"); });
    connect(&undo_, &QUndoStack::redoTextChanged, this,
            [this](const QString &text) { ui->btnRedo->setToolTip("Повторить: " + text + " (Ctrl+Y)"); });
    buildMenus();
    ui->treeFields->Fill(report_);
    ui->canvas->SetTemplate(&templ_);
    showProperties();
}

TReportDesigner::~TReportDesigner() = default;

TReportDesignCanvas &TReportDesigner::Canvas()
{
    return *ui->canvas;
}

void TReportDesigner::buildMenus()
{
    auto *bands = new QMenu(ui->btnAddBand);
    for (TBandKind kind : designerBandKinds())
        bands->addAction(bandKindCaption(kind), this, [this, kind] { AddBand(kind); });
    ui->btnAddBand->setMenu(bands);

    auto *objects = new QMenu(ui->btnAddObject);
    objects->addAction("Текст", this, [this] {
        if (templ_.bands.empty())
            AddBand(TBandKind::MasterData);
        AddObject(std::max(0, ui->canvas->CurrentBand()), QPointF(0, 0));
    });
    ui->btnAddObject->setMenu(objects);

    auto *align = new QMenu(ui->btnAlign);
    const std::pair<const char *, TAlign> aligns[] = {
        {"По левому краю", TAlign::Left},   {"По правому краю", TAlign::Right},
        {"По верхнему краю", TAlign::Top},  {"По нижнему краю", TAlign::Bottom},
        {"По центру по горизонтали", TAlign::HCenter}, {"По центру по вертикали", TAlign::VCenter},
    };
    for (const auto &[caption, how] : aligns)
        align->addAction(QString::fromUtf8(caption), this, [this, how] { Align(how); });
    ui->btnAlign->setMenu(align);

    auto *size = new QMenu(ui->btnSameSize);
    const std::pair<const char *, TSameSize> sizes[] = {
        {"Одинаковая ширина", TSameSize::Width},
        {"Одинаковая высота", TSameSize::Height},
        {"Одинаковый размер", TSameSize::Both},
    };
    for (const auto &[caption, what] : sizes)
        size->addAction(QString::fromUtf8(caption), this, [this, what] { SameSize(what); });
    ui->btnSameSize->setMenu(size);
}

// --- edits and undo

void TReportDesigner::edit(const QString &caption, const std::function<void()> &change, int mergeId,
                           const std::function<TSelection()> &selectionAfter)
{
    const TReportTemplate before = templ_;
    const TSelection selectionBefore = ui->canvas->Selection();
    change();
    if (templ_ == before)
        return;
    ui->canvas->Refresh();
    if (selectionAfter)
        ui->canvas->SetSelection(selectionAfter());
    canvasEdited(caption, before, selectionBefore, mergeId);
}

void TReportDesigner::canvasEdited(const QString &caption, const TReportTemplate &before,
                                   const TSelection &selectionBefore, int mergeId)
{
    undo_.push(new TTemplateEdit(caption, before, selectionBefore, templ_, ui->canvas->Selection(),
                                 [this](const TReportTemplate &t, const TSelection &s) { apply(t, s); }, mergeId));
    showProperties();
}

void TReportDesigner::apply(const TReportTemplate &templ, const TSelection &selection)
{
    templ_ = templ;
    ui->canvas->Refresh();
    ui->canvas->SetSelection(selection);
    showProperties();
}

void TReportDesigner::btnUndoClick()
{
    undo_.undo();
}

void TReportDesigner::btnRedoClick()
{
    undo_.redo();
}

// --- bands and objects

void TReportDesigner::AddBand(TBandKind kind)
{
    TReportBand band;
    band.kind = kind;
    if (kind == TBandKind::MasterData && ui->treeFields->topLevelItemCount() > 0)
        band.dataSet = ui->treeFields->topLevelItem(0)->text(0);
    // Bands keep their printing order.
    const QList<TBandKind> order = designerBandKinds();
    auto at = templ_.bands.begin();
    while (at != templ_.bands.end() && order.indexOf(at->kind) <= order.indexOf(kind))
        ++at;
    const int index = int(at - templ_.bands.begin());
    edit("Новый бэнд", [&] { templ_.bands.insert(templ_.bands.begin() + index, band); });
    ui->canvas->SelectBand(index);
}

void TReportDesigner::AddObject(int band, QPointF at, const QString &text)
{
    if (band < 0 || band >= int(templ_.bands.size()))
        return;
    TReportText o;
    o.rect = newObjectRect(templ_, band, at);
    o.text = text;
    auto &objects = templ_.bands[size_t(band)].objects;
    edit("Новый объект", [&] { objects.push_back(o); }, -1,
         [&] { return TSelection{{band, int(objects.size()) - 1}}; });
}

void TReportDesigner::canvasInsertRequested(int band, QPointF at, const QString &text)
{
    AddObject(band, at, text);
}

void TReportDesigner::treeFieldsItemDoubleClicked(QTreeWidgetItem *item)
{
    const QString expression = TReportFieldTree::Expression(item);
    if (expression.isEmpty())
        return;
    if (ui->canvas->Selection().size() == 1) {
        // Into the selected object's text, at the cursor.
        ui->edtText->insertPlainText(expression);
        return;
    }
    if (templ_.bands.empty())
        AddBand(TBandKind::MasterData);
    AddObject(std::max(0, ui->canvas->CurrentBand()), QPointF(0, 0), expression);
}

void TReportDesigner::Align(TAlign how)
{
    edit("Выравнивание", [&] { alignObjects(templ_, ui->canvas->Selection(), how); });
}

void TReportDesigner::SameSize(TSameSize what)
{
    edit("Размер объектов", [&] { sameSize(templ_, ui->canvas->Selection(), what); });
}

void TReportDesigner::actSelectAllTriggered()
{
    ui->canvas->SelectAll();
}

void TReportDesigner::btnSnapToggled(bool on)
{
    ui->canvas->SetSnapToGrid(on);
    ui->spnGrid->setEnabled(on);
}

void TReportDesigner::spnGridValueChanged(double mm)
{
    ui->canvas->SetGridStep(mm);
}

// --- clipboard and delete

void TReportDesigner::btnCopyClick()
{
    const QByteArray data = copyObjects(templ_, ui->canvas->Selection());
    if (data.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(kObjectsMimeType, data);
    QStringList texts;
    for (const TObjectRef &ref : ui->canvas->Selection())
        texts << objectAt(templ_, ref).text;
    mime->setText(texts.join('\n'));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TReportDesigner::btnCutClick()
{
    if (ui->canvas->Selection().isEmpty())
        return;
    btnCopyClick();
    edit("Вырезать", [&] { removeObjects(templ_, ui->canvas->Selection()); }, -1, [] { return TSelection(); });
}

void TReportDesigner::btnPasteClick()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kObjectsMimeType))
        return;
    int band = ui->canvas->CurrentBand();
    if (band < 0)
        band = templ_.bands.empty() ? -1 : 0;
    if (band < 0)
        return;
    const QByteArray data = mime->data(kObjectsMimeType);
    try {
        // Pasted where it lies already (copied from this band): a grid step aside, to be seen.
        QPointF offset;
        const TReportTemplate clip = TReportTemplate::fromXml(data);
        const auto &objects = templ_.bands[size_t(band)].objects;
        for (const auto &b : clip.bands)
            for (const auto &o : b.objects)
                for (const auto &existing : objects)
                    if (existing.rect == o.rect)
                        offset = QPointF(ui->canvas->GridStep(), ui->canvas->GridStep());
        TSelection pasted;
        edit("Вставить", [&] { pasted = pasteObjects(templ_, band, data, offset); }, -1, [&] { return pasted; });
    } catch (...) {
        HandleException();
    }
}

void TReportDesigner::btnDeleteClick()
{
    const TSelection selection = ui->canvas->Selection();
    TQuestion q;
    q.caption = "Удаление";
    q.buttons = {mrYes, mrNo};
    if (!selection.isEmpty()) {
        q.text = selection.size() == 1 ? QString("Удалить выбранный объект?")
                                       : QString("Удалить выбранные объекты (%1)?").arg(selection.size());
        if (TDialogs::Current().Ask(q) != mrYes)
            return;
        edit("Удаление", [&] { removeObjects(templ_, selection); }, -1, [] { return TSelection(); });
        return;
    }
    const int band = ui->canvas->CurrentBand();
    if (band < 0 || band >= int(templ_.bands.size()))
        return;
    q.text = QString("Удалить бэнд «%1» вместе с его объектами?").arg(bandCaption(templ_.bands[size_t(band)]));
    if (TDialogs::Current().Ask(q) != mrYes)
        return;
    edit("Удаление бэнда", [&] { templ_.bands.erase(templ_.bands.begin() + band); });
    ui->canvas->SelectBand(templ_.bands.empty() ? -1 : std::min(band, int(templ_.bands.size()) - 1));
}

// --- properties

void TReportDesigner::canvasSelectionChanged()
{
    showProperties();
}

void TReportDesigner::showProperties()
{
    showing_ = true;
    const TSelection selection = ui->canvas->Selection();
    QList<const TReportText *> objects;
    for (const TObjectRef &ref : selection)
        objects.append(&templ_.bands[size_t(ref.band)].objects[size_t(ref.object)]);

    ui->grpObject->setEnabled(!objects.isEmpty());
    ui->grpObject->setTitle(objects.size() > 1 ? QString("Объекты: %1").arg(objects.size()) : QString("Объект"));
    const QVariant text = common(objects, [](const TReportText &o) { return QVariant(o.text); });
    if (ui->edtText->toPlainText() != text.toString())
        ui->edtText->setPlainText(text.toString());
    ui->edtText->setPlaceholderText(objects.size() > 1 && !text.isValid() ? QString("(тексты разные)") : QString());

    QList<TPropertyRow> rows;
    objectRows_.clear();
    const auto &defs = objectProperties();
    for (int i = 0; i < defs.size() && !objects.isEmpty(); ++i) {
        if (!std::all_of(objects.begin(), objects.end(), [&](const TReportText *o) { return defs[i].applies(*o); }))
            continue;
        TPropertyRow row = defs[i].row;
        row.value = common(objects, defs[i].get);
        rows.append(row);
        objectRows_.append(i);
    }
    ui->gridObject->SetRows(rows);

    const int band = ui->canvas->CurrentBand();
    rows.clear();
    bandRows_.clear();
    ui->grpBand->setEnabled(band >= 0);
    if (band >= 0 && band < int(templ_.bands.size())) {
        const TReportBand &b = templ_.bands[size_t(band)];
        ui->grpBand->setTitle("Бэнд: " + bandCaption(b));
        const auto &bandDefs = bandProperties();
        for (int i = 0; i < bandDefs.size(); ++i) {
            if (!bandDefs[i].applies(b))
                continue;
            TPropertyRow row = bandDefs[i].row;
            if (row.choices == QStringList{kDataSetsChoices}) {
                row.choices.clear();
                for (int t = 0; t < ui->treeFields->topLevelItemCount(); ++t)
                    row.choices << ui->treeFields->topLevelItem(t)->text(0);
            }
            row.value = bandDefs[i].get(b);
            rows.append(row);
            bandRows_.append(i);
        }
    } else {
        ui->grpBand->setTitle("Бэнд");
    }
    ui->gridBand->SetRows(rows);
    showing_ = false;
}

void TReportDesigner::edtTextChanged()
{
    if (showing_ || ui->canvas->Selection().isEmpty())
        return;
    const QString text = ui->edtText->toPlainText();
    edit("Текст", [&] {
        for (const TObjectRef &ref : ui->canvas->Selection())
            objectAt(templ_, ref).text = text;
    }, kTextMergeId);
}

void TReportDesigner::gridObjectValueEdited(int row, const QVariant &value)
{
    if (showing_ || row < 0 || row >= objectRows_.size())
        return;
    const int index = objectRows_[row];
    const TObjectProperty &def = objectProperties()[index];
    edit(QString("Свойство «%1»").arg(def.row.caption), [&] {
        for (const TObjectRef &ref : ui->canvas->Selection()) {
            TReportText &o = objectAt(templ_, ref);
            def.set(o, value);
            // Whatever is typed, the object stays inside its band.
            const double width = templ_.page.contentWidth();
            const double height = templ_.bands[size_t(ref.band)].height;
            o.rect.setWidth(std::clamp(o.rect.width(), 0.0, width));
            o.rect.setHeight(std::clamp(o.rect.height(), 0.0, height));
            o.rect.moveLeft(std::clamp(o.rect.left(), 0.0, width - o.rect.width()));
            o.rect.moveTop(std::clamp(o.rect.top(), 0.0, height - o.rect.height()));
        }
    }, kPropertyMergeId + index);
}

void TReportDesigner::gridBandValueEdited(int row, const QVariant &value)
{
    const int band = ui->canvas->CurrentBand();
    if (showing_ || row < 0 || row >= bandRows_.size() || band < 0 || band >= int(templ_.bands.size()))
        return;
    const int index = bandRows_[row];
    const TBandProperty &def = bandProperties()[index];
    edit(QString("Бэнд: %1").arg(def.row.caption), [&] { def.set(templ_.bands[size_t(band)], value); },
         kPropertyMergeId + 50 + index);
}

void TReportDesigner::btnExpressionClick()
{
    const TSelection selection = ui->canvas->Selection();
    if (selection.isEmpty())
        return;
    TReportExpressionEditor editor(report_, this);
    editor.SetText(objectAt(templ_, selection.first()).text);
    if (editor.exec() != QDialog::Accepted)
        return;
    const QString text = editor.Text();
    edit("Текст", [&] {
        for (const TObjectRef &ref : selection)
            objectAt(templ_, ref).text = text;
    });
}

void TReportDesigner::canvasObjectDoubleClicked()
{
    btnExpressionClick();
}

void TReportDesigner::btnPageSetupClick()
{
    TReportPageSetup setup(this);
    setup.SetPage(templ_.page);
    if (setup.exec() != QDialog::Accepted)
        return;
    const TReportPage page = setup.Page();
    edit("Параметры страницы", [&] { templ_.page = page; });
}

// --- preview, save and close

void TReportDesigner::tabsCurrentChanged(int index)
{
    if (ui->tabs->widget(index) == ui->tabPreview)
        preparePreview();
}

void TReportDesigner::preparePreview()
{
    try {
        const TReportTemplate run =
            templ_.isEmpty() ? tableTemplate(report_.AvailableDataSets(), templ_.page) : templ_;
        prepared_ = layoutReport(run, [this](const QString &name) { return report_.FindDataSet(name); });
        ui->lblPreviewError->hide();
    } catch (const std::exception &e) {
        // A half-typed expression is no error worth a message box: the tab says what is wrong.
        prepared_ = {};
        ui->lblPreviewError->setText("Отчёт не построен: " + QString::fromUtf8(e.what()));
        ui->lblPreviewError->show();
    }
    ui->previewView->SetReport(&prepared_);
}

void TReportDesigner::btnSaveClick()
{
    report_.Template() = templ_;
    saved_ = true;
    undo_.setClean();
}

void TReportDesigner::reject()
{
    if (Modified()) {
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
