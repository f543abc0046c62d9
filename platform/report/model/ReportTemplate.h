#pragma once

#include "ReportDialog.h"
#include "ReportStyle.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The report template: the page and the bands, each band holding objects. Geometry is in
// millimetres; an object's rectangle is relative to its band's top-left corner.
//
// Bands form a flat list in printing order. Bands that belong to another band name it in
// `parent`: a detail band its master band, a sub-detail band its detail band, a group header
// the data band whose rows it groups, a group footer its group header, a data header or
// footer its data band, a child band the band it follows.

enum class TBandKind {
    ReportTitle,   // once, first on the first page (above the page header unless afterPageHeader)
    PageHeader,    // at the top of every page (printOnFirstPage / printOnLastPage)
    ColumnHeader,  // below the page header on every page that prints data
    MasterData,    // once per row of its dataset; without a dataset once, where it stands
    DetailData,    // once per row of its dataset that belongs to the current master row
    SubDetailData, // likewise below a detail band
    GroupHeader,   // before a data band's rows whenever its condition's value changes
    GroupFooter,   // after the last row of a group
    DataHeader,    // before the first row of its data band (again at the top of each new page when repeatOnEveryPage)
    DataFooter,    // after the last row of its data band
    ReportSummary, // once, after all data
    PageFooter,    // at the bottom of every page (printOnFirstPage / printOnLastPage)
    Child,         // right after its parent band, whenever that prints
};

enum class TObjectKind { Text, Line, Rect, Picture, CheckBox, CrossTab, Chart, SubReport };

enum class TAggregate { Sum, Count, Avg, Min, Max };

// A cross table over a dataset: one row per value of rowField, one column per value of
// columnField (both in first-seen order, or sorted when `sorted`), each cell the aggregate of
// valueField over the rows with that pair, and totals when asked. Expanded at prepare time
// into text objects starting at the object's top-left corner. A size of 0 (the default) is
// fitted to what the table holds: each column as wide as its widest text, the row headers
// as wide as the widest of theirs, the rows as high as a line of the font, none smaller
// than kCrossTabRowHeaderWidth, kCrossTabCellWidth and kCrossTabCellHeight.
struct TCrossTab {
    QString dataSet;
    QString rowField;
    QString columnField;
    QString valueField;
    TAggregate aggregate = TAggregate::Sum;
    bool sorted = true;
    bool totals = true;
    double rowHeaderWidth = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    // The texts of the corner above the row headers, of the totals row's header and of the
    // totals column's header.
    QString cornerCaption;
    QString totalsRowCaption = QStringLiteral("Итого");
    QString totalsColumnCaption = QStringLiteral("Итого");

    bool operator==(const TCrossTab &) const = default;
};
// The least sizes of a cross table fitted to its contents (mm).
constexpr double kCrossTabRowHeaderWidth = 30;
constexpr double kCrossTabCellWidth = 20;
constexpr double kCrossTabCellHeight = 6;

enum class TChartType { Bar, Line, Pie };

// A chart over a dataset: one point per row, labelled by categoryField, valued by
// valueField; or, with `aggregate`, one point per category (in the order categories first
// appear) valued by the aggregate of valueField over its rows (COUNT: the rows with a
// value; without a value field, all its rows). Drawn at prepare time into the prepared
// object's picture.
struct TChart {
    TChartType type = TChartType::Bar;
    QString dataSet;
    QString categoryField;
    QString valueField;
    QString title;
    QColor color = QColor(0x4F, 0x81, 0xBD);
    bool legend = true;
    std::optional<TAggregate> aggregate;

    bool operator==(const TChart &) const = default;
};

// One object of a band. What applies depends on `kind`:
//  Text: `text` (may hold [expressions] and line breaks), style, format, stretch, hideZero,
//        suppressRepeated;
//  Line: from the rectangle's top-left to its bottom-right corner (zero height: horizontal,
//        zero width: vertical), drawn with `pen`;
//  Rect: the rectangle with `pen` as outline (an invalid pen colour: no outline), style.fill
//        as background, rounded by cornerRadius;
//  Picture: `picture` (PNG or JPEG bytes kept in the template), or, when `text` is an
//        expression naming a blob field, the image of that field in each row; keepAspect;
//  CheckBox: checked when the expression in `text` is true or a non-zero number;
//  CrossTab, Chart: as their descriptions;
//  SubReport: the bands of the sub-page `subPage` laid out inside the rectangle whenever the
//        band prints; the band grows to hold them and may continue on the next pages.
// `name` identifies the object in error messages and the designer ("Text3").
struct TReportObject {
    QRectF rect;
    QString text;
    TReportStyle style;
    TObjectKind kind = TObjectKind::Text;
    QString name;
    TDisplayFormat format;
    bool stretch = false;          // Text: grows downwards to hold all its lines (band grows with it)
    bool hideZero = false;         // Text: a value of zero prints as the empty text
    bool suppressRepeated = false; // Text: prints nothing while the text equals the one printed above it
    TReportPen pen;                // Line, Rect
    double cornerRadius = 0;       // Rect: rounded corners (mm)
    QByteArray picture;            // Picture
    bool keepAspect = true;        // Picture
    QString bookmark;              // an expression: an entry of the outline, when not empty
    QString hyperlink;             // an expression: the address the object links to
    TCrossTab crossTab;
    TChart chart;
    QString subPage; // SubReport: the name of the sub-page it prints

    bool operator==(const TReportObject &) const = default;
};

// Until every caller speaks of objects: a text object is an object.
using TReportText = TReportObject;

// A text object at that place with that text and the default look.
TReportObject reportText(const QRectF &rect, const QString &text);

// A data band's link to its master: the detail rows are those whose detailField equals the
// master row's masterField.
struct TFieldLink {
    QString detailField;
    QString masterField;

    bool operator==(const TFieldLink &) const = default;
};

struct TReportBand {
    TBandKind kind = TBandKind::MasterData;
    QString name;   // unique in the template; other bands name it in `parent`
    QString parent; // see above
    double height = 8;
    std::vector<TReportObject> objects;

    // Data bands.
    QString dataSet;               // the report dataset's user name
    std::vector<TFieldLink> links; // detail and sub-detail: the relation to the master row
    bool masterParams = false;     // detail and sub-detail: the query is reopened per master row
                                   // with its parameters set from the master's fields of their names
    bool needsDetail = false;      // prints a row only when a detail band below has rows for it
    // Group headers: the expression whose value starts a new group when it changes.
    QString condition;
    // Page header and footer.
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    // Report title: print below the page header rather than above it.
    bool afterPageHeader = false;
    // Data header: print again at the top of each page its data band continues on.
    bool repeatOnEveryPage = false;

    // Every band.
    bool newPage = false;      // start a new page before the band (a group header: per group)
    QString newPageCondition;  // an expression: a new page before the band when it is true
    bool keepTogether = false; // a group header: the group starts on a new page rather than split
    bool keepWithNext = false; // moves to the next page with the band that follows it
    bool allowSplit = false;   // a stretched band may split across pages instead of moving whole
    // Data bands: records side by side, `columns` to a line (left to right, then down), each
    // `columnWidth` wide (0: the width shared out evenly), `columnGap` apart.
    int columns = 1;
    double columnWidth = 0;
    double columnGap = 0;

    bool isData() const
    {
        return kind == TBandKind::MasterData || kind == TBandKind::DetailData || kind == TBandKind::SubDetailData;
    }
    // Records across in a band `width` wide (the page's column, or the sub-report): whether
    // they fit as set, each at least kMinAcrossWidth wide and the line no wider than the band.
    bool acrossFits(double width) const;
    // The width of one record across and the gap after it in a band `width` wide: as set when
    // they fit, else closed up (the gap narrowed, at worst no gap and the band shared out
    // evenly), so that a record is never wider than the band allows nor narrower than nothing.
    std::pair<double, double> acrossPlace(double width) const;
    bool operator==(const TReportBand &) const = default;
};

// The narrowest a record printed across may be, mm.
inline constexpr double kMinAcrossWidth = 5;

// The largest number a template's attribute may hold: a size in mm no page goes beyond (5 m).
inline constexpr double kMaxTemplateSize = 5000;

struct TReportPage {
    double width = 210;
    double height = 297;
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;
    // The body of the page in `columns` columns, each `columnWidth` wide (0: the width
    // shared out evenly), `columnGap` apart: data flows down one column, then the next.
    int columns = 1;
    double columnWidth = 0;
    double columnGap = 0;

    double contentWidth() const { return width - marginLeft - marginRight; }
    // The width of one column and the left edge of column `i` (0-based) from the left margin.
    double columnSpan() const;
    double columnLeft(int i) const { return i * (columnSpan() + columnGap); }
    // The width of the body's bands: a column's when the page is in columns.
    double bodyWidth() const { return columns > 1 ? columnSpan() : contentWidth(); }
    double contentHeight() const { return height - marginTop - marginBottom; }
    bool landscape() const { return width > height; }
    bool operator==(const TReportPage &) const = default;
};

// A page of bands that does not print on its own: sub-report objects print it inside their
// rectangle. Its bands relate to one another as the main page's do; its master bands may
// name links or parameters, which then tie them to the row of the data band the sub-report
// object prints in.
struct TReportSubPage {
    QString name; // unique among the sub-pages; sub-report objects name it
    std::vector<TReportBand> bands;

    bool operator==(const TReportSubPage &) const = default;
};

struct TReportTemplate {
    TReportPage page;
    std::vector<TReportBand> bands;
    // Forms shown, in this order, before the report is prepared (ReportDialog.h).
    std::vector<TDialogPage> dialogs;
    std::vector<TReportSubPage> subPages;

    // A template with no band: the engine prints every dataset it knows as a table.
    bool isEmpty() const { return bands.empty(); }
    // The band of that name (compared without regard to case); nullptr when none.
    const TReportBand *findBand(const QString &name) const;
    // The dialog control of that name on any dialog page; nullptr when none.
    const TDialogControl *findControl(const QString &name) const;
    // The sub-page of that name (compared without regard to case); nullptr when none.
    const TReportSubPage *findSubPage(const QString &name) const;
    bool operator==(const TReportTemplate &) const = default;

    // The template's XML. An empty (or blank) byte array reads as the empty template; any
    // other text that is not a template throws EReportError naming what is wrong and where.
    // Every earlier version of the format reads.
    QByteArray toXml() const;
    static TReportTemplate fromXml(const QByteArray &xml);
};

// The current version of the template's XML.
constexpr int kReportTemplateVersion = 2;

// The names used in the XML file (also shown by the designer).
QString bandKindName(TBandKind kind);
QString objectKindName(TObjectKind kind);
QString aggregateName(TAggregate aggregate);
// The Russian name of a band kind, as the designer and the error messages show it.
QString bandKindCaption(TBandKind kind);
