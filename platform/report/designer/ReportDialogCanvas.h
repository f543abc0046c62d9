#pragma once

#include "ReportDesignCommands.h"

#include <QWidget>

// The designer's dialog editor: one dialog page of the template drawn as the window it
// becomes (its caption bar and its controls as they will look), on a grid of dots.
//
// Mouse: a click selects a control (Ctrl or Shift adds it to the selection or takes it
// out), a click on free space clears the selection, dragging from there draws a frame that
// selects the controls it touches; dragging a control moves every selected one (a group box
// takes the controls inside it along), dragging the square at the lower right corner of
// the first one sizes it. Keys: the arrows move the selection by a grid step (Ctrl: by a
// pixel), with Shift they size the first control; Delete asks to delete.
// Controls stay inside the page. Every change is reported once, when it is complete, with
// the template as it was before, so that the designer can make it an undo step; the
// selection is given as objects whose band is the page's index.
class TReportDialogCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TReportDialogCanvas(QWidget *parent = nullptr);

    void SetTemplate(TReportTemplate *templ);
    // The page shown (-1: none); the selection is cleared.
    void SetPage(int page);
    int Page() const { return page_; }
    // The template changed: rebuilds the controls shown, drops what no longer exists.
    void Refresh();

    int GridStep() const { return grid_; } // pixels

    // The selected controls, by index in the page; the first leads.
    const QList<int> &Selection() const { return selection_; }
    void SetSelection(const QList<int> &controls);
    // The selection as the undo commands keep it.
    TSelection Refs() const;

    // Widget rectangles, for painting and for tests that drive the mouse.
    QRect ClientRect() const; // the page's client area
    QRect ControlRect(int control) const;
    QRect SizeGrip(int control) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    void edited(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore, int mergeId);
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Size, Frame };
    class Overlay;
    const TDialogPage *shownPage() const; // nullptr when none (or no longer there)
    TDialogPage *page();
    int controlAt(QPoint pos) const;
    int snapped(int px) const { return (px + grid_ / 2) / grid_ * grid_; }
    // Moves the controls (and those inside selected group boxes), kept inside the page.
    bool moveSelection(QPoint by);
    void rebuild();
    void report(const QString &caption, int mergeId = -1);
    void paintSelection(QPainter &p);

    TReportTemplate *templ_ = nullptr;
    int page_ = -1;
    int grid_ = 4;
    QList<int> selection_;
    QWidget *client_ = nullptr; // the page's controls, built as the window will have them
    Overlay *overlay_ = nullptr;
    Drag drag_ = Drag::None;
    QPoint pressPos_;
    QRect pressRect_;
    QList<int> moving_; // the controls a move takes along
    QPoint moved_;      // the move made so far by the drag
    QRect frame_;       // the selection frame being drawn
    QList<int> pressSelection_;
    TReportTemplate before_;
    TSelection selectionBefore_;
    bool dragged_ = false;
};
