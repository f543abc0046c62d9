#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include <vector>

class TDbDataSet;

// The objects a layout builds from a whole dataset.

// A cross table laid out from (0, 0) (the caller moves it to the object's place): framed
// text cells, the row headers on the left, the column headers above. Columns that do not fit
// `width` (mm from the table's left edge; 0: no limit) go to further slices, one below the
// other after a gap of one row: each slice repeats the row headers and has its own column
// headers, the columns that fit, the column totals of its columns (the last slice: the row
// totals too). EReportError naming the object for a field the dataset lacks.
struct TCrossTabLayout {
    std::vector<TPreparedObject> objects;
    double height = 0;
    // Where a page may break inside the table: below a row, with the column headers of the
    // row's slice (`headers[header]`) repeated above the rows that continue (-1: at the end
    // or the top of a slice; the next brings its own). `skip`: the gap below it, left out
    // when the page breaks there.
    struct Seam {
        double at = 0;
        int header = -1;
        double skip = 0;
    };
    std::vector<Seam> seams;
    std::vector<std::vector<TPreparedObject>> headers; // per slice, from (0, 0)
    double headerHeight = 0;
};
TCrossTabLayout layOutCrossTab(const TReportObject &object, TDbDataSet &dataSet, double width);

// The mean of values that keep `scale` decimals (NUMERIC, DECIMAL), rounded half away from
// zero to as many.
double averageToScale(double sum, int count, int scale);

// A chart drawn for the object's rectangle (see TPreparedObject::drawing for the units).
QPicture drawChart(const TReportObject &object, TDbDataSet &dataSet);

// A text object's text laid out in its rectangle as a page prints a text that does not
// stretch: a Text at (0, 0) of the object's size and look, its lines wrapped to the width
// inside the padding (along the height when turned), cut to the lines that fit.
TPreparedObject layOutFixedText(const TReportObject &object, const QString &text);

// Cuts a laid-out text to the lines that fit its rectangle (at least one), marking it
// `clipped` when lines were left out.
void cutReportLines(TPreparedObject &text);
