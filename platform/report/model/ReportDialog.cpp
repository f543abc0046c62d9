/*
 * Answers what report expressions ask of dialog controls: which properties a control kind offers
 * and what value each property holds, chosen by kind and property name. One table of kinds ties
 * each kind to its XML name and its designer caption, and its order is the order
 * dialogControlKinds lists them in. dialogControlValue reads only a control's stored fields, so
 * anything entered at run time must already be stored there.
 */
#include "ReportDialog.h"

using K = TDialogControlKind;

TReportFont TDialogControl::dialogFont()
{
    TReportFont f;
    // Only the size differs from the report font's defaults: 9 points instead of 10.
    f.size = 9;
    return f;
}

bool TDialogControl::hasCaption() const
{
    return kind == K::Label || kind == K::CheckBox || kind == K::RadioButton || kind == K::Button ||
           kind == K::GroupBox;
}

const TDialogControl *TDialogPage::findControl(const QString &name) const
{
    for (const auto &c : controls)
        if (!name.isEmpty() && c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QVariant dialogControlValue(const TDialogControl &c, const QString &property)
{
    const QString p = property.toUpper();
    // An index out of range, such as -1 or one past the last item, selects nothing and gives the
    // empty text.
    const QString selected = c.itemIndex >= 0 && c.itemIndex < c.items.size() ? c.items[c.itemIndex] : QString();
    // A null date means today, so an unset DateEdit reads as the current date both as Text and as
    // Date.
    const QDate date = c.date.isNull() ? QDate::currentDate() : c.date;
    if (p == "TEXT") {
        if (c.kind == K::Edit || c.kind == K::Memo)
            return c.text;
        if (c.hasItems())
            return selected;
        if (c.kind == K::DateEdit)
            return date.toString("dd.MM.yyyy");
        // Every other kind falls back to its caption here, so a CheckBox's Text is its caption and
        // not its state.
        return c.caption;
    }
    if (p == "CAPTION" && c.hasCaption())
        return c.caption;
    if (p == "CHECKED" && (c.kind == K::CheckBox || c.kind == K::RadioButton))
        return c.checked;
    if (p == "ITEMINDEX" && c.hasItems())
        return qint64(c.itemIndex);
    if (p == "COUNT" && c.hasItems())
        return qint64(c.items.size());
    if (p == "DATE" && c.kind == K::DateEdit)
        return date;
    // A property the kind does not have, such as Checked on an Edit, gives an invalid QVariant.
    return {};
}

QStringList dialogControlValueProperties(TDialogControlKind kind)
{
    // Every enumerator is listed and there is no default, so a compiler can warn when a new kind
    // is left out.
    switch (kind) {
    case K::Edit:
    case K::Memo:
        return {"Text"};
    case K::CheckBox:
    case K::RadioButton:
        return {"Checked"};
    case K::ComboBox:
    case K::ListBox:
        return {"Text", "ItemIndex"};
    case K::DateEdit:
        return {"Date"};
    case K::Label:
    case K::Button:
    case K::GroupBox:
        break;
    }
    return {};
}

namespace {

struct KindNames {
    TDialogControlKind kind;
    const char *name;
    const char *caption;
};

// The XML reader maps an element name back to its kind by comparing it with each entry, so the
// names must stay distinct.
const KindNames kKinds[] = {
    {K::Label, "label", "Надпись"},
    {K::Edit, "edit", "Поле ввода"},
    {K::Memo, "memo", "Многострочный текст"},
    {K::CheckBox, "check-box", "Флажок"},
    {K::RadioButton, "radio-button", "Переключатель"},
    {K::ComboBox, "combo-box", "Выпадающий список"},
    {K::ListBox, "list-box", "Список"},
    {K::DateEdit, "date-edit", "Дата"},
    {K::Button, "button", "Кнопка"},
    {K::GroupBox, "group-box", "Группа"},
};

} // namespace

QString dialogControlKindName(TDialogControlKind kind)
{
    for (const auto &k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    // A kind absent from the table yields the empty string.
    return {};
}

QString dialogControlKindCaption(TDialogControlKind kind)
{
    for (const auto &k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return {};
}

QList<TDialogControlKind> dialogControlKinds()
{
    QList<TDialogControlKind> list;
    for (const auto &k : kKinds)
        list << k.kind;
    return list;
}
