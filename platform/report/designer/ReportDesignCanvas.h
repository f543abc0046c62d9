#pragma once

#include "ReportDesignCommands.h"

#include <QWidget>

// The designer's band editor: the template's bands stacked as they print, each under a
// caption strip, their objects drawn as placed, on a grid of dots.
//
// Mouse: a click selects an object (Ctrl or Shift adds it to the selection or takes it
// out), a click on a band's free space selects the band, dragging from there draws a frame
// that selects the objects it touches; dragging an object moves every selected object,
// dragging the square at the lower right corner of the first one sizes it; objects dropped
// on another band move into it, the grabbed one where the mouse left it; a double click
// opens an object's text, on free space it asks for a new object there. A field dragged
// from the data tree and dropped on a band asks for a text object holding it.
// Ctrl with the wheel zooms (the wheel alone scrolls the window).
// Keys: the arrows move the selection by a grid step (Ctrl: by a tenth of a millimetre),
// with Shift they size the first object; Delete asks to delete.
// Positions snap to the grid while snapping is on, and objects stay inside their band.
// Every change is reported once, when it is complete, with the template as it was before
// (edited), so that the designer can make it an undo step.
class TReportDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TReportDesignCanvas(QWidget *parent = nullptr);

    void SetTemplate(TReportTemplate *templ);
    // Bands were added, removed or resized: fits the widget to them and repaints.
    void Refresh();
    double Scale() const { return scale_; } // pixels per millimetre
    // 1: a millimetre on the screen as on paper (at the screen's nominal 96 dots per inch).
    double Zoom() const;
    void SetZoom(double zoom); // kept within MinZoom..MaxZoom
    // The zoom at which the page's width fills `pixels`.
    double WidthZoom(int pixels) const;
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 4;

    double GridStep() const { return grid_; } // mm
    void SetGridStep(double mm);
    bool SnapToGrid() const { return snap_; }
    void SetSnapToGrid(bool on);

    int CurrentBand() const { return band_; }
    const TSelection &Selection() const { return selection_; }
    void SetSelection(const TSelection &selection, int band = -1);
    void SelectBand(int band);
    void SelectAll(); // every object of the current band

    // Widget rectangles, for painting and for tests that drive the mouse.
    QRect BandRect(int band) const; // the band's body, without its caption
    QRect CaptionRect(int band) const;
    QRect ObjectRect(const TObjectRef &ref) const;
    QRect SizeGrip(const TObjectRef &ref) const;
    // The band under a point and the point in millimetres from that band's corner.
    int BandAt(QPoint pos) const;
    QPointF ToBand(int band, QPoint pos) const;

    QSize sizeHint() const override;

    // The data tree's drag: the text of a new object ("[dataset."FIELD"]").
    inline static const char *FieldMimeType = "application/x-solvarn-report-field";

signals:
    void selectionChanged();
    void edited(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore, int mergeId);
    void deleteRequested();
    void objectDoubleClicked(const TObjectRef &ref);
    void insertRequested(int band, QPointF at, const QString &text);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Drag { None, Move, Size, Frame };
    int bandTop(int band) const;
    TObjectRef objectAt(QPoint pos) const;
    double snapped(double mm) const { return snap_ ? snapTo(mm, grid_) : mm; }
    void paintBand(QPainter &p, int band);
    void paintColumns(QPainter &p, int band, const QRect &body);
    void paintObject(QPainter &p, const TReportObject &o, const QRect &r);
    void report(const QString &caption, int mergeId = -1);
    // A moving drag let go over another band: the selection moves into it.
    bool dropIntoBand(QPoint pos);

    TReportTemplate *templ_ = nullptr;
    double scale_ = 96 / 25.4;
    double grid_ = 2.5;
    bool snap_ = true;
    int band_ = -1;
    TSelection selection_;
    Drag drag_ = Drag::None;
    QPoint pressPos_;
    QRectF pressRect_; // the grabbed object's rectangle when the drag began
    QPointF moved_;    // the move made so far by the drag
    QRect frame_;      // the selection frame being drawn
    TSelection pressSelection_;
    TReportTemplate before_; // the template when the drag began
    TSelection selectionBefore_;
    bool dragged_ = false;
};
