/*
 * Converts a report template to and from XML text: a page with its size and columns, dialog pages,
 * bands holding objects, and named sub-pages holding bands of their own. Writer walks the template
 * in one fixed order and writes each attribute only when it differs from the value a
 * default-constructed part holds. Reader checks the root and version, then takes the children in
 * any order. It fills every missing attribute from those same defaults and turns any malformed
 * value into an EReportError via fail(). The shared Names tables give each enum value its XML
 * spelling in both directions. The same file also holds the template's lookup helpers and the
 * arithmetic that lays records across a band in columns.
 */
#include "EReportError.h"
#include "ReportDialogXml.h"
#include "ReportTemplate.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

// The template's XML; platform/report/README.md describes it. The writer leaves out every
// attribute and element that holds its default, the reader fills the defaults in, so a
// template reads back equal to the one written. Version 1 (text objects in four band kinds)
// still reads.

namespace {

// Name of the root element; read() fails unless the first element in the input carries exactly
// this name.
constexpr auto kRoot = "report-template";

// A fixed table pairing each enum value with its XML spelling. nameOf() searches it by value when
// writing, and Reader::choice() searches it by spelling when reading, so one table keeps both
// directions in step.
template <class E, std::size_t N> using Names = std::array<std::pair<E, const char *>, N>;

// Values of a band's kind attribute. bandKindName() also returns these, so other code sees the
// same spelling that the file uses.
const Names<TBandKind, 13> kBandNames{{
    {TBandKind::ReportTitle, "report-title"},
    {TBandKind::PageHeader, "page-header"},
    {TBandKind::ColumnHeader, "column-header"},
    {TBandKind::MasterData, "master-data"},
    {TBandKind::DetailData, "detail-data"},
    {TBandKind::SubDetailData, "sub-detail-data"},
    {TBandKind::GroupHeader, "group-header"},
    {TBandKind::GroupFooter, "group-footer"},
    {TBandKind::DataHeader, "data-header"},
    {TBandKind::DataFooter, "data-footer"},
    {TBandKind::ReportSummary, "report-summary"},
    {TBandKind::PageFooter, "page-footer"},
    {TBandKind::Child, "child"},
}};

// Element names of the objects inside a band. readObject() takes the object's kind from the tag
// name itself, not from an attribute.
const Names<TObjectKind, 8> kObjectNames{{
    {TObjectKind::Text, "text"},
    {TObjectKind::Line, "line"},
    {TObjectKind::Rect, "rect"},
    {TObjectKind::Picture, "picture"},
    {TObjectKind::CheckBox, "checkbox"},
    {TObjectKind::CrossTab, "crosstab"},
    {TObjectKind::Chart, "chart"},
    {TObjectKind::SubReport, "subreport"},
}};

const Names<TLineStyle, 6> kLineStyles{{
    {TLineStyle::Solid, "solid"},
    {TLineStyle::Dash, "dash"},
    {TLineStyle::Dot, "dot"},
    {TLineStyle::DashDot, "dash-dot"},
    {TLineStyle::DashDotDot, "dash-dot-dot"},
    {TLineStyle::Double, "double"},
}};

const Names<TGradientDirection, 4> kDirections{{
    {TGradientDirection::Vertical, "vertical"},
    {TGradientDirection::Horizontal, "horizontal"},
    {TGradientDirection::ForwardDiagonal, "forward-diagonal"},
    {TGradientDirection::BackwardDiagonal, "backward-diagonal"},
}};

const Names<TFormatKind, 4> kFormatKinds{{
    {TFormatKind::Auto, "auto"},
    {TFormatKind::Number, "number"},
    {TFormatKind::DateTime, "date-time"},
    {TFormatKind::Text, "text"},
}};

// Shared by crosstab and chart elements and by aggregateName(), so both objects spell an aggregate
// the same way.
const Names<TAggregate, 5> kAggregates{{
    {TAggregate::Sum, "sum"},
    {TAggregate::Count, "count"},
    {TAggregate::Avg, "avg"},
    {TAggregate::Min, "min"},
    {TAggregate::Max, "max"},
}};

const Names<TChartType, 3> kChartTypes{{
    {TChartType::Bar, "bar"},
    {TChartType::Line, "line"},
    {TChartType::Pie, "pie"},
}};

// Linear search over a table. A value missing from the table yields an empty string, not an error.
template <class E, std::size_t N> QString nameOf(const Names<E, N> &names, E value)
{
    for (const auto &[v, name] : names)
        if (v == value)
            return QString::fromLatin1(name);
    return {};
}

// Writes the shortest digits that read back to the same double, in C-locale form with a dot. For
// example 0.1 writes as "0.1", not as a 17-digit expansion.
QString num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// An invalid colour writes as "none", which Reader::color() turns back into an invalid QColor. An
// opaque colour writes as #RRGGBB. Any other alpha writes as #AARRGGBB, so transparency survives
// the round trip.
QString colorName(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("none");
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Justify is tested first, then centre, then right. Any horizontal value that none of these flags
// matches, including no horizontal flag at all, writes as "left".
QString hAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignJustify)
        return "justify";
    if (a & Qt::AlignHCenter)
        return "center";
    return (a & Qt::AlignRight) ? "right" : "left";
}

// Only top and bottom are tested. Every other value, including no vertical flag, writes as
// "center", the same fallback that Reader::alignment() uses.
QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return "top";
    return (a & Qt::AlignBottom) ? "bottom" : "center";
}

// ------------------------------------------------------------------ writing

class Writer {
public:
    // The stream writer appends straight into the caller's byte array. Auto-formatting adds line
    // breaks and indentation, which the reader ignores.
    explicit Writer(QByteArray *out) : w_(out) { w_.setAutoFormatting(true); }

    // Order: page, dialog pages, main-page bands, then sub-pages each wrapping their own bands.
    // Reader accepts the top-level children in any order, so this order only keeps the output
    // stable.
    void write(const TReportTemplate &t)
    {
        w_.writeStartDocument();
        w_.writeStartElement(kRoot);
        w_.writeAttribute("version", QString::number(kReportTemplateVersion));
        // The page's six sizes are written even when they equal the defaults. Only its column
        // settings are left out when they hold their defaults.
        w_.writeEmptyElement("page");
        w_.writeAttribute("width", num(t.page.width));
        w_.writeAttribute("height", num(t.page.height));
        w_.writeAttribute("margin-left", num(t.page.marginLeft));
        w_.writeAttribute("margin-top", num(t.page.marginTop));
        w_.writeAttribute("margin-right", num(t.page.marginRight));
        w_.writeAttribute("margin-bottom", num(t.page.marginBottom));
        // Columns default to 1, with width and gap 0. These are the values readColumns() keeps
        // when an attribute is absent.
        writeColumns(t.page.columns, t.page.columnWidth, t.page.columnGap);
        for (const auto &dialog : t.dialogs)
            writeDialogPage(w_, dialog);
        for (const auto &band : t.bands)
            writeBand(band);
        for (const auto &sub : t.subPages) {
            w_.writeStartElement("subpage");
            w_.writeAttribute("name", sub.name);
            for (const auto &band : sub.bands)
                writeBand(band);
            w_.writeEndElement();
        }
        w_.writeEndElement();
        w_.writeEndDocument();
    }

private:
    // Each helper below writes an attribute only when its value differs from the fallback. Reader
    // passes the same fallbacks, so an omitted attribute reads back as its default. With no
    // fallback given, an empty string is left out.
    void text(const char *name, const QString &value, const QString &fallback = {})
    {
        if (value != fallback)
            w_.writeAttribute(name, value);
    }
    void number(const char *name, double value, double fallback)
    {
        if (value != fallback)
            w_.writeAttribute(name, num(value));
    }
    void flag(const char *name, bool value, bool fallback)
    {
        if (value != fallback)
            w_.writeAttribute(name, value ? "1" : "0");
    }
    void color(const char *name, const QColor &value, const QColor &fallback)
    {
        if (value != fallback)
            w_.writeAttribute(name, colorName(value));
    }

    // The column count goes through number(), so 3 writes as "3", which readColumns() parses with
    // toInt().
    void writeColumns(int columns, double width, double gap)
    {
        number("columns", columns, 1);
        number("column-width", width, 0);
        number("column-gap", gap, 0);
    }

    // The default-constructed band d gives the fallbacks. Kind and height are always written
    // because readBand() fails without a kind. Links come before objects, but readBand() accepts
    // them in any order.
    void writeBand(const TReportBand &b)
    {
        const TReportBand d;
        w_.writeStartElement("band");
        w_.writeAttribute("kind", bandKindName(b.kind));
        text("name", b.name);
        text("parent", b.parent);
        w_.writeAttribute("height", num(b.height));
        text("dataset", b.dataSet);
        flag("master-params", b.masterParams, d.masterParams);
        flag("needs-detail", b.needsDetail, d.needsDetail);
        text("condition", b.condition);
        flag("first-page", b.printOnFirstPage, d.printOnFirstPage);
        flag("last-page", b.printOnLastPage, d.printOnLastPage);
        flag("after-page-header", b.afterPageHeader, d.afterPageHeader);
        flag("repeat", b.repeatOnEveryPage, d.repeatOnEveryPage);
        flag("new-page", b.newPage, d.newPage);
        text("new-page-if", b.newPageCondition);
        flag("keep-together", b.keepTogether, d.keepTogether);
        flag("keep-with-next", b.keepWithNext, d.keepWithNext);
        flag("allow-split", b.allowSplit, d.allowSplit);
        writeColumns(b.columns, b.columnWidth, b.columnGap);
        // Each master–detail link is an empty element with both field names written
        // unconditionally. A missing attribute would read back as an empty string.
        for (const auto &link : b.links) {
            w_.writeEmptyElement("link");
            w_.writeAttribute("detail", link.detailField);
            w_.writeAttribute("master", link.masterField);
        }
        for (const auto &o : b.objects)
            writeObject(o);
        w_.writeEndElement();
    }

    // Serves both an object's pen and each frame side. Side and visibility are written only when
    // the caller passes them, which happens only for frame sides. Visibility is left out while it
    // is true, matching the reader's fallback.
    void writePen(const char *element, const TReportPen &p, const char *side = nullptr, const bool *visible = nullptr)
    {
        w_.writeEmptyElement(element);
        if (side)
            w_.writeAttribute("side", side);
        if (visible)
            flag("visible", *visible, true);
        const TReportPen d;
        color("color", p.color, d.color);
        number("width", p.width, d.width);
        if (p.style != d.style)
            w_.writeAttribute("style", nameOf(kLineStyles, p.style));
    }

    // Font and fill each become an element only when they differ from the defaults as a whole.
    // Inside such an element, only the differing attributes are written.
    void writeStyle(const TReportStyle &s)
    {
        const TReportStyle d;
        if (s.font != d.font) {
            w_.writeEmptyElement("font");
            text("family", s.font.family, d.font.family);
            number("size", s.font.size, d.font.size);
            flag("bold", s.font.bold, false);
            flag("italic", s.font.italic, false);
            flag("underline", s.font.underline, false);
            color("color", s.font.color, d.font.color);
        }
        const std::pair<const char *, const TFrameSide *> sides[] = {
            {"left", &s.frame.left}, {"top", &s.frame.top}, {"right", &s.frame.right}, {"bottom", &s.frame.bottom}};
        // Each side becomes its own frame element, and only when it differs from a default side.
        // For example, a style with only a visible bottom border writes one element,
        // side="bottom".
        for (const auto &[name, side] : sides)
            if (*side != TFrameSide())
                writePen("frame", side->pen, name, &side->visible);
        if (s.fill != d.fill) {
            w_.writeEmptyElement("fill");
            color("color", s.fill.color, d.fill.color);
            color("end", s.fill.gradientEnd, d.fill.gradientEnd);
            if (s.fill.direction != d.fill.direction)
                w_.writeAttribute("direction", nameOf(kDirections, s.fill.direction));
        }
    }

    // The element name carries the object's kind, and the four rectangle values are always
    // written. Nested elements follow the attributes in the order font, frame, fill, format, pen,
    // crosstab, chart, image, content. The reader does not depend on this order.
    void writeObject(const TReportObject &o)
    {
        const TReportObject d;
        w_.writeStartElement(objectKindName(o.kind));
        text("name", o.name);
        w_.writeAttribute("left", num(o.rect.left()));
        w_.writeAttribute("top", num(o.rect.top()));
        w_.writeAttribute("width", num(o.rect.width()));
        w_.writeAttribute("height", num(o.rect.height()));
        // Alignment is compared by its written name, one axis at a time. A change to only the
        // vertical part therefore writes only valign.
        text("halign", hAlignName(o.style.alignment), hAlignName(d.style.alignment));
        text("valign", vAlignName(o.style.alignment), vAlignName(d.style.alignment));
        number("rotation", o.style.rotation, d.style.rotation);
        flag("wrap", o.style.wordWrap, d.style.wordWrap);
        flag("stretch", o.stretch, d.stretch);
        flag("hide-zero", o.hideZero, d.hideZero);
        flag("suppress-repeated", o.suppressRepeated, d.suppressRepeated);
        number("corner-radius", o.cornerRadius, d.cornerRadius);
        flag("keep-aspect", o.keepAspect, d.keepAspect);
        text("bookmark", o.bookmark);
        text("hyperlink", o.hyperlink);
        text("page", o.subPage);
        writeStyle(o.style);
        // Inside the format element the kind is always written. The other attributes are written
        // only when they differ from the default format.
        if (o.format != d.format) {
            const TDisplayFormat &f = o.format;
            w_.writeEmptyElement("format");
            w_.writeAttribute("kind", nameOf(kFormatKinds, f.kind));
            number("decimals", f.decimals, d.format.decimals);
            flag("thousands", f.thousands, d.format.thousands);
            text("thousands-separator", f.thousandsSeparator, d.format.thousandsSeparator);
            text("decimal-separator", f.decimalSeparator, d.format.decimalSeparator);
            text("pattern", f.pattern);
        }
        if (o.pen != d.pen)
            writePen("pen", o.pen);
        if (o.crossTab != d.crossTab) {
            const TCrossTab &x = o.crossTab, &dx = d.crossTab;
            w_.writeEmptyElement("crosstab");
            text("dataset", x.dataSet);
            text("row-field", x.rowField);
            text("column-field", x.columnField);
            text("value-field", x.valueField);
            if (x.aggregate != dx.aggregate)
                w_.writeAttribute("aggregate", aggregateName(x.aggregate));
            flag("sorted", x.sorted, dx.sorted);
            flag("totals", x.totals, dx.totals);
            number("row-header-width", x.rowHeaderWidth, dx.rowHeaderWidth);
            number("cell-width", x.cellWidth, dx.cellWidth);
            number("cell-height", x.cellHeight, dx.cellHeight);
            text("corner-caption", x.cornerCaption, dx.cornerCaption);
            text("totals-row-caption", x.totalsRowCaption, dx.totalsRowCaption);
            text("totals-column-caption", x.totalsColumnCaption, dx.totalsColumnCaption);
        }
        if (o.chart != d.chart) {
            const TChart &c = o.chart, &dc = d.chart;
            w_.writeEmptyElement("chart");
            if (c.type != dc.type)
                w_.writeAttribute("type", nameOf(kChartTypes, c.type));
            text("dataset", c.dataSet);
            text("category-field", c.categoryField);
            text("value-field", c.valueField);
            // The chart's aggregate is written only when it is set. The reader sets it only when
            // this attribute is present and non-empty.
            if (c.aggregate)
                w_.writeAttribute("aggregate", nameOf(kAggregates, *c.aggregate));
            text("title", c.title);
            color("color", c.color, dc.color);
            flag("legend", c.legend, dc.legend);
        }
        // The picture bytes go as Base64 text. readObject() decodes them from the image element.
        if (!o.picture.isEmpty())
            w_.writeTextElement("image", QString::fromLatin1(o.picture.toBase64()));
        if (!o.text.isEmpty()) {
            // A carriage return would read back as a line feed: it goes as a reference.
            w_.writeStartElement("content");
            // Example: "a\rb" splits into "a" and "b", written as a, then a character reference to
            // code 13, then b. The reader resolves that reference back to the same character.
            const QStringList parts = o.text.split(QLatin1Char('\r'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    w_.writeEntityReference(QStringLiteral("#13"));
                w_.writeCharacters(parts[i]);
            }
            w_.writeEndElement();
        }
        w_.writeEndElement();
    }

    QXmlStreamWriter w_;
};

// ------------------------------------------------------------------ reading

class Reader {
public:
    // The reader parses straight from the given bytes. Every read helper below looks at the
    // attributes of whatever element the reader currently stands on.
    explicit Reader(const QByteArray &xml) : xml_(xml) {}

    // Any problem leaves by throwing from fail(). A template is returned only when the whole
    // document parsed and every band's columns fit.
    TReportTemplate read()
    {
        TReportTemplate t;
        // The first start element must be the root. Input with no elements fails with the parser's
        // error, or with a message of its own when the parser has none.
        if (!xml_.readNextStartElement())
            fail(xml_.hasError() ? xml_.errorString() : QStringLiteral("не найден ни один элемент XML"));
        if (xml_.name() != QLatin1String(kRoot))
            fail(QString("корневой элемент <%1>, а не <%2>").arg(xml_.name().toString(), kRoot));
        bool ok = false;
        // The version attribute is required. A missing or non-integer value fails toInt(), and so
        // does any value below 1.
        version_ = xml_.attributes().value("version").toInt(&ok);
        if (!ok || version_ < 1)
            fail(QString("версия шаблона \"%1\" не является номером версии")
                     .arg(xml_.attributes().value("version").toString()));
        // A version above the one this build writes is refused rather than read in part.
        if (version_ > kReportTemplateVersion)
            fail(QString("версия шаблона %1 новее той, что читает программа (%2)")
                     .arg(version_)
                     .arg(kReportTemplateVersion));
        // Points at the page being filled, so readBand() can check a band's columns against the
        // page as read so far.
        page_ = &t.page;
        // Sub-pages exist only from version 2 on, and dialogs likewise. Any other child, including
        // a sub-page in a version-1 file, fails.
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("page"))
                readPage(t.page);
            else if (xml_.name() == QLatin1String("band"))
                t.bands.push_back(readBand(false));
            else if (xml_.name() == QLatin1String("subpage") && version_ > 1)
                t.subPages.push_back(readSubPage());
            else if (xml_.name() == QLatin1String("dialog") && version_ >= 2)
                t.dialogs.push_back(readDialogPage(xml_, [this](const QString &what) { fail(what); }));
            else
                fail(QString("неожиданный элемент <%1>").arg(xml_.name().toString()));
        }
        // readNextStartElement() returns false both at the root's end and on a parse error. This
        // test tells the two apart.
        if (xml_.hasError())
            fail(xml_.errorString());
        // A page given after the bands: its columns may leave them less room.
        for (const auto &band : t.bands)
            checkAcross(band, false);
        for (const auto &sub : t.subPages)
            for (const auto &band : sub.bands)
                checkAcross(band, true);
        return t;
    }

private:
    // Records across must fit the band: the page's column on the main page, at most the
    // page's width inside the margins on a sub-page (a sub-report is no wider).
    void checkAcross(const TReportBand &b, bool subPage) const
    {
        // On the main page a band spans the page column, given by bodyWidth(). A sub-page band
        // spans the page's width inside the margins, given by contentWidth().
        const double width = subPage ? page_->contentWidth() : page_->bodyWidth();
        // Formats a length in millimetres with two decimals and a comma. For example, 12.3456
        // gives round(1234.56) / 100 = 12.35, shown as "12,35".
        const auto mm = [](double v) { return num(std::round(v * 100) / 100).replace('.', ','); };
        if (b.isData() && !b.acrossFits(width))
            fail(QString("колонки записей бэнда \"%1\" не помещаются в его ширину %2 мм (колонок: %3, промежуток "
                         "%4 мм%5; колонке нужно не меньше %6 мм)")
                     .arg(b.name, mm(width), QString::number(b.columns), mm(b.columnGap),
                          b.columnWidth > 0 ? QString(", ширина колонки %1 мм").arg(mm(b.columnWidth)) : QString(),
                          mm(kMinAcrossWidth)));
    }

    // Wraps every reading error with the parser's current line number. This is why readBand()
    // checks a band's columns while it still stands on that band.
    [[noreturn]] void fail(const QString &what) const
    {
        throw EReportError(
            QString("Файл не является шаблоном отчёта (строка %1): %2").arg(xml_.lineNumber()).arg(what));
    }

    // A present but empty attribute yields an empty string, not the fallback. Only a missing
    // attribute gives the fallback.
    QString text(const char *name, const QString &fallback = {}) const
    {
        const auto a = xml_.attributes();
        return a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString() : fallback;
    }

    // Missing or empty gives the fallback. Otherwise the value must parse and be finite, and must
    // be non-negative unless the caller allows negatives. Its magnitude must also not exceed
    // kMaxTemplateSize. Any breach throws.
    double number(const char *name, double fallback, bool negativeAllowed = false) const
    {
        const auto value = xml_.attributes().value(QLatin1String(name));
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v) || (!negativeAllowed && v < 0))
            fail(QString("атрибут %1=\"%2\" не является размером").arg(name, value.toString()));
        // No page holds more: a size beyond it is a template damaged or made to do harm.
        if (std::abs(v) > kMaxTemplateSize)
            fail(QString("атрибут %1=\"%2\": размер больше %3 мм, такого не вместит ни одна страница")
                     .arg(name, value.toString())
                     .arg(kMaxTemplateSize));
        return v;
    }

    // Only "1" or "true" read as true. Any other non-empty value, such as "yes", reads as false
    // without an error.
    bool flag(const char *name, bool fallback) const
    {
        const auto value = xml_.attributes().value(QLatin1String(name));
        if (value.isEmpty())
            return fallback;
        return value == QLatin1String("1") || value == QLatin1String("true");
    }

    // Accepts "none" for an invalid colour and any form QColor::fromString() parses. An unparsable
    // value throws rather than falling back.
    QColor color(const char *name, const QColor &fallback) const
    {
        const auto value = xml_.attributes().value(QLatin1String(name));
        if (value.isEmpty())
            return fallback;
        if (value == QLatin1String("none"))
            return {};
        const QColor c = QColor::fromString(value);
        if (!c.isValid())
            fail(QString("атрибут %1=\"%2\" не является цветом").arg(name, value.toString()));
        return c;
    }

    // An empty or missing attribute gives the fallback. An unknown spelling throws, so a value
    // that colorName-style writing never produces cannot slip in silently.
    template <class E, std::size_t N> E choice(const char *name, const Names<E, N> &names, E fallback) const
    {
        const auto value = xml_.attributes().value(QLatin1String(name));
        if (value.isEmpty())
            return fallback;
        for (const auto &[v, n] : names)
            if (value == QLatin1String(n))
                return v;
        fail(QString("неизвестное значение %1 \"%2\"").arg(name, value.toString()));
    }

    // Each axis falls back to the name of the caller's default, so a lone halign keeps the default
    // vertical part. An unrecognised horizontal name maps to left, and an unrecognised vertical
    // one to vertical centre.
    Qt::Alignment alignment(Qt::Alignment fallback) const
    {
        const QString h = text("halign", hAlignName(fallback)), v = text("valign", vAlignName(fallback));
        Qt::Alignment align = h == "center"    ? Qt::AlignHCenter
                              : h == "right"   ? Qt::AlignRight
                              : h == "justify" ? Qt::AlignJustify
                                               : Qt::AlignLeft;
        align |= v == "top" ? Qt::AlignTop : v == "bottom" ? Qt::AlignBottom : Qt::AlignVCenter;
        return align;
    }

    // Each attribute falls back to the page's current value, so a missing size keeps the
    // TReportPage default. The margins are checked before the columns because columnSpan() divides
    // the width left inside them.
    void readPage(TReportPage &p)
    {
        p.width = number("width", p.width);
        p.height = number("height", p.height);
        p.marginLeft = number("margin-left", p.marginLeft);
        p.marginTop = number("margin-top", p.marginTop);
        p.marginRight = number("margin-right", p.marginRight);
        p.marginBottom = number("margin-bottom", p.marginBottom);
        // For example, width 210 with margins 110 and 100 leaves a content width of 0, and reading
        // fails.
        if (p.contentWidth() <= 0 || p.contentHeight() <= 0)
            fail("на странице не остаётся места внутри полей");
        readColumns(p.columns, p.columnWidth, p.columnGap);
        if (p.columnSpan() <= 0)
            fail("колонкам не остаётся места на странице");
        // The page carries only attributes. Skipping to its end tag lets the caller's loop find
        // the next sibling.
        xml_.skipCurrentElement();
    }

    // Only a non-empty count attribute replaces the incoming count, and it must be an integer of
    // at least 1. Width and gap go through number(), so they cannot be negative.
    void readColumns(int &columns, double &width, double &gap) const
    {
        const auto value = xml_.attributes().value(QLatin1String("columns"));
        if (!value.isEmpty()) {
            bool ok = false;
            columns = value.toInt(&ok);
            if (!ok || columns < 1)
                fail(QString("число колонок \"%1\" не является целым числом больше нуля").arg(value.toString()));
        }
        width = number("column-width", width);
        gap = number("column-gap", gap);
    }

    // A sub-page needs a non-empty name, since findSubPage() never matches an empty one. It holds
    // bands only. The loop ends at the sub-page's end tag.
    TReportSubPage readSubPage()
    {
        TReportSubPage sub;
        sub.name = text("name");
        if (sub.name.isEmpty())
            fail("подстраница без имени");
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("band"))
                fail(QString("неожиданный элемент <%1> на подстранице").arg(xml_.name().toString()));
            sub.bands.push_back(readBand(true));
        }
        return sub;
    }

    // The subPage argument chooses the width the band's columns are checked against. Version 1
    // allows only text children, read in the old flat form. Later versions take link elements and
    // any object element.
    TReportBand readBand(bool subPage)
    {
        TReportBand b;
        b.kind = choice("kind", kBandNames, TBandKind::MasterData);
        // The MasterData fallback only satisfies choice(). A band without a kind attribute still
        // fails here.
        if (!xml_.attributes().hasAttribute("kind"))
            fail("бэнд без вида");
        b.name = text("name");
        b.parent = text("parent");
        b.height = number("height", b.height);
        b.dataSet = text("dataset");
        b.masterParams = flag("master-params", b.masterParams);
        b.needsDetail = flag("needs-detail", b.needsDetail);
        b.condition = text("condition");
        b.printOnFirstPage = flag("first-page", b.printOnFirstPage);
        b.printOnLastPage = flag("last-page", b.printOnLastPage);
        b.afterPageHeader = flag("after-page-header", b.afterPageHeader);
        b.repeatOnEveryPage = flag("repeat", b.repeatOnEveryPage);
        b.newPage = flag("new-page", b.newPage);
        b.newPageCondition = text("new-page-if");
        b.keepTogether = flag("keep-together", b.keepTogether);
        b.keepWithNext = flag("keep-with-next", b.keepWithNext);
        b.allowSplit = flag("allow-split", b.allowSplit);
        readColumns(b.columns, b.columnWidth, b.columnGap);
        // Checked here, while the parser still stands on this band, so the error names the band's
        // line. read() checks every band again once the whole page is known.
        checkAcross(b, subPage);
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (version_ == 1) {
                if (name != QLatin1String("text"))
                    fail(QString("неожиданный элемент <%1> в бэнде").arg(name.toString()));
                b.objects.push_back(readTextV1());
            } else if (name == QLatin1String("link")) {
                // A link needs no attributes. Missing ones read as empty field names, and the
                // element is then skipped to its end tag.
                b.links.push_back({text("detail"), text("master")});
                xml_.skipCurrentElement();
            } else {
                b.objects.push_back(readObject());
            }
        }
        return b;
    }

    // Starts from a default pen, so each missing attribute keeps its default. The caller must skip
    // the element afterwards.
    TReportPen readPen() const
    {
        TReportPen p;
        p.color = color("color", p.color);
        p.width = number("width", p.width);
        p.style = choice("style", kLineStyles, p.style);
        return p;
    }

    // The element name gives the kind, and the attributes come next. Then each child element fills
    // one part of the object. Every child made only of attributes is skipped to its end tag so
    // that the next readNextStartElement() moves on to the following sibling.
    TReportObject readObject()
    {
        TReportObject o;
        bool known = false;
        for (const auto &[k, n] : kObjectNames)
            if (xml_.name() == QLatin1String(n)) {
                o.kind = k;
                known = true;
            }
        if (!known)
            fail(QString("неожиданный элемент <%1> в бэнде").arg(xml_.name().toString()));
        o.name = text("name");
        // Left and top may be negative, while width and height may not. When a size is missing,
        // the object is 30 by 6.
        o.rect = QRectF(number("left", 0, true), number("top", 0, true), number("width", 30), number("height", 6));
        o.style.alignment = alignment(o.style.alignment);
        o.style.rotation = int(number("rotation", o.style.rotation));
        // Only 0, 90 and 270 are accepted, because number() already refuses negative angles.
        if (o.style.rotation != 0 && o.style.rotation != 90 && o.style.rotation != 270)
            fail(QString("поворот %1 не равен 0, 90 или 270").arg(o.style.rotation));
        o.style.wordWrap = flag("wrap", o.style.wordWrap);
        o.stretch = flag("stretch", o.stretch);
        o.hideZero = flag("hide-zero", o.hideZero);
        o.suppressRepeated = flag("suppress-repeated", o.suppressRepeated);
        o.cornerRadius = number("corner-radius", o.cornerRadius);
        o.keepAspect = flag("keep-aspect", o.keepAspect);
        o.bookmark = text("bookmark");
        o.hyperlink = text("hyperlink");
        o.subPage = text("page");
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("font")) {
                TReportFont &f = o.style.font;
                f.family = text("family", f.family);
                f.size = number("size", f.size);
                f.bold = flag("bold", f.bold);
                f.italic = flag("italic", f.italic);
                f.underline = flag("underline", f.underline);
                f.color = color("color", f.color);
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("frame")) {
                const QString side = text("side");
                TFrameSide s;
                // Visibility defaults to true, matching writePen(), which writes it only when it
                // is false.
                s.visible = flag("visible", true);
                s.pen = readPen();
                if (side == "left")
                    o.style.frame.left = s;
                else if (side == "top")
                    o.style.frame.top = s;
                else if (side == "right")
                    o.style.frame.right = s;
                else if (side == "bottom")
                    o.style.frame.bottom = s;
                else
                    fail(QString("неизвестная сторона рамки \"%1\"").arg(side));
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("fill")) {
                o.style.fill.color = color("color", o.style.fill.color);
                o.style.fill.gradientEnd = color("end", o.style.fill.gradientEnd);
                o.style.fill.direction = choice("direction", kDirections, o.style.fill.direction);
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("format")) {
                TDisplayFormat &f = o.format;
                f.kind = choice("kind", kFormatKinds, f.kind);
                f.decimals = int(number("decimals", f.decimals, true));
                f.thousands = flag("thousands", f.thousands);
                f.thousandsSeparator = text("thousands-separator", f.thousandsSeparator);
                f.decimalSeparator = text("decimal-separator", f.decimalSeparator);
                f.pattern = text("pattern");
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("pen")) {
                o.pen = readPen();
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("crosstab")) {
                TCrossTab &x = o.crossTab;
                x.dataSet = text("dataset");
                x.rowField = text("row-field");
                x.columnField = text("column-field");
                x.valueField = text("value-field");
                x.aggregate = choice("aggregate", kAggregates, x.aggregate);
                x.sorted = flag("sorted", x.sorted);
                x.totals = flag("totals", x.totals);
                x.rowHeaderWidth = number("row-header-width", x.rowHeaderWidth);
                x.cellWidth = number("cell-width", x.cellWidth);
                x.cellHeight = number("cell-height", x.cellHeight);
                x.cornerCaption = text("corner-caption", x.cornerCaption);
                x.totalsRowCaption = text("totals-row-caption", x.totalsRowCaption);
                x.totalsColumnCaption = text("totals-column-caption", x.totalsColumnCaption);
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("chart")) {
                TChart &c = o.chart;
                c.type = choice("type", kChartTypes, c.type);
                c.dataSet = text("dataset");
                c.categoryField = text("category-field");
                c.valueField = text("value-field");
                // The aggregate stays at its default unless the attribute is present and
                // non-empty. The Sum fallback is therefore never used.
                if (!text("aggregate").isEmpty())
                    c.aggregate = choice("aggregate", kAggregates, TAggregate::Sum);
                c.title = text("title");
                c.color = color("color", c.color);
                c.legend = flag("legend", c.legend);
                xml_.skipCurrentElement();
            } else if (name == QLatin1String("image")) {
                // Invalid Base64 is not reported. Whatever fromBase64() decodes becomes the
                // picture.
                o.picture = QByteArray::fromBase64(elementText().toLatin1());
            } else if (name == QLatin1String("content")) {
                o.text = elementText();
            } else {
                fail(QString("неожиданный элемент <%1> в объекте").arg(name.toString()));
            }
        }
        return o;
    }

    // Reads the text up to the element's end tag, leaving the parser past it, with character
    // references already resolved. A nested element is a parse error, which becomes a thrown
    // EReportError.
    QString elementText()
    {
        const QString s = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(xml_.errorString());
        return s;
    }

    // Version 1: <text left= top= width= height= font= size= bold= italic= halign= valign= frame=>text</text>
    TReportObject readTextV1()
    {
        TReportObject o;
        // The version-1 rectangle uses the same defaults as readObject(), but negative positions
        // are refused here.
        o.rect = QRectF(number("left", 0), number("top", 0), number("width", 30), number("height", 6));
        o.style.font.family = text("font", o.style.font.family);
        o.style.font.size = number("size", o.style.font.size);
        o.style.font.bold = flag("bold", false);
        o.style.font.italic = flag("italic", false);
        // A single frame flag turned all four sides on or off. Version 1 had no colour or width
        // for the frame.
        o.style.frame.setAll(flag("frame", false));
        o.style.alignment = alignment(o.style.alignment);
        o.text = elementText();
        return o;
    }

    // Owns the parser state that every helper reads. A Reader therefore serves one read() only.
    QXmlStreamReader xml_;
    // Zero until read() accepts the root. readBand() then uses it to choose between version-1 and
    // later children.
    int version_ = 0;
    // Points into the template held by read(), and is valid only while that call runs.
    const TReportPage *page_ = nullptr;
};

} // namespace

// The XML spelling of a band kind, or an empty string for a value outside the table.
QString bandKindName(TBandKind kind)
{
    return nameOf(kBandNames, kind);
}

// A caption for display. A value that no case matches returns an empty string.
QString bandKindCaption(TBandKind kind)
{
    switch (kind) {
    case TBandKind::ReportTitle:
        return "Заголовок отчёта";
    case TBandKind::PageHeader:
        return "Верхний колонтитул";
    case TBandKind::ColumnHeader:
        return "Заголовок колонок";
    case TBandKind::MasterData:
        return "Данные";
    case TBandKind::DetailData:
        return "Подчинённые данные";
    case TBandKind::SubDetailData:
        return "Данные третьего уровня";
    case TBandKind::GroupHeader:
        return "Заголовок группы";
    case TBandKind::GroupFooter:
        return "Итог группы";
    case TBandKind::DataHeader:
        return "Заголовок данных";
    case TBandKind::DataFooter:
        return "Итог данных";
    case TBandKind::ReportSummary:
        return "Итог отчёта";
    case TBandKind::PageFooter:
        return "Нижний колонтитул";
    case TBandKind::Child:
        return "Дочерний бэнд";
    }
    return {};
}

QString objectKindName(TObjectKind kind)
{
    return nameOf(kObjectNames, kind);
}

QString aggregateName(TAggregate aggregate)
{
    return nameOf(kAggregates, aggregate);
}

// Writes the whole template into a fresh byte array. Writing reports no error.
QByteArray TReportTemplate::toXml() const
{
    QByteArray out;
    Writer(&out).write(*this);
    return out;
}

// Blank or whitespace-only input gives a default template instead of an error. Any other malformed
// input throws EReportError from the reader.
TReportTemplate TReportTemplate::fromXml(const QByteArray &xml)
{
    if (xml.trimmed().isEmpty())
        return {};
    return Reader(xml).read();
}

// Names compare without regard to case, and the first match wins. An empty name never matches,
// even a sub-page whose name is empty.
const TReportSubPage *TReportTemplate::findSubPage(const QString &name) const
{
    for (const auto &sub : subPages)
        if (!name.isEmpty() && sub.name.compare(name, Qt::CaseInsensitive) == 0)
            return &sub;
    return nullptr;
}

// A fixed column width wins. Otherwise the content width is shared out after the gaps. For
// example, content width 190, 3 columns and gap 5 give (190 − 10) / 3 = 60. A count below 1 is
// treated as 1.
double TReportPage::columnSpan() const
{
    if (columnWidth > 0)
        return columnWidth;
    const int n = std::max(columns, 1);
    return (contentWidth() - columnGap * (n - 1)) / n;
}

// One column always fits. Otherwise each column must be at least kMinAcrossWidth, the gap must be
// non-negative, and columns plus gaps must fit the width, with a small tolerance for rounding. For
// example, width 190 with 3 columns of width 70 and gap 5 needs 220, so it does not fit.
bool TReportBand::acrossFits(double width) const
{
    if (columns <= 1)
        return true;
    const double span = columnWidth > 0 ? columnWidth : (width - columnGap * (columns - 1)) / columns;
    return span >= kMinAcrossWidth - 1e-6 && columnGap >= 0 &&
           columns * span + (columns - 1) * columnGap <= width + 1e-6;
}

// Unlike acrossFits(), this never refuses. It returns a column span and gap that can be used for
// any band, shrinking them when the set values do not fit.
std::pair<double, double> TReportBand::acrossPlace(double width) const
{
    const int n = std::max(columns, 1);
    width = std::max(width, 0.0);
    double gap = n > 1 ? std::max(columnGap, 0.0) : 0.0;
    double span = columnWidth > 0 ? columnWidth : (width - gap * (n - 1)) / n;
    // Example: width 100, 3 columns of 30 and gap 10 need 110. The span stays 30, within 100 / 3,
    // and the gap becomes min(10, (100 − 90) / 2) = 5, which fills exactly 100. With zero width,
    // both the span and the gap come out as 0.
    if (n * span + (n - 1) * gap > width + 1e-6 || span <= 0) {
        // Too wide for the band: the records as set with a narrower gap, else side by side
        // sharing the band out.
        span = std::clamp(span, 0.0, width / n);
        if (n > 1 && span > 0)
            gap = std::min(gap, (width - n * span) / (n - 1));
        if (span <= 0 || gap < 0) {
            span = width / n;
            gap = 0;
        }
    }
    return {span, gap};
}

// Searches the dialog pages in order and returns the first control that a page's own lookup finds,
// or null when none does.
const TDialogControl *TReportTemplate::findControl(const QString &name) const
{
    for (const auto &dialog : dialogs)
        if (const TDialogControl *c = dialog.findControl(name))
            return c;
    return nullptr;
}

// Searches only the main page's bands, not those on sub-pages. Names compare without regard to
// case, the first match wins, and an empty name never matches.
const TReportBand *TReportTemplate::findBand(const QString &name) const
{
    for (const auto &band : bands)
        if (!name.isEmpty() && band.name.compare(name, Qt::CaseInsensitive) == 0)
            return &band;
    return nullptr;
}

// Builds a default object and sets only its rectangle and text. Every other field keeps its
// default.
TReportObject reportText(const QRectF &rect, const QString &text)
{
    TReportObject o;
    o.rect = rect;
    o.text = text;
    return o;
}
