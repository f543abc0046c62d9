/*
 * Shows one dialog page of the template as a drawn window with its real controls built inside, and
 * lets the mouse and arrow keys select, move and size those controls. The canvas keeps a pointer
 * to a template it does not own, the index of the shown page and the selection as control indices
 * into that page; Refresh clamps these after any change and rebuilds the live controls. A
 * transparent overlay child paints the grid, outlines and selection above the controls. Each
 * gesture first copies the template and selection into before_ and selectionBefore_, then changes
 * the template in place, and report() emits edited with that copy.
 */
#include "ReportDialogCanvas.h"

#include "ReportDesignGestures.h"
#include "ReportDialogForm.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kMargin = 16;  // pixels round the window
constexpr int kTitle = 24;   // height of the window's caption bar
constexpr int kBorder = 3;   // the window's frame
constexpr int kGrip = 7;     // the sizing square
constexpr int kNudgeId = 21; // arrow-key moves in a row are one undo step
// A merge id distinct from kNudgeId, so arrow-key sizing and arrow-key moves never share an id.
constexpr int kNudgeSizeId = 22;

// The way an arrow key moves; none for other keys.
QPoint arrowDirection(int key)
{
    // Any key not in this table falls through to an empty point, which keyPressEvent treats as not
    // an arrow.
    const std::pair<int, QPoint> arrows[] = {
        {Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Up, {0, -1}}, {Qt::Key_Down, {0, 1}}};
    for (const auto &[k, way] : arrows)
        if (k == key)
            return way;
    return {};
}

} // namespace

// Draws the selection over the controls, which would hide it if the canvas drew it.
class TReportDialogCanvas::Overlay : public QWidget {
public:
    explicit Overlay(TReportDialogCanvas *canvas) : QWidget(canvas), canvas_(canvas)
    {
        // Clicks pass through the overlay, so the canvas's own mouse handlers get every press; no
        // system background keeps the controls beneath it visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        canvas_->paintSelection(p);
    }

private:
    TReportDialogCanvas *canvas_;
};

TReportDialogCanvas::TReportDialogCanvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Created before any client widget; Refresh raises it again after each rebuild, since a newer
    // client sibling would otherwise lie above it.
    overlay_ = new Overlay(this);
}

void TReportDialogCanvas::SetTemplate(TReportTemplate *templ)
{
    templ_ = templ;
    // The first dialog is shown when there is one, else -1, which paints the placeholder text.
    SetPage(templ && !templ->dialogs.empty() ? 0 : -1);
}

void TReportDialogCanvas::SetPage(int page)
{
    // An out-of-range page becomes -1. The selection is cleared because its indices belonged to
    // the page shown before.
    page_ = templ_ && page >= 0 && page < int(templ_->dialogs.size()) ? page : -1;
    selection_.clear();
    Refresh();
    emit selectionChanged();
}

const TDialogPage *TReportDialogCanvas::shownPage() const
{
    // The bounds are checked on each call because the template can lose pages while the canvas
    // still holds page_.
    return templ_ && page_ >= 0 && page_ < int(templ_->dialogs.size()) ? &templ_->dialogs[size_t(page_)] : nullptr;
}

TDialogPage *TReportDialogCanvas::page()
{
    return const_cast<TDialogPage *>(shownPage());
}

void TReportDialogCanvas::Refresh()
{
    // After an edit the shown page may be gone: with pages 0..2 shown at 2 and page 2 removed,
    // page_ becomes 1; with none left it becomes -1.
    if (templ_ && page_ >= int(templ_->dialogs.size()))
        page_ = int(templ_->dialogs.size()) - 1;
    if (templ_ && page_ < 0 && !templ_->dialogs.empty())
        page_ = 0;
    const int count = page() ? int(page()->controls.size()) : 0;
    // Drops selected indices past the new control count, e.g. {1, 4} on a page of 3 controls
    // becomes {1}.
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(), [count](int i) { return i >= count; }),
                     selection_.end());
    rebuild();
    updateGeometry();
    resize(sizeHint());
    // The overlay spans the whole canvas and is raised over the client just rebuilt.
    overlay_->setGeometry(rect());
    overlay_->raise();
    update();
    overlay_->update();
}

void TReportDialogCanvas::rebuild()
{
    // The live controls are discarded and built anew from the page on every rebuild, including on
    // each step of a drag.
    delete client_;
    client_ = nullptr;
    const TDialogPage *p = page();
    if (!p)
        return;
    client_ = new QWidget(this);
    client_->setObjectName("dialogClient");
    // The client and its children take no mouse events and, below, no focus, so clicks and keys
    // reach the canvas instead of the controls.
    client_->setAttribute(Qt::WA_TransparentForMouseEvents);
    client_->setAutoFillBackground(true);
    client_->setGeometry(ClientRect());
    for (QWidget *w : buildDialogControls(client_, *p)) {
        w->setFocusPolicy(Qt::NoFocus);
        for (QWidget *inner : w->findChildren<QWidget *>())
            inner->setFocusPolicy(Qt::NoFocus);
    }
    client_->show();
}

void TReportDialogCanvas::SetSelection(const QList<int> &controls)
{
    selection_.clear();
    // Out-of-range and repeated indices are dropped while order is kept, so the first given leads:
    // {2, 2, 9} on 3 controls gives {2}.
    const int count = page() ? int(page()->controls.size()) : 0;
    for (int i : controls)
        if (i >= 0 && i < count && !selection_.contains(i))
            selection_.append(i);
    overlay_->update();
    emit selectionChanged();
}

TSelection TReportDialogCanvas::Refs() const
{
    TSelection refs;
    for (int i : selection_)
        refs.append({page_, i});
    return refs;
}

QRect TReportDialogCanvas::ClientRect() const
{
    const TDialogPage *p = shownPage();
    if (!p)
        return {};
    // With the constants the client starts at (19, 43): margin plus border across, margin, border
    // and caption down.
    return QRect(kMargin + kBorder, kMargin + kBorder + kTitle, p->width, p->height);
}

QRect TReportDialogCanvas::ControlRect(int control) const
{
    const TDialogPage *p = shownPage();
    if (!p || control < 0 || control >= int(p->controls.size()))
        return {};
    // Control rectangles are stored relative to the client area.
    return p->controls[size_t(control)].rect.translated(ClientRect().topLeft());
}

QRect TReportDialogCanvas::SizeGrip(int control) const
{
    const QRect r = ControlRect(control);
    // A 7 by 7 square inside the control's bottom-right corner: a control spanning x 19..68 has
    // its grip at x 62..68.
    return QRect(r.right() - kGrip + 1, r.bottom() - kGrip + 1, kGrip, kGrip);
}

int TReportDialogCanvas::controlAt(QPoint pos) const
{
    if (!shownPage())
        return -1;
    const auto &controls = shownPage()->controls;
    // The topmost control under the mouse; a group box only where none of its own is.
    int box = -1;
    // Searches from the last control, which lies on top. A group box is returned only when no
    // other kind is under the point; a box lying inside the one found so far replaces it, so the
    // innermost wins.
    for (int i = int(controls.size()) - 1; i >= 0; --i) {
        if (!ControlRect(i).contains(pos))
            continue;
        if (controls[size_t(i)].kind != TDialogControlKind::GroupBox)
            return i;
        if (box < 0 || controls[size_t(box)].rect.contains(controls[size_t(i)].rect))
            box = i;
    }
    return box;
}

QSize TReportDialogCanvas::sizeHint() const
{
    const QRect client = ClientRect();
    // Without a page a fixed size leaves room for the placeholder text.
    if (client.isNull())
        return {400, 300};
    // The same margin and border are added right and below as left and above: a 200 by 100 page
    // gives 238 by 162.
    return {client.right() + 1 + kBorder + kMargin, client.bottom() + 1 + kBorder + kMargin};
}

void TReportDialogCanvas::report(const QString &caption, int mergeId)
{
    // Refreshed first, so the rebuilt controls and clamped selection are in place before listeners
    // read them.
    Refresh();
    emit edited(caption, before_, selectionBefore_, mergeId);
    emit selectionChanged();
}

// --- painting

void TReportDialogCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    const TDialogPage *page = shownPage();
    if (!page) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(rect(), Qt::AlignCenter, "Нет диалогов: добавьте диалог кнопкой «Диалог»");
        return;
    }
    const QRect client = ClientRect();
    // The window frame grows out from the client by the border on each side and the caption strip
    // on top.
    const QRect window = client.adjusted(-kBorder, -kBorder - kTitle, kBorder, kBorder);
    p.fillRect(window, QColor(0x9C, 0xB4, 0xD8));
    p.setPen(QColor(0x50, 0x60, 0x80));
    p.drawRect(window.adjusted(0, 0, -1, -1));
    const QRect title(window.left() + 6, window.top(), window.width() - 12, kTitle);
    p.setPen(Qt::black);
    p.setFont(font());
    // The caption, or the page's name when the caption is empty, cut with an ellipsis to the title
    // width.
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(page->caption.isEmpty() ? page->name : page->caption, Qt::ElideRight,
                                          title.width()));
    p.fillRect(client, palette().window());
}

void TReportDialogCanvas::paintSelection(QPainter &p)
{
    const QRect client = ClientRect();
    if (client.isNull())
        return;
    // The grid's dots over the client area, faint enough to read the controls through.
    p.setPen(QColor(0, 0, 0, 40));
    // Dots fall on every second grid step.
    for (int y = client.top(); y < client.bottom(); y += grid_ * 2)
        for (int x = client.left(); x < client.right(); x += grid_ * 2)
            p.drawPoint(x, y);
    const auto &controls = shownPage()->controls;
    // Unselected controls get a dotted outline, so each control's bounds show even where its
    // widget draws nothing.
    for (int i = 0; i < int(controls.size()); ++i)
        if (!selection_.contains(i)) {
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(ControlRect(i).adjusted(0, 0, -1, -1));
        }
    for (int s = 0; s < selection_.size(); ++s) {
        const QRect r = ControlRect(selection_[s]);
        // The first of the selection in a stronger colour, with its sizing square.
        p.setPen(QPen(s == 0 ? QColor(0x00, 0x40, 0xE0) : QColor(0x40, 0x90, 0xFF), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (s == 0)
            p.fillRect(SizeGrip(selection_[s]), QColor(0x00, 0x40, 0xE0));
    }
    if (drag_ == Drag::Frame && !frame_.isNull()) {
        p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 1, Qt::DashLine));
        p.setBrush(QColor(0x30, 0x60, 0xC0, 30));
        p.drawRect(frame_.normalized());
    }
}

// --- moving

bool TReportDialogCanvas::moveSelection(QPoint by)
{
    TDialogPage *p = page();
    if (!p || moving_.isEmpty())
        return false;
    // Shortened so that every control stays inside the page.
    for (int i : moving_) {
        const QRect r = p->controls[size_t(i)].rect;
        by.setX(std::clamp(by.x(), -r.left(), std::max(0, p->width - r.right() - 1)));
        by.setY(std::clamp(by.y(), -r.top(), std::max(0, p->height - r.bottom() - 1)));
    }
    // When nothing can move, false tells callers to neither rebuild nor report.
    if (by.isNull())
        return false;
    for (int i : moving_)
        p->controls[size_t(i)].rect.translate(by);
    // moved_ sums the steps taken, which a drag needs to find the part not yet applied.
    moved_ += by;
    return true;
}

// The selected controls and those lying inside a selected group box.
static QList<int> takenAlong(const TDialogPage &page, const QList<int> &selection)
{
    // Only the selected boxes are searched, but a box inside one also has its contents inside it,
    // so they come along too.
    QList<int> all = selection;
    for (int s : selection) {
        const TDialogControl &box = page.controls[size_t(s)];
        if (box.kind != TDialogControlKind::GroupBox)
            continue;
        for (int i = 0; i < int(page.controls.size()); ++i)
            if (!all.contains(i) && box.rect.contains(page.controls[size_t(i)].rect))
                all.append(i);
    }
    return all;
}

// --- mouse

void TReportDialogCanvas::mousePressEvent(QMouseEvent *event)
{
    TDialogPage *p = page();
    if (!p || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    drag_ = Drag::None;
    dragged_ = false;
    pressPos_ = pos;
    // Copied on every press, so a later report pairs the change with the state before the gesture.
    before_ = *templ_;
    selectionBefore_ = Refs();
    moved_ = {};
    const bool adding = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);

    // The leading control's grip takes precedence over hit testing, but only for a plain click.
    if (!selection_.isEmpty() && SizeGrip(selection_.first()).contains(pos) && !adding) {
        drag_ = Drag::Size;
        pressRect_ = p->controls[size_t(selection_.first())].rect;
        return;
    }
    const int hit = controlAt(pos);
    // An empty spot starts a rubber band; with Ctrl or Shift it adds to the selection kept in
    // pressSelection_.
    if (hit < 0) {
        if (!adding)
            SetSelection({});
        pressSelection_ = selection_;
        drag_ = Drag::Frame;
        frame_ = QRect(pos, pos);
        return;
    }
    // The grabbed control leads the selection.
    const QList<int> selection = designGestures::pressedOn(selection_, hit, adding);
    // A click with Ctrl or Shift only changes the selection; no drag starts.
    if (adding) {
        SetSelection(selection);
        return;
    }
    if (selection != selection_)
        SetSelection(selection);
    drag_ = Drag::Move;
    pressRect_ = p->controls[size_t(hit)].rect;
    // The controls to move are fixed at the press, together with the contents of selected group
    // boxes.
    moving_ = takenAlong(*p, selection_);
}

void TReportDialogCanvas::mouseMoveEvent(QMouseEvent *event)
{
    TDialogPage *p = page();
    if (!p || drag_ == Drag::None)
        return;
    const QPoint pos = event->position().toPoint();
    // A click is no drag: the mouse must first go a little way.
    if (!designGestures::dragging(pressPos_, pos, dragged_, drag_ == Drag::Frame))
        return;
    const QPoint delta = pos - pressPos_;
    switch (drag_) {
    case Drag::Move: {
        // The grabbed control's corner goes on the grid; the others keep their distance to it.
        const QPoint target(snapped(pressRect_.left() + delta.x()), snapped(pressRect_.top() + delta.y()));
        if (moveSelection(target - pressRect_.topLeft() - moved_)) {
            dragged_ = true;
            rebuild();
            overlay_->raise();
            overlay_->update();
        }
        break;
    }
    case Drag::Size: {
        TDialogControl &c = p->controls[size_t(selection_.first())];
        QRect r = pressRect_;
        // The exclusive edge is snapped, then turned back to an inclusive one; the width stays at
        // least 4 and the edge inside the page.
        r.setRight(std::clamp(snapped(pressRect_.right() + 1 + delta.x()) - 1, r.left() + 3, p->width - 1));
        r.setBottom(std::clamp(snapped(pressRect_.bottom() + 1 + delta.y()) - 1, r.top() + 3, p->height - 1));
        if (r != c.rect) {
            c.rect = r;
            dragged_ = true;
            rebuild();
            overlay_->raise();
            overlay_->update();
        }
        break;
    }
    case Drag::Frame: {
        frame_ = QRect(pressPos_, pos).normalized();
        QList<int> all;
        for (int i = 0; i < int(p->controls.size()); ++i)
            all.append(i);
        // Recomputed from the press-time selection on each move, so shrinking the frame deselects
        // controls again.
        selection_ =
            designGestures::framed<int>(pressSelection_, frame_, all, [this](const int &i) { return ControlRect(i); });
        overlay_->update();
        emit selectionChanged();
        break;
    }
    case Drag::None:
        break;
    }
}

void TReportDialogCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // The last position is applied before the drag ends.
    mouseMoveEvent(event);
    const Drag drag = drag_;
    drag_ = Drag::None;
    frame_ = {};
    overlay_->update();
    // Only a real drag reports an edit; a plain click leaves no undo step.
    if (dragged_) {
        dragged_ = false;
        report(drag == Drag::Size ? QString("Размер элемента") : QString("Перемещение элементов"));
    }
}

// --- keys

void TReportDialogCanvas::keyPressEvent(QKeyEvent *event)
{
    TDialogPage *p = page();
    // Delete goes to the owner even with nothing selected.
    if (p && event->key() == Qt::Key_Delete) {
        emit deleteRequested();
        return;
    }
    if (!p || selection_.isEmpty())
        return QWidget::keyPressEvent(event);
    QPoint by = arrowDirection(event->key());
    if (by.isNull())
        return QWidget::keyPressEvent(event);
    // Ctrl moves by one pixel, otherwise by one grid step.
    if (!(event->modifiers() & Qt::ControlModifier))
        by *= grid_;
    before_ = *templ_;
    selectionBefore_ = Refs();
    if (event->modifiers() & Qt::ShiftModifier) {
        TDialogControl &c = p->controls[size_t(selection_.first())];
        QRect r = c.rect;
        // Shift resizes only the leading control, kept at least 3 wide and inside the page: width
        // 50 at left 180 on a 200-wide page cannot pass 20.
        r.setWidth(std::clamp(r.width() + by.x(), 3, p->width - r.left()));
        r.setHeight(std::clamp(r.height() + by.y(), 3, p->height - r.top()));
        // An unchanged rectangle reports nothing.
        if (r == c.rect)
            return;
        c.rect = r;
        report("Размер элемента", kNudgeSizeId);
        return;
    }
    // Arrow moves also carry the contents of selected group boxes.
    moving_ = takenAlong(*p, selection_);
    moved_ = {};
    if (!moveSelection(by))
        return;
    report("Сдвиг элементов", kNudgeId);
}
