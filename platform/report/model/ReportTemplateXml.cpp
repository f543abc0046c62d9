#include "EReportError.h"
#include "ReportTemplate.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <utility>

// The file:
//   <report-template version="1">
//     <page width= height= margin-left= margin-top= margin-right= margin-bottom=/>
//     <band kind="master-data" height="6" dataset="goods">
//       <text left= top= width= height= font= size= bold="1" italic="0"
//             halign="left|center|right" valign="top|center|bottom" frame="1">…</text>
//     </band>
//   </report-template>

namespace {

constexpr auto kRoot = "report-template";
constexpr int kVersion = 1;

const std::array<std::pair<TBandKind, const char *>, 4> kBandNames{{
    {TBandKind::ReportTitle, "report-title"},
    {TBandKind::PageHeader, "page-header"},
    {TBandKind::MasterData, "master-data"},
    {TBandKind::PageFooter, "page-footer"},
}};

QString hAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return "center";
    return (a & Qt::AlignRight) ? "right" : "left";
}

QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return "top";
    return (a & Qt::AlignBottom) ? "bottom" : "center";
}

QString num(double v)
{
    return QString::number(v, 'g', 10);
}

class Reader {
public:
    explicit Reader(const QByteArray &xml) : xml_(xml) {}

    TReportTemplate read()
    {
        TReportTemplate t;
        if (!xml_.readNextStartElement())
            fail("no XML element found");
        if (xml_.name() != QLatin1String(kRoot))
            fail(QString("the root element is <%1>, not <%2>").arg(xml_.name().toString(), kRoot));
        const int version = xml_.attributes().value("version").toInt();
        if (version != kVersion)
            fail(QString("template version %1 is not supported").arg(xml_.attributes().value("version").toString()));
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("page"))
                readPage(t.page);
            else if (xml_.name() == QLatin1String("band"))
                t.bands.push_back(readBand());
            else
                fail(QString("unexpected element <%1>").arg(xml_.name().toString()));
        }
        if (xml_.hasError())
            fail(xml_.errorString());
        return t;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw EReportError(QString("Not a report template (line %1): %2").arg(xml_.lineNumber()).arg(what));
    }

    double number(const char *name, double fallback) const
    {
        const auto text = xml_.attributes().value(QLatin1String(name));
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || v < 0)
            fail(QString("attribute %1=\"%2\" is not a size").arg(name, text.toString()));
        return v;
    }

    bool flag(const char *name) const { return xml_.attributes().value(QLatin1String(name)) == QLatin1String("1"); }

    void readPage(TReportPage &p)
    {
        p.width = number("width", p.width);
        p.height = number("height", p.height);
        p.marginLeft = number("margin-left", p.marginLeft);
        p.marginTop = number("margin-top", p.marginTop);
        p.marginRight = number("margin-right", p.marginRight);
        p.marginBottom = number("margin-bottom", p.marginBottom);
        if (p.contentWidth() <= 0 || p.height - p.marginTop - p.marginBottom <= 0)
            fail("the page has no room inside its margins");
        xml_.skipCurrentElement();
    }

    TReportBand readBand()
    {
        TReportBand band;
        const auto kind = xml_.attributes().value("kind");
        bool known = false;
        for (const auto &[k, name] : kBandNames)
            if (kind == QLatin1String(name)) {
                band.kind = k;
                known = true;
            }
        if (!known)
            fail(QString("unknown band kind \"%1\"").arg(kind.toString()));
        band.height = number("height", band.height);
        band.dataSet = xml_.attributes().value("dataset").toString();
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("text"))
                fail(QString("unexpected element <%1> in a band").arg(xml_.name().toString()));
            band.objects.push_back(readText());
        }
        return band;
    }

    TReportText readText()
    {
        TReportText o;
        o.rect = QRectF(number("left", 0), number("top", 0), number("width", 30), number("height", 6));
        const auto a = xml_.attributes();
        if (a.hasAttribute("font"))
            o.style.font.family = a.value("font").toString();
        o.style.font.size = number("size", o.style.font.size);
        o.style.font.bold = flag("bold");
        o.style.font.italic = flag("italic");
        o.style.frame.setAll(flag("frame"));
        const auto h = a.value("halign"), v = a.value("valign");
        Qt::Alignment align = h == QLatin1String("center")  ? Qt::AlignHCenter
                              : h == QLatin1String("right") ? Qt::AlignRight
                                                            : Qt::AlignLeft;
        align |= v == QLatin1String("top")      ? Qt::AlignTop
                 : v == QLatin1String("bottom") ? Qt::AlignBottom
                                                : Qt::AlignVCenter;
        o.style.alignment = align;
        o.text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(xml_.errorString());
        return o;
    }

    QXmlStreamReader xml_;
};

} // namespace

QString bandKindName(TBandKind kind)
{
    for (const auto &[k, name] : kBandNames)
        if (k == kind)
            return name;
    return {};
}

QByteArray TReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute("version", QString::number(kVersion));
    w.writeEmptyElement("page");
    w.writeAttribute("width", num(page.width));
    w.writeAttribute("height", num(page.height));
    w.writeAttribute("margin-left", num(page.marginLeft));
    w.writeAttribute("margin-top", num(page.marginTop));
    w.writeAttribute("margin-right", num(page.marginRight));
    w.writeAttribute("margin-bottom", num(page.marginBottom));
    for (const auto &band : bands) {
        w.writeStartElement("band");
        w.writeAttribute("kind", bandKindName(band.kind));
        w.writeAttribute("height", num(band.height));
        if (!band.dataSet.isEmpty())
            w.writeAttribute("dataset", band.dataSet);
        for (const auto &o : band.objects) {
            w.writeStartElement("text");
            w.writeAttribute("left", num(o.rect.left()));
            w.writeAttribute("top", num(o.rect.top()));
            w.writeAttribute("width", num(o.rect.width()));
            w.writeAttribute("height", num(o.rect.height()));
            w.writeAttribute("font", o.style.font.family);
            w.writeAttribute("size", num(o.style.font.size));
            w.writeAttribute("bold", o.style.font.bold ? "1" : "0");
            w.writeAttribute("italic", o.style.font.italic ? "1" : "0");
            w.writeAttribute("halign", hAlignName(o.style.alignment));
            w.writeAttribute("valign", vAlignName(o.style.alignment));
            w.writeAttribute("frame", o.style.frame.any() ? "1" : "0");
            w.writeCharacters(o.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

TReportTemplate TReportTemplate::fromXml(const QByteArray &xml)
{
    if (xml.trimmed().isEmpty())
        return {};
    return Reader(xml).read();
}

const TReportBand *TReportTemplate::findBand(const QString &name) const
{
    for (const auto &band : bands)
        if (!name.isEmpty() && band.name.compare(name, Qt::CaseInsensitive) == 0)
            return &band;
    return nullptr;
}

TReportObject reportText(const QRectF &rect, const QString &text)
{
    TReportObject o;
    o.rect = rect;
    o.text = text;
    return o;
}
