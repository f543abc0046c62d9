/*
 * Builds each report dialog page as a fixed-size modal window and reads the user's entries back
 * into the page. The page's controls and the created widgets share one index, and Control and
 * Values rely on that pairing. buildDialogControls first creates every widget on the client area,
 * then moves each one lying inside a group box into that box. fillDialogItems fills combo and list
 * items from dataset fields before the dialogs are shown, and runReportDialogs shows the pages in
 * order, stopping at the first one that is cancelled.
 */
#include "ReportDialogForm.h"

#include "EReportError.h"
#include "ReportExpression.h"
#include "TReportDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using K = TDialogControlKind;

QWidget *createControl(const TDialogControl &c)
{
    // Each kind maps to one widget class, and Values casts by kind on the assumption that this
    // mapping holds.
    switch (c.kind) {
    case K::Label:
        return new QLabel(c.caption);
    case K::Edit:
        return new QLineEdit(c.text);
    case K::Memo: {
        auto *memo = new QPlainTextEdit(c.text);
        memo->setTabChangesFocus(true);
        return memo;
    }
    case K::CheckBox: {
        auto *box = new QCheckBox(c.caption);
        box->setChecked(c.checked);
        return box;
    }
    case K::RadioButton: {
        auto *radio = new QRadioButton(c.caption);
        radio->setChecked(c.checked);
        return radio;
    }
    case K::ComboBox: {
        auto *combo = new QComboBox;
        combo->addItems(c.items);
        // An index past the items gives -1 (nothing selected); for example, itemIndex 5 with 3
        // items selects nothing.
        combo->setCurrentIndex(c.itemIndex < c.items.size() ? c.itemIndex : -1);
        return combo;
    }
    case K::ListBox: {
        auto *list = new QListWidget;
        list->addItems(c.items);
        list->setCurrentRow(c.itemIndex < c.items.size() ? c.itemIndex : -1);
        return list;
    }
    case K::DateEdit: {
        // A null date starts the field at today's date.
        auto *edit = new QDateEdit(c.date.isNull() ? QDate::currentDate() : c.date);
        edit->setDisplayFormat("dd.MM.yyyy");
        edit->setCalendarPopup(true);
        return edit;
    }
    case K::Button:
        return new QPushButton(c.caption);
    case K::GroupBox:
        return new QGroupBox(c.caption);
    }
    // Reached only for a kind value outside the enumerators above; it gives an empty widget.
    return new QWidget;
}

QFont controlFont(const TReportFont &f)
{
    QFont font(f.family);
    // A size of zero or less falls back to 9 points.
    font.setPointSizeF(f.size > 0 ? f.size : 9);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

// The smallest group box other than the control itself that holds it wholly (-1: none).
int containerOf(const TDialogPage &page, int index)
{
    const QRect r = page.controls[size_t(index)].rect;
    int best = -1;
    for (int i = 0; i < int(page.controls.size()); ++i) {
        const TDialogControl &box = page.controls[size_t(i)];
        if (i == index || box.kind != K::GroupBox || !box.rect.contains(r) || box.rect == r)
            continue;
        // A box that lies inside the current best replaces it, so the innermost box wins; an outer
        // box (0,0,200,200) gives way to an inner one (10,10,100,100).
        if (best < 0 || page.controls[size_t(best)].rect.contains(box.rect))
            best = i;
    }
    return best;
}

} // namespace

std::vector<QWidget *> buildDialogControls(QWidget *client, const TDialogPage &page)
{
    std::vector<QWidget *> widgets;
    for (const TDialogControl &c : page.controls) {
        QWidget *w = createControl(c);
        w->setObjectName(c.name);
        w->setFont(controlFont(c.font));
        // An invalid or black colour keeps the widget's default palette.
        if (c.font.color.isValid() && c.font.color != QColor(Qt::black)) {
            QPalette palette = w->palette();
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, c.font.color);
            w->setPalette(palette);
        }
        // Every widget first goes to the client area with the page's coordinates, so containerOf
        // can compare all rectangles in one coordinate space.
        w->setParent(client);
        w->setGeometry(c.rect);
        widgets.push_back(w);
    }
    // Into their group boxes, placed relative to the box.
    for (int i = 0; i < int(widgets.size()); ++i) {
        const int box = containerOf(page, i);
        if (box < 0)
            continue;
        QWidget *w = widgets[size_t(i)];
        w->setParent(widgets[size_t(box)]);
        // A box at (10,10) and a control at (20,30) give the position (10,20) inside the box.
        w->setGeometry(page.controls[size_t(i)].rect.translated(-page.controls[size_t(box)].rect.topLeft()));
    }
    // In Qt, changing a widget's parent hides it, so every widget is shown only after all
    // reparenting is done.
    for (QWidget *w : widgets)
        w->show();
    return widgets;
}

TReportDialogForm::TReportDialogForm(const TDialogPage &page, QWidget *parent) : QDialog(parent), page_(page)
{
    setObjectName(page.name);
    setWindowTitle(page.caption.isEmpty() ? page.name : page.caption);
    // The window is at least 40 by 20 whatever the page's size says.
    setFixedSize(std::max(page.width, 40), std::max(page.height, 20));
    widgets_ = buildDialogControls(this, page);
    bool defaultSet = false;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // widgets_ is built in the order of the page's controls, so index i names the same control
        // in both.
        const TDialogControl &c = page.controls[i];
        auto *button = qobject_cast<QPushButton *>(widgets_[i]);
        if (!button)
            continue;
        if (c.result == TDialogButtonResult::Ok) {
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
            // Enter in a field presses the first OK button.
            if (!defaultSet)
                button->setDefault(true);
            // Set after the first OK button, so later OK buttons close the dialog without becoming
            // the default.
            defaultSet = true;
        } else if (c.result == TDialogButtonResult::Cancel) {
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        }
    }
    // The first control that takes input has the focus.
    for (QWidget *w : widgets_)
        if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QPushButton *>(w) && !qobject_cast<QGroupBox *>(w)) {
            w->setFocus();
            break;
        }
}

QWidget *TReportDialogForm::Control(const QString &name) const
{
    // The name is matched without regard to case; the first match wins, and nullptr means no
    // control has that name.
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (page_.controls[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return widgets_[i];
    return nullptr;
}

TDialogPage TReportDialogForm::Values() const
{
    // Starts from a copy of the stored page, so labels, buttons, group boxes and all settings
    // other than entered values stay as they were built.
    TDialogPage page = page_;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        TDialogControl &c = page.controls[i];
        QWidget *w = widgets_[i];
        switch (c.kind) {
        case K::Edit:
            c.text = static_cast<QLineEdit *>(w)->text();
            break;
        case K::Memo:
            c.text = static_cast<QPlainTextEdit *>(w)->toPlainText();
            break;
        case K::CheckBox:
        case K::RadioButton:
            c.checked = static_cast<QAbstractButton *>(w)->isChecked();
            break;
        case K::ComboBox:
            // currentIndex gives -1 when nothing is selected.
            c.itemIndex = static_cast<QComboBox *>(w)->currentIndex();
            break;
        case K::ListBox:
            c.itemIndex = static_cast<QListWidget *>(w)->currentRow();
            break;
        case K::DateEdit:
            c.date = static_cast<QDateEdit *>(w)->date();
            break;
        case K::Label:
        case K::Button:
        case K::GroupBox:
            break;
        }
    }
    return page;
}

void fillDialogItems(TReportTemplate &templ, const TDataSetLookup &lookup)
{
    for (TDialogPage &page : templ.dialogs)
        for (TDialogControl &c : page.controls) {
            // Only controls with items and a named dataset are filled; the rest keep the items
            // they already have.
            if (!c.hasItems() || c.dataSet.isEmpty())
                continue;
            // An empty lookup counts as finding nothing and raises the same error as an unknown
            // dataset.
            TReportDataSet *rds = lookup ? lookup(c.dataSet) : nullptr;
            if (!rds)
                throw EReportError(
                    QString("Неизвестный набор данных \"%1\" в элементе диалога %2").arg(c.dataSet, c.name));
            TDbDataSet &data = rds->OpenedDataSet();
            const int field = data.FieldIndex(c.field);
            if (field < 0)
                throw EReportError(QString("Поле \"%1\" не найдено в наборе данных \"%2\" (элемент диалога %3)")
                                       .arg(c.field, c.dataSet, c.name));
            c.items.clear();
            // One item per row, each row's value turned into text by reportValueText.
            for (int row = 0; row < data.RowCount(); ++row)
                c.items << reportValueText(data.Value(row, field));
        }
}

bool runReportDialogs(TReportTemplate &templ, QWidget *parent)
{
    for (TDialogPage &page : templ.dialogs) {
        TReportDialogForm form(page, parent);
        // On cancel, pages already accepted keep their new values and later pages are left
        // untouched.
        if (form.exec() != QDialog::Accepted)
            return false;
        // The page takes the entered values only after the user accepts it.
        page = form.Values();
    }
    return true;
}
