#include "LayoutEngine.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "ReportObjects.h"

#include "TReportDataSet.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace layoutdetail {

void add(Aggregate &a, const QVariant &v)
{
    if (a.function == "COUNT") {
        if (!a.argument || !v.isNull())
            ++a.count;
        return;
    }
    if (v.isNull())
        return;
    ++a.count;
    if (isReportNumber(v)) {
        a.sum += v.toDouble();
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            a.integral = false;
    }
    const auto less = [](const QVariant &x, const QVariant &y) {
        if (isReportNumber(x) && isReportNumber(y))
            return x.toDouble() < y.toDouble();
        return QVariant::compare(x, y) == QPartialOrdering::Less;
    };
    if (a.min.isNull() || less(v, a.min))
        a.min = v;
    if (a.max.isNull() || less(a.max, v))
        a.max = v;
}

QVariant valueOf(const Aggregate &a)
{
    if (a.function == "COUNT")
        return qint64(a.count);
    if (a.function == "SUM") {
        // A sum of money over no rows is still money: 0,00, not 0.
        const bool decimal = a.argument && a.argument->scale > 0;
        return a.integral && !decimal ? QVariant(qint64(std::llround(a.sum))) : QVariant(a.sum);
    }
    if (a.function == "AVG") {
        if (!a.count)
            return {};
        const int scale = a.argument ? a.argument->scale : -1;
        return scale > 0 ? averageToScale(a.sum, a.count, scale) : a.sum / a.count;
    }
    return a.function == "MIN" ? a.min : a.max;
}

void Layout::bindAggregate(TExprNode &node)
{
    BandInfo *target = nullptr;
    if (!node.band.isEmpty()) {
        target = bandByName(node.band);
        if (!target || !target->band->isData())
            throw EReportError(QStringLiteral("%1: нет бэнда данных \"%2\"").arg(node.name, node.band));
    } else if (!node.args.empty() && node.args[0]) {
        target = bandReading(*node.args[0], node.name);
    }
    if (!target)
        target = defaultTarget(compiling_);
    if (!target)
        throw EReportError(QStringLiteral("%1: нет бэнда данных, по которому считать").arg(node.name));
    Aggregate a;
    a.function = node.name;
    a.argument = node.args.empty() ? nullptr : node.args[0].get();
    BandInfo *owner = compiling_;
    while (owner && owner->band->kind == TBandKind::Child && owner->owner)
        owner = owner->owner;
    if (!node.running && owner) {
        switch (owner->band->kind) {
        case TBandKind::GroupHeader:
            a.scope = Scope::Group;
            a.scopeBand = owner;
            break;
        case TBandKind::GroupFooter:
            a.scope = Scope::Group;
            a.scopeBand = owner->owner;
            break;
        case TBandKind::PageHeader:
        case TBandKind::PageFooter:
        case TBandKind::ColumnHeader:
            a.scope = Scope::Page;
            break;
        case TBandKind::DataHeader:
        case TBandKind::DataFooter:
            a.scope = Scope::Data;
            a.scopeBand = owner->owner;
            break;
        default:
            break;
        }
        const TBandKind kind = owner->band->kind;
        a.ahead = kind == TBandKind::GroupHeader || kind == TBandKind::DataHeader || kind == TBandKind::ReportTitle;
        if (a.scope == Scope::Report && owner->subPage >= 0) {
            a.scope = Scope::SubReport;
            a.subPage = owner->subPage;
        }
    }
    node.slot = int(aggregates_.size());
    aggregates_.push_back(std::move(a));
    target->aggregates.push_back(node.slot);
}

QVariant Layout::aggregateValue(const TExprNode &node)
{
    const Aggregate &a = aggregates_[node.slot];
    if (a.ahead && totals_ && std::size_t(node.slot) < totals_->size()) {
        const auto &values = (*totals_)[std::size_t(node.slot)];
        if (a.occurrence >= 0 && std::size_t(a.occurrence) < values.size())
            return values[std::size_t(a.occurrence)];
    }
    if (a.scope == Scope::Page) {
        Aggregate page = a;
        page.reset();
        const int current = int(report_.pages.size()) - 1;
        for (const auto &[p, v] : a.entries)
            if (p == current)
                add(page, v);
        return valueOf(page);
    }
    return valueOf(a);
}

// The datasets an expression reads (their indexes), in the order it names them.
void Layout::dataSetsRead(const TExprNode &node, std::vector<int> &found)
{
    if (node.op == TExprOp::Field) {
        const int ds = findDataSet(node.name);
        if (ds >= 0 && std::find(found.begin(), found.end(), ds) == found.end())
            found.push_back(ds);
    }
    if (node.op != TExprOp::Aggregate)
        for (const auto &arg : node.args)
            if (arg)
                dataSetsRead(*arg, found);
}

// The data band an aggregate without a band name counts: the innermost data band in the
// scope of the band it prints in (a footer's data band and the bands below it; a data band
// itself and those below it; on a page, every data band of it) whose dataset its argument
// reads, else the nearest data band above that scope reading it, else the only data band of
// the report reading it. nullptr when the argument reads no dataset (the band it prints in
// decides); EReportError when no band (or more than one, all outside the scope) prints what
// it reads.
BandInfo *Layout::bandReading(const TExprNode &argument, const QString &function)
{
    std::vector<int> read;
    dataSetsRead(argument, read);
    if (read.empty())
        return nullptr;
    const auto reads = [&](const BandInfo *b) {
        return b->band->isData() && std::find(read.begin(), read.end(), b->dataSet) != read.end();
    };
    BandInfo *const base = defaultTarget(compiling_);
    std::vector<BandInfo *> roots;
    if (base && dataContext(compiling_))
        roots.push_back(base);
    else
        for (BandInfo &b : compiling_ ? bandList(*compiling_) : bands_)
            if (b.band->isData() && !b.owner)
                roots.push_back(&b);
    BandInfo *best = nullptr;
    int bestDepth = -1;
    const std::function<void(BandInfo *, int)> walk = [&](BandInfo *b, int depth) {
        if (reads(b) && depth > bestDepth) {
            best = b;
            bestDepth = depth;
        }
        for (BandInfo *d : b->details)
            walk(d, depth + 1);
    };
    for (BandInfo *root : roots)
        walk(root, 0);
    for (BandInfo *up = base ? dataContext(base->owner) : nullptr; !best && up; up = dataContext(up->owner))
        if (reads(up))
            best = up;
    // Else the one band of the report printing it (on a sub-page, say), when there is one.
    if (!best) {
        int found = 0;
        for (BandInfo *b : allBands())
            if (reads(b) && !found++)
                best = b;
        if (found > 1)
            best = nullptr;
    }
    if (!best)
        throw EReportError(QStringLiteral("%1: ни один бэнд данных здесь не печатает набор данных \"%2\"; "
                                          "назовите бэнд, по которому считать")
                               .arg(function, dataSets_[std::size_t(read.front())].report->UserName()));
    return best;
}

BandInfo *Layout::defaultTarget(BandInfo *band)
{
    std::vector<BandInfo> &list = band ? bandList(*band) : bands_;
    while (band && band->band->kind == TBandKind::Child && band->owner)
        band = band->owner;
    if (band) {
        switch (band->band->kind) {
        case TBandKind::GroupHeader:
        case TBandKind::DataHeader:
        case TBandKind::DataFooter:
            return band->owner;
        case TBandKind::GroupFooter:
            return band->owner ? band->owner->owner : nullptr;
        case TBandKind::MasterData:
        case TBandKind::DetailData:
        case TBandKind::SubDetailData:
            return band;
        default:
            break;
        }
    }
    for (BandInfo &b : list)
        if (b.band->kind == TBandKind::MasterData && b.dataSet >= 0)
            return &b;
    return nullptr;
}

// The one place a row is counted: before its band's texts are built, so they include it.
// A page's values wait for the page the band begins on (stampCounted); in a sub-report they
// belong to the page its band is built on.
void Layout::countRow(BandInfo &band)
{
    if (band.aggregates.empty())
        return;
    if (!strip_ && countedFrom_.empty())
        for (const Aggregate &a : aggregates_)
            countedFrom_.push_back(a.entries.size());
    const int page = strip_ ? int(report_.pages.size()) - 1 : kPagePending;
    for (int slot : band.aggregates) {
        Aggregate &a = aggregates_[slot];
        const QVariant v = a.argument ? evaluateExpressionNode(*a.argument, *this) : QVariant(1);
        if (a.scope == Scope::Page) {
            if (!a.argument || !v.isNull() || a.function == "COUNT")
                a.entries.emplace_back(page, v);
        } else {
            if (!strip_ && std::none_of(uncounted_.begin(), uncounted_.end(),
                                        [slot](const Uncounted &u) { return u.slot == slot; }))
                uncounted_.push_back({slot, a.count, a.sum, a.integral, a.min, a.max});
            add(a, v);
        }
    }
}

void Layout::swapUncounted()
{
    for (Uncounted &u : uncounted_) {
        Aggregate &a = aggregates_[std::size_t(u.slot)];
        std::swap(a.count, u.count);
        std::swap(a.sum, u.sum);
        std::swap(a.integral, u.integral);
        std::swap(a.min, u.min);
        std::swap(a.max, u.max);
    }
}

// The band counted goes on the page: its rows count in that page's totals.
void Layout::stampCounted()
{
    if (strip_)
        return;
    uncounted_.clear();
    if (countedFrom_.empty())
        return;
    const int page = int(report_.pages.size()) - 1;
    for (std::size_t i = 0; i < aggregates_.size() && i < countedFrom_.size(); ++i)
        for (std::size_t e = countedFrom_[i]; e < aggregates_[i].entries.size(); ++e)
            aggregates_[i].entries[e].first = page;
    countedFrom_.clear();
}

// A scope starts: its aggregates count from nothing, for their next occurrence.
void Layout::resetAggregates(Scope scope, const BandInfo *band)
{
    for (Aggregate &a : aggregates_)
        if (a.scope == scope && a.scopeBand == band) {
            if (a.ahead)
                a.occurrence = int(a.finals.size());
            a.reset();
        }
}

// A scope ends: the totals printed ahead of it are recorded for the second pass.
void Layout::recordAggregates(Scope scope, const BandInfo *band)
{
    for (Aggregate &a : aggregates_)
        if (a.ahead && a.scope == scope && a.scopeBand == band)
            a.finals.push_back(valueOf(a));
}

// The totals of a sub-page count each printing of it on their own.
void Layout::resetSubReportAggregates(int subPage)
{
    for (Aggregate &a : aggregates_)
        if (a.scope == Scope::SubReport && a.subPage == subPage) {
            if (a.ahead)
                a.occurrence = int(a.finals.size());
            a.reset();
        }
}

void Layout::recordSubReportAggregates(int subPage)
{
    for (Aggregate &a : aggregates_)
        if (a.ahead && a.scope == Scope::SubReport && a.subPage == subPage)
            a.finals.push_back(valueOf(a));
}

bool Layout::printsPageTotal(const ObjInfo &info) const
{
    bool page = false;
    info.text.forEachAggregate([&](const TExprNode &node) {
        page = page || (node.slot >= 0 && aggregates_[std::size_t(node.slot)].scope == Scope::Page);
    });
    return page;
}

} // namespace layoutdetail
