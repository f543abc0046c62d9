/*
 * Builds the two fixed tables of property definitions that the designer's property panel uses for
 * dialog controls and for dialog pages. Each entry pairs a row (caption, editor type, hint,
 * choices, range) with a predicate saying which controls it applies to. It also holds a getter and
 * setter that move a value between the object and a QVariant. The helpers in the anonymous
 * namespace compose rows by nesting and build the common kinds of entry. Each table is built on
 * its function's first call and returned by reference after that.
 */
#include "ReportDialogProperties.h"

#include <algorithm>

namespace {

using K = TDialogControlKind;

using T = TPropertyType;

// Sets only caption, editor type and hint; every other field keeps the TPropertyRow defaults
// (range 0 to 10000, one decimal, no choices, invalid value).
TPropertyRow row(const QString &caption, TPropertyType type, const QString &hint = {})
{
    TPropertyRow r;
    r.caption = caption;
    r.type = type;
    r.hint = hint;
    return r;
}

// Takes the row by value and returns it, so the helpers nest as withChoices(row(...), ...) or
// ranged(row(...), ...).
TPropertyRow withChoices(TPropertyRow r, QStringList choices)
{
    r.choices = std::move(choices);
    return r;
}

// An Integer row's editor truncates both limits to int, so only whole numbers are meaningful here.
TPropertyRow ranged(TPropertyRow r, double minimum, double maximum)
{
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// The returned predicate holds its own copy of the kinds and is true only for a control whose kind
// is one of them.
std::function<bool(const TDialogControl &)> kinds(std::initializer_list<K> list)
{
    return appliesToKinds<TDialogControl>(list);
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

// Entry for a QString member reached through the member pointer. The setter trims the text, so "
// Edit1 " is stored as "Edit1". A non-empty `choices` is only useful with an EditChoice type,
// whose combo box lists them.
TControlProperty text(const QString &caption, std::function<bool(const TDialogControl &)> applies,
                      QString TDialogControl::*field, TPropertyType type = T::Text, QStringList choices = {},
                      QString hint = {})
{
    return {withChoices(row(caption, type, std::move(hint)), std::move(choices)), std::move(applies),
            [field](const TDialogControl &c) { return c.*field; },
            [field](TDialogControl &c, const QVariant &v) { c.*field = v.toString().trimmed(); }};
}

// Entry for a size: get and set are QRect member functions, and the range runs from `minimum` to
// 5000. Setting the width or height keeps the left and top edges and moves the right or bottom
// one. The Слева and Сверху rows below instead move the whole rectangle with moveLeft and moveTop,
// which keeps the size.
TControlProperty geometry(const QString &caption, int (QRect::*get)() const, void (QRect::*set)(int), int minimum)
{
    return {ranged(row(caption, T::Integer), double(minimum), 5000), anyControl,
            [get](const TDialogControl &c) { return (c.rect.*get)(); },
            [set](TDialogControl &c, const QVariant &v) { (c.rect.*set)(v.toInt()); }};
}

} // namespace

// Rows appear in this order, minus those whose predicate fails for any selected control. The two
// rows captioned "Текст" apply to disjoint kinds (Edit, Memo), so a selection never shows both of
// them.
const QList<TControlProperty> &controlProperties()
{
    // A function-local static, so the table is built once and its initialisation is thread-safe.
    static const QList<TControlProperty> list = {
        text("Имя", anyControl, &TDialogControl::name, T::Text, {},
             "По имени значение элемента читают выражения отчёта: [Edit1.Text]"),
        {ranged(row("Слева", T::Integer), -5000, 5000), anyControl,
         [](const TDialogControl &c) { return c.rect.left(); },
         [](TDialogControl &c, const QVariant &v) { c.rect.moveLeft(v.toInt()); }},
        {ranged(row("Сверху", T::Integer), -5000, 5000), anyControl,
         [](const TDialogControl &c) { return c.rect.top(); },
         [](TDialogControl &c, const QVariant &v) { c.rect.moveTop(v.toInt()); }},
        geometry("Ширина", &QRect::width, &QRect::setWidth, 3),
        geometry("Высота", &QRect::height, &QRect::setHeight, 3),
        text("Заголовок", captioned, &TDialogControl::caption),
        {row("Текст", T::Text, "Текст, с которым поле появляется"), kinds({K::Edit}),
         [](const TDialogControl &c) { return c.text; },
         [](TDialogControl &c, const QVariant &v) { c.text = v.toString(); }},
        {withChoices(row("Текст", T::Action, "Строки, с которыми поле появляется"), {"Изменить…"}), kinds({K::Memo}),
         [](const TDialogControl &c) { return c.text; },
         [](TDialogControl &c, const QVariant &v) { c.text = v.toString(); }},
        {row("Отмечен", T::Bool), kinds({K::CheckBox, K::RadioButton}),
         [](const TDialogControl &c) { return c.checked; },
         [](TDialogControl &c, const QVariant &v) { c.checked = v.toBool(); }},
        {withChoices(row("Элементы", T::Action, "Строки списка, по одной в строке"), {"Изменить…"}), withItems,
         [](const TDialogControl &c) { return c.items.join('\n'); },
         [](TDialogControl &c, const QVariant &v) {
             // The list is replaced as a whole: the text is split at line breaks, each line is
             // trimmed and blank lines are dropped. For example, "a\n\n b " becomes the items "a"
             // and "b".
             c.items.clear();
             for (const QString &item : v.toString().split('\n'))
                 if (!item.trimmed().isEmpty())
                     c.items << item.trimmed();
         }},
        text("Набор данных", withItems, &TDialogControl::dataSet, T::EditChoice, {kDataSetsChoices},
             "Строки списка — значения поля этого набора данных"),
        text("Поле", withItems, &TDialogControl::field, T::EditChoice, {kFieldChoices}),
        {ranged(row("Выбранный элемент", T::Integer, "Номер выбранной строки с нуля; -1 — ни одной"), -1, 100000),
         withItems, [](const TDialogControl &c) { return c.itemIndex; },
         [](TDialogControl &c, const QVariant &v) { c.itemIndex = v.toInt(); }},
        {row("Дата", T::Text, "ДД.ММ.ГГГГ; пусто — сегодняшняя дата"), kinds({K::DateEdit}),
         [](const TDialogControl &c) { return c.date.isNull() ? QString() : c.date.toString("dd.MM.yyyy"); },
         [](TDialogControl &c, const QVariant &v) {
             // Surrounding spaces are ignored before parsing with the dd.MM.yyyy pattern.
             const QString s = v.toString().trimmed();
             const QDate d = QDate::fromString(s, "dd.MM.yyyy");
             // An empty text stores a null date, which the getter shows as an empty string. A text
             // that does not parse leaves the stored date unchanged.
             if (s.isEmpty() || d.isValid())
                 c.date = d;
         }},
        {withChoices(row("Результат", T::Choice, "ОК — построить отчёт, Отмена — не строить"), {"Нет", "ОК", "Отмена"}),
         kinds({K::Button}), [](const TDialogControl &c) { return int(c.result); },
         [](TDialogControl &c, const QVariant &v) { c.result = TDialogButtonResult(std::clamp(v.toInt(), 0, 2)); }},
        {row("Шрифт", T::FontFamily), anyControl, [](const TDialogControl &c) { return c.font.family; },
         [](TDialogControl &c, const QVariant &v) { c.font.family = v.toString(); }},
        {ranged(row("Размер шрифта", T::Number), 1, 200), anyControl,
         [](const TDialogControl &c) { return c.font.size; },
         [](TDialogControl &c, const QVariant &v) { c.font.size = v.toDouble(); }},
        {row("Жирный", T::Bool), anyControl, [](const TDialogControl &c) { return c.font.bold; },
         [](TDialogControl &c, const QVariant &v) { c.font.bold = v.toBool(); }},
        {row("Курсив", T::Bool), anyControl, [](const TDialogControl &c) { return c.font.italic; },
         [](TDialogControl &c, const QVariant &v) { c.font.italic = v.toBool(); }},
        {row("Цвет текста", T::Color), anyControl, [](const TDialogControl &c) { return c.font.color; },
         [](TDialogControl &c, const QVariant &v) {
             // An invalid colour, such as the grid's "Без цвета" action reports, is stored as
             // black, so a control's text always has a colour.
             c.font.color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
    };
    return list;
}

// Every page property applies to every page. Width is limited to 40 to 3000 and height to 20 to
// 3000.
const QList<TDialogPageProperty> &dialogPageProperties()
{
    static const QList<TDialogPageProperty> list = {
        {row("Имя", T::Text), [](const TDialogPage &) { return true; }, [](const TDialogPage &p) { return p.name; },
         [](TDialogPage &p, const QVariant &v) { p.name = v.toString().trimmed(); }},
        {row("Заголовок", T::Text, "Заголовок окна диалога"), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.caption; },
         [](TDialogPage &p, const QVariant &v) { p.caption = v.toString(); }},
        {ranged(row("Ширина", T::Integer), 40, 3000), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.width; }, [](TDialogPage &p, const QVariant &v) { p.width = v.toInt(); }},
        {ranged(row("Высота", T::Integer), 20, 3000), [](const TDialogPage &) { return true; },
         [](const TDialogPage &p) { return p.height; },
         [](TDialogPage &p, const QVariant &v) { p.height = v.toInt(); }},
    };
    return list;
}
