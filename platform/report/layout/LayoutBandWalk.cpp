#include "LayoutEngine.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <algorithm>
#include <limits>

namespace layoutdetail {

namespace {

void appendKey(const QVariant &v, QString &out)
{
    if (v.isNull())
        out += QStringLiteral("\x1e");
    else if (isReportNumber(v))
        out += QString::number(v.toDouble(), 'g', 17);
    else
        out += v.toString();
    out += QChar(0x1f);
}

} // namespace

TPreparedReport Layout::run()
{
    report_.page = templ_.page;
    report_.pages.setMemoryLimit(options_.memoryLimit);
    columnsOn_ = templ_.page.columns > 1;
    startPage();
    // A title that went on beyond the first page (a cross table in it) continues in the
    // body, with the title bands after it.
    // It spans the page: the page's columns begin below it.
    if (titleRest_) {
        Built rest = std::move(*titleRest_);
        titleRest_.reset();
        const bool columns = columnsOn_;
        columnsOn_ = false;
        place(rest, false);
        for (BandInfo *b : titleAfter_)
            printBand(*b);
        titleAfter_.clear();
        columnsOn_ = columns;
        columnTop_ = y_;
    }
    for (BandInfo &b : bands_) {
        if (b.owner)
            continue;
        switch (b.band->kind) {
        case TBandKind::MasterData:
            runData(b, allRows(b));
            break;
        default:
            break;
        }
    }
    endColumns();
    for (BandInfo &b : bands_)
        if (b.band->kind == TBandKind::ReportSummary && !b.owner)
            printBand(b);
    finish();
    return std::move(report_);
}

std::vector<int> Layout::allRows(const BandInfo &b)
{
    if (b.dataSet < 0)
        return {-1}; // printed once
    const int n = dataSets_[b.dataSet].data->RowCount();
    std::vector<int> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = i;
    return rows;
}

std::vector<int> Layout::detailRows(BandInfo &d, BandInfo &master)
{
    if (d.dataSet < 0)
        return {-1};
    DataSetInfo &ds = dataSets_[d.dataSet];
    const TReportBand &band = *d.band;
    if (band.masterParams && master.dataSet >= 0) {
        const DataSetInfo &m = dataSets_[master.dataSet];
        bool any = false;
        for (int i = 0; i < ds.data->ParamCount(); ++i) {
            TDbParam &p = ds.data->Params(i);
            const int f = m.data->FieldIndex(p.Name());
            if (f >= 0) {
                p.SetValue(m.row >= 0 && m.row < m.data->RowCount() ? m.data->Value(m.row, f) : QVariant());
                any = true;
            }
        }
        if (any || !ds.data->Active()) {
            ds.data->Close();
            ds.data->Open();
        }
        return allRows(d);
    }
    if (band.links.empty() || master.dataSet < 0)
        return allRows(d);
    if (!d.indexed) {
        const DataSetInfo &m = dataSets_[master.dataSet];
        for (const TFieldLink &link : band.links) {
            const int df = ds.data->FieldIndex(link.detailField);
            const int mf = m.data->FieldIndex(link.masterField);
            if (df < 0 || mf < 0)
                throw EReportError(QStringLiteral("Бэнд %1: нет поля для связи %2 = %3")
                                       .arg(band.name.isEmpty() ? bandKindCaption(band.kind) : band.name,
                                            link.detailField, link.masterField));
            d.linkFields.push_back(df);
            d.masterLinkFields.push_back(mf);
        }
        for (int r = 0; r < ds.data->RowCount(); ++r) {
            QString key;
            for (int f : d.linkFields)
                appendKey(ds.data->Value(r, f), key);
            d.index[key].push_back(r);
        }
        d.indexed = true;
    }
    const DataSetInfo &m = dataSets_[master.dataSet];
    QString key;
    for (int f : d.masterLinkFields)
        appendKey(m.row >= 0 && m.row < m.data->RowCount() ? m.data->Value(m.row, f) : QVariant(), key);
    const auto it = d.index.constFind(key);
    return it == d.index.constEnd() ? std::vector<int>() : it.value();
}

void Layout::setRow(const BandInfo &b, int row)
{
    if (b.dataSet >= 0 && row >= 0)
        dataSets_[b.dataSet].row = row;
}

// The rows of a band that prints only with details: those a detail band below has rows for.
std::vector<int> Layout::rowsWithDetails(BandInfo &b, const std::vector<int> &rows)
{
    if (b.details.empty())
        return rows;
    std::vector<int> kept;
    for (int row : rows) {
        setRow(b, row);
        if (std::any_of(b.details.begin(), b.details.end(), [&](BandInfo *d) { return !detailRows(*d, b).empty(); }))
            kept.push_back(row);
    }
    return kept;
}

void Layout::runData(BandInfo &b, const std::vector<int> &all)
{
    std::vector<int> withDetails;
    if (b.band->needsDetail)
        withDetails = rowsWithDetails(b, all);
    const std::vector<int> &rows = b.band->needsDetail ? withDetails : all;
    if (rows.empty())
        return;
    resetAggregates(Scope::Data, &b);
    for (BandInfo *g : b.groups)
        g->groupValue = QVariant();
    if (b.dataHeader) {
        const std::size_t first = strip_ ? strip_->objects.size() : 0;
        const double top = y_;
        printBand(*b.dataHeader);
        if (b.dataHeader->band->repeatOnEveryPage) {
            repeating_.push_back(b.dataHeader);
            beginRepeat(first, top, b.dataHeader);
        }
    }
    const int savedLine = line_;
    int previous = -1;
    const bool across = b.band->columns > 1;
    Across line; // records across: the line being filled
    for (std::size_t i = 0; i < rows.size(); ++i) {
        setRow(b, rows[i]);
        // The outermost group whose value changed, and every group inside it, starts anew.
        std::size_t changed = b.groups.size();
        std::vector<QVariant> values(b.groups.size());
        for (std::size_t g = 0; g < b.groups.size(); ++g) {
            values[g] = b.groups[g]->condition ? b.groups[g]->condition->evaluate(*this) : QVariant();
            if (changed == b.groups.size() && (i == 0 || values[g] != b.groups[g]->groupValue))
                changed = g;
        }
        if (i > 0 && changed < b.groups.size()) {
            printAcross(b, line);
            setRow(b, previous);
            closeGroups(b, changed);
            setRow(b, rows[i]);
        }
        for (std::size_t g = changed; g < b.groups.size(); ++g)
            openGroup(*b.groups[g], values[g], int(g), i == 0);
        line_ = int(i) + 1;
        if (across) {
            addAcross(b, line, rows[i]);
            previous = rows[i];
            continue;
        }
        // The row counts before its band's texts are built; in a page's totals it counts on
        // the page its first piece goes on (a page total is filled when its page ends, and
        // the row may go on over the next pages).
        countRow(b);
        printBand(b);
        for (BandInfo *d : b.details)
            runData(*d, detailRows(*d, b));
        line_ = int(i) + 1;
        previous = rows[i];
    }
    printAcross(b, line);
    setRow(b, previous);
    closeGroups(b, 0);
    line_ = savedLine;
    if (b.dataHeader && b.dataHeader->band->repeatOnEveryPage) {
        repeating_.erase(std::remove(repeating_.begin(), repeating_.end(), b.dataHeader), repeating_.end());
        endRepeat(b.dataHeader);
    }
    if (b.dataFooter)
        printBand(*b.dataFooter);
    recordAggregates(Scope::Data, &b);
}

void Layout::openGroup(BandInfo &g, const QVariant &value, int level, bool first)
{
    g.groupValue = value;
    resetAggregates(Scope::Group, &g);
    const TReportBand &band = *g.band;
    if (band.newPage && !first && !strip_)
        newPage();
    if (band.keepTogether && !keep_ && !strip_) {
        keep_ = mark();
        keepGroup_ = &g;
    }
    printBand(g);
    if (!strip_)
        report_.outline.push_back({formatReportValue(value, TDisplayFormat()), lastPage_, lastTop_, level});
}

void Layout::closeGroups(BandInfo &b, std::size_t from)
{
    for (std::size_t g = b.groups.size(); g-- > from;) {
        BandInfo &header = *b.groups[g];
        if (header.groupFooter)
            printBand(*header.groupFooter);
        recordAggregates(Scope::Group, &header);
        if (keepGroup_ == &header) {
            keep_.reset();
            keepGroup_ = nullptr;
        }
    }
}

// One record of a band printed across: its cell (its child bands below it) takes the next
// place in the line; a full line prints.
void Layout::addAcross(BandInfo &b, Across &line, int row)
{
    // Records that do not fit the band as set close up rather than overlap its edge.
    const auto [width, gap] = b.band->acrossPlace(flowWidth());
    const double left = double(line.rows.size()) * (width + gap);
    double top = 0;
    countRow(b);
    for (BandInfo *part = &b; part; part = part->child) {
        Built cell = build(*part);
        for (Suppression &s : cell.suppressions) {
            s.index += line.line.objects.size();
            line.line.suppressions.push_back(std::move(s));
        }
        for (TPreparedObject &p : cell.objects) {
            p.rect.translate(left, top);
            line.line.objects.push_back(std::move(p));
        }
        for (double at : cell.breaks)
            line.line.breaks.push_back(top + at);
        line.line.flows = line.line.flows || cell.flows;
        top += cell.height;
    }
    line.line.height = std::max(line.line.height, top);
    line.rows.emplace_back(row, line_);
    if (int(line.rows.size()) >= b.band->columns)
        printAcross(b, line);
}

// Prints the line of records filled so far, then the detail bands of each record in turn.
void Layout::printAcross(BandInfo &b, Across &line)
{
    if (line.rows.empty())
        return;
    setRow(b, line.rows.front().first);
    breakBefore(b);
    place(line.line, b.band->allowSplit || line.line.flows);
    if (keep_ && !keepGroup_ && !strip_)
        keep_.reset();
    const int savedLine = line_;
    for (const auto &[row, number] : line.rows) {
        setRow(b, row);
        line_ = number;
        for (BandInfo *d : b.details)
            runData(*d, detailRows(*d, b));
    }
    setRow(b, line.rows.back().first);
    line_ = savedLine;
    line = Across();
}

// Lays a sub-report's sub-page out in a strip `width` wide: its title, page and column
// headers, its master bands (those with links or parameters tied to the row of the data
// band the object prints in), its summary and page footer. Every dataset's current row
// is kept.
Strip Layout::runSubReport(const ObjInfo &info, double width)
{
    const int sub = info.subPage;
    if (std::find(activeSubPages_.begin(), activeSubPages_.end(), sub) != activeSubPages_.end())
        throw EReportError(
            QStringLiteral("Подстраница \"%1\" печатает сама себя").arg(templ_.subPages[std::size_t(sub)].name));
    Strip strip;
    Strip *const savedStrip = strip_;
    const double savedX = x_, savedY = y_, savedWidth = stripWidth_;
    std::vector<int> savedRows;
    for (const DataSetInfo &ds : dataSets_)
        savedRows.push_back(ds.row);
    strip_ = &strip;
    x_ = y_ = 0;
    stripWidth_ = width;
    activeSubPages_.push_back(sub);
    resetSubReportAggregates(sub);

    std::vector<BandInfo> &list = subBands_[std::size_t(sub)];
    const auto printKinds = [&](std::initializer_list<TBandKind> kinds) {
        for (TBandKind kind : kinds)
            for (BandInfo &b : list)
                if (b.band->kind == kind && !b.owner)
                    printBand(b);
    };
    printKinds({TBandKind::ReportTitle});
    const std::size_t first = strip.objects.size();
    const double top = y_;
    printKinds({TBandKind::PageHeader, TBandKind::ColumnHeader});
    if (y_ > top + kEps) {
        beginRepeat(first, top, nullptr);
        endRepeat(nullptr, &strip);
    }
    for (BandInfo &b : list)
        if (b.band->kind == TBandKind::MasterData && !b.owner) {
            const bool tied = info.context && (!b.band->links.empty() || b.band->masterParams);
            runData(b, tied ? detailRows(b, *info.context) : allRows(b));
        }
    printKinds({TBandKind::ReportSummary, TBandKind::PageFooter});

    recordSubReportAggregates(sub);
    activeSubPages_.pop_back();
    strip_ = savedStrip;
    x_ = savedX;
    y_ = savedY;
    stripWidth_ = savedWidth;
    for (std::size_t i = 0; i < savedRows.size(); ++i)
        dataSets_[i].row = savedRows[i];
    return strip;
}

// Headers a sub-report repeats on each page it continues on: those printed into the strip
// from object `first` at `top`, until the band that printed them ends its run (the page
// and column headers: until the sub-report's end).
void Layout::beginRepeat(std::size_t first, double top, const BandInfo *band)
{
    if (!strip_)
        return;
    RepeatBlock r;
    r.from = y_;
    r.to = -1; // open
    r.height = y_ - top;
    r.band = band;
    for (std::size_t i = first; i < strip_->objects.size(); ++i) {
        TPreparedObject p = strip_->objects[i];
        p.rect.translate(0, -top);
        r.objects.push_back(std::move(p));
    }
    strip_->repeats.push_back(std::move(r));
}

void Layout::endRepeat(const BandInfo *band, Strip *strip)
{
    if (!strip)
        strip = strip_;
    if (!strip)
        return;
    for (RepeatBlock &r : strip->repeats)
        if (r.band == band && r.to < 0)
            r.to = band ? y_ : std::numeric_limits<double>::max();
}

std::vector<int> Layout::currentRows() const
{
    std::vector<int> rows;
    for (const DataSetInfo &ds : dataSets_)
        rows.push_back(ds.row);
    return rows;
}

void Layout::setRows(const std::vector<int> &rows)
{
    for (std::size_t i = 0; i < rows.size() && i < dataSets_.size(); ++i)
        dataSets_[i].row = rows[i];
}

} // namespace layoutdetail
