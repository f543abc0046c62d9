/*
 * Compiles a report template for one pass. The constructor runs `compile`, which creates a band
 * record for each band of the main page and of each sub-page, resolves which band each belongs to,
 * then compiles conditions and object texts. While expressions bind, the host callbacks
 * (`bindField`, `bindControl`, `findDataSet`) append slots to `fields_`, and `fieldValue` later
 * reads those slots by index. Datasets are added to `dataSets_` on first reference through the
 * lookup, each starting at row 0. Band relations are resolved before any expression is compiled,
 * and band names are cached on the first by-name lookup.
 */
#include "LayoutEngine.h"

#include "EReportError.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <algorithm>
#include <iterator>

namespace layoutdetail {

namespace {

// Trims the text and removes one enclosing bracket pair when it starts with `[` and ends with `]`,
// so "[Qty > 0]" becomes "Qty > 0".
QString stripBrackets(const QString &text)
{
    const QString s = text.trimmed();
    if (s.startsWith('[') && s.endsWith(']'))
        return s.mid(1, s.size() - 2);
    return s;
}

// A check box's content is one expression, evaluated as a whole: `[Page#] = [TotalPages#]`
// compares the two. Its brackets become parentheses (outside quoted texts) inside one pair
// of brackets; a content without brackets stays as it is (a constant: "1", "True").
QString checkBoxExpression(const QString &content)
{
    // Traced: `[Page#] = [TotalPages#]` becomes `(Page#) = (TotalPages#)`, then `[(Page#) =
    // (TotalPages#)]`. Inside quotes, brackets are copied unchanged; the closing quote itself is
    // copied too, since it falls through to the append.
    if (!content.contains('['))
        return content;
    QString expression;
    QChar quote;
    for (const QChar c : content) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[' || c == ']') {
            expression += c == '[' ? '(' : ')';
            continue;
        }
        expression += c;
    }
    return '[' + expression.trimmed() + ']';
}

} // namespace

// `totalPages` and `totals` are what a first pass found (0 and null for a first pass).
Layout::Layout(const TReportTemplate &templ, const TDataSetLookup &lookup, int totalPages,
               const std::vector<std::vector<QVariant>> *totals, const TLayoutOptions &options)
    : templ_(templ), lookup_(lookup), totalPages_(totalPages), totals_(totals), options_(options)
{
    // Compiling happens during construction, so an invalid template throws from the constructor.
    compile();
}

// Whether a second pass must print what only the first can know.
bool Layout::needsSecondPass() const
{
    // The total page count or an aggregate flagged `ahead` can only be known once a first pass has
    // ended.
    return usesTotalPages_ ||
           std::any_of(aggregates_.begin(), aggregates_.end(), [](const Aggregate &a) { return a.ahead; });
}

// One list of final values per aggregate, in the order of `aggregates_`; it has the same type the
// constructor takes as `totals`.
std::vector<std::vector<QVariant>> Layout::totals() const
{
    std::vector<std::vector<QVariant>> all;
    for (const Aggregate &a : aggregates_)
        all.push_back(a.finals);
    return all;
}

bool Layout::bindField(TExprNode &node)
{
    // A name that is not a dataset is tried as a dialog control. An unknown quoted name throws; an
    // unknown unquoted one returns false, which makes the binding fail.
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
        throw EReportError(QStringLiteral("Поле \"%1\" не найдено в наборе данных \"%2\"").arg(node.field, node.name));
    // The decimals a value keeps: a NUMERIC field's scale, none for integers.
    const TDbFieldInfo &info = data.Fields(field).Info();
    const bool integer =
        info.sqlType == DbSqlType::Long || info.sqlType == DbSqlType::Short || info.sqlType == DbSqlType::Int64;
    // A negative scale gives its magnitude as the decimals (-2 gives 2), integer types give 0, and
    // anything else gives -1, meaning unknown. Float fields are flagged so that `fieldValue`
    // rounds them.
    node.scale = info.scale < 0 ? -info.scale : integer ? 0 : -1;
    node.slot = int(fields_.size());
    fields_.push_back({ds, field, info.sqlType == DbSqlType::Float, {}});
    return true;
}

QVariant Layout::fieldValue(const TExprNode &node)
{
    // A control slot, marked by dataset -1, returns the value captured when the expression was
    // bound.
    const FieldSlot &f = fields_[node.slot];
    if (f.dataSet < 0)
        return f.control;
    const DataSetInfo &ds = dataSets_[f.dataSet];
    // A current row outside the dataset, such as -1 or the row count, yields an invalid QVariant.
    if (ds.row < 0 || ds.row >= ds.data->RowCount())
        return {};
    const QVariant v = ds.data->Value(ds.row, f.field);
    if (f.single && !v.isNull())
        return QString::number(v.toDouble(), 'g', 7).toDouble();
    return v;
}

QVariant Layout::variableValue(TReportVariable variable)
{
    switch (variable) {
    case TReportVariable::Page:
        return qint64(report_.pages.size());
    case TReportVariable::TotalPages:
        // In a first pass `totalPages_` is 0, so this gives the number of pages so far; in a
        // second pass the larger of the two is returned.
        return qint64(std::max<int>(totalPages_, int(report_.pages.size())));
    case TReportVariable::Line:
        return qint64(line_);
    }
    return {};
}

// A dialog control's property (Edit1.Text): false when no control has the node's name.
bool Layout::bindControl(TExprNode &node)
{
    const TDialogControl *control = templ_.findControl(node.name);
    if (!control)
        return false;
    // The property value is read once, at binding, and kept in the slot. A property the control
    // lacks throws.
    const QVariant value = dialogControlValue(*control, node.field);
    if (!value.isValid())
        throw EReportError(
            QStringLiteral("Свойство \"%1\" не найдено у элемента диалога \"%2\"").arg(node.field, node.name));
    // A LongLong value gets 0 decimals; any other type is marked unknown with -1.
    node.scale = value.typeId() == QMetaType::LongLong ? 0 : -1;
    node.slot = int(fields_.size());
    fields_.push_back({-1, -1, false, value});
    return true;
}

int Layout::findDataSet(const QString &name)
{
    // Known datasets are matched by user name, ignoring case. A name the lookup resolves to an
    // already known dataset reuses its entry, so one dataset never gets two rows of its own.
    for (int i = 0; i < int(dataSets_.size()); ++i)
        if (dataSets_[i].report->UserName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    TReportDataSet *rds = lookup_ ? lookup_(name) : nullptr;
    if (!rds)
        return -1;
    for (int i = 0; i < int(dataSets_.size()); ++i)
        if (dataSets_[i].report == rds)
            return i;
    // A new dataset starts at row 0. Indices stay valid because entries are only ever appended.
    dataSets_.push_back({rds, &rds->OpenedDataSet(), 0});
    return int(dataSets_.size()) - 1;
}

BandInfo *Layout::bandByName(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // The cache is built on the first lookup, after all band records exist. Names are case folded,
    // and for duplicates only the first band of a name is kept.
    if (!namesKnown_) {
        // The first band of a name, as the lookup always found it.
        for (BandInfo *b : allBands())
            if (!b->band->name.isEmpty() && !bandNames_.contains(b->band->name.toCaseFolded()))
                bandNames_.insert(b->band->name.toCaseFolded(), b);
        namesKnown_ = true;
    }
    return bandNames_.value(name.toCaseFolded(), nullptr);
}

// The main page's bands, then those of each sub-page.
std::vector<BandInfo *> Layout::allBands()
{
    std::vector<BandInfo *> all;
    for (BandInfo &b : bands_)
        all.push_back(&b);
    for (auto &list : subBands_)
        for (BandInfo &b : list)
            all.push_back(&b);
    return all;
}

// The data band whose row is current while a band prints: itself, or the one it belongs to.
BandInfo *Layout::dataContext(BandInfo *band)
{
    // Climbs the owners. A group footer belongs to its group header, so it jumps straight to the
    // header's owner. The result is null when no data band is found.
    while (band && !band->band->isData())
        band = band->band->kind == TBandKind::GroupFooter && band->owner ? band->owner->owner : band->owner;
    return band;
}

QString Layout::objectName(const TReportBand &band, const TReportObject &o, std::size_t index) const
{
    if (!o.name.isEmpty())
        return o.name;
    // An unnamed object is named by its band's name, or its kind's caption when the band has none,
    // and its 1-based position in the band.
    return QStringLiteral("%1, объект %2")
        .arg(band.name.isEmpty() ? bandKindCaption(band.kind) : band.name)
        .arg(index + 1);
}

void Layout::compile()
{
    // Reserving the exact count before pushing means no reallocation, so the BandInfo pointers
    // stored later in owners, details and `bandNames_` stay valid; the sub-page lists are reserved
    // the same way.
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
        // Without a named parent, kinds that need an owner take the nearest fitting band found by
        // `previousOwner`. Only master data, title, summary, page header and footer, and column
        // header bands may stay unowned; any other unowned band throws.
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
            // A named parent must exist, must not be the band itself, and must be on the same page
            // or sub-page.
            if (!b.owner || b.owner == &b || b.owner->subPage != b.subPage)
                throw EReportError(QStringLiteral("Бэнд %1: нет бэнда \"%2\", которому он принадлежит")
                                       .arg(band.name.isEmpty() ? bandKindCaption(band.kind) : band.name, band.parent));
        }
        if (!b.owner)
            continue;
        if (!belongsTo(band.kind, b.owner->band->kind))
            throw EReportError(QStringLiteral("Бэнд %2 (%1) не может принадлежать бэнду %4 (%3)")
                                   .arg(bandKindCaption(band.kind), band.name, bandKindCaption(b.owner->band->kind),
                                        b.owner->band->name));
        // Details and group headers are collected in template order; a group footer, data header,
        // data footer or child takes a single slot, so a later one replaces an earlier one.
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
        // `compiling_` holds the band whose expressions are being compiled, for the host callbacks
        // during this loop; it is cleared after the loop.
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
            // Cross tabs, charts and sub-reports have no text template; a check box's text is
            // first turned into one whole expression.
            if (o.kind != TObjectKind::CrossTab && o.kind != TObjectKind::Chart && o.kind != TObjectKind::SubReport)
                info.text = TReportTextTemplate::compile(
                    o.kind == TObjectKind::CheckBox ? checkBoxExpression(o.text) : o.text, *this, name);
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
    sortPageBands();
}

// Whether a band of one kind may belong to a band of the other.
bool Layout::belongsTo(TBandKind kind, TBandKind owner)
{
    // Data bands, group headers and data headers and footers belong only to a data band; a group
    // footer belongs only to a group header; a child band may belong to any band.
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
BandInfo *Layout::previousOwner(BandInfo &b)
{
    const TBandKind kind = b.band->kind;
    std::vector<BandInfo> &list = bandList(b); // the bands of its own page
    // The reverse iterator starts at the band just above `b` and walks up, nearest first. A group
    // footer skips group headers that already have a footer, so each footer pairs with the nearest
    // unpaired header.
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
    // With no fitting band above, group headers and data headers take the nearest data band below;
    // a data footer takes the nearest data band above it.
    if (kind == TBandKind::GroupHeader || kind == TBandKind::DataHeader || kind == TBandKind::DataFooter) {
        const bool below = kind != TBandKind::DataFooter;
        if (below) {
            for (auto it = list.begin() + (&b - list.data()) + 1; it != list.end(); ++it)
                if (it->band->isData())
                    return &*it;
        } else {
            for (auto it = std::make_reverse_iterator(list.begin() + (&b - list.data())); it != list.rend(); ++it)
                if (it->band->isData())
                    return &*it;
        }
    }
    return nullptr;
}

TExpression Layout::compileExpression(const QString &text, const QString &what)
{
    // The source keeps no outer bracket pair. A binding that fails, or any report error from
    // parsing, is rethrown with `what` and the source text in front.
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
void Layout::bindSubReport(ObjInfo &info, BandInfo &band, const QString &name)
{
    const QString &page = info.object->subPage;
    // The loop does not stop at a match, so when sub-page names repeat (ignoring case), the last
    // one wins; an empty name matches none and throws.
    for (std::size_t i = 0; i < templ_.subPages.size(); ++i)
        if (!page.isEmpty() && templ_.subPages[i].name.compare(page, Qt::CaseInsensitive) == 0)
            info.subPage = int(i);
    if (info.subPage < 0)
        throw EReportError(QStringLiteral("%1: нет подстраницы \"%2\"").arg(name, page));
    // The sub-report follows the row of the data band its own band prints in, as found by
    // `dataContext`.
    info.context = dataContext(&band);
}

} // namespace layoutdetail
