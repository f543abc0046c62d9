#pragma once

#include "TDataGrid.h"

#include <QWidget>

#include <memory>

namespace Ui {
class GridForm;
}

// A window that declares its grid, columns and grid events in its .ui file, as the program's
// windows do.
class GridForm : public QWidget {
    Q_OBJECT
public:
    GridForm();
    ~GridForm() override;
    TDataGrid &grid();

    std::vector<int> keys;
    int cellParams = 0;

public slots:
    void gridRowsKeyDown(int &Key, TShiftState Shift);
    void gridRowsGetCellParams(TGridColumn *Column, TGridCellParams &Params);

private:
    std::unique_ptr<Ui::GridForm> ui;
};
