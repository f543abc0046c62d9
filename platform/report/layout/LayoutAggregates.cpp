#include "LayoutEngine.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "ReportObjects.h"

#include <algorithm>
#include <cmath>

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
    if (a.function == "SUM")
        return a.integral ? QVariant(qint64(std::llround(a.sum))) : QVariant(a.sum);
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
    } else {
        target = defaultTarget(compiling_);
    }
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

void Layout::accumulate(BandInfo &band)
{
    for (int slot : band.aggregates) {
        Aggregate &a = aggregates_[slot];
        const QVariant v = a.argument ? evaluateExpressionNode(*a.argument, *this) : QVariant(1);
        if (a.scope == Scope::Page) {
            if (!a.argument || !v.isNull() || a.function == "COUNT")
                a.entries.emplace_back(int(report_.pages.size()) - 1, v);
        } else {
            add(a, v);
        }
    }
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
