#pragma once

class QPoint;
class TDataGrid;

// The process-wide grid center as the grids see it. The program installs one object of its
// own (its grid center); every grid hands it a press on its indicator title button. With
// none installed the press does nothing.
class TGridCenterHook {
public:
    virtual ~TGridCenterHook();

    // A left-button press on the indicator title of a grid whose indicator title is a button
    // (TDataGrid::IndicatorTitleButton). `pos` is the press in the grid's coordinates; the
    // title cell is TDataGrid::IndicatorTitleRect(). The grid shows its button pressed until
    // this returns, so a center that pops up a menu modally here gets the look it expects.
    virtual void IndicatorTitleMouseDown(TDataGrid &grid, const QPoint &pos) = 0;

    // Installing does not take ownership; nullptr removes the installed one.
    static void Install(TGridCenterHook *hook);
    static TGridCenterHook *Installed();
};
