/*
 * Draws a report template's bands stacked top to bottom, each under a caption strip, and turns
 * mouse, wheel, key and drag-and-drop input into edits of that template. Band heights and object
 * rectangles are kept in millimetres; BandRect and ObjectRect turn them into widget pixels through
 * scale_, the margin and the bands above, and ToBand turns pixels back. Painting, hit testing and
 * the gestures all go through those rectangles. A gesture copies the template and selection into
 * before_ and selectionBefore_ when it starts, edits the template in place while the mouse moves,
 * and on release calls report, which emits edited once with those copies.
 */
#include "ReportDesignCanvas.h"

#include "ReportDesignGestures.h"
#include "ReportObjects.h"
#include "ReportPainter.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 12;  // pixels round the bands
constexpr int kCaption = 18; // height of a band's caption strip
constexpr int kGrip = 7;     // the sizing square
constexpr int kNudgeId = 1;  // arrow-key moves in a row are one undo step
constexpr int kNudgeSizeId = 2;
// 96 / 25.4 is about 3.78 pixels per millimetre, so at zoom 1 a 210 mm wide content area is about
// 794 pixels.
constexpr double kBaseScale = 96 / 25.4; // pixels per millimetre at 100 %
// A zoom of z becomes z * 1.25 per notch up and z / 1.25 per notch down, so two notches multiply
// it by 1.5625.
constexpr double kZoomStep = 1.25;       // a notch of Ctrl and the wheel

} // namespace

TReportDesignCanvas::TReportDesignCanvas(QWidget *parent) : QWidget(parent)
{
    // Strong focus lets clicks and Tab give the canvas the keyboard, which the arrow keys and
    // Delete in keyPressEvent need.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, mouseMoveEvent arrives only while a button is held, the only time a drag
    // can be under way.
    setMouseTracking(false);
}

// The canvas keeps the pointer and edits the template through it, so the template must stay alive
// while it is set. The current band and the selection are reset because their indexes belong to
// the previous template.
void TReportDesignCanvas::SetTemplate(TReportTemplate *templ)
{
    templ_ = templ;
    band_ = -1;
    selection_.clear();
    Refresh();
    emit selectionChanged();
}

void TReportDesignCanvas::Refresh()
{
    // Indexes that no longer exist (after an undo, a deleted band) leave the selection.
    if (templ_) {
        // Keeps the order of the remaining references, so the first of them still leads the
        // selection.
        selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                        [this](const TObjectRef &ref) { return !validRef(*templ_, ref); }),
                         selection_.end());
        // With no bands left this gives -1, no current band.
        if (band_ >= int(templ_->bands.size()))
            band_ = int(templ_->bands.size()) - 1;
    }
    updateGeometry();
    // The canvas takes the size of its bands so that the window around it can scroll over them.
    resize(sizeHint());
    update();
}

double TReportDesignCanvas::Zoom() const
{
    // For example a scale_ of about 7.56 pixels per millimetre gives a zoom of 2.
    return scale_ / kBaseScale;
}

void TReportDesignCanvas::SetZoom(double zoom)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    // Returns before zoomChanged when the clamped value equals the current zoom, as when the wheel
    // turns further at MaxZoom.
    if (std::abs(zoom - Zoom()) < 1e-9)
        return;
    scale_ = kBaseScale * zoom;
    Refresh();
    emit zoomChanged(zoom);
}

double TReportDesignCanvas::WidthZoom(int pixels) const
{
    const double width = templ_ ? templ_->page.contentWidth() : 0;
    // A template without content width would divide by zero below; zoom 1 is returned instead.
    if (width <= 0)
        return 1;
    // The margins on both sides are left out: 818 pixels over 210 mm give (818 - 24) / (210 *
    // 3.78), about 1.0.
    return std::clamp((pixels - 2 * kMargin) / (width * kBaseScale), MinZoom, MaxZoom);
}

void TReportDesignCanvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the window scrolls
        return;
    }
    // A notch reports 120; integer division drops smaller steps, and -240 gives -2, which divides
    // the zoom by 1.5625.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        SetZoom(Zoom() * std::pow(kZoomStep, notches));
    event->accept();
}

void TReportDesignCanvas::SetGridStep(double mm)
{
    // The step must stay positive: paintBand doubles it until dots are 6 pixels apart, which a
    // zero step never reaches.
    grid_ = std::max(0.1, mm);
    update();
}

void TReportDesignCanvas::SetSnapToGrid(bool on)
{
    snap_ = on;
    update();
}

// References that are invalid or already taken are dropped, keeping the given order, so the first
// valid one leads. A negative band takes the first object's band; with an empty selection too, the
// current band stays as it was.
void TReportDesignCanvas::SetSelection(const TSelection &selection, int band)
{
    selection_.clear();
    if (templ_)
        for (const TObjectRef &ref : selection)
            if (validRef(*templ_, ref) && !selection_.contains(ref))
                selection_.append(ref);
    if (band >= 0)
        band_ = band;
    else if (!selection_.isEmpty())
        band_ = selection_.first().band;
    update();
    emit selectionChanged();
}

void TReportDesignCanvas::SelectBand(int band)
{
    selection_.clear();
    // A band past the end clears the current band to -1.
    band_ = templ_ && band < int(templ_->bands.size()) ? band : -1;
    update();
    emit selectionChanged();
}

void TReportDesignCanvas::SelectAll()
{
    if (!templ_ || band_ < 0)
        return;
    TSelection all;
    // Objects are added in drawing order, so the lowest index becomes the first of the selection.
    for (int j = 0; j < int(templ_->bands[size_t(band_)].objects.size()); ++j)
        all.append({band_, j});
    SetSelection(all, band_);
}

int TReportDesignCanvas::bandTop(int band) const
{
    // Each band above adds its caption and its height rounded up to whole pixels, so bands never
    // overlap: with band 0 20 mm high at 3.78 px/mm, band 1's body starts at 12 + 18 + 76 + 18 =
    // 124.
    int y = kMargin;
    for (int i = 0; i < band; ++i)
        y += kCaption + int(std::ceil(templ_->bands[size_t(i)].height * scale_));
    return y + kCaption;
}

QRect TReportDesignCanvas::BandRect(int band) const
{
    // An empty rectangle for an invalid band; every caller that hit-tests with it then finds
    // nothing.
    if (!templ_ || band < 0 || band >= int(templ_->bands.size()))
        return {};
    return QRect(kMargin, bandTop(band), int(std::ceil(templ_->page.contentWidth() * scale_)),
                 int(std::ceil(templ_->bands[size_t(band)].height * scale_)));
}

QRect TReportDesignCanvas::CaptionRect(int band) const
{
    const QRect body = BandRect(band);
    return QRect(body.left(), body.top() - kCaption, body.width(), kCaption);
}

QRect TReportDesignCanvas::ObjectRect(const TObjectRef &ref) const
{
    if (!templ_ || !validRef(*templ_, ref))
        return {};
    const QRect b = BandRect(ref.band);
    const QRectF r = templ_->bands[size_t(ref.band)].objects[size_t(ref.object)].rect;
    // Lines may have no width or height: they still get a pixel to be picked by.
    return QRect(b.left() + int(std::lround(r.left() * scale_)), b.top() + int(std::lround(r.top() * scale_)),
                 std::max(3, int(std::lround(r.width() * scale_))), std::max(3, int(std::lround(r.height() * scale_))));
}

QRect TReportDesignCanvas::SizeGrip(const TObjectRef &ref) const
{
    const QRect r = ObjectRect(ref);
    // QRect::right() is the last pixel column, so the +1 puts the grip's right and bottom edges on
    // the object's last pixels, inside the object.
    return QRect(r.right() - kGrip + 1, r.bottom() - kGrip + 1, kGrip, kGrip);
}

int TReportDesignCanvas::BandAt(QPoint pos) const
{
    if (!templ_)
        return -1;
    for (int i = 0; i < int(templ_->bands.size()); ++i)
        if (BandRect(i).adjusted(0, -kCaption, 0, 0).contains(pos))
            return i;
    return -1;
}

QPointF TReportDesignCanvas::ToBand(int band, QPoint pos) const
{
    const QRect body = BandRect(band);
    // Points outside the band give negative millimetres or values past its size; nothing here
    // clamps them.
    return QPointF(pos - body.topLeft()) / scale_;
}

TObjectRef TReportDesignCanvas::objectAt(QPoint pos) const
{
    const int band = BandAt(pos);
    // Callers read a negative band as a point outside every band and caption.
    if (band < 0)
        return {};
    const auto &objects = templ_->bands[size_t(band)].objects;
    // The topmost (last drawn) object under the mouse.
    for (int j = int(objects.size()) - 1; j >= 0; --j)
        if (ObjectRect({band, j}).contains(pos))
            return {band, j};
    // The band's caption or free space: a band with object -1.
    return {band, -1};
}

QSize TReportDesignCanvas::sizeHint() const
{
    if (!templ_)
        return {400, 300};
    const int n = int(templ_->bands.size());
    return {2 * kMargin + int(std::ceil(templ_->page.contentWidth() * scale_)),
            (n ? BandRect(n - 1).bottom() : 0) + 2 * kMargin};
}

void TReportDesignCanvas::report(const QString &caption, int mergeId)
{
    // Refreshes first, so stale indexes have left the selection and the widget fits its bands
    // before listeners see the change.
    Refresh();
    // before_ and selectionBefore_ hold the state captured when the gesture or key press began.
    emit edited(caption, before_, selectionBefore_, mergeId);
    emit selectionChanged();
}

// --- painting

void TReportDesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    if (!templ_)
        return;
    for (int i = 0; i < int(templ_->bands.size()); ++i)
        paintBand(p, i);
    // The frame is shown only while a frame drag is under way and has a size.
    if (drag_ == Drag::Frame && !frame_.isNull()) {
        p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 1, Qt::DashLine));
        p.setBrush(QColor(0x30, 0x60, 0xC0, 30));
        p.drawRect(frame_.normalized());
    }
}

// Where the columns of the page (bands of the body) and a band's records across end: dashed
// lines at the right edge of each column, so that objects are placed within the first.
void TReportDesignCanvas::paintColumns(QPainter &p, int band, const QRect &body)
{
    const TReportBand &b = templ_->bands[size_t(band)];
    const TReportPage &page = templ_->page;
    std::vector<double> edges; // mm from the band's left edge
    // These bands are drawn across the whole content width, so page columns are not marked in
    // them.
    const bool spansPage = b.kind == TBandKind::ReportTitle || b.kind == TBandKind::PageHeader ||
                           b.kind == TBandKind::PageFooter || b.kind == TBandKind::ReportSummary;
    double width = page.contentWidth();
    // With several page columns the band shows the first column's width, and its own across
    // columns divide that width below.
    if (page.columns > 1 && !spansPage) {
        width = page.columnSpan();
        for (int i = 0; i < page.columns; ++i) {
            edges.push_back(page.columnLeft(i) + width);
            if (i + 1 < page.columns)
                edges.push_back(page.columnLeft(i + 1));
        }
    }
    if (b.isData() && b.columns > 1) {
        // With cell 60 mm, gap 5 mm and three columns the edges are 60, 65, 125, 130 and 185 mm.
        const auto [cell, gap] = b.acrossPlace(width);
        for (int i = 0; i < b.columns; ++i) {
            edges.push_back(i * (cell + gap) + cell);
            if (i + 1 < b.columns)
                edges.push_back((i + 1) * (cell + gap));
        }
    }
    p.setPen(QPen(QColor(0x60, 0x90, 0xC0), 1, Qt::DashLine));
    for (double mm : edges) {
        const double x = body.left() + mm * scale_;
        // Edges within a pixel of the body's sides are skipped, leaving the band's border to mark
        // them.
        if (x > body.left() + 1 && x < body.right() - 1)
            p.drawLine(QPointF(x, body.top()), QPointF(x, body.bottom()));
    }
}

void TReportDesignCanvas::paintBand(QPainter &p, int band)
{
    const QRect body = BandRect(band);
    const QRect caption = CaptionRect(band);
    // The current band's caption is tinted blue.
    p.fillRect(caption, band == band_ ? QColor(0xB0, 0xC8, 0xF0) : QColor(0xC8, 0xC8, 0xC8));
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(
        caption.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
        p.fontMetrics().elidedText(bandCaption(templ_->bands[size_t(band)]), Qt::ElideRight, caption.width() - 8));
    p.fillRect(body, Qt::white);
    // The grid's dots, every grid step (every other one when they would crowd).
    if (snap_) {
        double step = grid_ * scale_;
        // Doubling thins crowded dots: a 2.5 mm step at zoom 0.5 is about 4.7 pixels, so dots are
        // drawn every 5 mm instead.
        while (step < 6)
            step *= 2;
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        // Dots start at the body's top left corner, where band coordinates are zero.
        for (double y = body.top(); y < body.bottom(); y += step)
            for (double x = body.left(); x < body.right(); x += step)
                p.drawPoint(QPointF(x, y));
    }
    paintColumns(p, band, body);
    const auto &objects = templ_->bands[size_t(band)].objects;
    // Index order: later objects are painted over earlier ones, which is why objectAt searches
    // from the end.
    for (int j = 0; j < int(objects.size()); ++j)
        paintObject(p, objects[size_t(j)], ObjectRect({band, j}));
    // Selection frames come after every object so that none hides them; only the first gets the
    // grip that mousePressEvent looks for.
    for (int s = 0; s < selection_.size(); ++s) {
        if (selection_[s].band != band)
            continue;
        const QRect r = ObjectRect(selection_[s]);
        // The first of the selection, which the others are aligned to, in a stronger colour.
        p.setPen(QPen(s == 0 ? QColor(0x00, 0x40, 0xE0) : QColor(0x40, 0x90, 0xFF), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (s == 0)
            p.fillRect(SizeGrip(selection_[s]), QColor(0x00, 0x40, 0xE0));
    }
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.setBrush(Qt::NoBrush);
    // The border is drawn last, over objects that reach the band's edge.
    p.drawRect(body.adjusted(0, 0, -1, -1));
}

void TReportDesignCanvas::paintObject(QPainter &p, const TReportObject &o, const QRect &r)
{
    // Saved here and restored at the end so one object's pen, brush, clip and hints never reach
    // the next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, o.kind == TObjectKind::Line || o.cornerRadius > 0);
    // One pixel less on the right and bottom keeps a 1-pixel outline inside r.
    const QRectF box = QRectF(r).adjusted(0, 0, -1, -1);
    // The fill first, then what the kind draws, then the frame.
    const auto fill = [&](const QRectF &area) {
        if (o.style.fill.isEmpty())
            return;
        if (o.style.fill.isGradient()) {
            // Horizontal runs left to right, vertical top to bottom, forward diagonal top left to
            // bottom right; backward diagonal gets its start moved to the bottom left below.
            QLinearGradient g(area.topLeft(),
                              o.style.fill.direction == TGradientDirection::Horizontal        ? area.topRight()
                              : o.style.fill.direction == TGradientDirection::Vertical        ? area.bottomLeft()
                              : o.style.fill.direction == TGradientDirection::ForwardDiagonal ? area.bottomRight()
                                                                                              : area.topRight());
            if (o.style.fill.direction == TGradientDirection::BackwardDiagonal)
                g.setStart(area.bottomLeft());
            g.setColorAt(0, o.style.fill.color);
            g.setColorAt(1, o.style.fill.gradientEnd);
            p.fillRect(area, g);
        } else {
            p.fillRect(area, o.style.fill.color);
        }
    };
    const auto placeholder = [&](const QString &caption) {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        p.drawRect(box);
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setFont(font());
        // Wrapped to the width and centred; where the caption is higher than the object, its
        // lines from the top, as many as fit whole (the first at least), the last of them
        // ending in an ellipsis.
        const QRectF inside = box.adjusted(3, 1, -3, -1);
        const QFontMetricsF metrics(font());
        QStringList lines;
        // Each paragraph is broken into lines of the inner width by QTextLayout; the text of each
        // line is trimmed.
        for (const QString &paragraph : caption.split('\n')) {
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(inside.width());
                lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
        }
        const double height = metrics.height();
        // At least one line is always drawn, even in an object lower than one line of text.
        const int fit = std::max(1, int(inside.height() / height));
        if (fit < lines.size()) {
            const QString rest = QStringList(lines.mid(fit - 1)).join(' ');
            lines = lines.mid(0, fit);
            lines.back() = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, inside.width());
        }
        // Centred vertically, but never starting above the inner top, so the first line stays
        // visible.
        const double top = std::max(inside.top(), inside.center().y() - double(lines.size()) * height / 2);
        // The clip keeps a line taller than the object inside its box.
        p.setClipRect(box);
        for (int i = 0; i < lines.size(); ++i) {
            // Elided again because a single word longer than the width can still make a line too
            // wide.
            const QString line = metrics.elidedText(lines[i], Qt::ElideRight, inside.width());
            const double left = inside.center().x() - metrics.horizontalAdvance(line) / 2;
            p.drawText(QPointF(left, top + i * height + metrics.ascent()), line);
        }
        p.setClipping(false);
    };
    switch (o.kind) {
    case TObjectKind::Text: {
        // Drawn as a page prints it (the same lines in the same places), the frame below.
        TPreparedObject text = layOutFixedText(o, o.text);
        // The frame is removed from the copy because the frame code below draws it on the box for
        // every kind.
        text.style.frame = {};
        p.save();
        // The prepared text is painted from the object's corner, with scale_ turning its
        // millimetres into pixels.
        p.translate(r.topLeft());
        paintReportObject(p, text, scale_);
        p.restore();
        break;
    }
    case TObjectKind::Line:
        p.setPen(reportQPen(o.pen, scale_));
        // The end is taken from the object's own millimetres, not r, whose 3-pixel minimum would
        // bend a flat line; the half pixel centres the pen on the pixel.
        p.drawLine(QPointF(r.left(), r.top()) + QPointF(0.5, 0.5),
                   QPointF(r.left() + o.rect.width() * scale_, r.top() + o.rect.height() * scale_) + QPointF(0.5, 0.5));
        break;
    case TObjectKind::Rect:
        if (o.cornerRadius > 0) {
            QPainterPath path;
            path.addRoundedRect(box, o.cornerRadius * scale_, o.cornerRadius * scale_);
            // The fill is clipped to the rounded shape, then clipping ends so the outline is not
            // cut in half.
            p.setClipPath(path);
            fill(box);
            p.setClipping(false);
            // An invalid pen colour means no outline.
            p.setPen(o.pen.color.isValid() ? reportQPen(o.pen, scale_) : QPen(Qt::NoPen));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        } else {
            fill(box);
            p.setPen(o.pen.color.isValid() ? reportQPen(o.pen, scale_) : QPen(Qt::NoPen));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
        }
        break;
    case TObjectKind::Picture: {
        QImage image;
        // The image is decoded from its bytes on each paint; empty or undecodable data gives the
        // placeholder.
        if (!o.picture.isEmpty())
            image.loadFromData(o.picture);
        if (image.isNull()) {
            placeholder(o.text.isEmpty() ? QString("Рисунок") : "Рисунок: " + o.text);
        } else {
            QRectF target = box;
            if (o.keepAspect) {
                // Scaled to fit inside the box and centred, so one side may leave empty space.
                const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                target = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
            }
            p.drawImage(target, image);
        }
        break;
    }
    case TObjectKind::CheckBox: {
        fill(box);
        // The square takes the smaller side and is centred; the tick is two strokes at fixed
        // fractions of that side.
        const double side = std::min(box.width(), box.height());
        const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(square);
        p.drawLine(square.topLeft() + QPointF(side * 0.2, side * 0.5),
                   square.topLeft() + QPointF(side * 0.4, side * 0.75));
        p.drawLine(square.topLeft() + QPointF(side * 0.4, side * 0.75),
                   square.topLeft() + QPointF(side * 0.8, side * 0.25));
        break;
    }
    case TObjectKind::CrossTab: {
        QStringList lines = {"Кросс-таблица: " + o.crossTab.dataSet};
        if (!o.crossTab.rowField.isEmpty() || !o.crossTab.columnField.isEmpty())
            lines << QString("строки %1, столбцы %2").arg(o.crossTab.rowField, o.crossTab.columnField);
        if (!o.crossTab.valueField.isEmpty())
            lines << "значения " + o.crossTab.valueField;
        placeholder(lines.join('\n'));
        break;
    }
    case TObjectKind::Chart: {
        const QStringList kinds = {"столбцы", "линия", "круговая"};
        // An index beyond the list gives an empty name.
        QStringList lines = {QString("Диаграмма (%1): %2").arg(kinds.value(int(o.chart.type)), o.chart.dataSet)};
        if (!o.chart.valueField.isEmpty())
            lines << QString("%1 по %2").arg(o.chart.valueField, o.chart.categoryField);
        placeholder(lines.join('\n'));
        break;
    }
    case TObjectKind::SubReport:
        placeholder("Подотчёт: " + o.subPage);
        break;
    }
    // The frame's sides, or a dotted outline so that an object without one can be found.
    const TReportFrame &frame = o.style.frame;
    // Each visible side is drawn with its own pen.
    if (frame.any()) {
        const auto side = [&](const TFrameSide &s, QPointF a, QPointF b) {
            if (!s.visible)
                return;
            p.setPen(reportQPen(s.pen, scale_));
            p.drawLine(a, b);
        };
        side(frame.left, box.topLeft(), box.bottomLeft());
        side(frame.top, box.topLeft(), box.topRight());
        side(frame.right, box.topRight(), box.bottomRight());
        side(frame.bottom, box.bottomLeft(), box.bottomRight());
    } else if (o.kind == TObjectKind::Text || o.kind == TObjectKind::CheckBox) {
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
    p.restore();
}

// --- mouse

void TReportDesignCanvas::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts anything.
    if (!templ_ || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    drag_ = Drag::None;
    dragged_ = false;
    pressPos_ = pos;
    // Captured before anything changes, so report can hand over the state before the whole
    // gesture.
    before_ = *templ_;
    selectionBefore_ = selection_;
    const bool adding = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);

    // The grip is tested before the object under the mouse, so it wins even where another object
    // covers it; with Ctrl or Shift it is not a grip.
    if (!selection_.isEmpty() && SizeGrip(selection_.first()).contains(pos) && !adding) {
        drag_ = Drag::Size;
        pressRect_ = templ_->bands[size_t(selection_.first().band)].objects[size_t(selection_.first().object)].rect;
        return;
    }
    const TObjectRef hit = objectAt(pos);
    // Outside every band: selection and current band are cleared.
    if (hit.band < 0) {
        SelectBand(-1);
        return;
    }
    if (hit.object < 0) {
        // Free space of a band: the band, and a frame to select objects with.
        if (!adding)
            SelectBand(hit.band);
        // The frame's starting set: each move recomputes the selection from it.
        pressSelection_ = selection_;
        drag_ = Drag::Frame;
        frame_ = QRect(pos, pos);
        return;
    }
    const TSelection selection = designGestures::pressedOn(selection_, hit, adding);
    // With a modifier only the selection changes; no drag begins.
    if (adding) {
        SetSelection(selection, hit.band);
        return;
    }
    // The grabbed object leads the selection.
    if (selection != selection_)
        SetSelection(selection);
    drag_ = Drag::Move;
    // Where the grabbed object was, which every move of this drag is measured from.
    pressRect_ = templ_->bands[size_t(hit.band)].objects[size_t(hit.object)].rect;
    moved_ = {};
}

void TReportDesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!templ_ || drag_ == Drag::None)
        return;
    const QPoint pos = event->position().toPoint();
    // A click is no drag: the mouse must first go a little way.
    if (!designGestures::dragging(pressPos_, pos, dragged_, drag_ == Drag::Frame))
        return;
    // The whole way from the press, in millimetres.
    const QPointF delta = QPointF(pos - pressPos_) / scale_;
    switch (drag_) {
    case Drag::Move: {
        // The grabbed object's corner goes on the grid; the others keep their distance to it.
        const QPointF target(snapped(pressRect_.left() + delta.x()), snapped(pressRect_.top() + delta.y()));
        // The gap between where the grabbed object should be now and where earlier moves have
        // taken it.
        const QPointF wanted = target - pressRect_.topLeft() - moved_;
        const QPointF made = moveObjects(*templ_, selection_, wanted);
        if (!made.isNull()) {
            // Adds what moveObjects returns rather than what was asked, so a move held back at a
            // band's edge is asked for again on the next event.
            moved_ += made;
            dragged_ = true;
            update();
        }
        break;
    }
    case Drag::Size: {
        const TObjectRef ref = selection_.first();
        auto &o = templ_->bands[size_t(ref.band)].objects[size_t(ref.object)];
        const double bandWidth = templ_->page.contentWidth();
        const double bandHeight = templ_->bands[size_t(ref.band)].height;
        QRectF r = pressRect_;
        // The right edge stays between the left edge (zero width) and the content width: with the
        // press at right 40 mm, a 100 mm drag in a 190 mm band gives 140 mm, a -50 mm drag gives
        // zero width.
        r.setRight(std::clamp(snapped(pressRect_.right() + delta.x()), r.left(), bandWidth));
        r.setBottom(std::clamp(snapped(pressRect_.bottom() + delta.y()), r.top(), bandHeight));
        if (r != o.rect) {
            o.rect = r;
            dragged_ = true;
            update();
        }
        break;
    }
    case Drag::Frame: {
        // Recomputed from pressSelection_ at each move, so objects the frame leaves again drop
        // out; objects of every band are candidates.
        frame_ = QRect(pressPos_, pos).normalized();
        TSelection all;
        for (int i = 0; i < int(templ_->bands.size()); ++i)
            for (int j = 0; j < int(templ_->bands[size_t(i)].objects.size()); ++j)
                all.append({i, j});
        selection_ = designGestures::framed<TObjectRef>(pressSelection_, frame_, all,
                                                        [this](const TObjectRef &ref) { return ObjectRect(ref); });
        update();
        emit selectionChanged();
        break;
    }
    case Drag::None:
        break;
    }
}

void TReportDesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // A last move event applies the release position before the gesture ends.
    mouseMoveEvent(event);
    // Copied before the reset because the reports below depend on which drag it was.
    const Drag drag = drag_;
    drag_ = Drag::None;
    frame_ = {};
    update();
    const QPoint pos = event->position().toPoint();
    // A move let go over another band's body is reported once as a move, whether or not it also
    // moved inside its own band.
    if (drag == Drag::Move && designGestures::dragging(pressPos_, pos, false, false) && dropIntoBand(pos)) {
        dragged_ = false;
        report(QString("Перемещение"));
        return;
    }
    // A click that changed nothing reports nothing.
    if (dragged_) {
        dragged_ = false;
        report(drag == Drag::Size ? QString("Размер объекта") : QString("Перемещение"));
    }
}

bool TReportDesignCanvas::dropIntoBand(QPoint pos)
{
    if (selection_.isEmpty())
        return false;
    const TObjectRef lead = selection_.first();
    const int band = BandAt(pos);
    // The point must be on another band's body, not its caption.
    if (band < 0 || band == lead.band || !BandRect(band).contains(pos))
        return false;
    // The grabbed object keeps the place under the mouse where it was taken.
    const QPointF grip = ToBand(lead.band, pressPos_) - pressRect_.topLeft();
    const QPointF at = ToBand(band, pos) - grip;
    const TSelection moved = moveObjectsToBand(*templ_, selection_, band, QPointF(snapped(at.x()), snapped(at.y())));
    // When nothing could move, the release is handled as an ordinary move.
    if (moved.isEmpty())
        return false;
    selection_ = moved;
    band_ = band;
    return true;
}

void TReportDesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!templ_)
        return;
    const QPoint pos = event->position().toPoint();
    const TObjectRef hit = objectAt(pos);
    if (hit.object >= 0) {
        // An object already in the selection keeps the rest of the selection.
        if (!selection_.contains(hit))
            SetSelection({hit});
        emit objectDoubleClicked(hit);
        return;
    }
    // Only the body's free space asks for an object, not the caption; the place is snapped and the
    // text left empty.
    if (hit.band >= 0 && BandRect(hit.band).contains(pos)) {
        const QPointF at = ToBand(hit.band, pos);
        emit insertRequested(hit.band, QPointF(snapped(at.x()), snapped(at.y())), QString());
    }
}

// --- keys

void TReportDesignCanvas::keyPressEvent(QKeyEvent *event)
{
    // Delete works with selected objects or, without them, a current band.
    if (templ_ && event->key() == Qt::Key_Delete && (!selection_.isEmpty() || band_ >= 0)) {
        emit deleteRequested(); // the selected objects, or else the selected band
        return;
    }
    if (!templ_ || selection_.isEmpty())
        return QWidget::keyPressEvent(event);
    QPointF by;
    switch (event->key()) {
    case Qt::Key_Left:
        by = {-1, 0};
        break;
    case Qt::Key_Right:
        by = {1, 0};
        break;
    case Qt::Key_Up:
        by = {0, -1};
        break;
    case Qt::Key_Down:
        by = {0, 1};
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Ctrl moves 0.1 mm; otherwise a grid step while snapping, 2.5 mm by default, else 0.5 mm.
    const double step = (event->modifiers() & Qt::ControlModifier) ? 0.1 : (snap_ ? grid_ : 0.5);
    by *= step;
    // Each key press is its own edit, captured before it changes anything.
    before_ = *templ_;
    selectionBefore_ = selection_;
    if (event->modifiers() & Qt::ShiftModifier) {
        const TObjectRef ref = selection_.first();
        auto &o = templ_->bands[size_t(ref.band)].objects[size_t(ref.object)];
        const double bandWidth = templ_->page.contentWidth();
        const double bandHeight = templ_->bands[size_t(ref.band)].height;
        QRectF r = o.rect;
        // Width and height stay between zero and the room left to the band's right and bottom
        // edges.
        r.setWidth(std::clamp(r.width() + by.x(), 0.0, bandWidth - r.left()));
        r.setHeight(std::clamp(r.height() + by.y(), 0.0, bandHeight - r.top()));
        if (r == o.rect)
            return;
        o.rect = r;
        // Reported with kNudgeSizeId, apart from the id of arrow moves.
        report("Размер объекта", kNudgeSizeId);
        return;
    }
    // A null result means nothing moved, and nothing is reported.
    if (moveObjects(*templ_, selection_, by).isNull())
        return;
    report("Сдвиг", kNudgeId);
}

// --- fields dropped from the data tree

void TReportDesignCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(FieldMimeType))
        event->acceptProposedAction();
}

void TReportDesignCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int band = BandAt(pos);
    // Accepted only over a band's body, so the cursor shows where a drop would take effect.
    if (event->mimeData()->hasFormat(FieldMimeType) && band >= 0 && BandRect(band).contains(pos))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TReportDesignCanvas::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int band = BandAt(pos);
    if (!event->mimeData()->hasFormat(FieldMimeType) || band < 0 || !BandRect(band).contains(pos))
        return;
    event->acceptProposedAction();
    const QPointF at = ToBand(band, pos);
    // The mime data's bytes are read as UTF-8 text for the new object; the place is snapped like a
    // double click.
    emit insertRequested(band, QPointF(snapped(at.x()), snapped(at.y())),
                         QString::fromUtf8(event->mimeData()->data(FieldMimeType)));
}
