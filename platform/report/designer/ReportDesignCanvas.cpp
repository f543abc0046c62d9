#include "ReportDesignCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kCaption = 18; // pixels of a band's caption strip
constexpr int kMargin = 10;
constexpr int kGrip = 7;

double snap(double mm)
{
    return std::round(mm * 2) / 2;
}
} // namespace

TReportDesignCanvas::TReportDesignCanvas(QWidget *parent) : QWidget(parent)
{
    // Millimetres at the screen's resolution, so fonts in points fit their boxes as printed.
    scale_ = logicalDpiX() / 25.4;
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(p);
}

void TReportDesignCanvas::SetTemplate(TReportTemplate *templ)
{
    templ_ = templ;
    band_ = templ_ && !templ_->bands.empty() ? 0 : -1;
    object_ = -1;
    Refresh();
    emit selectionChanged();
}

void TReportDesignCanvas::Refresh()
{
    updateGeometry();
    resize(sizeHint());
    update();
}

void TReportDesignCanvas::Select(int band, int object)
{
    band_ = band;
    object_ = object;
    update();
    emit selectionChanged();
}

TReportText *TReportDesignCanvas::SelectedText()
{
    if (!templ_ || band_ < 0 || band_ >= int(templ_->bands.size()))
        return nullptr;
    auto &objects = templ_->bands[band_].objects;
    return object_ >= 0 && object_ < int(objects.size()) ? &objects[object_] : nullptr;
}

void TReportDesignCanvas::AddText(int band, QPointF at, const QString &text)
{
    if (!templ_ || band < 0 || band >= int(templ_->bands.size()))
        return;
    auto &b = templ_->bands[band];
    TReportText o;
    const double width = std::min(40.0, templ_->page.contentWidth());
    const double height = std::min(6.0, b.height);
    o.rect = QRectF(snap(std::clamp(at.x(), 0.0, templ_->page.contentWidth() - width)),
                    snap(std::clamp(at.y(), 0.0, b.height - height)), width, height);
    o.text = text;
    b.objects.push_back(o);
    Select(band, int(b.objects.size()) - 1);
    emit templateChanged();
}

int TReportDesignCanvas::bandTop(int band) const
{
    int y = kMargin;
    for (int i = 0; i < band; ++i)
        y += kCaption + int(std::ceil(templ_->bands[i].height * scale_));
    return y + kCaption;
}

QRect TReportDesignCanvas::BandRect(int band) const
{
    if (!templ_)
        return {};
    return QRect(kMargin, bandTop(band), int(std::ceil(templ_->page.contentWidth() * scale_)),
                 int(std::ceil(templ_->bands[band].height * scale_)));
}

QRect TReportDesignCanvas::ObjectRect(int band, int object) const
{
    const QRect b = BandRect(band);
    const QRectF r = templ_->bands[band].objects[object].rect;
    return QRect(b.left() + int(std::lround(r.left() * scale_)), b.top() + int(std::lround(r.top() * scale_)),
                 int(std::lround(r.width() * scale_)), int(std::lround(r.height() * scale_)));
}

QRect TReportDesignCanvas::SizeGrip(int band, int object) const
{
    const QRect r = ObjectRect(band, object);
    return QRect(r.right() - kGrip + 1, r.bottom() - kGrip + 1, kGrip, kGrip);
}

QSize TReportDesignCanvas::sizeHint() const
{
    if (!templ_)
        return {400, 300};
    const int n = int(templ_->bands.size());
    return {2 * kMargin + int(std::ceil(templ_->page.contentWidth() * scale_)),
            (n ? BandRect(n - 1).bottom() : 0) + 2 * kMargin};
}

QString TReportDesignCanvas::bandCaption(const TReportBand &band) const
{
    QString caption = bandKindName(band.kind);
    if (!band.dataSet.isEmpty())
        caption += ": " + band.dataSet;
    return caption;
}

int TReportDesignCanvas::bandAt(QPoint pos) const
{
    if (!templ_)
        return -1;
    for (int i = 0; i < int(templ_->bands.size()); ++i) {
        const QRect body = BandRect(i);
        if (body.adjusted(0, -kCaption, 0, 0).contains(pos))
            return i;
    }
    return -1;
}

void TReportDesignCanvas::paintEvent(QPaintEvent *)
{
    if (!templ_)
        return;
    QPainter p(this);
    for (int i = 0; i < int(templ_->bands.size()); ++i) {
        const QRect body = BandRect(i);
        const QRect caption(body.left(), body.top() - kCaption, body.width(), kCaption);
        p.fillRect(caption, i == band_ ? QColor(0xB0, 0xC8, 0xF0) : QColor(0xC8, 0xC8, 0xC8));
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, bandCaption(templ_->bands[i]));
        p.fillRect(body, Qt::white);
        const auto &objects = templ_->bands[i].objects;
        for (int j = 0; j < int(objects.size()); ++j) {
            const auto &o = objects[j];
            const QRect r = ObjectRect(i, j);
            p.setFont(reportQFont(o.style.font));
            p.setPen(o.style.frame.any() ? Qt::black : QColor(0xA0, 0xA0, 0xA0));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r.adjusted(2, 0, -2, 0), int(o.style.alignment) | Qt::TextWordWrap, o.text);
            if (i == band_ && j == object_) {
                p.setPen(QPen(Qt::blue, 2));
                p.drawRect(r.adjusted(0, 0, -1, -1));
                p.fillRect(SizeGrip(i, j), Qt::blue);
            }
        }
    }
}

void TReportDesignCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!templ_ || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    drag_ = Drag::None;
    dragged_ = false;
    if (SelectedText() && SizeGrip(band_, object_).contains(pos)) {
        drag_ = Drag::Size;
    } else {
        const int band = bandAt(pos);
        int object = -1;
        if (band >= 0) {
            const auto &objects = templ_->bands[band].objects;
            // The topmost (last drawn) object under the mouse.
            for (int j = int(objects.size()) - 1; j >= 0 && object < 0; --j)
                if (ObjectRect(band, j).contains(pos))
                    object = j;
        }
        Select(band, object);
        if (object >= 0)
            drag_ = Drag::Move;
    }
    if (drag_ != Drag::None) {
        pressPos_ = pos;
        pressRect_ = SelectedText()->rect;
    }
}

void TReportDesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    TReportText *o = SelectedText();
    if (drag_ == Drag::None || !o)
        return;
    const QPointF delta = QPointF(event->position().toPoint() - pressPos_) / scale_;
    const double bandWidth = templ_->page.contentWidth();
    const double bandHeight = templ_->bands[band_].height;
    QRectF r = pressRect_;
    if (drag_ == Drag::Move) {
        r = movedInBand(r, r.topLeft() + delta);
    } else {
        r.setWidth(std::clamp(snap(r.width() + delta.x()), 1.0, std::max(1.0, bandWidth - r.left())));
        r.setHeight(std::clamp(snap(r.height() + delta.y()), 1.0, std::max(1.0, bandHeight - r.top())));
    }
    if (r != o->rect) {
        o->rect = r;
        dragged_ = true;
        update();
    }
}

void TReportDesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    mouseMoveEvent(event);
    drag_ = Drag::None;
    if (dragged_) {
        dragged_ = false;
        finishChange();
    }
}

QRectF TReportDesignCanvas::movedInBand(const QRectF &r, QPointF topLeft) const
{
    const double bandWidth = templ_->page.contentWidth();
    const double bandHeight = templ_->bands[band_].height;
    QRectF moved = r;
    moved.moveLeft(std::clamp(snap(topLeft.x()), 0.0, std::max(0.0, bandWidth - r.width())));
    moved.moveTop(std::clamp(snap(topLeft.y()), 0.0, std::max(0.0, bandHeight - r.height())));
    return moved;
}

void TReportDesignCanvas::finishChange()
{
    update();
    emit selectionChanged();
    emit templateChanged();
}

void TReportDesignCanvas::keyPressEvent(QKeyEvent *event)
{
    TReportText *o = SelectedText();
    if (!o)
        return QWidget::keyPressEvent(event);
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 5 : 0.5;
    QPointF by;
    switch (event->key()) {
    case Qt::Key_Delete:
        emit deleteRequested();
        return;
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    const QRectF moved = movedInBand(o->rect, o->rect.topLeft() + by);
    if (moved != o->rect) {
        o->rect = moved;
        finishChange();
    }
}

void TReportDesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int band = bandAt(pos);
    if (band < 0 || !BandRect(band).contains(pos))
        return;
    for (int j = 0; j < int(templ_->bands[band].objects.size()); ++j)
        if (ObjectRect(band, j).contains(pos))
            return;
    const QPoint local = pos - BandRect(band).topLeft();
    AddText(band, QPointF(local) / scale_);
}
