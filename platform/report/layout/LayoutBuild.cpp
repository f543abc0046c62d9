/*
 * Builds one printing of a band: each object of the band becomes one or more prepared objects,
 * with texts evaluated, formatted, wrapped and, when they stretch, grown to fit. `build` walks the
 * band's objects in order and records, for each, a piece holding the range of prepared objects it
 * produced, its template top and bottom, how far it grows, and any table seams, sub-report breaks
 * and continuations. Texts that leave out repeated values also get a `Suppression` record. The
 * pieces then go to `arrange` together with the band's template height.
 */
#include "LayoutEngine.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "ReportObjects.h"
#include "TDbDataSet.h"

#include <algorithm>
#include <cmath>

namespace layoutdetail {

// Evaluates the object's compiled text, then applies hide-zero, wrapping, repeated-value
// suppression and stretching in that order; `grow` is written only when a stretched text needs
// more height than its rectangle, otherwise the caller's value stays.
TPreparedObject Layout::textObject(ObjInfo &info, double &grow, Suppression *suppression)
{
    const TReportObject &o = *info.object;
    TPreparedObject p = preparedOf(o, TPreparedKind::Text);
    p.format = o.format;
    const auto result = info.text.evaluate(*this, o.format);
    p.text = result.text;
    p.value = result.value;
    // An Auto format takes the decimals the evaluation reports, for example a field's scale of 2;
    // a negative count means none is known, and the format keeps its own.
    if (result.decimals >= 0 && p.format.kind == TFormatKind::Auto)
        p.format.decimals = result.decimals;
    // Both text and value are cleared, so a zero number prints as nothing and carries no value.
    if (o.hideZero && isReportNumber(result.value) && result.value.toDouble() == 0) {
        p.text.clear();
        p.value = QVariant();
    }
    // For text turned by 90 or 270 degrees the lines run along the height, so the wrap width comes
    // from the rectangle's height; a 50 by 10 rectangle turned 90 wraps at 10 - 2 * kTextPadding.
    const bool rotated = o.style.rotation == 90 || o.style.rotation == 270;
    const double across = (rotated ? o.rect.height() : o.rect.width()) - 2 * kTextPadding;
    p.lineHeight = reportLineHeight(o.style.font);
    p.lines = p.text.isEmpty() ? QStringList() : wrapReportText(p.text, o.style.font, across, o.style.wordWrap);
    if (o.suppressRepeated && suppression) {
        *suppression = {0, &info, p.text, p.value, p.lines, false};
        // Compares with the last text this object printed; equal text is hidden, and `lastText` is
        // only updated when the text shows.
        if (info.hasLast && info.lastText == p.text) {
            suppression->hidden = true;
            p.text.clear();
            p.value = QVariant();
            p.lines.clear();
        } else {
            info.lastText = p.text;
            info.hasLast = true;
        }
    }
    if (o.stretch && !rotated) {
        // Height for the wrapped lines plus padding: 3 lines with a line height of 4 need 12 + 2 *
        // kTextPadding; against a rectangle 10 high, grow becomes that value minus 10. A shorter
        // need never shrinks the rectangle.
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

// `firstOf[i]` is the index of the first prepared object of the band's i-th object. A piece covers
// the prepared objects from `first` to `last`, end excluded; an object that produced none has an
// empty range.
Built Layout::build(BandInfo &b)
{
    Built built;
    std::vector<BuiltPiece> pieces;
    for (ObjInfo &info : b.objects) {
        const TReportObject &o = *info.object;
        BuiltPiece piece;
        piece.first = built.objects.size();
        piece.top = o.rect.top();
        piece.bottom = o.rect.bottom();
        built.firstOf.push_back(piece.first);
        switch (o.kind) {
        case TObjectKind::Text:
            if (o.suppressRepeated) {
                Suppression s;
                built.objects.push_back(textObject(info, piece.grow, &s));
                // The text object was just pushed at `piece.first`, so that index is its place in
                // `built.objects`.
                s.index = piece.first;
                built.suppressions.push_back(std::move(s));
            } else {
                built.objects.push_back(textObject(info, piece.grow));
            }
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
            // An embedded picture takes precedence over an expression. An expression's value is
            // read as image data: a byte array is used as it is, anything else as the Latin-1
            // bytes of its text. With neither, the image stays as `preparedOf` left it.
            if (!info.picture.isNull()) {
                p.image = info.picture;
            } else if (!info.text.isConstant()) {
                const auto r = info.text.evaluate(*this, TDisplayFormat());
                const QVariant v = r.value;
                p.image =
                    QImage::fromData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toLatin1());
            }
            built.objects.push_back(std::move(p));
            break;
        }
        case TObjectKind::CheckBox: {
            TPreparedObject p = preparedOf(o, TPreparedKind::CheckBox);
            const auto r = info.text.evaluate(*this, TDisplayFormat());
            // The truth is taken from the value when the evaluation gives a valid one, else from
            // the evaluated text.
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
                // Table objects come relative to the table, so they are moved to the object's
                // corner. Seams are moved down by the table's top; repeated headers are moved only
                // across.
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
            // How far the table's bottom passes the object's: with top 20, bottom 40 and table
            // height 35, grow is 15. A shorter table gives 0, so the band never shrinks.
            piece.grow = std::max(0.0, o.rect.top() + table.height - o.rect.bottom());
            break;
        }
        case TObjectKind::SubReport: {
            // The strip is laid out at the object's width; its objects, breaks, continuation span
            // and repeated header blocks are all shifted from strip coordinates into band
            // coordinates by the object's top-left.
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
                throw EReportError(QStringLiteral("%1: неизвестный набор данных \"%2\"").arg(o.name, o.chart.dataSet));
            TPreparedObject p = preparedOf(o, TPreparedKind::Drawing);
            p.drawing = drawChart(o, *dataSets_[ds].data);
            built.objects.push_back(std::move(p));
            break;
        }
        }
        piece.last = built.objects.size();
        // Every prepared object of the piece gets the same bookmark or hyperlink text, evaluated
        // once for each object in the range.
        if (!o.bookmark.isEmpty())
            for (std::size_t i = piece.first; i < piece.last; ++i)
                built.objects[i].bookmark = info.bookmark.evaluate(*this, TDisplayFormat()).text;
        if (!o.hyperlink.isEmpty())
            for (std::size_t i = piece.first; i < piece.last; ++i)
                built.objects[i].hyperlink = info.hyperlink.evaluate(*this, TDisplayFormat()).text;
        pieces.push_back(piece);
    }
    arrange(built, pieces, b.band->height);
    return built;
}

} // namespace layoutdetail
