#include "LayoutEngine.h"

#include "EReportError.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace layoutdetail {

double Layout::footerHeight() const
{
    return report_.pages.size() == 1 ? pageBands_.footersFirst : pageBands_.footers;
}

QString Layout::pageLimitMessage() const
{
    return QStringLiteral("Отчёт не умещается в %1 страниц: подготовка остановлена. Проверьте размеры "
                          "бэндов и объектов шаблона и число строк данных")
        .arg(kMaxReportPages);
}

// The main page's bands that print at the top or bottom of pages, sorted once by kind: the
// page flow visits them on every page.
void Layout::sortPageBands()
{
    for (BandInfo &b : bands_) {
        switch (b.band->kind) {
        case TBandKind::ReportTitle:
            if (!b.owner)
                pageBands_.titles.push_back(&b);
            break;
        case TBandKind::PageHeader:
            pageBands_.pageHeaders.push_back(&b);
            if (b.band->printOnFirstPage)
                pageBands_.pageHeadersFirst += b.band->height;
            break;
        case TBandKind::ColumnHeader:
            pageBands_.columnHeaders.push_back(&b);
            pageBands_.columnHeadersHeight += b.band->height;
            break;
        case TBandKind::PageFooter:
            pageBands_.pageFooters.push_back(&b);
            pageBands_.footers += b.band->height;
            if (b.band->printOnFirstPage)
                pageBands_.footersFirst += b.band->height;
            break;
        default:
            break;
        }
    }
}

Mark Layout::mark() const
{
    Mark m;
    m.page = int(report_.pages.size()) - 1;
    m.object = report_.pages.back().objects.size();
    m.y = y_;
    m.outline = report_.outline.size();
    m.column = column_;
    for (std::size_t i = 0; i < aggregates_.size(); ++i) {
        const Aggregate &a = aggregates_[i];
        m.entries.push_back(a.entries.size());
        if (a.scope == Scope::Page)
            continue;
        const auto waiting =
            std::find_if(uncounted_.begin(), uncounted_.end(), [i](const Uncounted &u) { return u.slot == int(i); });
        m.counted.push_back(waiting != uncounted_.end() ? *waiting
                                                        : Uncounted{int(i), a.count, a.sum, a.integral, a.min, a.max});
    }
    return m;
}

void Layout::startPage()
{
    if (report_.pages.size() >= std::size_t(kMaxReportPages))
        throw EReportError(pageLimitMessage());
    x_ = 0;
    column_ = 0;
    columnsBottom_ = 0;
    TPreparedPage page;
    page.page = templ_.page;
    report_.pages.push_back(std::move(page));
    if (options_.progress && !options_.progress(totals_ ? 2 : 1, int(report_.pages.size())))
        throw EReportCancelled();
    y_ = templ_.page.marginTop;
    const bool first = report_.pages.size() == 1;
    // Page-scope values of pages done are no longer needed. They come first (values are
    // counted in page order, those waiting for their page last); what marks a place among
    // the values moves with them.
    const int current = int(report_.pages.size()) - 1;
    for (std::size_t i = 0; i < aggregates_.size(); ++i) {
        Aggregate &a = aggregates_[i];
        if (a.scope != Scope::Page)
            continue;
        const auto done = std::find_if(a.entries.begin(), a.entries.end(), [current](const auto &e) {
            return e.first == kPagePending || e.first >= current;
        });
        const std::size_t n = std::size_t(done - a.entries.begin());
        a.entries.erase(a.entries.begin(), done);
        for (std::vector<std::size_t> *from : {&countedFrom_, keep_ ? &keep_->entries : nullptr})
            if (from && i < from->size())
                (*from)[i] -= std::min((*from)[i], n);
    }
    pageSuppressions_.clear();
    for (ObjInfo *o : suppressing())
        o->hasLast = false;
    // The headers show the totals of the rows above them: a band counted but not yet placed
    // comes below them.
    swapUncounted();
    // The title belongs to the first page's content: what follows it may move to the
    // next page; the headers repeated on every page may not.
    double titleTop = -1;
    // The headers that follow the title on the first page.
    const double pageHeaders = pageBands_.pageHeadersFirst, columnHeaders = pageBands_.columnHeadersHeight;
    if (first)
        for (BandInfo *b : pageBands_.titles)
            if (!b->band->afterPageHeader) {
                titleTop = titleTop < 0 ? y_ : titleTop;
                printTitle(*b, pageHeaders + columnHeaders);
            }
    headers_.clear();
    for (BandInfo *b : pageBands_.pageHeaders)
        if (!first || b->band->printOnFirstPage) {
            const std::size_t start = report_.pages.back().objects.size();
            printFixed(*b, true);
            headers_.push_back({b, start, report_.pages.back().objects.size()});
            markBand(start, TPreparedBand::PageHeader);
        }
    if (first)
        for (BandInfo *b : pageBands_.titles)
            if (b->band->afterPageHeader) {
                titleTop = titleTop < 0 ? y_ : titleTop;
                printTitle(*b, columnHeaders);
            }
    columnTop_ = y_;
    for (BandInfo *b : pageBands_.columnHeaders)
        printFixed(*b, true);
    for (BandInfo *b : repeating_)
        printFixed(*b);
    bodyTop_ = titleTop >= 0 ? titleTop : y_;
    swapUncounted();
}

const std::vector<ObjInfo *> &Layout::suppressing()
{
    if (!suppressingKnown_) {
        for (BandInfo *b : allBands())
            for (ObjInfo &o : b->objects)
                if (o.object->suppressRepeated)
                    suppressing_.push_back(&o);
        suppressingKnown_ = true;
    }
    return suppressing_;
}

void Layout::endPage(bool last)
{
    // A band counted but not yet placed moves to the next page: the footers here leave its
    // row out.
    swapUncounted();
    fillPageTotals();
    const bool first = report_.pages.size() == 1;
    y_ = bodyBottom();
    x_ = 0;
    for (BandInfo *b : pageBands_.pageFooters)
        if ((!first || b->band->printOnFirstPage) && (!last || b->band->printOnLastPage)) {
            const std::size_t start = report_.pages.back().objects.size();
            Built built = build(*b);
            append(built, b->band->height);
            markBand(start, TPreparedBand::PageFooter);
        }
    swapUncounted();
    // A page header that is not for the last page leaves it (its place stays empty).
    if (last && report_.pages.size() > 1) {
        auto &objects = report_.pages.back().objects;
        for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
            if (!it->band->band->printOnLastPage)
                objects.erase(objects.begin() + std::ptrdiff_t(it->start), objects.begin() + std::ptrdiff_t(it->end));
    }
}

// The objects of the current page from `start` on were printed by a band of this kind.
void Layout::markBand(std::size_t start, TPreparedBand band)
{
    auto &objects = report_.pages.back().objects;
    for (std::size_t i = start; i < objects.size(); ++i)
        objects[i].band = band;
}

void Layout::newPage()
{
    endPage(false);
    startPage();
}

void Layout::finish()
{
    endPage(true);
    recordAggregates(Scope::Report, nullptr);
}

// The width bands flow in: a column of the page, or a sub-report's rectangle.
double Layout::flowWidth() const
{
    return strip_ ? stripWidth_ : columnsOn_ ? templ_.page.columnSpan() : templ_.page.contentWidth();
}

// The width a band's objects have from its left edge: the page's for the title, the page
// headers and footers and the summary, a column's for the body, a sub-report's in one.
double Layout::bandWidth(const BandInfo &b) const
{
    if (strip_)
        return stripWidth_;
    const BandInfo *root = &b;
    while (root->band->kind == TBandKind::Child && root->owner)
        root = root->owner;
    const TBandKind k = root->band->kind;
    const bool spans = k == TBandKind::ReportTitle || k == TBandKind::PageHeader || k == TBandKind::PageFooter ||
                       k == TBandKind::ReportSummary;
    return spans ? templ_.page.contentWidth() : flowWidth();
}

// Where the body goes on when a band does not fit: the top of the next column (below the
// column header, with the data headers that repeat), else the next page.
void Layout::nextColumn()
{
    if (lastColumn()) {
        newPage();
        return;
    }
    columnsBottom_ = std::max(columnsBottom_, y_);
    ++column_;
    x_ = templ_.page.columnLeft(column_);
    y_ = columnTop_;
    for (ObjInfo *o : suppressing())
        o->hasLast = false;
    swapUncounted();
    for (BandInfo *b : pageBands_.columnHeaders)
        printFixed(*b, true);
    for (BandInfo *b : repeating_)
        printFixed(*b);
    swapUncounted();
    bodyTop_ = y_;
}

// The data is done: what follows spans the page, below the longest column.
void Layout::endColumns()
{
    if (!columnsOn_)
        return;
    y_ = std::max(y_, columnsBottom_);
    x_ = 0;
    column_ = 0;
    columnsOn_ = false;
}

// A band at the top of a page: the title, headers; it is cut where the page ends. The
// texts of a page's headers that print the page's totals are filled when it is done.
void Layout::printFixed(BandInfo &b, bool pageHeader)
{
    Built built = build(b);
    if (pageHeader)
        for (std::size_t i = 0; i < b.objects.size(); ++i)
            if (b.objects[i].object->kind == TObjectKind::Text && printsPageTotal(b.objects[i]))
                pageTotals_.push_back(
                    {&b.objects[i], report_.pages.back().objects.size() + built.firstOf[i], currentRows()});
    append(built, built.height);
    if (b.child)
        printFixed(*b.child, pageHeader);
}

// The report title, `below` mm above the headers that follow it on the first page. A
// title holding a table that does not fit there keeps the rows that fit; the rest (and
// every title band after it) goes on in the body once the page's headers are printed.
void Layout::printTitle(BandInfo &b, double below)
{
    if (titleRest_) {
        titleAfter_.push_back(&b);
        return;
    }
    Built built = build(b);
    const double room = bodyBottom() - below - y_;
    if (built.tables.empty() || built.height <= room + kEps) {
        append(built, built.height);
        if (b.child)
            printTitle(*b.child, below);
        return;
    }
    const double at = breakAt(built, room, b.band->allowSplit);
    if (at > kEps) {
        titleRest_ = split(built, at, bodyBottom() - templ_.page.marginTop);
        append(built, at);
    } else {
        titleRest_ = std::move(built);
    }
    if (b.child)
        titleAfter_.push_back(b.child);
}

// The page is done: its totals are known. The texts printing them at its top are laid
// out again with their final values (the fields in them as they were when the page
// began), in the place they were given.
void Layout::fillPageTotals()
{
    auto &objects = report_.pages.back().objects;
    const std::vector<int> rows = currentRows();
    for (const PageTotal &total : pageTotals_) {
        if (total.index >= objects.size())
            continue;
        TPreparedObject &placed = objects[total.index];
        setRows(total.rows);
        double grow = 0;
        TPreparedObject p = textObject(*total.info, grow);
        p.rect = placed.rect;
        p.band = placed.band;
        p.bookmark = placed.bookmark;
        p.hyperlink = placed.hyperlink;
        cutLines(p);
        placed = std::move(p);
    }
    setRows(rows);
    pageTotals_.clear();
}

// Places objects at y_ and moves y_ down by the height.
void Layout::append(Built &built, double height)
{
    if (strip_) {
        for (TPreparedObject &p : built.objects) {
            p.rect.translate(x_, y_);
            strip_->objects.push_back(std::move(p));
        }
        y_ += height;
        strip_->height = std::max(strip_->height, y_);
        return;
    }
    auto &objects = report_.pages.back().objects;
    for (Suppression &s : built.suppressions) {
        s.index += objects.size();
        pageSuppressions_.push_back(std::move(s));
    }
    built.suppressions.clear();
    for (TPreparedObject &p : built.objects) {
        p.rect.translate(templ_.page.marginLeft + x_, y_);
        cutLines(p);
        if (!p.bookmark.isEmpty())
            report_.outline.push_back({p.bookmark, int(report_.pages.size()) - 1, p.rect.top(), 0});
        objects.push_back(std::move(p));
    }
    y_ += height;
}

// Prints a band in the body of the page (with its child band after it).
void Layout::printBand(BandInfo &b)
{
    const TReportBand &band = *b.band;
    breakBefore(b);
    const bool keepNext = band.keepWithNext && !keep_ && !strip_;
    if (keepNext)
        keep_ = mark();
    Built built = build(b);
    place(built, band.allowSplit || built.flows);
    if (!keepNext && keep_ && !keepGroup_ && band.kind != TBandKind::Child && !strip_)
        keep_.reset();
    if (b.child)
        printBand(*b.child);
}

// A new page before the band when it asks for one and the page holds something already.
void Layout::breakBefore(BandInfo &b)
{
    if (strip_)
        return;
    const TReportBand &band = *b.band;
    const bool pageHasBody = y_ > bodyTop_ + kEps || column_ > 0;
    if (pageHasBody && (band.newPage && band.kind != TBandKind::GroupHeader)) {
        newPage();
    } else if (pageHasBody && b.newPageIf && reportValueTrue(b.newPageIf->evaluate(*this))) {
        newPage();
    }
}

// Places a built band in the body: on this page when it fits, else on the next (with the
// block kept together with it), split across pages when it may or must.
void Layout::place(Built &built, bool allowSplit)
{
    if (strip_) {
        beginPlacing();
        for (double at : built.breaks)
            strip_->breaks.push_back(y_ + at);
        // A table in a sub-report is cut below one of its rows, not through one.
        for (const BuiltTable &t : built.tables)
            for (const auto &seam : t.seams)
                strip_->breaks.push_back(y_ + seam.at);
        append(built, built.height);
        strip_->breaks.push_back(y_);
        return;
    }
    // A band taller than the pages a report may have ends the preparing here, rather than
    // after adding pages of it up to the limit.
    const double page = std::max(bodyBottom() - std::max(bodyTop_, templ_.page.marginTop), 1.0);
    if (!std::isfinite(built.height) || built.height / page > double(kMaxReportPages))
        throw EReportError(pageLimitMessage());
    if (y_ + built.height > bodyBottom() + kEps && y_ > bodyTop_ + kEps) {
        // A band that may split starts here when a little of it fits; any other moves on.
        // A band holding a table starts here when the table's first rows fit; one holding
        // a sub-report when its first bands do.
        const double room = bodyBottom() - y_;
        const double at = cutAt(built, room, allowSplit);
        if ((!allowSplit && built.tables.empty()) || room < 2 || at <= kEps || (built.tables.empty() && at < 2)) {
            breakPage();
            resuppress(built);
        }
    }
    while (y_ + built.height > bodyBottom() + kEps) {
        const double cut = bodyBottom() - y_;
        // Headers and footers that leave a fresh page (almost) no room: the rest goes
        // there as it is rather than never.
        if (cut <= kEps || (cut < 2 && y_ <= bodyTop_ + kEps))
            break;
        double at = cutAt(built, cut, allowSplit);
        if (at <= kEps) {
            // Not a row of a table fits: the band starts on the next column or page,
            // or is cut where the page ends when it starts a page already.
            if (y_ > bodyTop_ + kEps) {
                nextColumn();
                resuppress(built);
                continue;
            }
            at = cut;
        }
        // A cut that would carry no less than it leaves (headers taller than what is
        // left above them) carries no headers: the band always gets shorter.
        const double before = built.height;
        Built rest = split(built, at, bodyBottom() - bodyTop_, at > repeatHeight(built, at) + kEps);
        beginPlacing();
        append(built, at);
        nextColumn();
        built = std::move(rest);
        // Every page takes some of the band: what cannot shrink goes on whole.
        if (!(built.height < before - kEps))
            break;
    }
    lastPage_ = int(report_.pages.size()) - 1;
    lastTop_ = y_;
    beginPlacing();
    append(built, built.height);
}

// The first piece of a band goes on the page: the row it prints counts there.
void Layout::beginPlacing()
{
    stampCounted();
}

// A page break before a band that does not fit: a block kept together moves along.
void Layout::breakPage()
{
    if (!keep_ || keep_->page != int(report_.pages.size()) - 1 || keep_->column != column_ ||
        keep_->y <= bodyTop_ + kEps) {
        keep_.reset();
        keepGroup_ = nullptr;
        nextColumn();
        return;
    }
    const Mark m = *keep_;
    keep_.reset();
    keepGroup_ = nullptr;
    // The texts moved leave out their repeated values anew, from the top of where they go.
    std::vector<Suppression> movedSuppressions;
    for (auto it = pageSuppressions_.begin(); it != pageSuppressions_.end();)
        if (it->index >= m.object) {
            movedSuppressions.push_back(std::move(*it));
            it = pageSuppressions_.erase(it);
        } else {
            ++it;
        }
    auto &old = report_.pages.back().objects;
    std::vector<TPreparedObject> moved(std::make_move_iterator(old.begin() + std::ptrdiff_t(m.object)),
                                       std::make_move_iterator(old.end()));
    old.erase(old.begin() + std::ptrdiff_t(m.object), old.end());
    const double height = y_ - m.y;
    const double oldX = x_;
    // Footers printed at the bottom of the page must not count the outline moved.
    std::vector<TOutlineItem> outline(report_.outline.begin() + std::ptrdiff_t(m.outline), report_.outline.end());
    report_.outline.resize(m.outline);
    // The values counted move with their rows (before the page's footer prints).
    const int page = m.page + (lastColumn() ? 1 : 0);
    for (std::size_t i = 0; i < aggregates_.size() && i < m.entries.size(); ++i)
        for (std::size_t e = m.entries[i]; e < aggregates_[i].entries.size(); ++e)
            aggregates_[i].entries[e].first = page;
    // So do the running totals: the footers here and the headers there show those of the
    // rows above the block (a balance carried forward).
    std::vector<Uncounted> waiting = std::exchange(uncounted_, m.counted);
    y_ = m.y;
    nextColumn();
    uncounted_ = std::move(waiting);
    const double dy = y_ - m.y, dx = x_ - oldX;
    for (TOutlineItem &item : outline) {
        item.page = page;
        item.top += dy;
        report_.outline.push_back(item);
    }
    auto &objects = report_.pages.back().objects;
    const std::size_t base = objects.size();
    for (TPreparedObject &p : moved) {
        p.rect.translate(dx, dy);
        objects.push_back(std::move(p));
    }
    for (Suppression &s : movedSuppressions) {
        s.index = base + (s.index - m.object);
        resuppress(s, objects[s.index]);
        pageSuppressions_.push_back(std::move(s));
    }
    y_ += height;
}

// A band moved to a new page or column before any of it was placed: its texts leave out
// repeated values as the new place has them.
void Layout::resuppress(Built &built)
{
    for (Suppression &s : built.suppressions)
        resuppress(s, built.objects[s.index]);
}

void Layout::resuppress(Suppression &s, TPreparedObject &p)
{
    ObjInfo &info = *s.info;
    const bool hide = info.hasLast && info.lastText == s.text;
    if (!hide) {
        info.lastText = s.text;
        info.hasLast = true;
    }
    if (hide == s.hidden)
        return;
    s.hidden = hide;
    p.text = hide ? QString() : s.text;
    p.value = hide ? QVariant() : s.value;
    p.lines = hide ? QStringList() : s.lines;
    cutLines(p);
}

} // namespace layoutdetail
