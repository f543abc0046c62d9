/*
 * Edits a report template's bands and objects for the designer. Each command first passes the
 * selection through cleaned, which drops invalid and repeated references but keeps their order, so
 * the first reference stays the anchor for moving, aligning and sizing. Rectangles are held inside
 * their band either by keptInBand or by clamping the move itself. Removal erases from the highest
 * index down so the indexes still to go stay valid, and moving to another band copies the objects
 * before removing them. Band ownership is found by walking parent names under a depth bound, and
 * TTemplateEdit replays whole before/after templates through a callback.
 */
#include "ReportDesignCommands.h"

#include <algorithm>
#include <cmath>

namespace {

// Every band is limited horizontally by the page's content width; only the height differs from
// band to band.
double bandWidth(const TReportTemplate &templ)
{
    return templ.page.contentWidth();
}

// The selection's objects once each, valid ones only.
TSelection cleaned(const TReportTemplate &templ, const TSelection &selection)
{
    // Keeps the first occurrence of each reference in its original position, so the selection's
    // lead object stays first; contains makes this quadratic in the selection size.
    TSelection out;
    for (const TObjectRef &ref : selection)
        if (validRef(templ, ref) && !out.contains(ref))
            out.append(ref);
    return out;
}

} // namespace

// Shrinks the rectangle first, then clamps its corner, so an oversized object ends up at the
// band's edge with the band's size. Example: with content width 190, a rectangle at left 180 that
// is 20 wide may start anywhere in [0, 170], so left becomes 170; a width of 250 becomes 190 at
// left 0. The band index must be valid.
QRectF keptInBand(const TReportTemplate &templ, int band, QRectF r)
{
    const double width = bandWidth(templ);
    const double height = templ.bands[size_t(band)].height;
    r.setWidth(std::min(r.width(), width));
    r.setHeight(std::min(r.height(), height));
    r.moveLeft(std::clamp(r.left(), 0.0, std::max(0.0, width - r.width())));
    r.moveTop(std::clamp(r.top(), 0.0, std::max(0.0, height - r.height())));
    return r;
}

namespace {

// The stem of generated names, the kind's name in one word.
QString nameStem(TObjectKind kind)
{
    // Indexed by the kind's underlying value, so the order of these stems must follow
    // TObjectKind's enumerators.
    static const char *const stems[] = {"Текст",  "Линия",        "Прямоугольник", "Рисунок",
                                        "Флажок", "Кросстаблица", "Диаграмма",     "Подотчёт"};
    return QString::fromUtf8(stems[int(kind)]);
}

QString bandStem(TBandKind kind)
{
    // Indexed by the kind's underlying value, so the order must follow TBandKind's enumerators.
    static const char *const stems[] = {
        "ЗаголовокОтчёта", "ВерхнийКолонтитул", "ЗаголовокКолонок", "Данные",          "ПодчинённыеДанные",
        "ДанныеУровня3",   "ЗаголовокГруппы",   "ИтогГруппы",       "ЗаголовокДанных", "ИтогДанных",
        "ИтогОтчёта",      "НижнийКолонтитул",  "Дочерний"};
    return QString::fromUtf8(stems[int(kind)]);
}

// Compares case-insensitively, so names differing only in letter case count as taken.
bool objectNamed(const std::vector<TReportBand> &bands, const QString &name)
{
    for (const auto &band : bands)
        for (const auto &o : band.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// Searches the main bands and every sub-page's bands, so names generated or kept on paste are
// unique across the whole template.
bool objectNamed(const TReportTemplate &templ, const QString &name)
{
    if (objectNamed(templ.bands, name))
        return true;
    for (const auto &sub : templ.subPages)
        if (objectNamed(sub.bands, name))
            return true;
    return false;
}

} // namespace

// True only when both indexes fall inside the template's main bands; a TObjectRef cannot point
// into a sub-page.
bool validRef(const TReportTemplate &templ, const TObjectRef &ref)
{
    return ref.band >= 0 && ref.band < int(templ.bands.size()) && ref.object >= 0 &&
           ref.object < int(templ.bands[size_t(ref.band)].objects.size());
}

// Does no bounds check; the commands only pass references that validRef accepted inside cleaned.
TReportObject &objectAt(TReportTemplate &templ, const TObjectRef &ref)
{
    return templ.bands[size_t(ref.band)].objects[size_t(ref.object)];
}

// Rounds to the nearest multiple of grid, with halves going away from zero as std::round does.
// Example: 7.3 on a 2.5 grid gives round(2.92) = 3, so 7.5.
double snapTo(double value, double grid)
{
    if (grid <= 0)
        return value;
    return std::round(value / grid) * grid;
}

// An empty or fully invalid selection returns a zero move and changes nothing.
QPointF moveObjects(TReportTemplate &templ, const TSelection &selection, QPointF delta)
{
    const TSelection refs = cleaned(templ, selection);
    if (refs.isEmpty())
        return {};
    // The move every object allows, in each direction.
    double dx = delta.x();
    double dy = delta.y();
    for (const TObjectRef &ref : refs) {
        const QRectF r = objectAt(templ, ref).rect;
        const double width = bandWidth(templ);
        const double height = templ.bands[size_t(ref.band)].height;
        // Each object narrows the allowed range. Both bounds include 0, so an object already
        // outside its band can stop the move but never reverse it. Example: with left 5 and dx
        // -10, the lower bound is -5, so dx becomes -5 for the whole group.
        dx = std::clamp(dx, std::min(0.0, -r.left()), std::max(0.0, width - r.right()));
        dy = std::clamp(dy, std::min(0.0, -r.top()), std::max(0.0, height - r.bottom()));
    }
    // The one final delta is applied only after every object has limited it, so the group keeps
    // its relative layout.
    for (const TObjectRef &ref : refs)
        objectAt(templ, ref).rect.translate(dx, dy);
    return {dx, dy};
}

TSelection moveObjectsToBand(TReportTemplate &templ, const TSelection &selection, int band, QPointF at)
{
    const TSelection refs = cleaned(templ, selection);
    if (refs.isEmpty() || band < 0 || band >= int(templ.bands.size()))
        return {};
    // The shift is measured from the first cleaned reference, so that object lands at `at` unless
    // keptInBand pushes it, and the others keep their offsets to it.
    const QPointF shift = at - objectAt(templ, refs.first()).rect.topLeft();
    std::vector<TReportObject> objects;
    for (const TObjectRef &ref : refs) {
        // Copies are taken before removal because removeObjects shifts indexes, including those of
        // objects in the target band.
        TReportObject o = objectAt(templ, ref);
        o.rect = keptInBand(templ, band, o.rect.translated(shift));
        objects.push_back(o);
    }
    removeObjects(templ, refs);
    auto &into = templ.bands[size_t(band)].objects;
    TSelection moved;
    // New indexes are counted from the target band's size after removal, in selection order, so
    // the returned refs match where the objects now sit.
    for (TReportObject &o : objects) {
        moved.append({band, int(into.size())});
        into.push_back(std::move(o));
    }
    return moved;
}

namespace {

// An empty name never matches, so a band without a parent name gets no parent even when some band
// is unnamed; otherwise the first case-insensitive match wins.
int bandNamed(const TReportTemplate &templ, const QString &name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < int(templ.bands.size()); ++i)
        if (templ.bands[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A detail (on any level) of the data band `master`.
bool detailOf(const TReportTemplate &templ, int band, int master)
{
    // Climbs parent names only while the bands are detail or sub-detail data. Meeting another
    // kind, a missing parent or the depth bound gives false, as does a starting index of -1.
    for (int depth = 0; band >= 0 && depth < int(templ.bands.size()); ++depth) {
        const TReportBand &b = templ.bands[size_t(band)];
        if (b.kind != TBandKind::DetailData && b.kind != TBandKind::SubDetailData)
            return false;
        band = bandNamed(templ, b.parent);
        if (band == master)
            return true;
    }
    return false;
}

} // namespace

int dataBandOf(const TReportTemplate &templ, int band)
{
    const int count = int(templ.bands.size());
    // The depth bound ends a cycle of parent names with -1 instead of looping forever.
    for (int depth = 0; band >= 0 && band < count && depth < count; ++depth) {
        const TReportBand &b = templ.bands[size_t(band)];
        if (b.isData())
            return band;
        const int parent = bandNamed(templ, b.parent);
        if (parent >= 0) {
            band = parent;
            continue;
        }
        // Without a parent: a header groups the next data band below it, a footer closes the
        // nearest above.
        const bool header = b.kind == TBandKind::GroupHeader || b.kind == TBandKind::DataHeader;
        if (!header && b.kind != TBandKind::DataFooter && b.kind != TBandKind::GroupFooter)
            return -1;
        // Headers scan down the band list and footers scan up, starting at the band itself, which
        // is not a data band. Example: a parentless group header at 4 with the next data band at 6
        // yields 6.
        for (int i = band; header ? i < count : i >= 0; i += header ? 1 : -1)
            if (templ.bands[size_t(i)].isData())
                return i;
        return -1;
    }
    return -1;
}

// Scans forward from the band after `data` and stops at the first band that is not printed with
// its rows.
int rowBandsEnd(const TReportTemplate &templ, int data, int groupHeader)
{
    const int count = int(templ.bands.size());
    int i = data + 1;
    for (; i < count; ++i) {
        const TReportBand &b = templ.bands[size_t(i)];
        // Child bands are passed over without checking which band they belong to.
        if (b.kind == TBandKind::Child)
            continue;
        const int owner = dataBandOf(templ, i);
        // Bands owned by a detail of `data` at any depth belong to its rows; a band owned by
        // `data` itself is not skipped here.
        if (owner != data && detailOf(templ, owner, data))
            continue;
        // This applies only while placing a group footer. Footers of `data` whose group header
        // lies below `groupHeader` close inner groups and stay inside. Example: with groupHeader
        // 3, a footer naming the header at 5 is skipped, while one naming the header at 2 ends the
        // range.
        if (b.kind == TBandKind::GroupFooter && owner == data && groupHeader >= 0 &&
            bandNamed(templ, b.parent) > groupHeader)
            continue;
        break;
    }
    return i;
}

namespace {

// Gives every object after the first the rectangle `fit` makes of its own and the first's.
void fitToFirst(TReportTemplate &templ, const TSelection &selection,
                const std::function<QRectF(QRectF r, const QRectF &anchor)> &fit)
{
    // With fewer than two valid objects there is nothing to fit to.
    const TSelection refs = cleaned(templ, selection);
    if (refs.size() < 2)
        return;
    // The anchor rectangle is copied once, so it stays fixed. Each result is then held inside the
    // object's own band, which may undo part of the alignment or sizing.
    const QRectF anchor = objectAt(templ, refs.first()).rect;
    for (const TObjectRef &ref : refs.mid(1))
        objectAt(templ, ref).rect = keptInBand(templ, ref.band, fit(objectAt(templ, ref).rect, anchor));
}

} // namespace

void alignObjects(TReportTemplate &templ, const TSelection &selection, TAlign align)
{
    // Centring example: an anchor spanning 10 to 50 has its centre at 30, so an object 10 wide
    // gets left 25.
    fitToFirst(templ, selection, [align](QRectF r, const QRectF &anchor) {
        switch (align) {
        case TAlign::Left:
            r.moveLeft(anchor.left());
            break;
        case TAlign::Right:
            r.moveRight(anchor.right());
            break;
        case TAlign::Top:
            r.moveTop(anchor.top());
            break;
        case TAlign::Bottom:
            r.moveBottom(anchor.bottom());
            break;
        case TAlign::HCenter:
            r.moveLeft(anchor.center().x() - r.width() / 2);
            break;
        case TAlign::VCenter:
            r.moveTop(anchor.center().y() - r.height() / 2);
            break;
        }
        return r;
    });
}

void sameSize(TReportTemplate &templ, const TSelection &selection, TSameSize what)
{
    fitToFirst(templ, selection, [what](QRectF r, const QRectF &anchor) {
        // Both passes both tests, Width only the first and Height only the second.
        if (what != TSameSize::Height)
            r.setWidth(anchor.width());
        if (what != TSameSize::Width)
            r.setHeight(anchor.height());
        return r;
    });
}

void removeObjects(TReportTemplate &templ, const TSelection &selection)
{
    // From the last to the first, so that the indexes still to go stay right.
    TSelection refs = cleaned(templ, selection);
    // Sorting by band, then object (TObjectRef's defaulted <=>) lets the erasing from the back
    // keep the remaining indexes right.
    std::sort(refs.begin(), refs.end());
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        auto &objects = templ.bands[size_t(it->band)].objects;
        objects.erase(objects.begin() + it->object);
    }
}

QByteArray copyObjects(const TReportTemplate &templ, const TSelection &selection)
{
    // The clipboard form is a template of its own: the source page plus one band holding copies of
    // the objects with their coordinates unchanged.
    TReportTemplate clip;
    clip.page = templ.page;
    TReportBand band;
    band.height = 0;
    TSelection refs = cleaned(templ, selection);
    std::sort(refs.begin(), refs.end());
    for (const TObjectRef &ref : refs) {
        band.objects.push_back(templ.bands[size_t(ref.band)].objects[size_t(ref.object)]);
        // The band is made just tall enough for the lowest bottom edge. With no valid objects an
        // empty array is returned, which pasteObjects refuses.
        band.height = std::max(band.height, band.objects.back().rect.bottom());
    }
    if (band.objects.empty())
        return {};
    clip.bands.push_back(band);
    return clip.toXml();
}

TSelection pasteObjects(TReportTemplate &templ, int band, const QByteArray &data, QPointF offset)
{
    if (band < 0 || band >= int(templ.bands.size()) || data.isEmpty())
        return {};
    // Objects from every band of the parsed data land in the one target band.
    const TReportTemplate clip = TReportTemplate::fromXml(data);
    TSelection pasted;
    auto &objects = templ.bands[size_t(band)].objects;
    for (const auto &b : clip.bands)
        for (auto o : b.objects) {
            o.rect = keptInBand(templ, band, o.rect.translated(offset));
            // The check runs against the template including objects already pasted in this loop,
            // so two clipboard objects sharing a name also end up with distinct names; unnamed
            // objects stay unnamed.
            if (!o.name.isEmpty() && objectNamed(templ, o.name))
                o.name = newObjectName(templ, o.kind);
            objects.push_back(o);
            pasted.append({band, int(objects.size()) - 1});
        }
    return pasted;
}

TTemplateEdit::TTemplateEdit(const QString &text, TReportTemplate before, TSelection selectionBefore,
                             TReportTemplate after, TSelection selectionAfter, TApply apply, int mergeId)
    : QUndoCommand(text), before_(std::move(before)), selectionBefore_(std::move(selectionBefore)),
      after_(std::move(after)), selectionAfter_(std::move(selectionAfter)), apply_(std::move(apply)), mergeId_(mergeId)
{
}

void TTemplateEdit::undo()
{
    // Undo restores the whole earlier template and selection rather than reversing the change step
    // by step.
    apply_(before_, selectionBefore_);
}

void TTemplateEdit::redo()
{
    // QUndoStack::push calls redo once. The edit was already made at that point, so this first
    // call only clears the flag, and later redos replay after_.
    if (done_) {
        done_ = false;
        return;
    }
    apply_(after_, selectionAfter_);
}

// QUndoStack offers merges only between commands with the same id() other than -1. This method
// also requires the new edit to start from the selection this one ended with. before_ is kept, so
// one undo goes back past all the merged steps.
bool TTemplateEdit::mergeWith(const QUndoCommand *other)
{
    const auto *edit = dynamic_cast<const TTemplateEdit *>(other);
    if (!edit || edit->mergeId_ != mergeId_ || edit->selectionBefore_ != selectionAfter_)
        return false;
    after_ = edit->after_;
    selectionAfter_ = edit->selectionAfter_;
    return true;
}

QString bandCaption(const TReportBand &band)
{
    // Only one suffix is added, checked in this order: the dataset of a data band, the condition
    // of a group header, otherwise the parent name.
    QString caption = bandKindCaption(band.kind);
    if (band.isData() && !band.dataSet.isEmpty())
        caption += ": " + band.dataSet;
    else if (band.kind == TBandKind::GroupHeader && !band.condition.isEmpty())
        caption += ": " + band.condition;
    else if (!band.parent.isEmpty())
        caption += " (" + band.parent + ")";
    return caption;
}

QList<TBandKind> designerBandKinds()
{
    return {TBandKind::ReportTitle, TBandKind::PageHeader,    TBandKind::ColumnHeader,  TBandKind::MasterData,
            TBandKind::DetailData,  TBandKind::SubDetailData, TBandKind::GroupHeader,   TBandKind::GroupFooter,
            TBandKind::DataHeader,  TBandKind::DataFooter,    TBandKind::ReportSummary, TBandKind::PageFooter,
            TBandKind::Child};
}

QString objectKindCaption(TObjectKind kind)
{
    switch (kind) {
    case TObjectKind::Text:
        return "Текст";
    case TObjectKind::Line:
        return "Линия";
    case TObjectKind::Rect:
        return "Прямоугольник";
    case TObjectKind::Picture:
        return "Рисунок";
    case TObjectKind::CheckBox:
        return "Флажок";
    case TObjectKind::CrossTab:
        return "Кросс-таблица";
    case TObjectKind::Chart:
        return "Диаграмма";
    case TObjectKind::SubReport:
        return "Подотчёт";
    }
    return {};
}

QList<TObjectKind> designerObjectKinds()
{
    return {TObjectKind::Text,     TObjectKind::Line,     TObjectKind::Rect,  TObjectKind::Picture,
            TObjectKind::CheckBox, TObjectKind::CrossTab, TObjectKind::Chart, TObjectKind::SubReport};
}

QString newObjectName(const TReportTemplate &templ, TObjectKind kind)
{
    // Tries 1, 2, 3 and so on and returns the first free number, so gaps are reused. Example: with
    // the stem plus 1 and the stem plus 3 taken, the result is the stem plus 2.
    for (int n = 1;; ++n) {
        const QString name = nameStem(kind) + QString::number(n);
        if (!objectNamed(templ, name))
            return name;
    }
}

QString newBandName(const TReportTemplate &templ, TBandKind kind)
{
    for (int n = 1;; ++n) {
        const QString name = bandStem(kind) + QString::number(n);
        // Checks the main bands through findBand, and every sub-page's bands case-insensitively.
        if (!templ.findBand(name) && std::none_of(templ.subPages.begin(), templ.subPages.end(), [&](const auto &sub) {
                return std::any_of(sub.bands.begin(), sub.bands.end(), [&](const TReportBand &b) {
                    return b.name.compare(name, Qt::CaseInsensitive) == 0;
                });
            }))
            return name;
    }
}

QString newSubPageName(const TReportTemplate &templ)
{
    for (int n = 1;; ++n) {
        // Only sub-page names are compared here, not band or object names.
        const QString name = QString::fromUtf8("Подстраница") + QString::number(n);
        if (!templ.findSubPage(name))
            return name;
    }
}
