#include "ReportLayout.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "ReportObjects.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr double kEps = 1e-6;

struct DataSetInfo {
    TReportDataSet *report = nullptr;
    TDbDataSet *data = nullptr;
    int row = 0;
};

struct FieldSlot {
    int dataSet = 0;
    int field = 0;
    bool single = false; // a FLOAT column: its value holds 7 significant digits, not 17
    QVariant control;    // a dialog control's property: what the user entered, fixed for the run
};

struct BandInfo;

struct ObjInfo {
    const TReportObject *object = nullptr;
    TReportTextTemplate text;
    TReportTextTemplate bookmark;
    TReportTextTemplate hyperlink;
    QImage picture; // an embedded picture, decoded once
    QString lastText;
    bool hasLast = false;
    // A sub-report: the sub-page it prints, and the data band whose row ties its master
    // bands' links and parameters (nullptr: none).
    int subPage = -1;
    BandInfo *context = nullptr;
};

struct BandInfo {
    const TReportBand *band = nullptr;
    std::vector<ObjInfo> objects;
    std::optional<TExpression> newPageIf;
    std::optional<TExpression> condition; // group header
    int dataSet = -1;
    BandInfo *owner = nullptr;
    std::vector<BandInfo *> details; // data bands below this one
    std::vector<BandInfo *> groups;  // group headers of this data band, outermost first
    BandInfo *dataHeader = nullptr;
    BandInfo *dataFooter = nullptr;
    BandInfo *child = nullptr;
    BandInfo *groupFooter = nullptr;
    std::vector<int> aggregates; // aggregates counting this data band's rows
    // A group header's state while its data band prints.
    QVariant groupValue;
    // The detail rows by the values of the linked fields, built on first use.
    QHash<QString, std::vector<int>> index;
    bool indexed = false;
    std::vector<int> linkFields, masterLinkFields;
    int subPage = -1; // the sub-page the band belongs to; -1: the main page
};

enum class Scope { Report, Group, Page, Data, SubReport };

struct Aggregate {
    QString function;
    const TExprNode *argument = nullptr;
    Scope scope = Scope::Report;
    BandInfo *scopeBand = nullptr;
    int subPage = -1; // scope SubReport: each printing of that sub-page
    int count = 0;
    double sum = 0;
    bool integral = true;
    QVariant min, max;
    std::vector<std::pair<int, QVariant>> entries; // page scope: the page of each value
    // A total printed before its rows (in a group or data header, in the title): the value
    // of each occurrence of its scope, recorded when the scope ends, is printed by the
    // second pass.
    bool ahead = false;
    int occurrence = 0;
    std::vector<QVariant> finals;

    void reset()
    {
        count = 0;
        sum = 0;
        integral = true;
        min = max = QVariant();
    }
};

// A table in a band (a cross table): a page breaks inside it only below a row, and the
// rows that continue get the column headers of their slice again.
struct BuiltTable {
    double top = 0, bottom = 0;               // from the band's top
    std::vector<TCrossTabLayout::Seam> seams; // `at` from the band's top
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
};

// Bands laid out off the page, for a sub-report: objects from the strip's top-left corner.
struct Strip {
    std::vector<TPreparedObject> objects;
    std::vector<double> breaks; // the bottom of each band placed
    double height = 0;
    std::vector<RepeatBlock> repeats;
};

// Where a block that must stay together began: its objects move to the next page with the
// band that does not fit.
struct Mark {
    int page = 0;
    std::size_t object = 0;
    double y = 0;
    std::size_t outline = 0;
    std::vector<std::size_t> entries; // of each aggregate
    int column = 0;
};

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

QString stripBrackets(const QString &text)
{
    const QString s = text.trimmed();
    if (s.startsWith('[') && s.endsWith(']'))
        return s.mid(1, s.size() - 2);
    return s;
}

class Layout : public TExpressionHost {
public:
    // `totalPages` and `totals` are what a first pass found (0 and null for a first pass).
    Layout(const TReportTemplate &templ, const TDataSetLookup &lookup, int totalPages,
           const std::vector<std::vector<QVariant>> *totals, const TLayoutOptions &options)
        : templ_(templ), lookup_(lookup), totalPages_(totalPages), totals_(totals), options_(options)
    {
        compile();
    }

    // Whether a second pass must print what only the first can know.
    bool needsSecondPass() const
    {
        return usesTotalPages_ ||
               std::any_of(aggregates_.begin(), aggregates_.end(), [](const Aggregate &a) { return a.ahead; });
    }
    std::vector<std::vector<QVariant>> totals() const
    {
        std::vector<std::vector<QVariant>> all;
        for (const Aggregate &a : aggregates_)
            all.push_back(a.finals);
        return all;
    }

    TPreparedReport run()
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

    // ---------------------------------------------------------------- expression host

    bool bindField(TExprNode &node) override
    {
        const int ds = findDataSet(node.name);
        if (ds < 0 && bindControl(node))
            return true;
        if (ds < 0) {
            if (node.quoted)
                throw EReportError(QStringLiteral("Неизвестный набор данных \"%1\"").arg(node.name));
            return false;
        }
        TDbDataSet &data = *dataSets_[ds].data;
        const int field = data.FieldIndex(node.field);
        if (field < 0)
            throw EReportError(
                QStringLiteral("Поле \"%1\" не найдено в наборе данных \"%2\"").arg(node.field, node.name));
        // The decimals a value keeps: a NUMERIC field's scale, none for integers.
        const TDbFieldInfo &info = data.Fields(field).Info();
        const bool integer =
            info.sqlType == DbSqlType::Long || info.sqlType == DbSqlType::Short || info.sqlType == DbSqlType::Int64;
        node.scale = info.scale < 0 ? -info.scale : integer ? 0 : -1;
        node.slot = int(fields_.size());
        fields_.push_back({ds, field, info.sqlType == DbSqlType::Float, {}});
        return true;
    }

    void bindAggregate(TExprNode &node) override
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

    QVariant fieldValue(const TExprNode &node) override
    {
        const FieldSlot &f = fields_[node.slot];
        if (f.dataSet < 0)
            return f.control;
        const DataSetInfo &ds = dataSets_[f.dataSet];
        if (ds.row < 0 || ds.row >= ds.data->RowCount())
            return {};
        const QVariant v = ds.data->Value(ds.row, f.field);
        if (f.single && !v.isNull())
            return QString::number(v.toDouble(), 'g', 7).toDouble();
        return v;
    }

    QVariant aggregateValue(const TExprNode &node) override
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

    QVariant variableValue(TReportVariable variable) override
    {
        switch (variable) {
        case TReportVariable::Page:
            return qint64(report_.pages.size());
        case TReportVariable::TotalPages:
            return qint64(std::max<int>(totalPages_, int(report_.pages.size())));
        case TReportVariable::Line:
            return qint64(line_);
        }
        return {};
    }

private:
    // ---------------------------------------------------------------- compiling

    // A dialog control's property (Edit1.Text): false when no control has the node's name.
    bool bindControl(TExprNode &node)
    {
        const TDialogControl *control = templ_.findControl(node.name);
        if (!control)
            return false;
        const QVariant value = dialogControlValue(*control, node.field);
        if (!value.isValid())
            throw EReportError(
                QStringLiteral("Свойство \"%1\" не найдено у элемента диалога \"%2\"").arg(node.field, node.name));
        node.scale = value.typeId() == QMetaType::LongLong ? 0 : -1;
        node.slot = int(fields_.size());
        fields_.push_back({-1, -1, false, value});
        return true;
    }

    int findDataSet(const QString &name)
    {
        for (int i = 0; i < int(dataSets_.size()); ++i)
            if (dataSets_[i].report->UserName().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        TReportDataSet *rds = lookup_ ? lookup_(name) : nullptr;
        if (!rds)
            return -1;
        for (int i = 0; i < int(dataSets_.size()); ++i)
            if (dataSets_[i].report == rds)
                return i;
        dataSets_.push_back({rds, &rds->OpenedDataSet(), 0});
        return int(dataSets_.size()) - 1;
    }

    BandInfo *bandByName(const QString &name)
    {
        for (BandInfo *b : allBands())
            if (!name.isEmpty() && b->band->name.compare(name, Qt::CaseInsensitive) == 0)
                return b;
        return nullptr;
    }

    // The main page's bands, then those of each sub-page.
    std::vector<BandInfo *> allBands()
    {
        std::vector<BandInfo *> all;
        for (BandInfo &b : bands_)
            all.push_back(&b);
        for (auto &list : subBands_)
            for (BandInfo &b : list)
                all.push_back(&b);
        return all;
    }

    std::vector<BandInfo> &bandList(const BandInfo &b) { return b.subPage < 0 ? bands_ : subBands_[std::size_t(b.subPage)]; }

    BandInfo *defaultTarget(BandInfo *band)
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

    // The data band whose row is current while a band prints: itself, or the one it belongs to.
    static BandInfo *dataContext(BandInfo *band)
    {
        while (band && !band->band->isData())
            band = band->band->kind == TBandKind::GroupFooter && band->owner ? band->owner->owner : band->owner;
        return band;
    }

    QString objectName(const TReportBand &band, const TReportObject &o, std::size_t index) const
    {
        if (!o.name.isEmpty())
            return o.name;
        return QStringLiteral("%1, объект %2")
            .arg(band.name.isEmpty() ? bandKindCaption(band.kind) : band.name)
            .arg(index + 1);
    }

    void compile()
    {
        bands_.reserve(templ_.bands.size());
        for (const TReportBand &band : templ_.bands) {
            BandInfo b;
            b.band = &band;
            bands_.push_back(std::move(b));
        }
        subBands_.resize(templ_.subPages.size());
        for (std::size_t i = 0; i < templ_.subPages.size(); ++i) {
            subBands_[i].reserve(templ_.subPages[i].bands.size());
            for (const TReportBand &band : templ_.subPages[i].bands) {
                BandInfo &b = subBands_[i].emplace_back();
                b.band = &band;
                b.subPage = int(i);
            }
        }
        // Relations first: an aggregate's scope depends on them.
        for (BandInfo *info : allBands()) {
            BandInfo &b = *info;
            const TReportBand &band = *b.band;
            if (band.isData() && !band.dataSet.isEmpty()) {
                b.dataSet = findDataSet(band.dataSet);
                if (b.dataSet < 0)
                    throw EReportError(
                        QStringLiteral("Неизвестный набор данных \"%1\" в бэнде %2")
                            .arg(band.dataSet, band.name.isEmpty() ? bandKindCaption(band.kind) : band.name));
            }
            if (band.parent.isEmpty()) {
                if (band.kind == TBandKind::DetailData || band.kind == TBandKind::SubDetailData ||
                    band.kind == TBandKind::GroupHeader || band.kind == TBandKind::GroupFooter ||
                    band.kind == TBandKind::DataHeader || band.kind == TBandKind::DataFooter ||
                    band.kind == TBandKind::Child)
                    b.owner = previousOwner(b);
                if (!b.owner && band.kind != TBandKind::MasterData && band.kind != TBandKind::ReportTitle &&
                    band.kind != TBandKind::ReportSummary && band.kind != TBandKind::PageHeader &&
                    band.kind != TBandKind::PageFooter && band.kind != TBandKind::ColumnHeader)
                    throw EReportError(QStringLiteral("Бэнд %2 (%1) не принадлежит ни одному бэнду")
                                           .arg(bandKindCaption(band.kind), band.name));
            } else {
                b.owner = bandByName(band.parent);
                if (!b.owner || b.owner == &b || b.owner->subPage != b.subPage)
                    throw EReportError(
                        QStringLiteral("Бэнд %1: нет бэнда \"%2\", которому он принадлежит")
                            .arg(band.name.isEmpty() ? bandKindCaption(band.kind) : band.name, band.parent));
            }
            if (!b.owner)
                continue;
            if (!belongsTo(band.kind, b.owner->band->kind))
                throw EReportError(QStringLiteral("Бэнд %2 (%1) не может принадлежать бэнду %4 (%3)")
                                       .arg(bandKindCaption(band.kind), band.name, bandKindCaption(b.owner->band->kind),
                                            b.owner->band->name));
            switch (band.kind) {
            case TBandKind::DetailData:
            case TBandKind::SubDetailData:
            case TBandKind::MasterData:
                b.owner->details.push_back(&b);
                break;
            case TBandKind::GroupHeader:
                b.owner->groups.push_back(&b);
                break;
            case TBandKind::GroupFooter:
                b.owner->groupFooter = &b;
                break;
            case TBandKind::DataHeader:
                b.owner->dataHeader = &b;
                break;
            case TBandKind::DataFooter:
                b.owner->dataFooter = &b;
                break;
            case TBandKind::Child:
                b.owner->child = &b;
                break;
            default:
                break;
            }
        }
        for (BandInfo *info : allBands()) {
            BandInfo &b = *info;
            compiling_ = &b;
            const TReportBand &band = *b.band;
            const QString bandName = band.name.isEmpty() ? bandKindCaption(band.kind) : band.name;
            if (!band.condition.trimmed().isEmpty())
                b.condition = compileExpression(band.condition, bandName + ", условие");
            if (!band.newPageCondition.trimmed().isEmpty())
                b.newPageIf = compileExpression(band.newPageCondition, bandName + ", новая страница");
            for (std::size_t i = 0; i < band.objects.size(); ++i) {
                const TReportObject &o = band.objects[i];
                ObjInfo info;
                info.object = &o;
                const QString name = objectName(band, o, i);
                if (o.kind != TObjectKind::CrossTab && o.kind != TObjectKind::Chart && o.kind != TObjectKind::SubReport)
                    info.text = TReportTextTemplate::compile(o.text, *this, name);
                if (!o.bookmark.isEmpty())
                    info.bookmark = TReportTextTemplate::compile(o.bookmark, *this, name);
                if (!o.hyperlink.isEmpty())
                    info.hyperlink = TReportTextTemplate::compile(o.hyperlink, *this, name);
                if (o.kind == TObjectKind::Picture && !o.picture.isEmpty())
                    info.picture = QImage::fromData(o.picture);
                if (info.text.usesVariable(TReportVariable::TotalPages))
                    usesTotalPages_ = true;
                if (o.kind == TObjectKind::SubReport)
                    bindSubReport(info, b, name);
                b.objects.push_back(std::move(info));
            }
        }
        compiling_ = nullptr;
    }

    // Whether a band of one kind may belong to a band of the other.
    static bool belongsTo(TBandKind kind, TBandKind owner)
    {
        const bool data =
            owner == TBandKind::MasterData || owner == TBandKind::DetailData || owner == TBandKind::SubDetailData;
        switch (kind) {
        case TBandKind::MasterData:
        case TBandKind::DetailData:
        case TBandKind::SubDetailData:
        case TBandKind::GroupHeader:
        case TBandKind::DataHeader:
        case TBandKind::DataFooter:
            return data;
        case TBandKind::GroupFooter:
            return owner == TBandKind::GroupHeader;
        case TBandKind::Child:
            return true;
        default:
            return false;
        }
    }

    // A band of a kind that belongs to another, with no parent named: the nearest fitting
    // band above it.
    BandInfo *previousOwner(BandInfo &b)
    {
        const TBandKind kind = b.band->kind;
        std::vector<BandInfo> &list = bandList(b); // the bands of its own page
        for (auto it = std::make_reverse_iterator(list.begin() + (&b - list.data())); it != list.rend(); ++it) {
            const TBandKind k = it->band->kind;
            switch (kind) {
            case TBandKind::DetailData:
                if (k == TBandKind::MasterData)
                    return &*it;
                break;
            case TBandKind::SubDetailData:
                if (k == TBandKind::DetailData)
                    return &*it;
                break;
            case TBandKind::GroupFooter:
                if (k == TBandKind::GroupHeader && !it->groupFooter)
                    return &*it;
                break;
            case TBandKind::Child:
                return &*it;
            default: // group headers, data headers and footers: the next data band below
                break;
            }
        }
        if (kind == TBandKind::GroupHeader || kind == TBandKind::DataHeader || kind == TBandKind::DataFooter) {
            const bool below = kind != TBandKind::DataFooter;
            if (below) {
                for (auto it = list.begin() + (&b - list.data()) + 1; it != list.end(); ++it)
                    if (it->band->isData())
                        return &*it;
            } else {
                for (auto it = std::make_reverse_iterator(list.begin() + (&b - list.data())); it != list.rend();
                     ++it)
                    if (it->band->isData())
                        return &*it;
            }
        }
        return nullptr;
    }

    TExpression compileExpression(const QString &text, const QString &what)
    {
        const QString source = stripBrackets(text);
        try {
            TExpression e = TExpression::parse(source);
            if (!e.bind(*this))
                throw EReportError(QStringLiteral("называет то, чего нет в отчёте"));
            return e;
        } catch (const EReportError &e) {
            throw EReportError(QStringLiteral("%1: ошибка в выражении [%2]: %3").arg(what, source, e.Message()));
        }
    }

    // A sub-report object: the sub-page it prints and the data band whose row it follows.
    void bindSubReport(ObjInfo &info, BandInfo &band, const QString &name)
    {
        const QString &page = info.object->subPage;
        for (std::size_t i = 0; i < templ_.subPages.size(); ++i)
            if (!page.isEmpty() && templ_.subPages[i].name.compare(page, Qt::CaseInsensitive) == 0)
                info.subPage = int(i);
        if (info.subPage < 0)
            throw EReportError(QStringLiteral("%1: нет подстраницы \"%2\"").arg(name, page));
        info.context = dataContext(&band);
    }

    // ---------------------------------------------------------------- aggregates

    static void add(Aggregate &a, const QVariant &v)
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

    static QVariant valueOf(const Aggregate &a)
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

    void accumulate(BandInfo &band)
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
    void resetAggregates(Scope scope, const BandInfo *band)
    {
        for (Aggregate &a : aggregates_)
            if (a.scope == scope && a.scopeBand == band) {
                if (a.ahead)
                    a.occurrence = int(a.finals.size());
                a.reset();
            }
    }

    // A scope ends: the totals printed ahead of it are recorded for the second pass.
    void recordAggregates(Scope scope, const BandInfo *band)
    {
        for (Aggregate &a : aggregates_)
            if (a.ahead && a.scope == scope && a.scopeBand == band)
                a.finals.push_back(valueOf(a));
    }

    // The totals of a sub-page count each printing of it on their own.
    void resetSubReportAggregates(int subPage)
    {
        for (Aggregate &a : aggregates_)
            if (a.scope == Scope::SubReport && a.subPage == subPage) {
                if (a.ahead)
                    a.occurrence = int(a.finals.size());
                a.reset();
            }
    }
    void recordSubReportAggregates(int subPage)
    {
        for (Aggregate &a : aggregates_)
            if (a.ahead && a.scope == Scope::SubReport && a.subPage == subPage)
                a.finals.push_back(valueOf(a));
    }

    // ---------------------------------------------------------------- data

    std::vector<int> allRows(const BandInfo &b)
    {
        if (b.dataSet < 0)
            return {-1}; // printed once
        const int n = dataSets_[b.dataSet].data->RowCount();
        std::vector<int> rows(n);
        for (int i = 0; i < n; ++i)
            rows[i] = i;
        return rows;
    }

    std::vector<int> detailRows(BandInfo &d, BandInfo &master)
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

    void setRow(const BandInfo &b, int row)
    {
        if (b.dataSet >= 0 && row >= 0)
            dataSets_[b.dataSet].row = row;
    }

    void runData(BandInfo &b, const std::vector<int> &rows)
    {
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
            printBand(b, true);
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

    void openGroup(BandInfo &g, const QVariant &value, int level, bool first)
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

    void closeGroups(BandInfo &b, std::size_t from)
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

    // ---------------------------------------------------------------- building a band

    TPreparedObject textObject(ObjInfo &info, double &grow)
    {
        const TReportObject &o = *info.object;
        TPreparedObject p = preparedOf(o, TPreparedKind::Text);
        p.format = o.format;
        const auto result = info.text.evaluate(*this, o.format);
        p.text = result.text;
        p.value = result.value;
        if (result.decimals >= 0 && p.format.kind == TFormatKind::Auto)
            p.format.decimals = result.decimals;
        if (o.hideZero && isReportNumber(result.value) && result.value.toDouble() == 0) {
            p.text.clear();
            p.value = QVariant();
        }
        if (o.suppressRepeated) {
            if (info.hasLast && info.lastText == p.text) {
                p.text.clear();
                p.value = QVariant();
            } else {
                info.lastText = p.text;
                info.hasLast = true;
            }
        }
        const bool rotated = o.style.rotation == 90 || o.style.rotation == 270;
        const double across = (rotated ? o.rect.height() : o.rect.width()) - 2 * kTextPadding;
        p.lineHeight = reportLineHeight(o.style.font);
        p.lines = p.text.isEmpty() ? QStringList() : wrapReportText(p.text, o.style.font, across, o.style.wordWrap);
        if (o.stretch && !rotated) {
            const double needed = double(p.lines.size()) * p.lineHeight + 2 * kTextPadding;
            if (needed > p.rect.height() + kEps) {
                grow = needed - p.rect.height();
                p.rect.setHeight(needed);
            }
        } else if (o.stretch && !p.text.isEmpty()) {
            // A turned text runs along the height: it grows to hold its longest line whole,
            // broken only where the text breaks its lines.
            p.lines = wrapReportText(p.text, o.style.font, across, false);
            double run = 0;
            for (const QString &line : p.lines)
                run = std::max(run, reportTextWidth(line, o.style.font));
            const double needed = run + 2 * kTextPadding;
            if (needed > p.rect.height() + kEps) {
                grow = needed - p.rect.height();
                p.rect.setHeight(needed);
            }
        }
        return p;
    }

    // A prepared object of the kind at the object's place with its look.
    static TPreparedObject preparedOf(const TReportObject &o, TPreparedKind kind)
    {
        TPreparedObject p;
        p.kind = kind;
        p.rect = o.rect;
        p.style = o.style;
        p.pen = o.pen;
        p.cornerRadius = o.cornerRadius;
        p.keepAspect = o.keepAspect;
        return p;
    }

    Built build(BandInfo &b)
    {
        Built built;
        struct Piece {
            std::size_t first = 0, last = 0; // the prepared objects it made
            double top = 0, bottom = 0;      // the template object's place
            double grow = 0;
            bool stretch = false;       // a stretching text
            int table = -1;             // the table it made
            std::vector<double> breaks; // a sub-report: between its bands
            std::vector<Continuation> continuations;
        };
        std::vector<Piece> pieces;
        for (ObjInfo &info : b.objects) {
            const TReportObject &o = *info.object;
            Piece piece;
            piece.first = built.objects.size();
            piece.top = o.rect.top();
            piece.bottom = o.rect.bottom();
            built.firstOf.push_back(piece.first);
            switch (o.kind) {
            case TObjectKind::Text:
                built.objects.push_back(textObject(info, piece.grow));
                piece.stretch = o.stretch;
                break;
            case TObjectKind::Line:
                built.objects.push_back(preparedOf(o, TPreparedKind::Line));
                break;
            case TObjectKind::Rect:
                built.objects.push_back(preparedOf(o, TPreparedKind::Rect));
                break;
            case TObjectKind::Picture: {
                TPreparedObject p = preparedOf(o, TPreparedKind::Picture);
                if (!info.picture.isNull()) {
                    p.image = info.picture;
                } else if (!info.text.isConstant()) {
                    const auto r = info.text.evaluate(*this, TDisplayFormat());
                    const QVariant v = r.value;
                    p.image = QImage::fromData(v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                                                   : v.toString().toLatin1());
                }
                built.objects.push_back(std::move(p));
                break;
            }
            case TObjectKind::CheckBox: {
                TPreparedObject p = preparedOf(o, TPreparedKind::CheckBox);
                const auto r = info.text.evaluate(*this, TDisplayFormat());
                p.checked = r.value.isValid() ? reportValueTrue(r.value) : reportValueTrue(r.text);
                p.value = p.checked;
                built.objects.push_back(std::move(p));
                break;
            }
            case TObjectKind::CrossTab: {
                const int ds = findDataSet(o.crossTab.dataSet);
                if (ds < 0)
                    throw EReportError(
                        QStringLiteral("%1: неизвестный набор данных \"%2\"").arg(o.name, o.crossTab.dataSet));
                // As wide as the page, column or sub-report lets it; the columns beyond go to
                // further slices.
                const double width = std::max(bandWidth(b) - o.rect.left(), 1.0);
                TCrossTabLayout table = layOutCrossTab(o, *dataSets_[ds].data, width);
                for (TPreparedObject &p : table.objects) {
                    p.rect.translate(o.rect.topLeft());
                    built.objects.push_back(std::move(p));
                }
                BuiltTable placed{o.rect.top(), o.rect.top() + table.height, std::move(table.seams),
                                  std::move(table.headers), table.headerHeight};
                for (auto &seam : placed.seams)
                    seam.at += o.rect.top();
                for (auto &header : placed.headers)
                    for (TPreparedObject &p : header)
                        p.rect.translate(o.rect.left(), 0);
                piece.table = int(built.tables.size());
                built.tables.push_back(std::move(placed));
                piece.grow = std::max(0.0, o.rect.top() + table.height - o.rect.bottom());
                break;
            }
            case TObjectKind::SubReport: {
                Strip strip = runSubReport(info, o.rect.width());
                for (TPreparedObject &p : strip.objects) {
                    p.rect.translate(o.rect.topLeft());
                    built.objects.push_back(std::move(p));
                }
                for (double at : strip.breaks)
                    piece.breaks.push_back(o.rect.top() + at);
                piece.grow = std::max(0.0, o.rect.top() + strip.height - o.rect.bottom());
                built.flows = true;
                Continuation c{o.rect.left(), o.rect.right(), o.rect.top(), o.rect.top() + strip.height, {}};
                for (RepeatBlock &r : strip.repeats) {
                    r.from += o.rect.top();
                    r.to += o.rect.top();
                    for (TPreparedObject &p : r.objects)
                        p.rect.translate(o.rect.left(), 0);
                    c.repeats.push_back(std::move(r));
                }
                piece.continuations.push_back(std::move(c));
                break;
            }
            case TObjectKind::Chart: {
                const int ds = findDataSet(o.chart.dataSet);
                if (ds < 0)
                    throw EReportError(
                        QStringLiteral("%1: неизвестный набор данных \"%2\"").arg(o.name, o.chart.dataSet));
                TPreparedObject p = preparedOf(o, TPreparedKind::Drawing);
                p.drawing = drawChart(o, *dataSets_[ds].data);
                built.objects.push_back(std::move(p));
                break;
            }
            }
            piece.last = built.objects.size();
            if (!o.bookmark.isEmpty())
                for (std::size_t i = piece.first; i < piece.last; ++i)
                    built.objects[i].bookmark = info.bookmark.evaluate(*this, TDisplayFormat()).text;
            if (!o.hyperlink.isEmpty())
                for (std::size_t i = piece.first; i < piece.last; ++i)
                    built.objects[i].hyperlink = info.hyperlink.evaluate(*this, TDisplayFormat()).text;
            pieces.push_back(piece);
        }
        // Stretching texts side by side (the same top and bottom: the cells of a table row)
        // grow to the tallest of them, so their frames line up.
        for (Piece &piece : pieces) {
            if (!piece.stretch)
                continue;
            double tallest = piece.grow;
            for (const Piece &other : pieces)
                if (other.stretch && std::abs(other.top - piece.top) < kEps &&
                    std::abs(other.bottom - piece.bottom) < kEps)
                    tallest = std::max(tallest, other.grow);
            if (tallest > piece.grow) {
                built.objects[piece.first].rect.setHeight(piece.bottom - piece.top + tallest);
                piece.grow = tallest;
            }
        }
        // Objects below a grown one move down by its growth.
        double maxGrow = 0;
        for (const Piece &piece : pieces) {
            double shift = 0;
            for (const Piece &other : pieces)
                if (other.grow > 0 && other.bottom <= piece.top + kEps)
                    shift = std::max(shift, other.grow);
            if (shift > 0) {
                for (std::size_t i = piece.first; i < piece.last; ++i)
                    built.objects[i].rect.translate(0, shift);
                if (piece.table >= 0)
                    built.tables[std::size_t(piece.table)].shift(shift);
            }
            for (double at : piece.breaks)
                built.breaks.push_back(at + shift);
            for (Continuation c : piece.continuations) {
                c.top += shift;
                c.bottom += shift;
                for (RepeatBlock &r : c.repeats) {
                    r.from += shift;
                    r.to += shift;
                }
                built.continuations.push_back(std::move(c));
            }
            maxGrow = std::max(maxGrow, shift + piece.grow);
        }
        built.height = b.band->height + maxGrow;
        for (const auto &p : built.objects)
            built.height = std::max(built.height, p.rect.bottom());
        return built;
    }

    // ---------------------------------------------------------------- pages

    double bodyBottom() const { return templ_.page.height - templ_.page.marginBottom - footerHeight(); }

    double footerHeight() const
    {
        double h = 0;
        const bool first = report_.pages.size() == 1;
        for (const BandInfo &b : bands_)
            if (b.band->kind == TBandKind::PageFooter && (!first || b.band->printOnFirstPage))
                h += b.band->height;
        return h;
    }

    Mark mark() const
    {
        Mark m{int(report_.pages.size()) - 1, report_.pages.back().objects.size(), y_, report_.outline.size(), {},
               column_};
        for (const Aggregate &a : aggregates_)
            m.entries.push_back(a.entries.size());
        return m;
    }

    void startPage()
    {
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
        // Page-scope values of pages done are no longer needed.
        const int current = int(report_.pages.size()) - 1;
        for (Aggregate &a : aggregates_)
            if (a.scope == Scope::Page)
                a.entries.erase(std::remove_if(a.entries.begin(), a.entries.end(),
                                               [current](const auto &e) { return e.first < current; }),
                                a.entries.end());
        for (ObjInfo *o : suppressing())
            o->hasLast = false;
        // The title belongs to the first page's content: what follows it may move to the
        // next page; the headers repeated on every page may not.
        double titleTop = -1;
        // The headers that follow the title on the first page.
        double pageHeaders = 0, columnHeaders = 0;
        for (const BandInfo &b : bands_) {
            if (b.band->kind == TBandKind::PageHeader && b.band->printOnFirstPage)
                pageHeaders += b.band->height;
            if (b.band->kind == TBandKind::ColumnHeader)
                columnHeaders += b.band->height;
        }
        if (first)
            for (BandInfo &b : bands_)
                if (b.band->kind == TBandKind::ReportTitle && !b.band->afterPageHeader && !b.owner) {
                    titleTop = titleTop < 0 ? y_ : titleTop;
                    printTitle(b, pageHeaders + columnHeaders);
                }
        headers_.clear();
        for (BandInfo &b : bands_)
            if (b.band->kind == TBandKind::PageHeader && (!first || b.band->printOnFirstPage)) {
                const std::size_t start = report_.pages.back().objects.size();
                printFixed(b, true);
                headers_.push_back({&b, start, report_.pages.back().objects.size()});
                markBand(start, TPreparedBand::PageHeader);
            }
        if (first)
            for (BandInfo &b : bands_)
                if (b.band->kind == TBandKind::ReportTitle && b.band->afterPageHeader && !b.owner) {
                    titleTop = titleTop < 0 ? y_ : titleTop;
                    printTitle(b, columnHeaders);
                }
        columnTop_ = y_;
        for (BandInfo &b : bands_)
            if (b.band->kind == TBandKind::ColumnHeader)
                printFixed(b, true);
        for (BandInfo *b : repeating_)
            printFixed(*b);
        bodyTop_ = titleTop >= 0 ? titleTop : y_;
    }

    std::vector<ObjInfo *> suppressing()
    {
        std::vector<ObjInfo *> list;
        for (BandInfo *b : allBands())
            for (ObjInfo &o : b->objects)
                if (o.object->suppressRepeated)
                    list.push_back(&o);
        return list;
    }

    void endPage(bool last)
    {
        fillPageTotals();
        const bool first = report_.pages.size() == 1;
        y_ = bodyBottom();
        x_ = 0;
        for (BandInfo &b : bands_)
            if (b.band->kind == TBandKind::PageFooter && (!first || b.band->printOnFirstPage) &&
                (!last || b.band->printOnLastPage)) {
                const std::size_t start = report_.pages.back().objects.size();
                Built built = build(b);
                append(built, b.band->height);
                markBand(start, TPreparedBand::PageFooter);
            }
        // A page header that is not for the last page leaves it (its place stays empty).
        if (last && report_.pages.size() > 1) {
            auto &objects = report_.pages.back().objects;
            for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
                if (!it->band->band->printOnLastPage)
                    objects.erase(objects.begin() + std::ptrdiff_t(it->start),
                                  objects.begin() + std::ptrdiff_t(it->end));
        }
    }

    // The objects of the current page from `start` on were printed by a band of this kind.
    void markBand(std::size_t start, TPreparedBand band)
    {
        auto &objects = report_.pages.back().objects;
        for (std::size_t i = start; i < objects.size(); ++i)
            objects[i].band = band;
    }

    void newPage()
    {
        endPage(false);
        startPage();
    }

    void finish()
    {
        endPage(true);
        recordAggregates(Scope::Report, nullptr);
    }

    // ---------------------------------------------------------------- columns

    int pageColumns() const { return columnsOn_ ? std::max(1, templ_.page.columns) : 1; }
    bool lastColumn() const { return column_ + 1 >= pageColumns(); }

    // The width bands flow in: a column of the page, or a sub-report's rectangle.
    double flowWidth() const
    {
        return strip_ ? stripWidth_ : columnsOn_ ? templ_.page.columnSpan() : templ_.page.contentWidth();
    }

    // The width a band's objects have from its left edge: the page's for the title, the page
    // headers and footers and the summary, a column's for the body, a sub-report's in one.
    double bandWidth(const BandInfo &b) const
    {
        if (strip_)
            return stripWidth_;
        const BandInfo *root = &b;
        while (root->band->kind == TBandKind::Child && root->owner)
            root = root->owner;
        const TBandKind k = root->band->kind;
        const bool spans = k == TBandKind::ReportTitle || k == TBandKind::PageHeader ||
                           k == TBandKind::PageFooter || k == TBandKind::ReportSummary;
        return spans ? templ_.page.contentWidth() : flowWidth();
    }

    // Where the body goes on when a band does not fit: the top of the next column (below the
    // column header, with the data headers that repeat), else the next page.
    void nextColumn()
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
        for (BandInfo &b : bands_)
            if (b.band->kind == TBandKind::ColumnHeader)
                printFixed(b, true);
        for (BandInfo *b : repeating_)
            printFixed(*b);
        bodyTop_ = y_;
    }

    // The data is done: what follows spans the page, below the longest column.
    void endColumns()
    {
        if (!columnsOn_)
            return;
        y_ = std::max(y_, columnsBottom_);
        x_ = 0;
        column_ = 0;
        columnsOn_ = false;
    }

    // A data band printing its records across: the line being filled.
    struct Across {
        Built line;
        std::vector<std::pair<int, int>> rows; // each record's row and line number
        std::vector<std::size_t> entries;      // of each aggregate, when the line began
    };

    // One record of a band printed across: its cell (its child bands below it) takes the next
    // place in the line; a full line prints.
    void addAcross(BandInfo &b, Across &line, int row)
    {
        if (line.rows.empty()) {
            line.entries.clear();
            for (const Aggregate &a : aggregates_)
                line.entries.push_back(a.entries.size());
        }
        // Records that do not fit the band as set close up rather than overlap its edge.
        const auto [width, gap] = b.band->acrossPlace(flowWidth());
        const double left = double(line.rows.size()) * (width + gap);
        double top = 0;
        for (BandInfo *part = &b; part; part = part->child) {
            Built cell = build(*part);
            for (TPreparedObject &p : cell.objects) {
                p.rect.translate(left, top);
                line.line.objects.push_back(std::move(p));
            }
            for (double at : cell.breaks)
                line.line.breaks.push_back(top + at);
            line.line.flows = line.line.flows || cell.flows;
            top += cell.height;
        }
        accumulate(b);
        line.line.height = std::max(line.line.height, top);
        line.rows.emplace_back(row, line_);
        if (int(line.rows.size()) >= b.band->columns)
            printAcross(b, line);
    }

    // Prints the line of records filled so far, then the detail bands of each record in turn.
    void printAcross(BandInfo &b, Across &line)
    {
        if (line.rows.empty())
            return;
        setRow(b, line.rows.front().first);
        breakBefore(b);
        // The values the line counted belong to the page it begins on.
        if (!strip_)
            stampFrom_ = line.entries;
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

    // Where to cut a band that continues on the next page, at most `room` from its top: at
    // the lowest break between a sub-report's bands that no text crosses and that does not
    // leave a data header alone above it, else at the lowest break, else at `room` itself.
    static double cleanCut(const Built &built, double room)
    {
        double clean = -1, any = -1;
        for (double at : built.breaks) {
            // A cut leaving no more above it than the headers it repeats gains nothing.
            if (at > room + kEps || at <= repeatHeight(built, at) + kEps)
                continue;
            any = std::max(any, at);
            const bool crossed =
                std::any_of(built.objects.begin(), built.objects.end(), [at](const TPreparedObject &p) {
                    return p.kind == TPreparedKind::Text && p.rect.top() < at - kEps && p.rect.bottom() > at + kEps;
                });
            const bool orphan =
                std::any_of(built.continuations.begin(), built.continuations.end(), [at](const Continuation &c) {
                    return std::any_of(c.repeats.begin(), c.repeats.end(), [at](const RepeatBlock &r) {
                        return r.band && std::abs(r.from - at) < kEps;
                    });
                });
            if (!crossed && !orphan)
                clean = std::max(clean, at);
        }
        return clean > 0 ? clean : any > 0 ? any : room;
    }

    // ---------------------------------------------------------------- sub-reports

    // Lays a sub-report's sub-page out in a strip `width` wide: its title, page and column
    // headers, its master bands (those with links or parameters tied to the row of the data
    // band the object prints in), its summary and page footer. Every dataset's current row
    // is kept.
    Strip runSubReport(const ObjInfo &info, double width)
    {
        const int sub = info.subPage;
        if (std::find(activeSubPages_.begin(), activeSubPages_.end(), sub) != activeSubPages_.end())
            throw EReportError(QStringLiteral("Подстраница \"%1\" печатает сама себя")
                                   .arg(templ_.subPages[std::size_t(sub)].name));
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
    void beginRepeat(std::size_t first, double top, const BandInfo *band)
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
    void endRepeat(const BandInfo *band, Strip *strip = nullptr)
    {
        if (!strip)
            strip = strip_;
        if (!strip)
            return;
        for (RepeatBlock &r : strip->repeats)
            if (r.band == band && r.to < 0)
                r.to = band ? y_ : std::numeric_limits<double>::max();
    }

    // A band at the top of a page: the title, headers; it is cut where the page ends. The
    // texts of a page's headers that print the page's totals are filled when it is done.
    void printFixed(BandInfo &b, bool pageHeader = false)
    {
        Built built = build(b);
        if (pageHeader)
            for (std::size_t i = 0; i < b.objects.size(); ++i)
                if (b.objects[i].object->kind == TObjectKind::Text && printsPageTotal(b.objects[i]))
                    pageTotals_.push_back({&b.objects[i], report_.pages.back().objects.size() + built.firstOf[i],
                                           currentRows()});
        append(built, built.height);
        if (b.child)
            printFixed(*b.child, pageHeader);
    }

    // The report title, `below` mm above the headers that follow it on the first page. A
    // title holding a table that does not fit there keeps the rows that fit; the rest (and
    // every title band after it) goes on in the body once the page's headers are printed.
    void printTitle(BandInfo &b, double below)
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

    bool printsPageTotal(const ObjInfo &info) const
    {
        bool page = false;
        info.text.forEachAggregate([&](const TExprNode &node) {
            page = page || (node.slot >= 0 && aggregates_[std::size_t(node.slot)].scope == Scope::Page);
        });
        return page;
    }

    std::vector<int> currentRows() const
    {
        std::vector<int> rows;
        for (const DataSetInfo &ds : dataSets_)
            rows.push_back(ds.row);
        return rows;
    }

    void setRows(const std::vector<int> &rows)
    {
        for (std::size_t i = 0; i < rows.size() && i < dataSets_.size(); ++i)
            dataSets_[i].row = rows[i];
    }

    // The page is done: its totals are known. The texts printing them at its top are laid
    // out again with their final values (the fields in them as they were when the page
    // began), in the place they were given.
    void fillPageTotals()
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
    void append(Built &built, double height)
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
        for (TPreparedObject &p : built.objects) {
            p.rect.translate(templ_.page.marginLeft + x_, y_);
            cutLines(p);
            if (!p.bookmark.isEmpty())
                report_.outline.push_back({p.bookmark, int(report_.pages.size()) - 1, p.rect.top(), 0});
            objects.push_back(std::move(p));
        }
        y_ += height;
    }

    // Lines that do not fit the object's rectangle are cut.
    static void cutLines(TPreparedObject &p)
    {
        if (p.kind != TPreparedKind::Text || p.lines.isEmpty() || p.lineHeight <= 0)
            return;
        const bool rotated = p.style.rotation == 90 || p.style.rotation == 270;
        const double room = (rotated ? p.rect.width() : p.rect.height()) - 2 * kTextPadding;
        const int fit = std::max(0, int(std::floor(room / p.lineHeight + 0.25)));
        if (p.lines.size() > fit) {
            p.lines = p.lines.mid(0, std::max(fit, 1));
            p.clipped = true;
        }
    }

    // Prints a band in the body of the page (with its child band after it).
    // `counts`: the band's row counts in the aggregates, as its first piece is placed (a page
    // total is filled when its page ends, and the row may go on over the next pages).
    void printBand(BandInfo &b, bool counts = false)
    {
        const TReportBand &band = *b.band;
        breakBefore(b);
        const bool keepNext = band.keepWithNext && !keep_ && !strip_;
        if (keepNext)
            keep_ = mark();
        Built built = build(b);
        // Bands printed while this one is placed (the headers of a new page and what they
        // hold) count their own rows, not this one's.
        BandInfo *const outer = std::exchange(counting_, counts ? &b : nullptr);
        place(built, band.allowSplit || built.flows);
        counting_ = outer;
        if (!keepNext && keep_ && !keepGroup_ && band.kind != TBandKind::Child && !strip_)
            keep_.reset();
        if (b.child)
            printBand(*b.child);
    }

    // A new page before the band when it asks for one and the page holds something already.
    void breakBefore(BandInfo &b)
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
    void place(Built &built, bool allowSplit)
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
        if (y_ + built.height > bodyBottom() + kEps && y_ > bodyTop_ + kEps) {
            // A band that may split starts here when a little of it fits; any other moves on.
            // A band holding a table starts here when the table's first rows fit; one holding
            // a sub-report when its first bands do.
            const double room = bodyBottom() - y_;
            const double at = cutAt(built, room, allowSplit);
            if ((!allowSplit && built.tables.empty()) || room < 2 || at <= kEps || (built.tables.empty() && at < 2))
                breakPage();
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
                    continue;
                }
                at = cut;
            }
            // A cut that would carry no less than it leaves (headers taller than what is
            // left above them) carries no headers: the band always gets shorter.
            Built rest = split(built, at, bodyBottom() - bodyTop_, at > repeatHeight(built, at) + kEps);
            beginPlacing();
            append(built, at);
            nextColumn();
            built = std::move(rest);
        }
        lastPage_ = int(report_.pages.size()) - 1;
        lastTop_ = y_;
        beginPlacing();
        append(built, built.height);
    }

    // The first piece of a band goes on the page: the row it prints counts there.
    void beginPlacing()
    {
        if (BandInfo *b = std::exchange(counting_, nullptr))
            accumulate(*b);
        if (!strip_ && !stampFrom_.empty()) {
            const int page = int(report_.pages.size()) - 1;
            for (std::size_t i = 0; i < aggregates_.size() && i < stampFrom_.size(); ++i)
                for (std::size_t e = stampFrom_[i]; e < aggregates_[i].entries.size(); ++e)
                    aggregates_[i].entries[e].first = page;
            stampFrom_.clear();
        }
    }

    // A page break before a band that does not fit: a block kept together moves along.
    void breakPage()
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
        y_ = m.y;
        nextColumn();
        const double dy = y_ - m.y, dx = x_ - oldX;
        for (TOutlineItem &item : outline) {
            item.page = page;
            item.top += dy;
            report_.outline.push_back(item);
        }
        auto &objects = report_.pages.back().objects;
        for (TPreparedObject &p : moved) {
            p.rect.translate(dx, dy);
            objects.push_back(std::move(p));
        }
        y_ += height;
    }

    // Where a band may break at or above `cut` (mm from its top): anywhere when it may split,
    // but inside a table only below one of its rows (or above the table); only below a
    // table's row when the band may not split. 0: nowhere.
    static double breakAt(const Built &built, double cut, bool anywhere)
    {
        double at = anywhere ? cut : 0;
        for (const BuiltTable &t : built.tables) {
            if (anywhere && !(t.top + kEps < cut && cut < t.bottom - kEps))
                continue;
            double seam = anywhere ? t.top : 0;
            for (const auto &s : t.seams)
                if (s.at <= cut + kEps)
                    seam = std::max(seam, s.at);
            at = anywhere ? std::min(at, seam) : std::max(at, seam);
        }
        return at;
    }

    // Where a band that does not fit is cut, at most `room` from its top: below a row of the
    // tables it holds, and between the bands of its sub-reports where that does not cut
    // through a table. 0: nowhere.
    static double cutAt(const Built &built, double room, bool allowSplit)
    {
        const double at = built.tables.empty() ? room : breakAt(built, room, allowSplit);
        if (at <= kEps || built.breaks.empty())
            return at;
        const double clean = cleanCut(built, at);
        return built.tables.empty() || breakAt(built, clean, allowSplit) >= clean - kEps ? clean : at;
    }

    // Splits a band at `cut` (mm from its top): what lies above stays in `built`, the rest
    // is returned, moved up to start at 0. A text that straddles the cut keeps the lines
    // that fit and carries the others; other objects straddling it are cut in two, but a
    // picture, check box, drawing or turned text no taller than `whole` moves down whole.
    // A table broken below a row repeats its column headers above the rows that continue;
    // a sub-report cut through repeats its headers when `repeat`.
    static Built split(Built &built, double cut, double whole, bool repeat = true)
    {
        Built rest;
        std::vector<TPreparedObject> keep;
        struct Growth {
            double bottom; // where the text ended, from the band's top
            double by;
        };
        std::vector<Growth> growths;
        std::vector<double> tops; // of the objects carried, from the band's top
        for (TPreparedObject &p : built.objects) {
            if (p.rect.bottom() <= cut + kEps) {
                keep.push_back(std::move(p));
                continue;
            }
            const bool moves = p.kind == TPreparedKind::Picture || p.kind == TPreparedKind::Drawing ||
                               p.kind == TPreparedKind::CheckBox ||
                               (p.kind == TPreparedKind::Text && p.style.rotation != 0);
            if (p.rect.top() >= cut - kEps || (moves && p.rect.height() <= whole + kEps)) {
                tops.push_back(p.rect.top());
                p.rect.translate(0, -std::min(cut, p.rect.top()));
                rest.objects.push_back(std::move(p));
                continue;
            }
            const double top = p.rect.top(), bottom = p.rect.bottom();
            TPreparedObject second = p;
            p.rect.setBottom(cut);
            second.rect = QRectF(p.rect.left(), 0, p.rect.width(), bottom - cut);
            p.style.frame.bottom.visible = false;
            second.style.frame.top.visible = false;
            second.bookmark.clear(); // the outline leads to where the object begins
            if (p.kind == TPreparedKind::Text && p.lineHeight > 0 && p.style.rotation == 0) {
                const int fit = std::max(0, int(std::floor((cut - top - kTextPadding) / p.lineHeight + kEps)));
                second.lines = p.lines.mid(fit);
                p.lines = p.lines.mid(0, fit);
                second.text = second.lines.join('\n');
                p.text = p.lines.join('\n');
                second.value = QVariant();
                p.value = QVariant();
                const double needed = double(second.lines.size()) * second.lineHeight + 2 * kTextPadding;
                if (needed > second.rect.height() + kEps) {
                    growths.push_back({bottom, needed - second.rect.height()});
                    second.rect.setHeight(needed);
                }
            }
            tops.push_back(-1); // a part: never moved by another's growth
            rest.objects.push_back(std::move(second));
            keep.push_back(std::move(p));
        }
        // What remained below the cut keeps its height; an object cut in two takes what the
        // original had below the cut.
        // A carried part that needs more room than its text had left pushes what lay below.
        double grown = 0;
        for (std::size_t i = 0; i < rest.objects.size(); ++i) {
            double by = 0;
            for (const Growth &g : growths)
                if (tops[i] >= g.bottom - kEps)
                    by = std::max(by, g.by);
            rest.objects[i].rect.translate(0, by);
        }
        for (const Growth &g : growths)
            grown = std::max(grown, g.by);
        rest.height = std::max(0.0, built.height - cut) + grown;
        for (const TPreparedObject &p : rest.objects)
            rest.height = std::max(rest.height, p.rect.bottom());
        for (double at : built.breaks)
            if (at > cut + kEps)
                rest.breaks.push_back(at - cut);
        rest.flows = built.flows;
        // The tables that go on: a table broken below a row gets its column headers at the
        // top, and all the rest moves down below them.
        double repeated = 0, skip = 0;
        std::vector<TPreparedObject> headers;
        std::vector<bool> continues;
        for (BuiltTable &t : built.tables) {
            if (t.bottom <= cut + kEps)
                continue;
            if (t.top < cut - kEps) {
                for (const auto &seam : t.seams) {
                    if (std::abs(seam.at - cut) < kEps && seam.header >= 0) {
                        headers.insert(headers.end(), t.headers[std::size_t(seam.header)].begin(),
                                       t.headers[std::size_t(seam.header)].end());
                        repeated = std::max(repeated, t.headerHeight);
                    } else if (std::abs(seam.at - cut) < kEps) {
                        skip = std::max(skip, seam.skip);
                    }
                }
            }
            t.seams.erase(std::remove_if(t.seams.begin(), t.seams.end(),
                                         [cut](const auto &seam) { return seam.at <= cut + kEps; }),
                          t.seams.end());
            continues.push_back(t.top < cut - kEps);
            t.shift(-cut);
            t.top = std::max(0.0, t.top);
            rest.tables.push_back(std::move(t));
        }
        // A gap between slices of a table is left out at the top of the next page, when
        // nothing else lies in it.
        if (skip > 0 && repeated == 0 &&
            std::all_of(rest.objects.begin(), rest.objects.end(),
                        [skip](const TPreparedObject &p) { return p.rect.top() >= skip - kEps; })) {
            for (TPreparedObject &p : rest.objects)
                p.rect.translate(0, -skip);
            for (BuiltTable &t : rest.tables) {
                t.shift(-skip);
                t.top = std::max(0.0, t.top);
            }
            rest.height = std::max(0.0, rest.height - skip);
            for (double &at : rest.breaks)
                at -= skip;
        }
        if (repeated > 0) {
            for (TPreparedObject &p : rest.objects)
                p.rect.translate(0, repeated);
            for (std::size_t i = 0; i < rest.tables.size(); ++i) {
                rest.tables[i].shift(repeated);
                if (continues[i]) // the headers above belong to it
                    rest.tables[i].top = 0;
            }
            rest.objects.insert(rest.objects.begin(), headers.begin(), headers.end());
            rest.height += repeated;
            for (double &at : rest.breaks)
                at += repeated;
        }
        if (repeat)
            repeatHeaders(built, rest, cut);
        built.objects = std::move(keep);
        built.height = cut;
        built.tables.clear();
        built.breaks.clear();
        built.continuations.clear();
        return rest;
    }

    // The blocks of a sub-report's headers that print again when the band is cut at `cut`.
    static std::vector<const RepeatBlock *> activeRepeats(const Continuation &c, double cut)
    {
        std::vector<const RepeatBlock *> blocks;
        if (c.top < cut - kEps && c.bottom > cut + kEps)
            for (const RepeatBlock &r : c.repeats)
                if (r.from <= cut + kEps && r.to > cut + kEps)
                    blocks.push_back(&r);
        return blocks;
    }

    // How much the headers repeated at a cut add to what goes on to the next page.
    static double repeatHeight(const Built &built, double cut)
    {
        double most = 0;
        for (const Continuation &c : built.continuations) {
            double height = 0;
            for (const RepeatBlock *r : activeRepeats(c, cut))
                height += r->height;
            most = std::max(most, height);
        }
        return most;
    }

    // A band cut through its sub-reports: each one that continues on the next page starts
    // there with its headers again; what lies in its columns or below it moves down to make
    // room for them.
    static void repeatHeaders(const Built &built, Built &rest, double cut)
    {
        struct Insert {
            const Continuation *c;
            std::vector<const RepeatBlock *> blocks;
            double height = 0;
        };
        std::vector<Insert> inserts;
        for (const Continuation &c : built.continuations) {
            if (c.top >= cut - kEps || c.bottom <= cut + kEps) {
                if (c.top >= cut - kEps) // below the cut as a whole: carried as it is
                    rest.continuations.push_back(moved(c, -cut));
                continue;
            }
            Insert in{&c, activeRepeats(c, cut), 0};
            for (const RepeatBlock *r : in.blocks)
                in.height += r->height;
            inserts.push_back(in);
        }
        double most = 0;
        for (TPreparedObject &p : rest.objects) {
            double by = 0;
            for (const Insert &in : inserts)
                if ((p.rect.left() >= in.c->left - kEps && p.rect.left() < in.c->right - kEps) ||
                    p.rect.top() >= in.c->bottom - cut - kEps)
                    by = std::max(by, in.height);
            p.rect.translate(0, by);
        }
        std::vector<TPreparedObject> headers;
        for (const Insert &in : inserts) {
            double y = 0;
            for (const RepeatBlock *r : in.blocks) {
                for (TPreparedObject p : r->objects) {
                    p.rect.translate(0, y);
                    headers.push_back(std::move(p));
                }
                y += r->height;
            }
            Continuation c = moved(*in.c, in.height - cut);
            c.top = 0;
            rest.continuations.push_back(std::move(c));
            most = std::max(most, in.height);
        }
        rest.objects.insert(rest.objects.begin(), std::make_move_iterator(headers.begin()),
                            std::make_move_iterator(headers.end()));
        for (double &at : rest.breaks)
            at += most;
        rest.height += most;
    }

    static Continuation moved(Continuation c, double by)
    {
        c.top += by;
        c.bottom += by;
        for (RepeatBlock &r : c.repeats) {
            r.from += by;
            r.to += by;
        }
        return c;
    }

    const TReportTemplate &templ_;
    TDataSetLookup lookup_;
    int totalPages_ = 0;
    const std::vector<std::vector<QVariant>> *totals_ = nullptr;
    const TLayoutOptions &options_;
    bool usesTotalPages_ = false;
    std::vector<DataSetInfo> dataSets_;
    std::vector<FieldSlot> fields_;
    std::vector<Aggregate> aggregates_;
    std::vector<BandInfo> bands_;
    BandInfo *compiling_ = nullptr;
    std::vector<BandInfo *> repeating_;
    TPreparedReport report_;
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
    std::vector<PageTotal> pageTotals_; // texts of the page's headers to fill
    std::optional<Built> titleRest_;     // what of the title goes on below the first page's headers
    std::vector<BandInfo *> titleAfter_; // the title bands printed after it
    int lastPage_ = 0;
    BandInfo *counting_ = nullptr;        // the data band whose row counts when it is placed
    std::vector<std::size_t> stampFrom_; // of each aggregate: the values a line of records counted
    double lastTop_ = 0;
    int line_ = 0;
    std::optional<Mark> keep_;
    BandInfo *keepGroup_ = nullptr;
    std::vector<std::vector<BandInfo>> subBands_; // of each sub-page
    // Columns of the page's body: the one filled, its left edge from the margin, where the
    // columns begin on this page and how far down they went.
    bool columnsOn_ = false;
    int column_ = 0;
    double x_ = 0;
    double columnTop_ = 0;
    double columnsBottom_ = 0;
    // A sub-report being laid out: its bands go into the strip, not onto the page.
    Strip *strip_ = nullptr;
    double stripWidth_ = 0;
    std::vector<int> activeSubPages_;
};

TReportText cell(double left, double width, const QString &text, bool header)
{
    TReportText o;
    o.rect = QRectF(left, 0, width, 6);
    o.text = text;
    o.style.font.size = 8;
    o.style.font.bold = header;
    o.style.frame.setAll(true);
    if (header)
        o.style.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    return o;
}

} // namespace

TPreparedReport layoutReport(const TReportTemplate &templ, const TDataSetLookup &lookup, const TLayoutOptions &options)
{
    // A second pass when a text needs the page count or a total printed ahead of its rows.
    Layout first(templ, lookup, 0, nullptr, options);
    TPreparedReport report = first.run();
    if (!first.needsSecondPass())
        return report;
    const std::vector<std::vector<QVariant>> totals = first.totals();
    const int pages = report.PageCount();
    report = {}; // the first pass's pages go before the second's are made
    return Layout(templ, lookup, pages, &totals, options).run();
}

TReportTemplate tableTemplate(const QList<TReportDataSet *> &dataSets, const TReportPage &page)
{
    TReportTemplate t;
    t.page = page;
    for (TReportDataSet *rds : dataSets) {
        TDbDataSet &ds = rds->OpenedDataSet();
        const int fields = ds.FieldCount();
        if (fields == 0)
            continue;
        TReportBand caption;
        caption.height = 8;
        TReportText name;
        name.rect = QRectF(0, 1, page.contentWidth(), 6);
        name.text = rds->UserName();
        name.style.font.bold = true;
        name.style.font.size = 11;
        caption.objects.push_back(name);

        TReportBand header, rows;
        header.height = rows.height = 6;
        rows.dataSet = rds->UserName();
        // Each column as wide as its name and the values of the first rows need (a long text
        // at most a third of the page), the whole table as wide as the page.
        std::vector<double> widths;
        double total = 0;
        const TReportFont headerFont = cell(0, 0, {}, true).style.font;
        const TReportFont rowFont = cell(0, 0, {}, false).style.font;
        const int sample = std::min(ds.RowCount(), 500);
        for (int f = 0; f < fields; ++f) {
            const TDbFieldInfo &info = ds.Fields(f).Info();
            const bool integer = info.sqlType == DbSqlType::Long || info.sqlType == DbSqlType::Short ||
                                 info.sqlType == DbSqlType::Int64;
            const int scale = info.scale < 0 ? -info.scale : integer ? 0 : -1;
            double w = reportTextWidth(ds.FieldName(f), headerFont);
            for (int r = 0; r < sample; ++r)
                w = std::max(w, reportTextWidth(formatReportValue(ds.Value(r, f), TDisplayFormat(), scale), rowFont));
            w = std::clamp(w + 2 * kTextPadding + 1, 8.0, std::max(8.0, page.contentWidth() / 3));
            widths.push_back(w);
            total += w;
        }
        double left = 0;
        for (int f = 0; f < fields; ++f) {
            const double width = widths[std::size_t(f)] * page.contentWidth() / total;
            const int type = ds.Fields(f).Info().sqlType;
            const bool number = type == DbSqlType::Short || type == DbSqlType::Long || type == DbSqlType::Int64 ||
                                type == DbSqlType::Float || type == DbSqlType::Double;
            header.objects.push_back(cell(left, width, ds.FieldName(f), true));
            TReportText value = cell(left, width, fieldExpression(rds->UserName(), ds.FieldName(f)), false);
            if (number)
                value.style.alignment = Qt::AlignRight | Qt::AlignVCenter;
            rows.objects.push_back(value);
            left += width;
        }
        for (auto *band : {&header, &rows})
            for (TReportText &o : band->objects)
                o.stretch = true;
        t.bands.push_back(std::move(caption));
        t.bands.push_back(std::move(header));
        t.bands.push_back(std::move(rows));
    }
    return t;
}
