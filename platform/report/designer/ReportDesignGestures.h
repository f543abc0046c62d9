#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>

// How the two design canvases (the bands' and the dialog pages') read the mouse alike: a press
// on an item selects it (Ctrl or Shift: takes it into the selection or out of it), a drag
// from free space draws a frame selecting what it touches, and a press becomes a drag only
// once the mouse has gone a little way.
namespace designGestures {

constexpr int kDragDistance = 3; // pixels

// The selection after a press on `hit`. Adding: the item goes in or out, nothing else.
// Otherwise the item leads the selection (which it joins alone unless it was in it already),
// ready to be moved with the others.
template <class Item> QList<Item> pressedOn(QList<Item> selection, const Item &hit, bool adding)
{
    if (adding) {
        if (selection.contains(hit))
            selection.removeAll(hit);
        else
            selection.append(hit);
        return selection;
    }
    if (!selection.contains(hit))
        return {hit};
    selection.removeAll(hit);
    selection.prepend(hit);
    return selection;
}

// Whether the mouse, pressed at `press` and now at `pos`, drags (a frame always does).
inline bool dragging(QPoint press, QPoint pos, bool draggedAlready, bool frame)
{
    return draggedAlready || frame || (pos - press).manhattanLength() >= kDragDistance;
}

// The selection a frame from `press` to `pos` makes: the one the press left, and every item
// whose rectangle the frame touches.
template <class Item>
QList<Item> framed(QList<Item> selection, const QRect &frame, const QList<Item> &items,
                   const std::function<QRect(const Item &)> &rectOf)
{
    for (const Item &item : items)
        if (rectOf(item).intersects(frame) && !selection.contains(item))
            selection.append(item);
    return selection;
}

} // namespace designGestures
