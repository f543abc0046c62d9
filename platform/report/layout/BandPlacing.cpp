#include "BandPlacing.h"

#include "ReportLayout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace layoutdetail {

namespace {

std::vector<const RepeatBlock *> activeRepeats(const Continuation &c, double cut);
void repeatHeaders(const Built &built, Built &rest, double cut);
Continuation moved(Continuation c, double by);
double cleanCut(const Built &built, double room);

// Where to cut a band that continues on the next page, at most `room` from its top: at
// the lowest break between a sub-report's bands that no text crosses and that does not
// leave a data header alone above it, else at the lowest break, else at `room` itself.
double cleanCut(const Built &built, double room)
{
    double clean = -1, any = -1;
    for (double at : built.breaks) {
        // A cut leaving no more above it than the headers it repeats gains nothing.
        if (at > room + kEps || at <= repeatHeight(built, at) + kEps)
            continue;
        any = std::max(any, at);
        const bool crossed = std::any_of(built.objects.begin(), built.objects.end(), [at](const TPreparedObject &p) {
            return p.kind == TPreparedKind::Text && p.rect.top() < at - kEps && p.rect.bottom() > at + kEps;
        });
        const bool orphan =
            std::any_of(built.continuations.begin(), built.continuations.end(), [at](const Continuation &c) {
                return std::any_of(c.repeats.begin(), c.repeats.end(),
                                   [at](const RepeatBlock &r) { return r.band && std::abs(r.from - at) < kEps; });
            });
        if (!crossed && !orphan)
            clean = std::max(clean, at);
    }
    return clean > 0 ? clean : any > 0 ? any : room;
}

// The blocks of a sub-report's headers that print again when the band is cut at `cut`.
std::vector<const RepeatBlock *> activeRepeats(const Continuation &c, double cut)
{
    std::vector<const RepeatBlock *> blocks;
    if (c.top < cut - kEps && c.bottom > cut + kEps)
        for (const RepeatBlock &r : c.repeats)
            if (r.from <= cut + kEps && r.to > cut + kEps)
                blocks.push_back(&r);
    return blocks;
}

// A band cut through its sub-reports: each one that continues on the next page starts
// there with its headers again; what lies in its columns or below it moves down to make
// room for them.
void repeatHeaders(const Built &built, Built &rest, double cut)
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

Continuation moved(Continuation c, double by)
{
    c.top += by;
    c.bottom += by;
    for (RepeatBlock &r : c.repeats) {
        r.from += by;
        r.to += by;
    }
    return c;
}

} // namespace

// A prepared object of the kind at the object's place with its look.
TPreparedObject preparedOf(const TReportObject &o, TPreparedKind kind)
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

// Lines that do not fit the object's rectangle are cut.
void cutLines(TPreparedObject &p)
{
    if (p.kind == TPreparedKind::Text && p.text.isEmpty() && !p.lines.isEmpty())
        p.text = p.lines.join('\n');
    cutReportLines(p);
}

// Where a band may break at or above `cut` (mm from its top): anywhere when it may split,
// but inside a table only below one of its rows (or above the table); only below a
// table's row when the band may not split. 0: nowhere.
double breakAt(const Built &built, double cut, bool anywhere)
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
double cutAt(const Built &built, double room, bool allowSplit)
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
Built split(Built &built, double cut, double whole, bool repeat)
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
            // The lines carried are taken off the front of the list, not copied: a long text
            // goes on over many pages in time linear in its lines. The carried part's text
            // is joined once it is placed (append), when it is known what it holds.
            QStringList all = std::move(p.lines);
            second.lines = QStringList();
            p.lines = all.mid(0, fit);
            all.remove(0, std::min<qsizetype>(fit, all.size()));
            second.lines = std::move(all);
            second.text.clear();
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
        t.seams.erase(
            std::remove_if(t.seams.begin(), t.seams.end(), [cut](const auto &seam) { return seam.at <= cut + kEps; }),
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
    built.suppressions.clear();
    built.height = cut;
    built.tables.clear();
    built.breaks.clear();
    built.continuations.clear();
    return rest;
}

// How much the headers repeated at a cut add to what goes on to the next page.
double repeatHeight(const Built &built, double cut)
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

void arrange(Built &built, std::vector<BuiltPiece> &pieces, double bandHeight)
{
    // Stretching texts side by side (the same top and bottom: the cells of a table row)
    // grow to the tallest of them, so their frames line up.
    for (BuiltPiece &piece : pieces) {
        if (!piece.stretch)
            continue;
        double tallest = piece.grow;
        for (const BuiltPiece &other : pieces)
            if (other.stretch && std::abs(other.top - piece.top) < kEps && std::abs(other.bottom - piece.bottom) < kEps)
                tallest = std::max(tallest, other.grow);
        if (tallest > piece.grow) {
            built.objects[piece.first].rect.setHeight(piece.bottom - piece.top + tallest);
            piece.grow = tallest;
        }
    }
    // Objects below a grown one move down by its growth.
    double maxGrow = 0;
    for (const BuiltPiece &piece : pieces) {
        double shift = 0;
        for (const BuiltPiece &other : pieces)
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
    built.height = bandHeight + maxGrow;
    for (const auto &p : built.objects)
        built.height = std::max(built.height, p.rect.bottom());
}

} // namespace layoutdetail
