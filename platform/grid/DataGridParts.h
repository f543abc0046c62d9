#pragma once

// The pieces TDataGrid is built of: its cell delegate, its title row, its indicator column
// and the indicator title cell. Private to the grid.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QWidget>

class TDataGrid;

// Draws every data cell through TDataGrid::paintCell.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TDataGrid &grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TDataGrid &grid_;
};

// The title row: captions, sort markers with their order, clicks with their modifiers.
class TGridTitleHeader : public QHeaderView {
public:
    explicit TGridTitleHeader(TDataGrid &grid);
    // The title as a section of the given width shows it: whole, or cut at its end.
    QString shownCaption(int logicalIndex, int width) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    // A title's room in the font it is painted in (the base class measures it in bold, as
    // a highlighted title would be painted, loading the bold font for the titles' height).
    QSize sectionSizeFromContents(int logicalIndex) const override;
    // The whole title of a cut one as its tool tip.
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int captionRoom(int logicalIndex, int width) const;

    TDataGrid &grid_;
    Qt::KeyboardModifiers pressModifiers_;
};

// The indicator column: row numbers and a mark at the current row.
class TGridIndicator : public QHeaderView {
public:
    explicit TGridIndicator(TDataGrid &grid);
    // Wide enough for the largest row number.
    void fitWidth();
    // Rows high enough for the grid's font.
    void fitHeight();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    TDataGrid &grid_;
    int width_ = 0;
};

// The top-left cell above the indicator column; a button with a drop-down sign when the
// grid asks for one.
class TIndicatorTitle : public QWidget {
public:
    explicit TIndicatorTitle(TDataGrid &grid);
    bool isDown() const { return down_; }
    void setDown(bool down);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TDataGrid &grid_;
    bool down_ = false;
};
