#pragma once

#include "PreparedReport.h"
#include "ReportObjects.h"
#include "ReportTemplate.h"

#include <vector>

// Placing a band's objects: the band built for one printing (its objects relative to its
// top-left corner), and how it is cut where a page or column ends. Nothing here knows pages,
// data or expressions: the page flow decides where a band goes, these functions how it is cut.

namespace layoutdetail {

constexpr double kEps = 1e-6;

struct BandInfo; // a band of the template, as the layout knows it
struct ObjInfo;  // an object of the template, as the layout knows it

// A text that prints its value only when it differs from the one above it: the value it
// has, whether it was left out, and the object that printed it (an index into the objects
// of a built band or of a page).
struct Suppression {
    std::size_t index = 0;
    ObjInfo *info = nullptr;
    QString text;
    QVariant value;
    QStringList lines;
    bool hidden = false;
};

// A table in a band (a cross table): a page breaks inside it only below a row, and the
// rows that continue get the column headers of their slice again.
struct BuiltTable {
    double top = 0, bottom = 0;                        // from the band's top
    std::vector<TCrossTabLayout::Seam> seams;          // `at` from the band's top
    std::vector<std::vector<TPreparedObject>> headers; // at the table's left, from y 0
    double headerHeight = 0;

    void shift(double dy)
    {
        top += dy;
        bottom += dy;
        for (auto &seam : seams)
            seam.at += dy;
    }
};

// Headers of a sub-report that print again at the top of each page it continues on: from
// `from` (below where they printed first) until `to`, `height` high, objects from the
// block's top-left corner.
struct RepeatBlock {
    double from = 0, to = 0;
    double height = 0;
    std::vector<TPreparedObject> objects;
    const BandInfo *band = nullptr;
};

// A sub-report within a band: its columns (left, right) and its extent from the band's top,
// with the headers it repeats when it is cut.
struct Continuation {
    double left = 0, right = 0, top = 0, bottom = 0;
    std::vector<RepeatBlock> repeats;
};

// A band's objects built for one printing, relative to the band's top-left corner.
struct Built {
    std::vector<TPreparedObject> objects;
    double height = 0;
    std::vector<BuiltTable> tables;
    std::vector<std::size_t> firstOf; // the first object each template object made
    std::vector<Continuation> continuations;
    // Where the band is best cut when it continues on the next page (between the bands of
    // the sub-reports it holds), from its top; `flows`: it holds a sub-report, and splits
    // across pages rather than moving whole.
    std::vector<double> breaks;
    bool flows = false;
    // Its texts that leave out repeated values, decided when built; decided again when the
    // band moves to a new page or column before any of it is placed. A band cut in two has none.
    std::vector<Suppression> suppressions;
};

// Bands laid out off the page, for a sub-report: objects from the strip's top-left corner.
struct Strip {
    std::vector<TPreparedObject> objects;
    std::vector<double> breaks; // the bottom of each band placed
    double height = 0;
    std::vector<RepeatBlock> repeats;
};

// What one template object made in a built band, for arranging the band once all are built.
struct BuiltPiece {
    std::size_t first = 0, last = 0; // the prepared objects it made
    double top = 0, bottom = 0;      // the template object's place
    double grow = 0;
    bool stretch = false;       // a stretching text
    int table = -1;             // the table it made
    std::vector<double> breaks; // a sub-report: between its bands
    std::vector<Continuation> continuations;
};

// Arranges a band built from its objects' pieces: stretching texts side by side (the same top
// and bottom: the cells of a table row) grow to the tallest of them, so their frames line up;
// objects below a grown one move down by its growth; the band is as tall as it was made
// (`bandHeight`) plus the growth, and holds every object.
void arrange(Built &built, std::vector<BuiltPiece> &pieces, double bandHeight);

// A prepared object of the kind at the object's place with its look.
TPreparedObject preparedOf(const TReportObject &o, TPreparedKind kind);

// Lines that do not fit the object's rectangle are cut. A text carried over from a page
// before gets its text from its lines first.
void cutLines(TPreparedObject &p);

// Where a band may break at or above `cut` (mm from its top): anywhere when it may split,
// but inside a table only below one of its rows (or above the table); only below a
// table's row when the band may not split. 0: nowhere.
double breakAt(const Built &built, double cut, bool anywhere);

// Where a band that does not fit is cut, at most `room` from its top: below a row of the
// tables it holds, and between the bands of its sub-reports where that does not cut
// through a table. 0: nowhere.
double cutAt(const Built &built, double room, bool allowSplit);

// Splits a band at `cut` (mm from its top): what lies above stays in `built`, the rest
// is returned, moved up to start at 0. A text that straddles the cut keeps the lines
// that fit and carries the others; other objects straddling it are cut in two, but a
// picture, check box, drawing or turned text no taller than `whole` moves down whole.
// A table broken below a row repeats its column headers above the rows that continue;
// a sub-report cut through repeats its headers when `repeat`.
Built split(Built &built, double cut, double whole, bool repeat = true);

// How much the headers repeated at a cut add to what goes on to the next page.
double repeatHeight(const Built &built, double cut);

} // namespace layoutdetail
