#include "ReportDialogProperties.h"

#include <algorithm>

namespace {

using K = TDialogControlKind;

TPropertyRow row(const QString &caption, TPropertyType type, QStringList choices = {}, QString hint = {})
{
    TPropertyRow r;
    r.caption = caption;
    r.type = type;
    r.choices = std::move(choices);
    r.hint = std::move(hint);
    return r;
}

TPropertyRow integer(const QString &caption, int minimum, int maximum, QString hint = {})
{
    TPropertyRow r = row(caption, TPropertyType::Integer, {}, std::move(hint));
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

std::function<bool(const TDialogControl &)> kinds(std::initializer_list<K> list)
{
    const std::vector<K> v(list);
    return [v](const TDialogControl &c) { return std::find(v.begin(), v.end(), c.kind) != v.end(); };
}

bool anyControl(const TDialogControl &)
{
    return true;
}

bool captioned(const TDialogControl &c)
{
    return c.hasCaption();
}

bool withItems(const TDialogControl &c)
{
    return c.hasItems();
}

TControlProperty text(const QString &caption, std::function<bool(const TDialogControl &)> applies,
                      QString TDialogControl::*field, TPropertyType type = TPropertyType::Text, QStringList choices = {},
                      QString hint = {})
{
    return {row(caption, type, std::move(choices), std::move(hint)), std::move(applies),
            [field](const TDialogControl &c) { return c.*field; },
            [field](TDialogControl &c, const QVariant &v) { c.*field = v.toString().trimmed(); }};
}

TControlProperty geometry(const QString &caption, int (QRect::*get)() const, void (QRect::*set)(int), int minimum)
{
    return {integer(caption, minimum, 5000), anyControl, [get](const TDialogControl &c) { return (c.rect.*get)(); },
            [set](TDialogControl &c, const QVariant &v) { (c.rect.*set)(v.toInt()); }};
}

// A move keeps the size: QRect's setLeft would stretch the control.
void moveLeft(QRect &r, int x)
{
    r.moveLeft(x);
}

void moveTop(QRect &r, int y)
{
    r.moveTop(y);
}

} // namespace

const QList<TControlProperty> &controlProperties()
{
    static const QList<TControlProperty> list = {
        text("Имя", anyControl, &TDialogControl::name, TPropertyType::Text, {},
             "По имени значение элемента читают выражения отчёта: [Edit1.Text]"),
        {integer("Слева", -5000, 5000), anyControl, [](const TDialogControl &c) { return c.rect.left(); },
         [](TDialogControl &c, const QVariant &v) { moveLeft(c.rect, v.toInt()); }},
        {integer("Сверху", -5000, 5000), anyControl, [](const TDialogControl &c) { return c.rect.top(); },
         [](TDialogControl &c, const QVariant &v) { moveTop(c.rect, v.toInt()); }},
        geometry("Ширина", &QRect::width, &QRect::setWidth, 3),
        geometry("Высота", &QRect::height, &QRect::setHeight, 3),
        text("Заголовок", captioned, &TDialogControl::caption),
        {row("Текст", TPropertyType::Text, {}, "Текст, с которым поле появляется"),
         kinds({K::Edit, K::Memo}), [](const TDialogControl &c) { return c.text; },
         [](TDialogControl &c, const QVariant &v) { c.text = v.toString(); }},
        {row("Отмечен", TPropertyType::Bool), kinds({K::CheckBox, K::RadioButton}),
         [](const TDialogControl &c) { return c.checked; },
         [](TDialogControl &c, const QVariant &v) { c.checked = v.toBool(); }},
        {row("Элементы", TPropertyType::Text, {}, "Строки списка через точку с запятой"), withItems,
         [](const TDialogControl &c) { return c.items.join("; "); },
         [](TDialogControl &c, const QVariant &v) {
             c.items.clear();
             for (const QString &item : v.toString().split(';', Qt::SkipEmptyParts))
                 if (!item.trimmed().isEmpty())
                     c.items << item.trimmed();
         }},
        text("Набор данных", withItems, &TDialogControl::dataSet, TPropertyType::EditChoice, {kDataSetsChoices},
             "Строки списка — значения поля этого набора данных"),
        text("Поле", withItems, &TDialogControl::field, TPropertyType::EditChoice, {kFieldChoices}),
        {integer("Выбранный элемент", -1, 100000, "Номер выбранной строки с нуля; -1 — ни одной"), withItems,
         [](const TDialogControl &c) { return c.itemIndex; },
         [](TDialogControl &c, const QVariant &v) { c.itemIndex = v.toInt(); }},
        {row("Дата", TPropertyType::Text, {}, "ДД.ММ.ГГГГ; пусто — сегодняшняя дата"), kinds({K::DateEdit}),
         [](const TDialogControl &c) { return c.date.isNull() ? QString() : c.date.toString("dd.MM.yyyy"); },
         [](TDialogControl &c, const QVariant &v) {
             const QString s = v.toString().trimmed();
             const QDate d = QDate::fromString(s, "dd.MM.yyyy");
             if (s.isEmpty() || d.isValid())
                 c.date = d;
         }},
        {row("Результат", TPropertyType::Choice, {"Нет", "ОК", "Отмена"},
             "ОК — построить отчёт, Отмена — не строить"),
         kinds({K::Button}), [](const TDialogControl &c) { return int(c.result); },
         [](TDialogControl &c, const QVariant &v) { c.result = TDialogButtonResult(std::clamp(v.toInt(), 0, 2)); }},
        {row("Шрифт", TPropertyType::FontFamily), anyControl, [](const TDialogControl &c) { return c.font.family; },
         [](TDialogControl &c, const QVariant &v) { c.font.family = v.toString(); }},
        {[] {
             TPropertyRow r = row("Размер шрифта", TPropertyType::Number);
             r.minimum = 1;
             r.maximum = 200;
             return r;
         }(),
         anyControl, [](const TDialogControl &c) { return c.font.size; },
         [](TDialogControl &c, const QVariant &v) { c.font.size = v.toDouble(); }},
        {row("Жирный", TPropertyType::Bool), anyControl, [](const TDialogControl &c) { return c.font.bold; },
         [](TDialogControl &c, const QVariant &v) { c.font.bold = v.toBool(); }},
        {row("Курсив", TPropertyType::Bool), anyControl, [](const TDialogControl &c) { return c.font.italic; },
         [](TDialogControl &c, const QVariant &v) { c.font.italic = v.toBool(); }},
        {row("Цвет текста", TPropertyType::Color), anyControl, [](const TDialogControl &c) { return c.font.color; },
         [](TDialogControl &c, const QVariant &v) {
             c.font.color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
    };
    return list;
}

const QList<TDialogPageProperty> &dialogPageProperties()
{
    static const QList<TDialogPageProperty> list = {
        {row("Имя", TPropertyType::Text), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.name; },
         [](TDialogPage &p, const QVariant &v) { p.name = v.toString().trimmed(); }},
        {row("Заголовок", TPropertyType::Text, {}, "Заголовок окна диалога"), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.caption; },
         [](TDialogPage &p, const QVariant &v) { p.caption = v.toString(); }},
        {integer("Ширина", 40, 3000), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.width; }, [](TDialogPage &p, const QVariant &v) { p.width = v.toInt(); }},
        {integer("Высота", 20, 3000), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.height; },
         [](TDialogPage &p, const QVariant &v) { p.height = v.toInt(); }},
    };
    return list;
}
