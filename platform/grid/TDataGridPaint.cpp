// TDataGrid: drawing of cells, titles, the indicator column and its title cell.

#include "DataGridParts.h"
#include "TDataGrid.h"
#include "TGridCenterHook.h"

#include "ImageList.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Draws a header section. The style leaves an unclipped painter clipped to nothing after a
// header (it puts back the clip region it found, which is empty then), so the section is
// drawn with the painter's state kept apart and what is drawn over it still shows.
void drawHeaderSection(QStyle *style, const QStyleOptionHeader &opt, QPainter *painter, const QWidget *widget)
{
    painter->save();
    style->drawControl(QStyle::CE_Header, &opt, painter, widget);
    painter->restore();
}

} // namespace

double RelativeLuminance(const QColor &color)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

namespace {

// The contrast of two relative luminances.
double luminanceContrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    return luminanceContrast(RelativeLuminance(a), RelativeLuminance(b));
}

namespace {

// The shade of `highlight` of the relative luminance `target`: the highlight mixed with black
// for a darker one, with white for a lighter one, so that it keeps its hue.
QColor shadeOf(const QColor &highlight, double target)
{
    const QColor end = RelativeLuminance(highlight) > target ? QColor(Qt::black) : QColor(Qt::white);
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double share = (low + high) / 2;
        const double l = RelativeLuminance(mix(highlight, end, share));
        ((end == QColor(Qt::black)) == (l > target) ? low : high) = share;
    }
    return mix(highlight, end, high);
}

// Text on the current row reads at 4.5:1 at least, also where smoothing leaves the thin
// strokes of small letters a little short of their colour; the current row stands 3:1 apart
// from the rows around it, with a little to spare for the rounding of the colours to eight
// bits a channel.
constexpr double readable = 5.0;
constexpr double apart = 3.1;

} // namespace

QColor CurrentRowColor(const QColor &highlight)
{
    // Light rows (white, pale handler colours) reach a luminance of about 0.56 at the
    // darkest; the current row stays at a third of that contrast-wise, and the highlighted
    // text reads on it at more than 5:1.
    return shadeOf(highlight, 0.13);
}

QColor CurrentRowColor(const QColor &highlight, const QColor &text, const QColor &row, const QColor &base)
{
    constexpr double wanted = 0.13;
    const double lt = RelativeLuminance(text);
    const double rows[] = {RelativeLuminance(row), RelativeLuminance(base)};
    auto apartFromRows = [&](double l) {
        return std::all_of(std::begin(rows), std::end(rows),
                           [&](double r) { return luminanceContrast(l, r) >= apart; });
    };
    auto fits = [&](double l) { return luminanceContrast(l, lt) >= readable && apartFromRows(l); };
    if (fits(wanted))
        return CurrentRowColor(highlight);

    // Each colour to keep a contrast c from leaves the luminances up to (l + 0.05) / c - 0.05
    // and from c * (l + 0.05) - 0.05 on; the answer is one of those edges (taken a hair
    // inside, so that rounding does not put it out).
    constexpr double inside = 1e-6;
    std::vector<double> edges{0.0, 1.0};
    edges.push_back((lt + 0.05) / readable - 0.05 - inside);
    edges.push_back(readable * (lt + 0.05) - 0.05 + inside);
    for (const double l : rows) {
        edges.push_back((l + 0.05) / apart - 0.05 - inside);
        edges.push_back(apart * (l + 0.05) - 0.05 + inside);
    }
    double best = -1;
    for (const double edge : edges) {
        if (edge < 0 || edge > 1 || !fits(edge))
            continue;
        if (best < 0 || std::abs(edge - wanted) < std::abs(best - wanted))
            best = edge;
    }
    if (best < 0) {
        // No shade does it all (a text colour of middling darkness): the row stays apart from
        // the others and the text gets the most contrast left.
        for (const double edge : edges)
            if (edge >= 0 && edge <= 1 && apartFromRows(edge) &&
                (best < 0 || luminanceContrast(edge, lt) > luminanceContrast(best, lt)))
                best = edge;
        if (best < 0)
            return CurrentRowColor(highlight);
    }
    return shadeOf(highlight, best);
}

// ---------------------------------------------------------------- cells

TGridCellDelegate::TGridCellDelegate(TDataGrid &grid) : QStyledItemDelegate(&grid), grid_(grid) {}

void TGridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    grid_.paintCell(*painter, option.rect, index);
}

void TDataGrid::paintCell(QPainter &painter, const QRect &rect, const QModelIndex &index)
{
    const int row = index.row();
    const int col = index.column();
    if (col >= columns_.Count())
        return;
    TGridColumn *column = columns_[col];
    const QModelIndex current = currentIndex();

    TGridCellParams params;
    params.Row = TGridRow(dataSet_, row);
    params.Background = palette().color(QPalette::Active, QPalette::Base);
    params.FontColor = palette().color(QPalette::Active, QPalette::Text);
    if (current.isValid() && current.row() == row)
        params.State |= gdCurrentRow;
    if (current == index) {
        params.State |= gdSelected;
        if (hasFocus())
            params.State |= gdFocused;
    }
    GetCellParams(column, params);

    // The current row is a dark shade of the highlight colour, on which every text reads at
    // 4.5:1 at least: text in the grid's own colour turns to the highlighted text colour, a
    // handler's font colour (a failed script's red) stays and gets the shade it reads on. A
    // row a handler gave a colour of its own (a marked row) keeps that colour as a band along
    // the top and the bottom of its current row, so that being marked shows there too. The
    // row keeps its highlight when the grid loses the focus; the current cell is framed.
    QColor background = params.Background;
    QColor fontColor = params.FontColor;
    QRect textGround = rect;
    if (params.State & gdCurrentRow) {
        const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = palette().color(QPalette::Active, QPalette::Base);
        if (params.FontColor == palette().color(QPalette::Active, QPalette::Text))
            fontColor = palette().color(QPalette::Active, QPalette::HighlightedText);
        background = CurrentRowColor(highlight, fontColor, params.Background, base);
        if (params.Background != base) {
            const int band = CurrentRowBand;
            textGround = rect.adjusted(0, band, 0, -band);
        }
    }

    painter.save();
    if (textGround != rect)
        painter.fillRect(rect, params.Background);
    painter.fillRect(textGround, background);
    QFont font = painter.font();
    font.setBold(params.Bold);
    painter.setFont(font);
    painter.setPen(fontColor);

    QString text;
    if (column->IsImageColumn()) {
        const qsizetype at = column->KeyList().indexOf(model_->CellValueText(row, col));
        if (at >= 0) {
            const QPixmap pixmap = column->ImageList()->Pixmap(int(at));
            if (!pixmap.isNull()) {
                const QSize size = pixmap.deviceIndependentSize().toSize();
                const QRect target(rect.left() + (rect.width() - size.width()) / 2,
                                   rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
                painter.drawPixmap(target, pixmap);
            }
        }
    } else {
        text = model_->CellText(row, col);
        const int alignment = model_->data(index, Qt::TextAlignmentRole).toInt();
        const QRect textRect = rect.adjusted(2, 0, -2, 0);
        painter.drawText(textRect, alignment, painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }

    if (params.State & gdSelected) {
        QPen frame(fontColor);
        frame.setStyle(params.State & gdFocused ? Qt::SolidLine : Qt::DotLine);
        painter.setPen(frame);
        // Inside the cell, on the current row's own colour: along the edge of the text's
        // ground where bands take the cell's edges.
        const int inset = textGround == rect ? 1 : 0;
        painter.drawRect(textGround.adjusted(inset, inset, -1 - inset, -1 - inset));
        painter.setPen(fontColor);
    }

    TGridDrawCell cell;
    cell.Canvas = &painter;
    cell.Rect = rect;
    cell.DataCol = col;
    cell.Column = column;
    cell.Row = params.Row;
    cell.Text = text;
    cell.State = params.State;
    cell.Background = background;
    cell.RowColor = params.Background;
    painter.setClipRect(rect);
    DrawColumnCell(cell);
    painter.restore();
}

QString TDataGrid::ShownTitle(int index) const
{
    if (index < 0 || index >= columns_.Count())
        return {};
    return titleHeader_->shownCaption(index, titleHeader_->sectionSize(index));
}

QColor TDataGrid::CurrentRowGround(const QColor &text, const QColor &row) const
{
    return CurrentRowColor(palette().color(QPalette::Active, QPalette::Highlight), text, row,
                           palette().color(QPalette::Active, QPalette::Base));
}

bool TDataGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        QString tip;
        if (index.isValid() && index.column() < columns_.Count() && !columns_[index.column()]->IsImageColumn()) {
            const QString text = model_->CellText(index.row(), index.column());
            QFont font = viewport()->font();
            TGridCellParams params;
            params.Row = TGridRow(dataSet_, index.row());
            GetCellParams(columns_[index.column()], params);
            font.setBold(params.Bold);
            const QRect rect = visualRect(index);
            if (QFontMetrics(font).horizontalAdvance(text) > rect.width() - 4)
                tip = text;
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

// ---------------------------------------------------------------- titles

TGridTitleHeader::TGridTitleHeader(TDataGrid &grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setStretchLastSection(false);
    setMinimumSectionSize(8);
    connect(this, &QHeaderView::sectionClicked, this,
            [this](int logical) { grid_.titleClicked(logical, pressModifiers_); });
}

void TGridTitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid() || logicalIndex >= grid_.Columns().Count())
        return;
    const TGridColumn *column = grid_.Columns()[logicalIndex];
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text = shownCaption(logicalIndex, rect.width());
    opt.textAlignment = Qt::AlignCenter;
    opt.state |= QStyle::State_Raised;
    if (column->Title.SortMarker() == smDown)
        opt.sortIndicator = QStyleOptionHeader::SortDown;
    else if (column->Title.SortMarker() == smUp)
        opt.sortIndicator = QStyleOptionHeader::SortUp;
    painter->save();
    drawHeaderSection(style(), opt, painter, this);
    // With several marked titles each shows its place in the sort order.
    if (opt.sortIndicator != QStyleOptionHeader::None && grid_.SortMarkedColumns().size() > 1) {
        QFont small = painter->font();
        small.setPointSizeF(small.pointSizeF() * 0.75);
        painter->setFont(small);
        painter->drawText(rect.adjusted(2, 1, -16, -1), Qt::AlignRight | Qt::AlignTop,
                          QString::number(column->Title.SortIndex()));
    }
    painter->restore();
}

QSize TGridTitleHeader::sectionSizeFromContents(int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    opt.text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    opt.fontMetrics = fontMetrics();
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    // Room for a sort marker, as the base class leaves it.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    size.rwidth() += size.height() + margin;
    return size;
}

int TGridTitleHeader::captionRoom(int logicalIndex, int width) const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const bool marked = grid_.Columns()[logicalIndex]->Title.SortMarker() != smNone;
    const int marker = marked ? style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this) + margin : 0;
    return width - 2 * margin - marker;
}

QString TGridTitleHeader::shownCaption(int logicalIndex, int width) const
{
    // A title too long for its section is cut at its end, never in the middle of a centred
    // text; the whole title is its tool tip.
    const QString caption = grid_.Columns()[logicalIndex]->Title.Caption();
    return fontMetrics().elidedText(caption, Qt::ElideRight, captionRoom(logicalIndex, width));
}

bool TGridTitleHeader::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int logical = logicalIndexAt(help->pos());
        if (logical >= 0 && logical < grid_.Columns().Count()) {
            const QString caption = grid_.Columns()[logical]->Title.Caption();
            if (shownCaption(logical, sectionSize(logical)) != caption) {
                QToolTip::showText(help->globalPos(), caption, viewport());
                return true;
            }
        }
    }
    return QHeaderView::viewportEvent(event); // a title's own hint
}

void TGridTitleHeader::mousePressEvent(QMouseEvent *event)
{
    pressModifiers_ = event->modifiers();
    QHeaderView::mousePressEvent(event);
}

void TGridTitleHeader::mouseReleaseEvent(QMouseEvent *event)
{
    pressModifiers_ = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
    grid_.titleMouseReleased();
}

// ---------------------------------------------------------------- indicator column

TGridIndicator::TGridIndicator(TDataGrid &grid) : QHeaderView(Qt::Vertical, &grid), grid_(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    fitHeight();
    setSectionsClickable(true);
    setHighlightSections(false);
    fitWidth();
}

void TGridIndicator::fitHeight()
{
    // Fixed row heights: a hundred thousand rows are laid out without measuring any. The
    // cells' font is the grid's; room above and below the text for the bands of a coloured
    // current row.
    const QFontMetrics metrics(grid_.font());
    setDefaultSectionSize(metrics.height() + 2 + 2 * CurrentRowBand);
}

void TGridIndicator::fitWidth()
{
    const int rows = std::max(1, model() ? model()->rowCount() : 0);
    const int digits = int(QString::number(rows).size());
    const int width = fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9'))) + 18;
    if (width != width_) {
        width_ = width;
        updateGeometry();
        grid_.updateGeometries();
    }
}

QSize TGridIndicator::sizeHint() const
{
    return QSize(width_, QHeaderView::sizeHint().height());
}

void TGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text = QString();
    painter->save();
    drawHeaderSection(style(), opt, painter, this);
    const bool current = grid_.currentIndex().isValid() && grid_.currentIndex().row() == logicalIndex;
    if (current) {
        const int h = std::min(8, rect.height() - 4);
        const QPoint tip(rect.left() + 3 + h / 2, rect.center().y());
        const QPolygon arrow({QPoint(rect.left() + 3, tip.y() - h / 2), tip, QPoint(rect.left() + 3, tip.y() + h / 2)});
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(arrow);
    }
    painter->setPen(palette().color(QPalette::WindowText));
    painter->drawText(rect.adjusted(10, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                      QString::number(logicalIndex + 1));
    painter->restore();
}

// ---------------------------------------------------------------- indicator title

TIndicatorTitle::TIndicatorTitle(TDataGrid &grid) : QWidget(&grid), grid_(grid) {}

void TIndicatorTitle::setDown(bool down)
{
    down_ = down;
    repaint();
}

void TIndicatorTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = rect();
    opt.state |= down_ ? QStyle::State_Sunken : QStyle::State_Raised;
    opt.position = QStyleOptionHeader::OnlyOneSection;
    drawHeaderSection(style(), opt, &painter, this);
    if (grid_.IndicatorTitleButton()) {
        QStyleOption arrow;
        arrow.initFrom(this);
        const int side = std::min(9, std::min(width(), height()) - 4);
        arrow.rect = QRect((width() - side) / 2, (height() - side) / 2, side, side);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    }
}

void TIndicatorTitle::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the cell is not part of the rows below it, whatever it does
    if (event->button() == Qt::LeftButton && grid_.IndicatorTitleButton())
        grid_.indicatorTitlePressed(mapTo(&grid_, event->position().toPoint()));
}

void TDataGrid::indicatorTitlePressed(const QPoint &pos)
{
    TGridCenterHook *center = TGridCenterHook::Installed();
    if (!center)
        return;
    indicatorTitle_->setDown(true);
    struct Release {
        TIndicatorTitle *title;
        ~Release() { title->setDown(false); }
    } release{indicatorTitle_};
    center->IndicatorTitleMouseDown(*this, pos);
}
