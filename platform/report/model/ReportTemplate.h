#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

// The report template: a page and its bands, each band holding text objects. Geometry is in
// millimetres; an object's rectangle is relative to its band's top-left corner.

enum class TBandKind { ReportTitle, PageHeader, MasterData, PageFooter };

struct TTextStyle {
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool frame = false; // a thin line round the object

    bool operator==(const TTextStyle &) const = default;
};

// A text object: its text may hold expressions such as [goods."NAME"].
struct TReportText {
    QRectF rect;
    QString text;
    TTextStyle style;

    bool operator==(const TReportText &) const = default;
};

struct TReportBand {
    TBandKind kind = TBandKind::MasterData;
    double height = 8;
    // Master data only: the user name of the dataset whose rows the band repeats. A master
    // band without one is printed once, where it stands.
    QString dataSet;
    std::vector<TReportText> objects;

    bool operator==(const TReportBand &) const = default;
};

struct TReportPage {
    double width = 210;
    double height = 297;
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;

    double contentWidth() const { return width - marginLeft - marginRight; }
    bool operator==(const TReportPage &) const = default;
};

struct TReportTemplate {
    TReportPage page;
    std::vector<TReportBand> bands;

    // A template with no band: the engine prints every dataset it knows as a table.
    bool isEmpty() const { return bands.empty(); }
    bool operator==(const TReportTemplate &) const = default;

    // The template's XML. An empty (or blank) byte array reads as the empty template; any
    // other text that is not a template throws EReportError naming what is wrong and where.
    QByteArray toXml() const;
    static TReportTemplate fromXml(const QByteArray &xml);
};

// The names used in the XML file (also shown by the designer).
QString bandKindName(TBandKind kind);
