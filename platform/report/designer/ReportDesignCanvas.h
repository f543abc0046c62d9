#pragma once

#include "ReportTemplate.h"

#include <QWidget>

// The designer's band editor: the template's bands stacked as they print, each under a
// caption strip, their text objects drawn with their raw texts. A click selects an object
// (or a band), dragging moves it, dragging the square at its lower right corner sizes it,
// a double click on a band's free space places a new text object there; the arrow keys move
// the selected object by half a millimetre (5 mm with Shift), Delete asks to delete it.
// Positions snap to half millimetres and stay inside the band.
class TReportDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TReportDesignCanvas(QWidget *parent = nullptr);

    void SetTemplate(TReportTemplate *templ);
    // Bands were added, removed or resized: fits the widget to them and repaints.
    void Refresh();
    double Scale() const { return scale_; } // pixels per millimetre

    int SelectedBand() const { return band_; }
    int SelectedObject() const { return object_; }
    void Select(int band, int object);
    TReportText *SelectedText();

    // Places a new text object in a band (millimetres from the band's corner), selects it.
    void AddText(int band, QPointF at, const QString &text = QString());

    // Widget rectangles, for painting and for tests that drive the mouse.
    QRect BandRect(int band) const; // the band's body, without its caption
    QRect ObjectRect(int band, int object) const;
    QRect SizeGrip(int band, int object) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    // The template changed (emitted once a drag ends, not on every step).
    void templateChanged();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Size };
    int bandTop(int band) const;
    // The rectangle moved to topLeft, snapped, kept inside the selected band.
    QRectF movedInBand(const QRectF &r, QPointF topLeft) const;
    void finishChange();
    int bandAt(QPoint pos) const;
    QString bandCaption(const TReportBand &band) const;

    TReportTemplate *templ_ = nullptr;
    double scale_ = 96 / 25.4;
    int band_ = -1;
    int object_ = -1;
    Drag drag_ = Drag::None;
    QPoint pressPos_;
    QRectF pressRect_;
    bool dragged_ = false;
};
