#pragma once

#include "ReportStyle.h"
#include "ReportTemplate.h"

#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <vector>

// A prepared report: pages of placed objects, every expression evaluated, every text laid
// out. What a painter, the preview and the exports work from; none of them needs the
// template or the data any more. Rectangles are in millimetres from the paper's top-left
// corner.

enum class TPreparedKind { Text, Line, Rect, Picture, CheckBox, Drawing };

// The kind of band an object was printed by, as far as exports need it: text documents put
// the page header's and footer's objects into their own headers and footers.
enum class TPreparedBand : quint8 { Body, PageHeader, PageFooter };

struct TPreparedObject {
    TPreparedKind kind = TPreparedKind::Text;
    QRectF rect;
    TPreparedBand band = TPreparedBand::Body;

    // Text. `text` is the whole text as printed (lines joined by '\n'). `lines` are the
    // lines as laid out: word-wrapped to the width inside the padding and cut to what fits
    // the rectangle, so a painter draws exactly these, `lineHeight` mm apart, the block
    // aligned in the rectangle less kTextPadding on each side by style.alignment, each line
    // aligned on its own. For a rotation of 90 or 270 the lines run along the rectangle's
    // height. `clipped` tells that lines were cut.
    QString text;
    QStringList lines;
    double lineHeight = 0;
    bool clipped = false;
    // The value itself when the object's text is one expression alone (numbers, dates,
    // timestamps, strings), so a spreadsheet keeps numbers numbers and dates dates; null
    // otherwise. `format` is how it was printed; for a number of format Auto, `decimals`
    // holds the decimals printed.
    QVariant value;
    TDisplayFormat format;

    // Look: font, alignment, rotation, wordWrap, per-side frame, fill (also of Rect and
    // CheckBox).
    TReportStyle style;
    // Rect: its outline (an invalid colour: none) and rounded corners. Line: the line,
    // from rect's top-left to its bottom-right corner.
    TReportPen pen;
    double cornerRadius = 0;

    QImage image; // Picture: drawn into rect (keepAspect: scaled to fit, centred)
    bool keepAspect = true;
    bool checked = false; // CheckBox
    QPicture drawing;     // Drawing (a chart): a vector picture from rect's top-left corner,
                          // kDrawingDotsPerMm units to the millimetre

    QString bookmark;  // the outline entry this object makes, when not empty
    QString hyperlink; // the address the object links to, when not empty
};

// A Drawing's picture holds this many units per millimetre.
constexpr double kDrawingDotsPerMm = 10;

struct TPreparedPage {
    TReportPage page; // paper size and margins of this page (landscape when wider than high)
    std::vector<TPreparedObject> objects;
};

// An entry of the preview's outline: a group header or a bookmark.
struct TOutlineItem {
    QString text;
    int page = 0;   // 0-based page index
    double top = 0; // mm from the page's top
    int level = 0;  // 0 for the outermost groups
};

struct TPreparedReport {
    TReportPage page; // the report's page setup (the first page's)
    std::vector<TPreparedPage> pages;
    std::vector<TOutlineItem> outline;

    int PageCount() const { return static_cast<int>(pages.size()); }
    bool isEmpty() const { return pages.empty(); }
};
