/*
 * Implements the dialog tab's commands around the canvas. Pages and controls are added, deleted,
 * cut, pasted and given property values by changing the working template inside edit. edit copies
 * the template and selection first, runs the change, and emits edited only when the template then
 * differs. After a change, Show moves the canvas to the page and selection the command names, or
 * Refresh keeps what still exists. fillPages then rebuilds the page combo box, and showProperties
 * the two property grids, with showing_ set so that value signals raised while refilling are
 * ignored.
 */
#include "ReportDialogEditor.h"
#include "ui_ReportDialogEditor.h"

#include "Dialogs.h"
#include "ReportDialogCanvas.h"
#include "ReportDialogProperties.h"
#include "ReportLinesEditor.h"

#include <QMenu>

namespace {

using K = TDialogControlKind;

// Control properties use this plus their index and page properties this plus 50 plus their index,
// so the two sets keep apart while control property indexes stay below 50.
constexpr int kPropertyMergeId = 300; // + the property's index: spinning one value is one undo step

// The name a control of each kind takes, numbered.
QString namePrefix(TDialogControlKind kind)
{
    // Each listed kind returns its own prefix; the final return is reached only for a value
    // outside these cases.
    switch (kind) {
    case K::Label:
        return "Label";
    case K::Edit:
        return "Edit";
    case K::Memo:
        return "Memo";
    case K::CheckBox:
        return "CheckBox";
    case K::RadioButton:
        return "RadioButton";
    case K::ComboBox:
        return "ComboBox";
    case K::ListBox:
        return "ListBox";
    case K::DateEdit:
        return "DateEdit";
    case K::Button:
        return "Button";
    case K::GroupBox:
        return "GroupBox";
    }
    return "Control";
}

// A new control of a kind, with the size and caption it starts with.
TDialogControl newControl(TDialogControlKind kind)
{
    TDialogControl c;
    c.kind = kind;
    // Edit and ComboBox keep this default of 150 by 21; only label, check box, radio button,
    // button and group box get a caption.
    QSize size(150, 21);
    switch (kind) {
    case K::Label:
        size = QSize(100, 17);
        c.caption = "Надпись";
        break;
    case K::Memo:
        size = QSize(150, 60);
        break;
    case K::CheckBox:
        size = QSize(150, 17);
        c.caption = "Флажок";
        break;
    case K::RadioButton:
        size = QSize(150, 17);
        c.caption = "Переключатель";
        break;
    case K::ListBox:
        size = QSize(150, 80);
        break;
    case K::DateEdit:
        size = QSize(100, 21);
        break;
    case K::Button:
        size = QSize(75, 25);
        c.caption = "Кнопка";
        break;
    case K::GroupBox:
        size = QSize(185, 105);
        c.caption = "Группа";
        break;
    case K::Edit:
    case K::ComboBox:
        break;
    }
    // Every new control starts at (8, 8); AddControl steps it on from there, and AddDialog moves
    // its two buttons to the page's lower right.
    c.rect = QRect(QPoint(8, 8), size);
    return c;
}

} // namespace

QString newControlName(const TReportTemplate &templ, TDialogControlKind kind)
{
    const QString prefix = namePrefix(kind);
    // Counts up from 1 until the template's findControl finds no control of that name, so with
    // Edit1 and Edit3 taken the result is Edit2; the loop has no upper bound.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!templ.findControl(name))
            return name;
    }
}

QString newDialogName(const TReportTemplate &templ)
{
    // Same counting for pages, but compared without regard to case, so an existing page named
    // dialog1 makes the result Dialog2.
    for (int n = 1;; ++n) {
        const QString name = QString("Dialog%1").arg(n);
        if (std::none_of(templ.dialogs.begin(), templ.dialogs.end(),
                         [&name](const TDialogPage &p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; }))
            return name;
    }
}

TReportDialogEditor::TReportDialogEditor(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ReportDialogEditor>())
{
    ui->setupUi(this);
    // Extra width goes three parts to the canvas side and one to the properties side; setSizes
    // gives the starting split.
    ui->splitterDialog->setStretchFactor(0, 3);
    ui->splitterDialog->setStretchFactor(1, 1);
    ui->splitterDialog->setSizes({820, 360});
    // The canvas's own moves and sizes pass straight out through this widget's edited signal, so
    // the designer gets canvas and grid changes the same way.
    connect(ui->canvasDialog, &TReportDialogCanvas::edited, this, &TReportDialogEditor::edited);
    // One menu action per kind from dialogControlKinds, each calling AddControl with that kind.
    auto *controls = new QMenu(ui->btnAddControl);
    for (TDialogControlKind kind : dialogControlKinds())
        controls->addAction(dialogControlKindCaption(kind), this, [this, kind] { AddControl(kind); });
    ui->btnAddControl->setMenu(controls);
}

TReportDialogEditor::~TReportDialogEditor() = default;

TReportDialogCanvas &TReportDialogEditor::Canvas()
{
    return *ui->canvasDialog;
}

void TReportDialogEditor::SetTemplate(TReportTemplate *templ)
{
    templ_ = templ;
    ui->canvasDialog->SetTemplate(templ);
    fillPages();
    showProperties();
}

void TReportDialogEditor::SetDataFields(const QList<std::pair<QString, QStringList>> &dataSets)
{
    dataSets_ = dataSets;
    showProperties();
}

int TReportDialogEditor::CurrentPage() const
{
    return ui->canvasDialog->Page();
}

TSelection TReportDialogEditor::Refs() const
{
    TSelection refs = ui->canvasDialog->Refs();
    // With a page shown but no control selected, the step still records the page as one reference
    // with object -1, so returning to it shows that page; with no page the result is empty.
    if (refs.isEmpty() && CurrentPage() >= 0)
        refs.append({CurrentPage(), -1});
    return refs;
}

void TReportDialogEditor::Refresh()
{
    ui->canvasDialog->Refresh();
    fillPages();
    showProperties();
}

void TReportDialogEditor::Show(const TSelection &selection)
{
    // Only the first reference's band chooses the page; references with object -1 are skipped
    // below, so {page, -1} shows the page with nothing selected.
    if (!selection.isEmpty() && selection.first().band != CurrentPage())
        ui->canvasDialog->SetPage(selection.first().band);
    // Runs even when the page stays the same, so the controls are rebuilt from the template before
    // the selection's indexes are applied to them.
    ui->canvasDialog->Refresh();
    QList<int> controls;
    for (const TObjectRef &ref : selection)
        if (ref.object >= 0)
            controls.append(ref.object);
    ui->canvasDialog->SetSelection(controls);
    fillPages();
    showProperties();
}

void TReportDialogEditor::fillPages()
{
    // Keeps the combo box from emitting signals while it is cleared and refilled.
    const QSignalBlocker block(ui->cmbDialogs);
    ui->cmbDialogs->clear();
    if (templ_)
        for (const TDialogPage &page : templ_->dialogs)
            ui->cmbDialogs->addItem(page.caption.isEmpty() ? page.name
                                                           : QString("%1 (%2)").arg(page.name, page.caption));
    ui->cmbDialogs->setCurrentIndex(CurrentPage());
    ui->btnDeleteDialog->setEnabled(CurrentPage() >= 0);
}

void TReportDialogEditor::edit(const QString &caption, const std::function<void()> &change, int mergeId,
                               const std::function<TSelection()> &selectionAfter)
{
    if (!templ_)
        return;
    // The whole template is copied before the change, so before holds exactly the state an undo
    // step restores.
    const TReportTemplate before = *templ_;
    const TSelection selectionBefore = Refs();
    change();
    // A change that leaves the template equal, such as setting a property to its current value,
    // emits nothing and refreshes nothing.
    if (*templ_ == before)
        return;
    // selectionAfter runs after the change, so it can read the changed template, as Paste does to
    // count the controls it added.
    if (selectionAfter)
        Show(selectionAfter());
    else
        Refresh();
    emit edited(caption, before, selectionBefore, mergeId);
    showProperties();
}

// --- pages

void TReportDialogEditor::AddDialog()
{
    if (!templ_)
        return;
    TDialogPage page;
    page.name = newDialogName(*templ_);
    page.caption = "Параметры отчёта";
    // The page is appended last, so its index is the current count.
    const int index = int(templ_->dialogs.size());
    edit(
        "Новый диалог",
        [&] {
            // With the buttons every dialog needs: OK goes on to the report, Cancel does not.
            TDialogControl ok = newControl(K::Button);
            ok.name = newControlName(*templ_, K::Button);
            ok.caption = "ОК";
            ok.result = TDialogButtonResult::Ok;
            // From the page's default size: OK's left edge 170 pixels from the right and Cancel's
            // 87, both 33 from the bottom; with 75 by 25 buttons that leaves 8 pixels between them
            // and below them.
            ok.rect.moveTopLeft(QPoint(page.width - 170, page.height - 33));
            templ_->dialogs.push_back(page);
            templ_->dialogs.back().controls.push_back(ok);
            TDialogControl cancel = newControl(K::Button);
            // OK is already in the template here, so Cancel gets the next free number, for example
            // Button1 and Button2.
            cancel.name = newControlName(*templ_, K::Button);
            cancel.caption = "Отмена";
            cancel.result = TDialogButtonResult::Cancel;
            cancel.rect.moveTopLeft(QPoint(page.width - 87, page.height - 33));
            templ_->dialogs.back().controls.push_back(cancel);
        },
        -1,
        [index] {
            // The new page is shown with nothing selected.
            return TSelection{{index, -1}};
        });
}

void TReportDialogEditor::btnAddDialogClick()
{
    AddDialog();
}

void TReportDialogEditor::cmbDialogsActivated(int index)
{
    ui->canvasDialog->SetPage(index);
    fillPages();
}

void TReportDialogEditor::deletePage(int page)
{
    if (!templ_ || page < 0 || page >= int(templ_->dialogs.size()))
        return;
    TQuestion q;
    q.caption = "Удаление";
    q.buttons = {mrYes, mrNo};
    q.text = QString("Удалить диалог «%1» вместе с его элементами?").arg(templ_->dialogs[size_t(page)].name);
    if (TDialogs::Current().Ask(q) != mrYes)
        return;
    // The page shown afterwards: the same index, which now holds the following page, or the one
    // before when the last is deleted. With three pages, deleting page 2 gives 1; deleting the
    // only page gives -1, an empty selection.
    const int next = std::min(page, int(templ_->dialogs.size()) - 2);
    edit(
        "Удаление диалога", [&] { templ_->dialogs.erase(templ_->dialogs.begin() + page); }, -1,
        [next] {
            return next >= 0 ? TSelection{{next, -1}} : TSelection();
        });
}

void TReportDialogEditor::btnDeleteDialogClick()
{
    deletePage(CurrentPage());
}

// --- controls

void TReportDialogEditor::AddControl(TDialogControlKind kind)
{
    if (!templ_)
        return;
    // With no page yet, one is added first as its own reported step, so the control's step follows
    // it.
    if (templ_->dialogs.empty())
        AddDialog();
    // AddDialog's Show has moved the canvas to the new page; when no page is shown the first one
    // is used.
    const int page = std::max(0, CurrentPage());
    const TDialogPage &p = templ_->dialogs[size_t(page)];
    TDialogControl c = newControl(kind);
    c.name = newControlName(*templ_, kind);
    // Not on top of another control's corner, and inside the page as far as it fits.
    const auto taken = [&p](QPoint at) {
        return std::any_of(p.controls.begin(), p.controls.end(),
                           [at](const TDialogControl &o) { return o.rect.topLeft() == at; });
    };
    // Steps 8 pixels down and right while another control's corner sits there and the bottom stays
    // inside the page; with corners at (8,8) and (16,16) taken, the new control lands at (24,24).
    while (taken(c.rect.topLeft()) && c.rect.bottom() + 8 < p.height)
        c.rect.translate(8, 8);
    // Shrinks the control to the room left from its corner but not below 3 pixels: a 150-wide edit
    // at x 24 on a 160-wide page becomes 136 wide.
    c.rect.setWidth(std::min(c.rect.width(), std::max(3, p.width - c.rect.left())));
    c.rect.setHeight(std::min(c.rect.height(), std::max(3, p.height - c.rect.top())));
    // The count before the push is the new control's index, which the selection after the step
    // names.
    const int index = int(p.controls.size());
    edit(
        "Новый элемент", [&] { templ_->dialogs[size_t(page)].controls.push_back(c); }, -1,
        [page, index] {
            return TSelection{{page, index}};
        });
}

void TReportDialogEditor::DeleteSelected()
{
    const QList<int> selection = ui->canvasDialog->Selection();
    const int page = CurrentPage();
    // With no control selected, Delete turns to the page, which asks its own question.
    if (selection.isEmpty()) {
        deletePage(page);
        return;
    }
    TQuestion q;
    q.caption = "Удаление";
    q.buttons = {mrYes, mrNo};
    q.text = selection.size() == 1 ? QString("Удалить выбранный элемент?")
                                   : QString("Удалить выбранные элементы (%1)?").arg(selection.size());
    if (TDialogs::Current().Ask(q) != mrYes)
        return;
    removeSelected("Удаление элементов");
}

void TReportDialogEditor::removeSelected(const QString &caption)
{
    const QList<int> selection = ui->canvasDialog->Selection();
    const int page = CurrentPage();
    if (selection.isEmpty() || page < 0)
        return;
    edit(
        caption,
        [&] {
            auto &controls = templ_->dialogs[size_t(page)].controls;
            QList<int> doomed = selection;
            // Erasing from the highest index down keeps the lower indexes valid; with {1, 3},
            // erasing 1 first would shift the control at 3 to 2.
            std::sort(doomed.begin(), doomed.end(), std::greater<>());
            for (int i : doomed)
                controls.erase(controls.begin() + i);
        },
        -1,
        [page] {
            // The page stays shown with nothing selected, since the removed indexes no longer name
            // those controls.
            return TSelection{{page, -1}};
        });
}

void TReportDialogEditor::CutSelected()
{
    removeSelected("Вырезать");
}

QByteArray TReportDialogEditor::CopySelected() const
{
    const int page = CurrentPage();
    if (!templ_ || page < 0 || ui->canvasDialog->Selection().isEmpty())
        return {};
    // A template holding one page with the controls: its XML is the clipboard's form.
    TReportTemplate clip;
    // Only the clipboard page's control list is filled, in the order of the canvas selection.
    clip.dialogs.emplace_back();
    for (int i : ui->canvasDialog->Selection())
        clip.dialogs.back().controls.push_back(templ_->dialogs[size_t(page)].controls[size_t(i)]);
    return clip.toXml();
}

void TReportDialogEditor::Paste(const QByteArray &data)
{
    if (!templ_)
        return;
    TReportTemplate clip;
    try {
        clip = TReportTemplate::fromXml(data);
    } catch (...) {
        return; // not controls of ours: nothing to paste
    }
    if (clip.dialogs.empty() || clip.dialogs.front().controls.empty())
        return;
    // As in AddControl, an empty template first gets a page, as a step of its own.
    if (templ_->dialogs.empty())
        AddDialog();
    const int page = std::max(0, CurrentPage());
    // The index the first pasted control will take; after the change, selectionAfter selects from
    // here to the end, exactly the pasted controls.
    const int first = int(templ_->dialogs[size_t(page)].controls.size());
    const int grid = ui->canvasDialog->GridStep();
    edit(
        "Вставить",
        [&] {
            TDialogPage &p = templ_->dialogs[size_t(page)];
            // Decided once for the whole paste: if any pasted control has the very rect of one on
            // the page, every pasted control moves one grid step down and right, so the group
            // keeps its layout; a copy pasted back onto its own page is offset by the canvas's
            // grid step.
            const bool samePlace = std::any_of(p.controls.begin(), p.controls.end(), [&clip](const TDialogControl &c) {
                return std::any_of(clip.dialogs.front().controls.begin(), clip.dialogs.front().controls.end(),
                                   [&c](const TDialogControl &pasted) { return pasted.rect == c.rect; });
            });
            for (TDialogControl c : clip.dialogs.front().controls) {
                // Checked against the template as it grows, so two pasted controls needing new
                // names get different numbers.
                if (c.name.isEmpty() || templ_->findControl(c.name))
                    c.name = newControlName(*templ_, c.kind);
                if (samePlace)
                    c.rect.translate(grid, grid);
                // Clamping moves the control inside the page without changing its size; the upper
                // bound is kept at 0 or above.
                c.rect.moveLeft(std::clamp(c.rect.left(), 0, std::max(0, p.width - c.rect.width())));
                c.rect.moveTop(std::clamp(c.rect.top(), 0, std::max(0, p.height - c.rect.height())));
                p.controls.push_back(c);
            }
        },
        -1,
        [&] {
            TSelection pasted;
            for (int i = first; i < int(templ_->dialogs[size_t(page)].controls.size()); ++i)
                pasted.append({page, i});
            return pasted;
        });
}

// --- properties

QStringList TReportDialogEditor::fieldNames(const QString &dataSet) const
{
    // Dataset names match without regard to case; an unknown name yields no fields.
    for (const auto &[name, fields] : dataSets_)
        if (name.compare(dataSet, Qt::CaseInsensitive) == 0)
            return fields;
    return {};
}

void TReportDialogEditor::canvasSelectionChanged()
{
    showProperties();
}

void TReportDialogEditor::showProperties()
{
    // While set, the value-edited handlers return at once, so values the grids report while being
    // refilled make no step.
    showing_ = true;
    const int page = CurrentPage();
    const TDialogPage *p = templ_ && page >= 0 ? &templ_->dialogs[size_t(page)] : nullptr;
    QList<const TDialogControl *> controls;
    if (p)
        for (int i : ui->canvasDialog->Selection())
            controls.append(&p->controls[size_t(i)]);

    ui->grpControl->setEnabled(!controls.isEmpty());
    ui->grpControl->setTitle(controls.size() > 1 ? QString("Элементы: %1").arg(controls.size())
                             : controls.size() == 1
                                 ? QString("Элемент: %1").arg(dialogControlKindCaption(controls.first()->kind))
                                 : QString("Элемент"));
    // controlRows_ and pageRows_ are handed along here; the value-edited handlers read them to
    // turn a grid row into an index in the property lists.
    ui->gridControl->SetRows(propertyRows<TDialogControl>(
        controlProperties(), controls,
        [&](const QStringList &choices) {
            // A choice list equal to one of the markers is replaced: the dataset marker by the
            // names given to SetDataFields, the field marker by the fields of the first selected
            // control's dataset.
            if (choices == QStringList{kDataSetsChoices}) {
                QStringList names;
                for (const auto &ds : dataSets_)
                    names << ds.first;
                return names;
            }
            if (choices == QStringList{kFieldChoices})
                return fieldNames(controls.first()->dataSet);
            return choices;
        },
        controlRows_));

    ui->grpDialog->setEnabled(p != nullptr);
    ui->gridDialog->SetRows(propertyRows<TDialogPage>(
        dialogPageProperties(), p ? QList<const TDialogPage *>{p} : QList<const TDialogPage *>{}, {}, pageRows_));
    showing_ = false;
}

void TReportDialogEditor::gridControlValueEdited(int row, const QVariant &value)
{
    const int page = CurrentPage();
    if (showing_ || row < 0 || row >= controlRows_.size() || page < 0 || ui->canvasDialog->Selection().isEmpty())
        return;
    // The grid row is mapped to the property's index, which also makes this property's merge id.
    const int index = controlRows_[row];
    const TControlProperty &def = controlProperties()[index];
    const QList<int> selection = ui->canvasDialog->Selection();
    QVariant given = value;
    // An action property is not edited in the grid; the value comes from the lines window, and
    // cancelling it makes no step.
    if (def.row.type == TPropertyType::Action) {
        // Lines: edited in a window of their own, starting from the first control's.
        TReportLinesEditor lines(this);
        lines.SetCaption(def.row.caption, def.row.hint);
        lines.SetText(def.get(templ_->dialogs[size_t(page)].controls[size_t(selection.first())]).toString());
        if (lines.exec() != QDialog::Accepted)
            return;
        given = lines.Text();
    }
    edit(
        QString("Свойство «%1»").arg(def.row.caption),
        [&] {
            TDialogPage &p = templ_->dialogs[size_t(page)];
            for (int i : selection) {
                TDialogControl &c = p.controls[size_t(i)];
                // The one value is given to every selected control.
                def.set(c, given);
                // Whatever is typed, the control stays inside its page.
                c.rect.setWidth(std::clamp(c.rect.width(), 3, std::max(3, p.width)));
                c.rect.setHeight(std::clamp(c.rect.height(), 3, std::max(3, p.height)));
                c.rect.moveLeft(std::clamp(c.rect.left(), 0, std::max(0, p.width - c.rect.width())));
                c.rect.moveTop(std::clamp(c.rect.top(), 0, std::max(0, p.height - c.rect.height())));
            }
        },
        kPropertyMergeId + index,
        [page, selection] {
            TSelection refs;
            for (int i : selection)
                refs.append({page, i});
            return refs;
        });
}

void TReportDialogEditor::gridDialogValueEdited(int row, const QVariant &value)
{
    const int page = CurrentPage();
    if (showing_ || row < 0 || row >= pageRows_.size() || page < 0)
        return;
    const int index = pageRows_[row];
    const TDialogPageProperty &def = dialogPageProperties()[index];
    // Taken before the change; the page step keeps this selection afterwards as well.
    const TSelection selection = Refs();
    edit(
        QString("Диалог: %1").arg(def.row.caption), [&] { def.set(templ_->dialogs[size_t(page)], value); },
        kPropertyMergeId + 50 + index, [selection] { return selection; });
}
