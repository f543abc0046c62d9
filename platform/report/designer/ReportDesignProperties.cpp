/*
 * Builds the designer's property tables for objects and bands. Each entry pairs a row description
 * (caption, editor type, choices, hint, numeric range) with a predicate saying which objects or
 * bands it applies to, a getter and a setter that turns a QVariant back into the field. The
 * setters trim texts and clamp choice indexes. Object rows come from group functions joined in a
 * fixed order into a function-local static on the first call, and band rows are one static list,
 * so their order is the order shown and neither is rebuilt.
 */
#include "ReportDesignProperties.h"

#include <algorithm>

namespace {

using K = TObjectKind;
using B = TBandKind;

TPropertyRow row(const QString &caption, TPropertyType type, QStringList choices = {}, QString hint = {})
{
    TPropertyRow r;
    r.caption = caption;
    r.type = type;
    r.choices = std::move(choices);
    r.hint = std::move(hint);
    // Choices and hint are moved in; the numeric fields keep TPropertyRow's defaults unless a
    // helper sets them.
    return r;
}

// The defaults, 0 to 2000 with one decimal, serve most millimetre fields.
TPropertyRow number(const QString &caption, double minimum = 0, double maximum = 2000, int decimals = 1)
{
    TPropertyRow r = row(caption, TPropertyType::Number);
    r.minimum = minimum;
    r.maximum = maximum;
    r.decimals = decimals;
    return r;
}

// A cross table's size: 0 fits it to what the table holds.
TPropertyRow fittedSize(const QString &caption)
{
    // The hint marks 0 as the fit-to-content value; these sizes go up to 500.
    TPropertyRow r = number(caption, 0, 500);
    r.hint = QStringLiteral("0 — по содержимому");
    return r;
}

// Which kinds a property applies to.
std::function<bool(const TReportObject &)> kinds(std::initializer_list<TObjectKind> list)
{
    return appliesToKinds<TReportObject>(list);
}

bool anyObject(const TReportObject &)
{
    return true;
}

std::function<bool(const TReportBand &)> bands(std::initializer_list<TBandKind> list)
{
    return appliesToKinds<TReportBand>(list);
}

bool anyBand(const TReportBand &)
{
    return true;
}

// Follows the band's own isData test, so it covers exactly the kinds TReportBand::isData accepts.
bool isData(const TReportBand &b)
{
    return b.isData();
}

// The hint is passed straight to row; decimals stay at the row default.
TPropertyRow integer(const QString &caption, int minimum, int maximum, QString hint = {})
{
    TPropertyRow r = row(caption, TPropertyType::Integer, {}, std::move(hint));
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Index tables for the two alignment choices; their positions must match the choice lists in
// textProperties.
const Qt::Alignment kHAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
const Qt::Alignment kVAlign[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

// Flags are tested in this order, so the first match wins, and no horizontal flag reads as 0.
// Example: AlignRight|AlignBottom gives 2.
int hIndex(Qt::Alignment a)
{
    return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : (a & Qt::AlignJustify) ? 3 : 0;
}

int vIndex(Qt::Alignment a)
{
    // Neither top nor bottom reads as 1, so AlignVCenter and a missing vertical flag look the
    // same.
    return (a & Qt::AlignTop) ? 0 : (a & Qt::AlignBottom) ? 2 : 1;
}

// Six entries; the setters clamp to 0..5 and cast to TLineStyle, so this order must follow that
// enum.
const QStringList kLineStyles = {"Сплошная", "Штрихи", "Точки", "Штрих-точка", "Штрих-точка-точка", "Двойная"};

// A frame's sides edited as one: the first visible side's pen stands for all.
const TReportPen &framePen(const TReportObject &o)
{
    for (const TFrameSide *side :
         {&o.style.frame.left, &o.style.frame.top, &o.style.frame.right, &o.style.frame.bottom})
        if (side->visible)
            return side->pen;
    return o.style.frame.left.pen;
}

// Changes all four sides, hidden ones included, so the sides share one pen and framePen reads back
// what was set whichever side is visible.
void setFramePen(TReportObject &o, const std::function<void(TReportPen &)> &change)
{
    for (TFrameSide *side : {&o.style.frame.left, &o.style.frame.top, &o.style.frame.right, &o.style.frame.bottom})
        change(side->pen);
}

// A pointer-to-member lets one helper serve all four sides; only visibility is kept per side, the
// pen being shared through setFramePen.
TObjectProperty frameSide(const QString &caption, TFrameSide TReportFrame::*side)
{
    return {row(caption, TPropertyType::Bool), kinds({K::Text, K::Picture, K::CheckBox}),
            [side](const TReportObject &o) { return (o.style.frame.*side).visible; },
            [side](TReportObject &o, const QVariant &v) { (o.style.frame.*side).visible = v.toBool(); }};
}

// Text properties of a cross table or a chart kept as plain texts.
template <class Sub>
TObjectProperty partText(const QString &caption, K kind, Sub TReportObject::*part, QString Sub::*field,
                         TPropertyType type = TPropertyType::Text, const QString &choices = kDataSetsChoices)
{
    // An EditChoice row gets the single entry `choices` as its list, and other types get none; the
    // setter trims the text.
    TPropertyRow r = row(caption, type);
    if (type == TPropertyType::EditChoice)
        r.choices = {choices};
    return {r, kinds({kind}), [part, field](const TReportObject &o) { return (o.*part).*field; },
            [part, field](TReportObject &o, const QVariant &v) { (o.*part).*field = v.toString().trimmed(); }};
}

template <class Sub>
TObjectProperty partBool(const QString &caption, K kind, Sub TReportObject::*part, bool Sub::*field)
{
    // Same pattern as partText, for a boolean field of the part.
    return {row(caption, TPropertyType::Bool), kinds({kind}),
            [part, field](const TReportObject &o) { return (o.*part).*field; },
            [part, field](TReportObject &o, const QVariant &v) { (o.*part).*field = v.toBool(); }};
}

TBandProperty bandBool(const QString &caption, std::function<bool(const TReportBand &)> applies,
                       bool TReportBand::*field)
{
    // Generic band checkbox over a pointer-to-member field, read and written as bool.
    return {row(caption, TPropertyType::Bool), std::move(applies), [field](const TReportBand &b) { return b.*field; },
            [field](TReportBand &b, const QVariant &v) { b.*field = v.toBool(); }};
}

TBandProperty bandText(const QString &caption, std::function<bool(const TReportBand &)> applies,
                       QString TReportBand::*field, QString hint = {})
{
    // Generic band text over a pointer-to-member field; values are trimmed before being stored.
    return {row(caption, TPropertyType::Text, {}, std::move(hint)), std::move(applies),
            [field](const TReportBand &b) { return b.*field; },
            [field](TReportBand &b, const QVariant &v) { b.*field = v.toString().trimmed(); }};
}

// A band's field links as the designer shows them: "DETAIL=MASTER; DETAIL2=MASTER2".
QString linksText(const std::vector<TFieldLink> &links)
{
    // Joins with "; ", which parseLinks accepts back, so the text round-trips.
    QStringList parts;
    for (const auto &l : links)
        parts << l.detailField + "=" + l.masterField;
    return parts.join("; ");
}

std::vector<TFieldLink> parseLinks(const QString &text)
{
    std::vector<TFieldLink> links;
    // Splits on ';' and skips empty parts, then drops pairs whose detail or master is empty after
    // trimming. Example: "A = B; =C; D=" yields just {A, B}.
    for (const QString &part : text.split(';', Qt::SkipEmptyParts)) {
        const int eq = int(part.indexOf('='));
        // -1 means no '=' and 0 means nothing before it; both are skipped.
        if (eq <= 0)
            continue;
        const QString detail = part.left(eq).trimmed();
        const QString master = part.mid(eq + 1).trimmed();
        if (!detail.isEmpty() && !master.isEmpty())
            links.push_back({detail, master});
    }
    return links;
}

// Its name and place.
QList<TObjectProperty> placeProperties()
{
    // moveLeft and moveTop keep the size, and setWidth and setHeight keep the top-left corner, so
    // each row changes exactly one number of the rectangle.
    return {
        {row("Имя", TPropertyType::Text, {}, "Имя объекта в сообщениях об ошибках"), anyObject,
         [](const TReportObject &o) { return o.name; },
         [](TReportObject &o, const QVariant &v) { o.name = v.toString().trimmed(); }},
        {number("Слева, мм"), anyObject, [](const TReportObject &o) { return o.rect.left(); },
         [](TReportObject &o, const QVariant &v) { o.rect.moveLeft(v.toDouble()); }},
        {number("Сверху, мм"), anyObject, [](const TReportObject &o) { return o.rect.top(); },
         [](TReportObject &o, const QVariant &v) { o.rect.moveTop(v.toDouble()); }},
        {number("Ширина, мм"), anyObject, [](const TReportObject &o) { return o.rect.width(); },
         [](TReportObject &o, const QVariant &v) { o.rect.setWidth(v.toDouble()); }},
        {number("Высота, мм"), anyObject, [](const TReportObject &o) { return o.rect.height(); },
         [](TReportObject &o, const QVariant &v) { o.rect.setHeight(v.toDouble()); }},
    };
}

// Text and its look.
QList<TObjectProperty> textProperties()
{
    // Each row lists the kinds it applies to. Example: the font family covers text, check box and
    // cross table objects, but underline covers text only.
    return {
        {row("Шрифт", TPropertyType::FontFamily), kinds({K::Text, K::CheckBox, K::CrossTab}),
         [](const TReportObject &o) { return o.style.font.family; },
         [](TReportObject &o, const QVariant &v) { o.style.font.family = v.toString(); }},
        {number("Размер шрифта", 1, 200), kinds({K::Text, K::CheckBox, K::CrossTab}),
         [](const TReportObject &o) { return o.style.font.size; },
         [](TReportObject &o, const QVariant &v) { o.style.font.size = v.toDouble(); }},
        {row("Жирный", TPropertyType::Bool), kinds({K::Text, K::CrossTab}),
         [](const TReportObject &o) { return o.style.font.bold; },
         [](TReportObject &o, const QVariant &v) { o.style.font.bold = v.toBool(); }},
        {row("Курсив", TPropertyType::Bool), kinds({K::Text, K::CrossTab}),
         [](const TReportObject &o) { return o.style.font.italic; },
         [](TReportObject &o, const QVariant &v) { o.style.font.italic = v.toBool(); }},
        {row("Подчёркнутый", TPropertyType::Bool), kinds({K::Text}),
         [](const TReportObject &o) { return o.style.font.underline; },
         [](TReportObject &o, const QVariant &v) { o.style.font.underline = v.toBool(); }},
        {row("Цвет текста", TPropertyType::Color), kinds({K::Text, K::CheckBox, K::CrossTab}),
         [](const TReportObject &o) { return o.style.font.color; },
         [](TReportObject &o, const QVariant &v) {
             // An invalid colour falls back to black, so this row never stores an invalid text
             // colour.
             o.style.font.color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
        {row("По горизонтали", TPropertyType::Choice, {"Слева", "По центру", "Справа", "По ширине"}), kinds({K::Text}),
         [](const TReportObject &o) { return hIndex(o.style.alignment); },
         [](TReportObject &o, const QVariant &v) {
             // Sets the horizontal part from the choice, clamped to 0..3, and keeps the current
             // vertical part through vIndex. Example: choice 1 on AlignRight|AlignBottom gives
             // AlignHCenter|AlignBottom.
             o.style.alignment = kHAlign[std::clamp(v.toInt(), 0, 3)] | kVAlign[vIndex(o.style.alignment)];
         }},
        {row("По вертикали", TPropertyType::Choice, {"Сверху", "По центру", "Снизу"}), kinds({K::Text}),
         [](const TReportObject &o) { return vIndex(o.style.alignment); },
         [](TReportObject &o, const QVariant &v) {
             // Mirror of the horizontal row: the vertical choice is clamped to 0..2 and the
             // horizontal part is kept through hIndex.
             o.style.alignment = kHAlign[hIndex(o.style.alignment)] | kVAlign[std::clamp(v.toInt(), 0, 2)];
         }},
        {row("Поворот", TPropertyType::Choice, {"Нет", "90° (снизу вверх)", "270° (сверху вниз)"}), kinds({K::Text}),
         [](const TReportObject &o) { return o.style.rotation == 90    ? 1
                                             : o.style.rotation == 270 ? 2
                                                                       : 0; },
         [](TReportObject &o, const QVariant &v) {
             // Index 0..2 maps to 0, 90 and 270 degrees. The getter shows any other stored
             // rotation as 0, so writing it back sets it to 0.
             const int rotations[] = {0, 90, 270};
             o.style.rotation = rotations[std::clamp(v.toInt(), 0, 2)];
         }},
        {row("Перенос слов", TPropertyType::Bool), kinds({K::Text}),
         [](const TReportObject &o) { return o.style.wordWrap; },
         [](TReportObject &o, const QVariant &v) { o.style.wordWrap = v.toBool(); }},
        {row("Растягивать", TPropertyType::Bool, {}, "Объект растёт вниз, чтобы вместить весь текст"), kinds({K::Text}),
         [](const TReportObject &o) { return o.stretch; },
         [](TReportObject &o, const QVariant &v) { o.stretch = v.toBool(); }},
        {row("Скрывать нули", TPropertyType::Bool), kinds({K::Text}), [](const TReportObject &o) { return o.hideZero; },
         [](TReportObject &o, const QVariant &v) { o.hideZero = v.toBool(); }},
        {row("Не повторять значения", TPropertyType::Bool, {}, "Не печатать текст, равный напечатанному выше"),
         kinds({K::Text}), [](const TReportObject &o) { return o.suppressRepeated; },
         [](TReportObject &o, const QVariant &v) { o.suppressRepeated = v.toBool(); }},
    };
}

// Display format.
QList<TObjectProperty> formatProperties()
{
    // The kind is stored as the choice index clamped to 0..3, so the choice order must follow
    // TFormatKind.
    return {
        {row("Формат", TPropertyType::Choice, {"Авто", "Число", "Дата и время", "Текст"}), kinds({K::Text}),
         [](const TReportObject &o) { return int(o.format.kind); },
         [](TReportObject &o, const QVariant &v) { o.format.kind = TFormatKind(std::clamp(v.toInt(), 0, 3)); }},
        {[] {
             // The range runs from -1 to 10, with -1 being the value the hint explains.
             TPropertyRow r = row("Знаков после запятой", TPropertyType::Integer, {}, "-1: как у поля");
             r.minimum = -1;
             r.maximum = 10;
             return r;
         }(),
         kinds({K::Text}), [](const TReportObject &o) { return o.format.decimals; },
         [](TReportObject &o, const QVariant &v) { o.format.decimals = v.toInt(); }},
        {row("Разделять тысячи", TPropertyType::Bool), kinds({K::Text}),
         [](const TReportObject &o) { return o.format.thousands; },
         [](TReportObject &o, const QVariant &v) { o.format.thousands = v.toBool(); }},
        {row("Разделитель дробной части", TPropertyType::Text), kinds({K::Text}),
         [](const TReportObject &o) { return o.format.decimalSeparator; },
         [](TReportObject &o, const QVariant &v) { o.format.decimalSeparator = v.toString(); }},
        {row("Образец даты", TPropertyType::EditChoice, {"dd.MM.yyyy", "dd.MM.yyyy hh:mm", "hh:mm", "MMMM yyyy"}),
         kinds({K::Text}), [](const TReportObject &o) { return o.format.pattern; },
         [](TReportObject &o, const QVariant &v) { o.format.pattern = v.toString().trimmed(); }},
    };
}

// Frame and fill.
QList<TObjectProperty> frameProperties()
{
    // Frame rows apply to text, picture and check box objects. Unlike frame colour, the fill and
    // gradient-end colours below are stored as given, invalid ones included.
    return {
        frameSide("Рамка слева", &TReportFrame::left),
        frameSide("Рамка сверху", &TReportFrame::top),
        frameSide("Рамка справа", &TReportFrame::right),
        frameSide("Рамка снизу", &TReportFrame::bottom),
        {number("Толщина рамки, мм", 0.05, 10, 2), kinds({K::Text, K::Picture, K::CheckBox}),
         [](const TReportObject &o) { return framePen(o).width; },
         [](TReportObject &o, const QVariant &v) { setFramePen(o, [&](TReportPen &p) { p.width = v.toDouble(); }); }},
        {row("Цвет рамки", TPropertyType::Color), kinds({K::Text, K::Picture, K::CheckBox}),
         [](const TReportObject &o) { return framePen(o).color; },
         [](TReportObject &o, const QVariant &v) {
             // An invalid colour becomes black before being copied to all four sides.
             const QColor c = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
             setFramePen(o, [&](TReportPen &p) { p.color = c; });
         }},
        {row("Стиль рамки", TPropertyType::Choice, kLineStyles), kinds({K::Text, K::Picture, K::CheckBox}),
         [](const TReportObject &o) { return int(framePen(o).style); },
         [](TReportObject &o, const QVariant &v) {
             // Clamped to the six entries of kLineStyles before the cast.
             setFramePen(o, [&](TReportPen &p) { p.style = TLineStyle(std::clamp(v.toInt(), 0, 5)); });
         }},
        {row("Заливка", TPropertyType::Color), kinds({K::Text, K::Rect, K::CheckBox}),
         [](const TReportObject &o) { return o.style.fill.color; },
         [](TReportObject &o, const QVariant &v) { o.style.fill.color = v.value<QColor>(); }},
        {row("Градиент до цвета", TPropertyType::Color, {}, "Второй цвет заливки; «нет» — заливка одним цветом"),
         kinds({K::Text, K::Rect}), [](const TReportObject &o) { return o.style.fill.gradientEnd; },
         [](TReportObject &o, const QVariant &v) { o.style.fill.gradientEnd = v.value<QColor>(); }},
        {row("Направление градиента", TPropertyType::Choice,
             {"Сверху вниз", "Слева направо", "По диагонали вниз", "По диагонали вверх"}),
         kinds({K::Text, K::Rect}), [](const TReportObject &o) { return int(o.style.fill.direction); },
         [](TReportObject &o, const QVariant &v) {
             // Clamped to the four choices before the cast to TGradientDirection.
             o.style.fill.direction = TGradientDirection(std::clamp(v.toInt(), 0, 3));
         }},
    };
}

// Lines and rectangles.
QList<TObjectProperty> shapeProperties()
{
    // Line colour is stored as given, so an invalid colour passes through. Width runs from 0.05 to
    // 10 mm with two decimals.
    return {
        {row("Цвет линии", TPropertyType::Color, {}, "Для прямоугольника «нет» — без контура"),
         kinds({K::Line, K::Rect}), [](const TReportObject &o) { return o.pen.color; },
         [](TReportObject &o, const QVariant &v) { o.pen.color = v.value<QColor>(); }},
        {number("Толщина линии, мм", 0.05, 10, 2), kinds({K::Line, K::Rect}),
         [](const TReportObject &o) { return o.pen.width; },
         [](TReportObject &o, const QVariant &v) { o.pen.width = v.toDouble(); }},
        {row("Стиль линии", TPropertyType::Choice, kLineStyles), kinds({K::Line, K::Rect}),
         [](const TReportObject &o) { return int(o.pen.style); },
         [](TReportObject &o, const QVariant &v) { o.pen.style = TLineStyle(std::clamp(v.toInt(), 0, 5)); }},
        {number("Скругление углов, мм", 0, 100), kinds({K::Rect}),
         [](const TReportObject &o) { return o.cornerRadius; },
         [](TReportObject &o, const QVariant &v) { o.cornerRadius = v.toDouble(); }},
    };
}

// Pictures.
QList<TObjectProperty> pictureProperties()
{
    // The getter returns only a display text telling whether picture bytes are stored. The Action
    // row's setter receives the loaded bytes as a QVariant byte array.
    return {
        {row("Рисунок", TPropertyType::Action, {"Загрузить…"}, "Загрузить рисунок PNG или JPEG в шаблон"),
         kinds({K::Picture}),
         [](const TReportObject &o) { return o.picture.isEmpty() ? QString("нет") : QString("есть"); },
         [](TReportObject &o, const QVariant &v) { o.picture = v.toByteArray(); }},
        {row("Сохранять пропорции", TPropertyType::Bool), kinds({K::Picture}),
         [](const TReportObject &o) { return o.keepAspect; },
         [](TReportObject &o, const QVariant &v) { o.keepAspect = v.toBool(); }},
    };
}

// Cross tables.
QList<TObjectProperty> crossTabProperties()
{
    // The field rows offer kFieldChoices, while the dataset row uses partText's default list. The
    // aggregate index is clamped to 0..4.
    return {
        partText("Набор данных", K::CrossTab, &TReportObject::crossTab, &TCrossTab::dataSet, TPropertyType::EditChoice),
        partText("Поле строк", K::CrossTab, &TReportObject::crossTab, &TCrossTab::rowField, TPropertyType::EditChoice,
                 kFieldChoices),
        partText("Поле столбцов", K::CrossTab, &TReportObject::crossTab, &TCrossTab::columnField,
                 TPropertyType::EditChoice, kFieldChoices),
        partText("Поле значений", K::CrossTab, &TReportObject::crossTab, &TCrossTab::valueField,
                 TPropertyType::EditChoice, kFieldChoices),
        {row("Итог в ячейке", TPropertyType::Choice, {"Сумма", "Количество", "Среднее", "Наименьшее", "Наибольшее"}),
         kinds({K::CrossTab}), [](const TReportObject &o) { return int(o.crossTab.aggregate); },
         [](TReportObject &o, const QVariant &v) { o.crossTab.aggregate = TAggregate(std::clamp(v.toInt(), 0, 4)); }},
        partBool("Сортировать", K::CrossTab, &TReportObject::crossTab, &TCrossTab::sorted),
        partBool("Итоговые строка и столбец", K::CrossTab, &TReportObject::crossTab, &TCrossTab::totals),
        {fittedSize("Ширина заголовков строк, мм"), kinds({K::CrossTab}),
         [](const TReportObject &o) { return o.crossTab.rowHeaderWidth; },
         [](TReportObject &o, const QVariant &v) { o.crossTab.rowHeaderWidth = v.toDouble(); }},
        {fittedSize("Ширина ячейки, мм"), kinds({K::CrossTab}),
         [](const TReportObject &o) { return o.crossTab.cellWidth; },
         [](TReportObject &o, const QVariant &v) { o.crossTab.cellWidth = v.toDouble(); }},
        {fittedSize("Высота ячейки, мм"), kinds({K::CrossTab}),
         [](const TReportObject &o) { return o.crossTab.cellHeight; },
         [](TReportObject &o, const QVariant &v) { o.crossTab.cellHeight = v.toDouble(); }},
        partText("Текст в углу", K::CrossTab, &TReportObject::crossTab, &TCrossTab::cornerCaption),
        partText("Заголовок итоговой строки", K::CrossTab, &TReportObject::crossTab, &TCrossTab::totalsRowCaption),
        partText("Заголовок итогового столбца", K::CrossTab, &TReportObject::crossTab, &TCrossTab::totalsColumnCaption),
    };
}

// Charts.
QList<TObjectProperty> chartProperties()
{
    // Chart type is clamped to 0..2; fields follow the same EditChoice pattern as the cross table.
    return {
        {row("Вид диаграммы", TPropertyType::Choice, {"Столбцы", "Линия", "Круговая"}), kinds({K::Chart}),
         [](const TReportObject &o) { return int(o.chart.type); },
         [](TReportObject &o, const QVariant &v) { o.chart.type = TChartType(std::clamp(v.toInt(), 0, 2)); }},
        partText("Набор данных", K::Chart, &TReportObject::chart, &TChart::dataSet, TPropertyType::EditChoice),
        partText("Поле подписей", K::Chart, &TReportObject::chart, &TChart::categoryField, TPropertyType::EditChoice,
                 kFieldChoices),
        partText("Поле значений", K::Chart, &TReportObject::chart, &TChart::valueField, TPropertyType::EditChoice,
                 kFieldChoices),
        {row("Итог по подписи", TPropertyType::Choice,
             {"Нет: точка на строку", "Сумма", "Количество", "Среднее", "Наименьшее", "Наибольшее"}),
         kinds({K::Chart}), [](const TReportObject &o) { return o.chart.aggregate ? int(*o.chart.aggregate) + 1 : 0; },
         [](TReportObject &o, const QVariant &v) {
             // Choice 0 or a negative index clears the aggregate. Choice k > 0 stores TAggregate(k
             // - 1), capped at 4, and the getter adds 1 back. Example: choice 3 stores
             // TAggregate(2).
             o.chart.aggregate = v.toInt() > 0 ? std::optional(TAggregate(std::min(v.toInt() - 1, 4))) : std::nullopt;
         }},
        partText("Заголовок", K::Chart, &TReportObject::chart, &TChart::title),
        {row("Цвет", TPropertyType::Color), kinds({K::Chart}), [](const TReportObject &o) { return o.chart.color; },
         [](TReportObject &o, const QVariant &v) {
             // An invalid colour is ignored and the previous colour stays.
             if (v.value<QColor>().isValid())
                 o.chart.color = v.value<QColor>();
         }},
        partBool("Легенда", K::Chart, &TReportObject::chart, &TChart::legend),
    };
}

// Sub-reports.
QList<TObjectProperty> subReportProperties()
{
    // The choice list holds only kSubPagesChoices; the entered name is trimmed.
    return {
        {row("Подстраница", TPropertyType::EditChoice, {kSubPagesChoices},
             "Страница шаблона, которую печатает подотчёт"),
         kinds({K::SubReport}), [](const TReportObject &o) { return o.subPage; },
         [](TReportObject &o, const QVariant &v) { o.subPage = v.toString().trimmed(); }},
    };
}

// Outline and links.
QList<TObjectProperty> outlineProperties()
{
    // Both rows store trimmed expression texts, for text objects only.
    return {
        {row("Закладка", TPropertyType::Text, {}, "Выражение: пункт структуры в окне просмотра"), kinds({K::Text}),
         [](const TReportObject &o) { return o.bookmark; },
         [](TReportObject &o, const QVariant &v) { o.bookmark = v.toString().trimmed(); }},
        {row("Гиперссылка", TPropertyType::Text, {}, "Выражение: адрес, на который ссылается объект"), kinds({K::Text}),
         [](const TReportObject &o) { return o.hyperlink; },
         [](TReportObject &o, const QVariant &v) { o.hyperlink = v.toString().trimmed(); }},
    };
}

} // namespace

const QList<TObjectProperty> &objectProperties()
{
    // Built once on the first call, as a function-local static, by joining the groups in display
    // order; the returned reference stays valid for the rest of the program.
    static const QList<TObjectProperty> list = [] {
        QList<TObjectProperty> all;
        for (const auto &group :
             {placeProperties, textProperties, formatProperties, frameProperties, shapeProperties, pictureProperties,
              crossTabProperties, chartProperties, subReportProperties, outlineProperties})
            all += group();
        return all;
    }();
    return list;
}

const QList<TBandProperty> &bandProperties()
{
    // Built once, in display order. The setters raise a height below 1 to 1, a column count below
    // 1 to 1, and a negative column width or gap to 0. Rows built with bands() name their kinds,
    // while rows using isData or the inline lambda follow TReportBand::isData.
    static const QList<TBandProperty> list = {
        bandText("Имя", anyBand, &TReportBand::name, "По имени бэнд называют подчинённые ему бэнды"),
        {number("Высота, мм", 1, 2000), anyBand, [](const TReportBand &b) { return b.height; },
         [](TReportBand &b, const QVariant &v) { b.height = std::max(1.0, v.toDouble()); }},
        {row("Набор данных", TPropertyType::EditChoice, {kDataSetsChoices}),
         [](const TReportBand &b) { return b.isData(); }, [](const TReportBand &b) { return b.dataSet; },
         [](TReportBand &b, const QVariant &v) { b.dataSet = v.toString().trimmed(); }},
        {row("Главный бэнд", TPropertyType::EditChoice, {kBandNamesChoices},
             "Бэнд, которому подчинён этот: главные данные, группируемые данные, заголовок группы"),
         bands(
             {B::DetailData, B::SubDetailData, B::GroupHeader, B::GroupFooter, B::DataHeader, B::DataFooter, B::Child}),
         [](const TReportBand &b) { return b.parent; },
         [](TReportBand &b, const QVariant &v) { b.parent = v.toString().trimmed(); }},
        {row("Связь полей", TPropertyType::Text, {},
             "ПОЛЕ_ПОДЧИНЁННОГО=ПОЛЕ_ГЛАВНОГО; через точку с запятой. На подстранице у главных данных: "
             "связь со строкой бэнда, в котором печатается подотчёт"),
         bands({B::MasterData, B::DetailData, B::SubDetailData}),
         [](const TReportBand &b) { return linksText(b.links); },
         [](TReportBand &b, const QVariant &v) { b.links = parseLinks(v.toString()); }},
        bandBool("Параметры из главного", bands({B::MasterData, B::DetailData, B::SubDetailData}),
                 &TReportBand::masterParams),
        bandBool("Только с подчинёнными строками", bands({B::MasterData, B::DetailData}), &TReportBand::needsDetail),
        {integer("Колонок", 1, 50, "Записи рядом слева направо, потом ниже"), isData,
         [](const TReportBand &b) { return b.columns; },
         [](TReportBand &b, const QVariant &v) { b.columns = std::max(1, v.toInt()); }},
        {number("Ширина колонки, мм", 0, 2000), isData, [](const TReportBand &b) { return b.columnWidth; },
         [](TReportBand &b, const QVariant &v) { b.columnWidth = std::max(0.0, v.toDouble()); }},
        {number("Промежуток между колонками, мм", 0, 2000), isData, [](const TReportBand &b) { return b.columnGap; },
         [](TReportBand &b, const QVariant &v) { b.columnGap = std::max(0.0, v.toDouble()); }},
        bandText("Условие группы", bands({B::GroupHeader}), &TReportBand::condition,
                 "Выражение; новая группа, когда его значение меняется"),
        bandBool("На первой странице", bands({B::PageHeader, B::PageFooter}), &TReportBand::printOnFirstPage),
        bandBool("На последней странице", bands({B::PageHeader, B::PageFooter}), &TReportBand::printOnLastPage),
        bandBool("После верхнего колонтитула", bands({B::ReportTitle}), &TReportBand::afterPageHeader),
        bandBool("На каждой странице", bands({B::DataHeader}), &TReportBand::repeatOnEveryPage),
        bandBool("С новой страницы", anyBand, &TReportBand::newPage),
        bandText("Новая страница, если", anyBand, &TReportBand::newPageCondition,
                 "Выражение: новая страница, когда оно истинно"),
        bandBool("Группу не разрывать", bands({B::GroupHeader}), &TReportBand::keepTogether),
        bandBool("Вместе со следующим", anyBand, &TReportBand::keepWithNext),
        bandBool("Можно разрывать", anyBand, &TReportBand::allowSplit),
    };
    return list;
}
