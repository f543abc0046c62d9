/*
 * Turns prepared report pages into QPainter calls for any device. paintReport walks a range of
 * pages on a paged device and changes the layout when a page's size differs from the one before;
 * each page goes through paintReportPage, which hands its objects in order to paintReportObject.
 * renderReportPage and objectImage send the same calls to a QImage instead. Object rectangles are
 * in millimetres and are scaled by dots per millimetre; each kind paints its fill first, then its
 * content, then its frame, so the frame lies on top.
 */
#include "ReportPainter.h"

#include <QLinearGradient>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Scales millimetres to device units: at 10 dots per mm, a 20×5 mm box at (15, 30) becomes 200×50
// at (150, 300).
QRectF toDevice(const QRectF &mm, double dpm)
{
    return {mm.left() * dpm, mm.top() * dpm, mm.width() * dpm, mm.height() * dpm};
}

// A font in points drawn at `dotsPerMm` whatever the device's own resolution. The last
// font is kept: rows of a report mostly share one.
QFont deviceFont(const QPainter &painter, const TReportFont &font, double dpm)
{
    thread_local TReportFont lastFont;
    thread_local double lastScale = 0;
    thread_local QFont lastQFont;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Qt sizes point fonts by the device's logical DPI, so the point size is rescaled to follow
    // dpm instead: dpm 10 (254 dpi) on a 96 dpi device gives 10 × 25.4 / 96 ≈ 2.65, so a 10 pt
    // font is set at about 26.5 pt; max(dpi, 1) keeps a zero DPI from dividing by zero.
    const double scale = dpm * 25.4 / std::max(dpi, 1);
    // The QFont is rebuilt only when the font or the scale changes; the cache is thread_local, so
    // painters on different threads keep separate copies.
    if (scale != lastScale || !(font == lastFont)) {
        lastQFont = reportQFont(font);
        lastQFont.setPointSizeF(lastQFont.pointSizeF() * scale);
        lastFont = font;
        lastScale = scale;
    }
    return lastQFont;
}

QBrush fillBrush(const TReportFill &fill, const QRectF &r)
{
    // A plain colour gives a solid brush; a gradient runs across r in device coordinates, from
    // fill.color at the start to gradientEnd at the end, with direction choosing the two end
    // points.
    if (!fill.isGradient())
        return QBrush(fill.color);
    QLinearGradient g;
    switch (fill.direction) {
    case TGradientDirection::Vertical:
        g = QLinearGradient(r.topLeft(), r.bottomLeft());
        break;
    case TGradientDirection::Horizontal:
        g = QLinearGradient(r.topLeft(), r.topRight());
        break;
    case TGradientDirection::ForwardDiagonal:
        g = QLinearGradient(r.topLeft(), r.bottomRight());
        break;
    case TGradientDirection::BackwardDiagonal:
        g = QLinearGradient(r.bottomLeft(), r.topRight());
        break;
    }
    g.setColorAt(0, fill.color);
    g.setColorAt(1, fill.gradientEnd);
    return QBrush(g);
}

void fillArea(QPainter &p, const TReportFill &fill, const QRectF &r, double radius)
{
    // An empty fill draws nothing; save/restore keep the caller's pen and brush for the steps that
    // follow.
    if (fill.isEmpty())
        return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fillBrush(fill, r));
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.restore();
}

// One line of a frame or a line object; a double line is two thin lines a pen apart.
void strokeLine(QPainter &p, const TReportPen &pen, const QPointF &a, const QPointF &b, double dpm)
{
    if (pen.style != TLineStyle::Double) {
        p.setPen(reportQPen(pen, dpm));
        p.drawLine(a, b);
        return;
    }
    TReportPen thin = pen;
    thin.width = std::max(pen.width / 3, 0.05);
    p.setPen(reportQPen(thin, dpm));
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // A zero-length line has no direction to offset along, so nothing is drawn.
    if (length <= 0)
        return;
    // Unit vector perpendicular to a→b.
    const QPointF normal(-d.y() / length, d.x() / length);
    const QPointF offset = normal * (pen.width * dpm / 2);
    p.drawLine(a + offset, b + offset);
    p.drawLine(a - offset, b - offset);
}

void paintFrame(QPainter &p, const TReportFrame &frame, const QRectF &r, double dpm)
{
    if (!frame.any())
        return;
    const TReportPen &pen = frame.left.pen;
    // Only when all four sides are shown with one equal pen that is not double does the frame
    // become a single rectangle; otherwise each visible side is stroked on its own with its own
    // pen.
    if (frame.all() && pen.style != TLineStyle::Double && frame.top.pen == pen && frame.right.pen == pen &&
        frame.bottom.pen == pen) {
        // One rectangle: a quarter of the drawing commands of four sides.
        p.setPen(reportQPen(pen, dpm));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (frame.top.visible)
        strokeLine(p, frame.top.pen, r.topLeft(), r.topRight(), dpm);
    if (frame.bottom.visible)
        strokeLine(p, frame.bottom.pen, r.bottomLeft(), r.bottomRight(), dpm);
    if (frame.left.visible)
        strokeLine(p, frame.left.pen, r.topLeft(), r.bottomLeft(), dpm);
    if (frame.right.visible)
        strokeLine(p, frame.right.pen, r.topRight(), r.bottomRight(), dpm);
}

void paintText(QPainter &p, const TPreparedObject &o, const QRectF &r, double dpm)
{
    if (o.text.isEmpty() && o.lines.isEmpty())
        return;
    // Only 90 and 270 rotate the painter; any other rotation is painted unturned.
    const bool turned = o.style.rotation == 90 || o.style.rotation == 270;
    const bool laidOut = !o.lines.isEmpty() && o.lineHeight > 0;
    // Lines laid out to fit need no clip; anything else is kept inside its object.
    const bool clip = turned || !laidOut || o.clipped || !o.style.wordWrap;
    // The painter is saved whenever a clip or a rotation is applied and restored under the same
    // condition at the end, so neither leaks into the next object.
    if (clip || turned) {
        p.save();
        if (clip)
            p.setClipRect(r, Qt::IntersectClip);
    }
    // The text's own box: the rectangle turned for rotated texts, so lines run along x.
    QRectF box = r;
    if (turned) {
        p.translate(r.topLeft());
        // At 90° the origin moves to the bottom-left corner and text runs upward; at 270° it moves
        // to the top-right corner and text runs downward. The box swaps width and height, so a
        // 20×60 rectangle becomes a 60×20 box.
        if (o.style.rotation == 90) {
            p.translate(0, r.height());
            p.rotate(-90);
        } else {
            p.translate(r.width(), 0);
            p.rotate(90);
        }
        box = QRectF(0, 0, r.height(), r.width());
    }
    // kTextPadding millimetres come off every side of the box.
    const double pad = kTextPadding * dpm;
    box.adjust(pad, pad, -pad, -pad);
    const QFont font = deviceFont(p, o.style.font, dpm);
    // Font and pen are set only when they differ from the painter's current ones, which spares a
    // state change for each object.
    if (!(p.font() == font))
        p.setFont(font);
    const QColor color = o.style.font.color.isValid() ? o.style.font.color : QColor(Qt::black);
    if (p.pen().color() != color || p.pen().style() != Qt::SolidLine)
        p.setPen(color);
    const Qt::Alignment a = o.style.alignment;
    const int horizontal = static_cast<int>(a & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter));
    if (!laidOut) {
        // No laid-out lines: Qt wraps the text itself.
        p.drawText(box, static_cast<int>(a & ~Qt::AlignJustify) | (o.style.wordWrap ? Qt::TextWordWrap : 0), o.text);
    } else {
        // The block of laid-out lines is placed at the top, bottom or middle of the box. Three
        // lines of 4 mm at dpm 10 make a block of 120; in a box 100 high with AlignVCenter, the
        // first line starts 10 above the top, so the overflow is split evenly.
        const double lineHeight = o.lineHeight * dpm;
        const double block = lineHeight * static_cast<double>(o.lines.size());
        double y = box.top();
        if (a & Qt::AlignBottom)
            y = box.bottom() - block;
        else if (a & Qt::AlignVCenter)
            y = box.top() + (box.height() - block) / 2;
        // An empty line still advances y. TextDontClip lets glyphs reach past their own strip of
        // lineHeight; a line with no horizontal alignment goes left.
        for (const QString &line : o.lines) {
            if (!line.isEmpty())
                p.drawText(QRectF(box.left(), y, box.width(), lineHeight),
                           (horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextDontClip, line);
            y += lineHeight;
        }
    }
    if (clip || turned)
        p.restore();
}

void paintImage(QPainter &p, const QImage &image, const QRectF &r, bool keepAspect)
{
    // With keepAspect the image is scaled to fit inside r and centred: a 400×200 image in a
    // 100×100 rectangle is drawn 100×50, starting 25 below the top.
    if (image.isNull() || r.isEmpty())
        return;
    QRectF target = r;
    if (keepAspect) {
        const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2), size);
    }
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

void paintCheckBox(QPainter &p, const TPreparedObject &o, const QRectF &r, double dpm)
{
    // The box is a square of 80% of the shorter side, centred in r. Its pen is side/dpm/14 mm
    // wide, at least 0.2, so a 5 mm square gets about 0.36 mm. The tick uses points at fixed
    // fractions of the side and a pen 1.8 times wider with round ends.
    const double side = std::min(r.width(), r.height()) * 0.8;
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.save();
    TReportPen pen;
    pen.color = o.style.font.color.isValid() ? o.style.font.color : QColor(Qt::black);
    pen.width = std::max(0.2, side / dpm / 14);
    p.setPen(reportQPen(pen, dpm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    if (o.checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.55);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.78);
        tick.lineTo(box.left() + side * 0.82, box.top() + side * 0.24);
        QPen tickPen = p.pen();
        tickPen.setWidthF(tickPen.widthF() * 1.8);
        tickPen.setCapStyle(Qt::RoundCap);
        tickPen.setJoinStyle(Qt::RoundJoin);
        p.setPen(tickPen);
        p.drawPath(tick);
    }
    p.restore();
}

void paintDrawing(QPainter &p, const TPreparedObject &o, const QRectF &r, double dpm)
{
    if (o.drawing.isNull())
        return;
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.translate(r.topLeft());
    // The picture is in kDrawingDotsPerMm units; scaling by dpm/kDrawingDotsPerMm maps it onto the
    // device, and the clip keeps it inside r.
    p.scale(dpm / kDrawingDotsPerMm, dpm / kDrawingDotsPerMm);
    p.drawPicture(0, 0, o.drawing);
    p.restore();
}

} // namespace

QPageLayout reportPageLayout(const TReportPage &page)
{
    // QPageSize is given in portrait order and the orientation is set apart: 297×210 becomes
    // 210×297 Landscape. Empty margins put device coordinates at the paper's corner.
    const bool landscape = page.width > page.height;
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

void paintReportObject(QPainter &painter, const TPreparedObject &o, double dpm)
{
    const QRectF r = toDevice(o.rect, dpm);
    switch (o.kind) {
    case TPreparedKind::Text:
        fillArea(painter, o.style.fill, r, 0);
        paintText(painter, o, r, dpm);
        paintFrame(painter, o.style.frame, r, dpm);
        break;
    case TPreparedKind::Line:
        // A line runs from the rectangle's top-left corner to its bottom-right corner.
        strokeLine(painter, o.pen, r.topLeft(), r.bottomRight(), dpm);
        break;
    case TPreparedKind::Rect: {
        // cornerRadius is in millimetres. The outline is drawn only when the pen has a valid
        // colour, and the frame is drawn after it.
        const double radius = o.cornerRadius * dpm;
        fillArea(painter, o.style.fill, r, radius);
        if (o.pen.color.isValid()) {
            painter.setPen(reportQPen(o.pen, dpm));
            painter.setBrush(Qt::NoBrush);
            if (radius > 0)
                painter.drawRoundedRect(r, radius, radius);
            else
                painter.drawRect(r);
        }
        paintFrame(painter, o.style.frame, r, dpm);
        break;
    }
    case TPreparedKind::Picture:
        fillArea(painter, o.style.fill, r, 0);
        paintImage(painter, o.image, r, o.keepAspect);
        paintFrame(painter, o.style.frame, r, dpm);
        break;
    case TPreparedKind::CheckBox:
        fillArea(painter, o.style.fill, r, 0);
        paintCheckBox(painter, o, r, dpm);
        paintFrame(painter, o.style.frame, r, dpm);
        break;
    case TPreparedKind::Drawing:
        fillArea(painter, o.style.fill, r, 0);
        paintDrawing(painter, o, r, dpm);
        paintFrame(painter, o.style.frame, r, dpm);
        break;
    }
}

void paintReportPage(QPainter &painter, const TPreparedPage &page, double dotsPerMm)
{
    painter.save();
    // Antialiasing is on only inside the save/restore, so the caller's render hints come back
    // afterwards.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const auto &object : page.objects)
        paintReportObject(painter, object, dotsPerMm);
    painter.restore();
}

int paintReport(QPainter &painter, QPagedPaintDevice &device, const TPreparedReport &report, int firstPage,
                int lastPage, const std::function<bool(int, int)> &progress)
{
    // firstPage is turned into a 0-based index, with anything below 1 taken as 1; lastPage is
    // clamped to the page count. For 5 pages, firstPage 2 and lastPage 0 paint indices 1 to 4 and
    // report a total of 4. When first is not below last, nothing is painted and 0 is returned.
    const int first = std::max(firstPage, 1) - 1;
    const int last = lastPage <= 0 ? report.PageCount() : std::min(lastPage, report.PageCount());
    int painted = 0;
    for (int i = first; i < last; ++i) {
        // progress is asked before each page with the count painted so far; false stops before
        // that page is painted.
        if (progress && !progress(painted, last - first))
            break;
        // The first page goes on the page the device already has. The layout is set before newPage
        // so that the new page takes it, and only when the size differs from the previous page.
        if (i > first) {
            // A page of another size or orientation: the device takes it for the next page.
            const TReportPage &size = report.pages[i].page;
            if (!(size.width == report.pages[i - 1].page.width && size.height == report.pages[i - 1].page.height))
                device.setPageLayout(reportPageLayout(size));
            device.newPage();
        }
        // The resolution is read again for every page, after any layout change.
        const double dotsPerMm = device.logicalDpiX() / 25.4;
        paintReportPage(painter, report.pages[i], dotsPerMm);
        ++painted;
    }
    return painted;
}

QImage renderReportPage(const TPreparedPage &page, double dotsPerMm, const QColor &background)
{
    // Pixel sizes are rounded and kept at least 1: A4 (210×297 mm) at dpm 4 gives 840×1188. The
    // dots-per-metre fields are dpm × 1000, and the opaque image is filled with the background
    // before anything is painted.
    const QSize size(std::max(1, static_cast<int>(std::lround(page.page.width * dotsPerMm))),
                     std::max(1, static_cast<int>(std::lround(page.page.height * dotsPerMm))));
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dotsPerMm * 1000)));
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintReportPage(painter, page, dotsPerMm);
    painter.end();
    return image;
}

QImage objectImage(const TPreparedObject &object, double dotsPerMm)
{
    // A bare picture, with no aspect keeping, fill or frame, comes back at its own pixel size.
    // Anything else is painted onto a transparent image of its rectangle's size, moved so that the
    // rectangle's corner lands at (0, 0).
    if (object.kind == TPreparedKind::Picture && !object.keepAspect && object.style.fill.isEmpty() &&
        !object.style.frame.any())
        return object.image;
    const QSize size(std::max(1, static_cast<int>(std::lround(object.rect.width() * dotsPerMm))),
                     std::max(1, static_cast<int>(std::lround(object.rect.height() * dotsPerMm))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-object.rect.left() * dotsPerMm, -object.rect.top() * dotsPerMm);
    paintReportObject(painter, object, dotsPerMm);
    painter.end();
    return image;
}
