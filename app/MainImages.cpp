/*
 * Draws the small pictures for the scripts grid's image columns in code, with no image files
 * loaded. drawn() paints one 16×16 transparent pixmap through a callback with antialiasing on.
 * box, tick and cross are shared strokes that the pictures combine. Each getter holds a
 * function-local static TImageList built from a count and a lambda that maps an index to its icon,
 * so every caller shares the one list made on the first call.
 */
#include "MainImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    // The helpers' coordinates assume this 16×16 size. The transparent fill keeps uncovered pixels
    // see-through, since a new QPixmap's contents are undefined.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // Ending the painter finishes the painting before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

void box(QPainter &p)
{
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    // The half-pixel offsets put the 1-pixel pen on whole pixels, so the 11×11 box edges stay
    // sharp under antialiasing.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
}

void tick(QPainter &p, const QColor &color, qreal width)
{
    QPainterPath path;
    path.moveTo(4, 8.5);
    path.lineTo(7, 11.5);
    path.lineTo(12.5, 4.5);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void cross(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

} // namespace

// The column pictures are drawn when a grid first paints them.
const TImageList &StatusTaskImages()
{
    static const TImageList list(5, [](int index) {
        // The array order is the run-mark index: 0 empty box, 1 ticked box, 2 triangle, 3 tick, 4
        // square. The index must lie in 0..4, the count given to the list.
        const std::function<void(QPainter &)> pictures[] = {
            [](QPainter &p) { box(p); },
            [](QPainter &p) {
                box(p);
                tick(p, QColor(0x10, 0x50, 0xC0), 2.2);
            },
            [](QPainter &p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x20, 0x90, 0x20));
                p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(13, 8), QPointF(4, 13)}));
            },
            [](QPainter &p) { tick(p, QColor(0x20, 0x90, 0x20), 2.4); },
            [](QPainter &p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xC0, 0x20, 0x20));
                p.drawRect(QRectF(4, 4, 8, 8));
            }};
        return drawn(pictures[index]);
    });
    return list;
}

const TImageList &AppliedImages()
{
    static const TImageList list(2, [](int index) {
        // Index 0 is a blank transparent icon, so an unset flag shows nothing but still has a
        // picture of the same size.
        return index == 0 ? drawn([](QPainter &) {})
                          : drawn([](QPainter &p) { tick(p, QColor(0x20, 0x90, 0x20), 2.4); });
    });
    return list;
}

const TImageList &ErrorImages()
{
    static const TImageList list(2, [](int index) {
        return index == 0 ? drawn([](QPainter &) {}) : drawn([](QPainter &p) { cross(p, QColor(0xD0, 0x10, 0x10)); });
    });
    return list;
}
