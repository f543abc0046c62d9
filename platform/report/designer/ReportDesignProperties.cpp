#include "ReportDesignProperties.h"

namespace {

TPropertyRow number(const QString &caption, double minimum = 0, double maximum = 2000, int decimals = 1)
{
    TPropertyRow row;
    row.caption = caption;
    row.type = TPropertyType::Number;
    row.minimum = minimum;
    row.maximum = maximum;
    row.decimals = decimals;
    return row;
}

TPropertyRow typed(const QString &caption, TPropertyType type, QStringList choices = {})
{
    TPropertyRow row;
    row.caption = caption;
    row.type = type;
    row.choices = std::move(choices);
    return row;
}

bool any(const TReportText &)
{
    return true;
}

const Qt::Alignment kHAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
const Qt::Alignment kVAlign[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

int hIndex(Qt::Alignment a)
{
    return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : (a & Qt::AlignJustify) ? 3 : 0;
}

int vIndex(Qt::Alignment a)
{
    return (a & Qt::AlignTop) ? 0 : (a & Qt::AlignBottom) ? 2 : 1;
}

} // namespace

const QList<TObjectProperty> &objectProperties()
{
    static const QList<TObjectProperty> list = {
        {number("Слева, мм"), any, [](const TReportText &o) { return o.rect.left(); },
         [](TReportText &o, const QVariant &v) { o.rect.moveLeft(v.toDouble()); }},
        {number("Сверху, мм"), any, [](const TReportText &o) { return o.rect.top(); },
         [](TReportText &o, const QVariant &v) { o.rect.moveTop(v.toDouble()); }},
        {number("Ширина, мм"), any, [](const TReportText &o) { return o.rect.width(); },
         [](TReportText &o, const QVariant &v) { o.rect.setWidth(v.toDouble()); }},
        {number("Высота, мм"), any, [](const TReportText &o) { return o.rect.height(); },
         [](TReportText &o, const QVariant &v) { o.rect.setHeight(v.toDouble()); }},
        {typed("Шрифт", TPropertyType::FontFamily), any, [](const TReportText &o) { return o.style.fontFamily; },
         [](TReportText &o, const QVariant &v) { o.style.fontFamily = v.toString(); }},
        {number("Размер шрифта", 1, 200), any, [](const TReportText &o) { return o.style.fontSize; },
         [](TReportText &o, const QVariant &v) { o.style.fontSize = v.toDouble(); }},
        {typed("Жирный", TPropertyType::Bool), any, [](const TReportText &o) { return o.style.bold; },
         [](TReportText &o, const QVariant &v) { o.style.bold = v.toBool(); }},
        {typed("Курсив", TPropertyType::Bool), any, [](const TReportText &o) { return o.style.italic; },
         [](TReportText &o, const QVariant &v) { o.style.italic = v.toBool(); }},
        {typed("По горизонтали", TPropertyType::Choice, {"Слева", "По центру", "Справа", "По ширине"}), any,
         [](const TReportText &o) { return hIndex(o.style.alignment); },
         [](TReportText &o, const QVariant &v) {
             o.style.alignment = kHAlign[std::clamp(v.toInt(), 0, 3)] | kVAlign[vIndex(o.style.alignment)];
         }},
        {typed("По вертикали", TPropertyType::Choice, {"Сверху", "По центру", "Снизу"}), any,
         [](const TReportText &o) { return vIndex(o.style.alignment); },
         [](TReportText &o, const QVariant &v) {
             o.style.alignment = kHAlign[hIndex(o.style.alignment)] | kVAlign[std::clamp(v.toInt(), 0, 2)];
         }},
        {typed("Рамка", TPropertyType::Bool), any, [](const TReportText &o) { return o.style.frame; },
         [](TReportText &o, const QVariant &v) { o.style.frame = v.toBool(); }},
    };
    return list;
}

const QList<TBandProperty> &bandProperties()
{
    static const QList<TBandProperty> list = {
        {number("Высота, мм", 1, 2000), [](const TReportBand &) { return true; },
         [](const TReportBand &b) { return b.height; },
         [](TReportBand &b, const QVariant &v) { b.height = std::max(1.0, v.toDouble()); }},
        {typed("Набор данных", TPropertyType::EditChoice, {kDataSetsChoices}),
         [](const TReportBand &b) { return b.kind == TBandKind::MasterData; },
         [](const TReportBand &b) { return b.dataSet; },
         [](TReportBand &b, const QVariant &v) { b.dataSet = v.toString().trimmed(); }},
    };
    return list;
}
