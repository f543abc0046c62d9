#pragma once

#include "LayoutOptions.h"
#include "PreparedReport.h"
#include "ReportExpression.h"
#include "ReportTemplate.h"

#include <QList>

#include <functional>
#include <vector>

class TReportDataSet;

// Finds a report dataset by its user name (compared without regard to letter case);
// nullptr when the report knows none of that name.
using TDataSetLookup = std::function<TReportDataSet *(const QString &userName)>;

// Prepares a report: lays the template's bands out on pages from the data.
//
//  - the report title first on the first page (above the page header unless it asks to be
//    below it), page header and column header at the top of every page, page footer at the
//    bottom (each header and footer on the first and last page only when it says so);
//  - each master band once per row of its dataset, its detail bands below each row with the
//    detail rows that belong to it (by the field links, or by reopening the detail query
//    with its parameters set from the master row), sub-detail bands likewise; group headers
//    and footers around the rows whenever a group condition changes; data headers and
//    footers around a data band's rows; the report summary after all data; a child band
//    right after its parent;
//  - a text object may wrap and stretch, its band grows and the objects below it move
//    down; what does not fit a fixed object is cut; a band that does not fit the rest of
//    the page moves to the next one, or splits across pages when it allows it (or is taller
//    than a page); keep-with-next and keep-together move a header with what follows;
//  - a cross table wider than the page goes on in slices of the columns that fit, one below
//    the other; a page breaks inside it only below a row, the column headers repeated;
//  - a page total at the top of a page is filled in when the page is done;
//  - two passes when a text uses TotalPages#.
// Datasets are opened when first read. EReportError (naming the object and the expression)
// and EDbError pass through; EReportCancelled when options.progress stops it.
TPreparedReport layoutReport(const TReportTemplate &templ, const TDataSetLookup &lookup,
                             const TLayoutOptions &options = {});

// The most pages a report may have: preparing one longer stops with EReportError.
inline constexpr int kMaxReportPages = 20000;

// The template an empty template stands for: each dataset as a table, its user name above,
// a row of field names, then one framed row per record; the columns across the page as wide
// as their names and values need, numbers to the right, long texts wrapped.
TReportTemplate tableTemplate(const QList<TReportDataSet *> &dataSets, const TReportPage &page = {});

// The lines a text takes in a width (mm) in a font, wrapped at spaces (a word longer than
// the width is broken), each line break of the text kept; and the height of one line (mm).
QStringList wrapReportText(const QString &text, const TReportFont &font, double width, bool wordWrap);
double reportLineHeight(const TReportFont &font);
// The width (mm) of a text on one line in a font.
double reportTextWidth(const QString &text, const TReportFont &font);
