#pragma once

#include "BandPlacing.h"
#include "LayoutAggregates.h"
#include "LayoutTypes.h"
#include "ReportLayout.h"

#include <optional>
#include <vector>

// The layout of one pass over a template, in parts kept in files of their own:
//
//   LayoutCompile.cpp     the template compiled: datasets, bands and their relations, expressions
//   LayoutBandWalk.cpp    the band walk: data rows, groups, master and detail, records across,
//                         sub-reports; it drives the page flow band by band
//   LayoutAggregates.cpp  totals: bound to the bands they count, counted, reset per scope
//   LayoutBuild.cpp       a band's objects built for one printing (texts evaluated, stretched)
//   LayoutPageFlow.cpp    the page flow: pages, their headers and footers, columns, breaks,
//                         keep-together, page totals
//   BandPlacing.cpp       how a built band is cut where a page ends
//
// Data flows one way: the band walk sets the rows and counts them, then asks the page flow
// to print a band; the page flow builds it and places it.

namespace layoutdetail {

class Layout : public TExpressionHost {
public:
    // `totalPages` and `totals` are what a first pass found (0 and null for a first pass).
    Layout(const TReportTemplate &templ, const TDataSetLookup &lookup, int totalPages,
           const std::vector<std::vector<QVariant>> *totals, const TLayoutOptions &options);

    // Whether a second pass must print what only the first can know.
    bool needsSecondPass() const;
    std::vector<std::vector<QVariant>> totals() const;

    TPreparedReport run();

    // The expression host (LayoutCompile.cpp, LayoutAggregates.cpp).
    bool bindField(TExprNode &node) override;
    void bindAggregate(TExprNode &node) override;
    QVariant fieldValue(const TExprNode &node) override;
    QVariant aggregateValue(const TExprNode &node) override;
    QVariant variableValue(TReportVariable variable) override;

private:
    // ---------------------------------------------------------------- LayoutCompile.cpp

    void compile();
    TExpression compileExpression(const QString &text, const QString &what);
    // A dialog control's property (Edit1.Text): false when no control has the node's name.
    bool bindControl(TExprNode &node);
    // A sub-report object: the sub-page it prints and the data band whose row it follows.
    void bindSubReport(ObjInfo &info, BandInfo &band, const QString &name);
    int findDataSet(const QString &name);
    BandInfo *bandByName(const QString &name);
    // The main page's bands, then those of each sub-page.
    std::vector<BandInfo *> allBands();
    std::vector<BandInfo> &bandList(const BandInfo &b)
    {
        return b.subPage < 0 ? bands_ : subBands_[std::size_t(b.subPage)];
    }
    // The data band whose row is current while a band prints: itself, or the one it belongs to.
    static BandInfo *dataContext(BandInfo *band);
    QString objectName(const TReportBand &band, const TReportObject &o, std::size_t index) const;
    // Whether a band of one kind may belong to a band of the other.
    static bool belongsTo(TBandKind kind, TBandKind owner);
    // A band of a kind that belongs to another, with no parent named: the nearest fitting
    // band above it.
    BandInfo *previousOwner(BandInfo &b);

    // ---------------------------------------------------------------- LayoutAggregates.cpp

    BandInfo *defaultTarget(BandInfo *band);
    void dataSetsRead(const TExprNode &node, std::vector<int> &found);
    BandInfo *bandReading(const TExprNode &argument, const QString &function);
    void countRow(BandInfo &band);
    void stampCounted();
    // Swaps the totals the band not yet placed counted with those before it, and back.
    void swapUncounted();
    // A scope starts: its aggregates count from nothing, for their next occurrence.
    void resetAggregates(Scope scope, const BandInfo *band);
    // A scope ends: the totals printed ahead of it are recorded for the second pass.
    void recordAggregates(Scope scope, const BandInfo *band);
    // The totals of a sub-page count each printing of it on their own.
    void resetSubReportAggregates(int subPage);
    void recordSubReportAggregates(int subPage);
    bool printsPageTotal(const ObjInfo &info) const;

    // ---------------------------------------------------------------- LayoutBandWalk.cpp

    std::vector<int> allRows(const BandInfo &b);
    std::vector<int> detailRows(BandInfo &d, BandInfo &master);
    void setRow(const BandInfo &b, int row);
    std::vector<int> currentRows() const;
    void setRows(const std::vector<int> &rows);
    void runData(BandInfo &b, const std::vector<int> &all);
    std::vector<int> rowsWithDetails(BandInfo &b, const std::vector<int> &rows);
    void openGroup(BandInfo &g, const QVariant &value, int level, bool first);
    void closeGroups(BandInfo &b, std::size_t from);

    // A data band printing its records across: the line being filled.
    struct Across {
        Built line;
        std::vector<std::pair<int, int>> rows; // each record's row and line number
    };
    // One record of a band printed across: its cell (its child bands below it) takes the next
    // place in the line; a full line prints.
    void addAcross(BandInfo &b, Across &line, int row);
    // Prints the line of records filled so far, then the detail bands of each record in turn.
    void printAcross(BandInfo &b, Across &line);

    // Lays a sub-report's sub-page out in a strip `width` wide: its title, page and column
    // headers, its master bands (those with links or parameters tied to the row of the data
    // band the object prints in), its summary and page footer. Every dataset's current row
    // is kept.
    Strip runSubReport(const ObjInfo &info, double width);
    // Headers a sub-report repeats on each page it continues on: those printed into the strip
    // from object `first` at `top`, until the band that printed them ends its run (the page
    // and column headers: until the sub-report's end).
    void beginRepeat(std::size_t first, double top, const BandInfo *band);
    void endRepeat(const BandInfo *band, Strip *strip = nullptr);

    // ---------------------------------------------------------------- LayoutBuild.cpp

    TPreparedObject textObject(ObjInfo &info, double &grow, Suppression *suppression = nullptr);
    Built build(BandInfo &b);

    // ---------------------------------------------------------------- LayoutPageFlow.cpp

    void sortPageBands();
    double bodyBottom() const { return templ_.page.height - templ_.page.marginBottom - footerHeight(); }
    double footerHeight() const;
    QString pageLimitMessage() const;

    // Prints a band in the body of the page (with its child band after it).
    void printBand(BandInfo &b);
    // A band at the top of a page: the title, headers; it is cut where the page ends. The
    // texts of a page's headers that print the page's totals are filled when it is done.
    void printFixed(BandInfo &b, bool pageHeader = false);
    // The report title, `below` mm above the headers that follow it on the first page. A
    // title holding a table that does not fit there keeps the rows that fit; the rest (and
    // every title band after it) goes on in the body once the page's headers are printed.
    void printTitle(BandInfo &b, double below);
    // A new page before the band when it asks for one and the page holds something already.
    void breakBefore(BandInfo &b);
    // Places a built band in the body: on this page when it fits, else on the next (with the
    // block kept together with it), split across pages when it may or must.
    void place(Built &built, bool allowSplit);
    // The first piece of a band goes on the page: the row it prints counts there.
    void beginPlacing();
    // Places objects at y_ and moves y_ down by the height.
    void append(Built &built, double height);
    // A page break before a band that does not fit: a block kept together moves along.
    void breakPage();
    Mark mark() const;

    void startPage();
    void endPage(bool last);
    void newPage();
    void finish();
    // The objects of the current page from `start` on were printed by a band of this kind.
    void markBand(std::size_t start, TPreparedBand band);
    // The page is done: its totals are known. The texts printing them at its top are laid
    // out again with their final values (the fields in them as they were when the page
    // began), in the place they were given.
    void fillPageTotals();

    // The texts that leave out repeated values.
    const std::vector<ObjInfo *> &suppressing();
    void resuppress(Built &built);
    void resuppress(Suppression &s, TPreparedObject &p);

    int pageColumns() const { return columnsOn_ ? std::max(1, templ_.page.columns) : 1; }
    bool lastColumn() const { return column_ + 1 >= pageColumns(); }
    // The width bands flow in: a column of the page, or a sub-report's rectangle.
    double flowWidth() const;
    // The width a band's objects have from its left edge: the page's for the title, the page
    // headers and footers and the summary, a column's for the body, a sub-report's in one.
    double bandWidth(const BandInfo &b) const;
    // Where the body goes on when a band does not fit: the top of the next column (below the
    // column header, with the data headers that repeat), else the next page.
    void nextColumn();
    // The data is done: what follows spans the page, below the longest column.
    void endColumns();

    // ---------------------------------------------------------------- the template and data

    const TReportTemplate &templ_;
    TDataSetLookup lookup_;
    std::vector<DataSetInfo> dataSets_;
    std::vector<FieldSlot> fields_;
    std::vector<BandInfo> bands_;
    std::vector<std::vector<BandInfo>> subBands_; // of each sub-page
    QHash<QString, BandInfo *> bandNames_;        // by name, case folded
    bool namesKnown_ = false;
    BandInfo *compiling_ = nullptr;
    bool usesTotalPages_ = false;

    // ---------------------------------------------------------------- totals

    int totalPages_ = 0;
    const std::vector<std::vector<QVariant>> *totals_ = nullptr;
    const TLayoutOptions &options_;
    std::vector<Aggregate> aggregates_;
    // Of each aggregate: the first page value counted by the band (or line of records) not
    // yet placed; empty when none waits.
    std::vector<std::size_t> countedFrom_;
    // The totals as they were before the band not yet placed counted its row.
    std::vector<Uncounted> uncounted_;

    // ---------------------------------------------------------------- the band walk

    int line_ = 0;
    std::vector<BandInfo *> repeating_; // data headers printed again on each page
    // A sub-report being laid out: its bands go into the strip, not onto the page.
    Strip *strip_ = nullptr;
    double stripWidth_ = 0;
    std::vector<int> activeSubPages_;

    // ---------------------------------------------------------------- the page flow

    TPreparedReport report_;
    struct PageBands {
        std::vector<BandInfo *> titles, pageHeaders, columnHeaders, pageFooters;
        double pageHeadersFirst = 0, columnHeadersHeight = 0; // on the first page
        double footers = 0, footersFirst = 0;
    } pageBands_;
    double y_ = 0;
    double bodyTop_ = 0;
    struct HeaderRange {
        BandInfo *band;
        std::size_t start, end;
    };
    std::vector<HeaderRange> headers_;
    struct PageTotal {
        ObjInfo *info;
        std::size_t index;     // of the object on the page
        std::vector<int> rows; // of each dataset when it was printed
    };
    std::vector<PageTotal> pageTotals_;  // texts of the page's headers to fill
    std::optional<Built> titleRest_;     // what of the title goes on below the first page's headers
    std::vector<BandInfo *> titleAfter_; // the title bands printed after it
    int lastPage_ = 0;
    double lastTop_ = 0;
    std::optional<Mark> keep_;
    BandInfo *keepGroup_ = nullptr;
    std::vector<ObjInfo *> suppressing_;
    bool suppressingKnown_ = false;
    std::vector<Suppression> pageSuppressions_; // of the texts on the current page
    // Columns of the page's body: the one filled, its left edge from the margin, where the
    // columns begin on this page and how far down they went.
    bool columnsOn_ = false;
    int column_ = 0;
    double x_ = 0;
    double columnTop_ = 0;
    double columnsBottom_ = 0;
};

} // namespace layoutdetail
