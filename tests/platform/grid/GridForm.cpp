/*
 * Test window whose grid handlers record each key number, clear key 107 (keypad plus in the key
 * test) and count cell-parameter calls, bolding rows whose flag is 1.
 */
#include "GridForm.h"

#include "ui_GridForm.h"

GridForm::GridForm() : ui(std::make_unique<Ui::GridForm>())
{
    ui->setupUi(this);
}

GridForm::~GridForm() = default;

TDataGrid &GridForm::grid()
{
    return *ui->gridRows;
}

void GridForm::gridRowsKeyDown(int &Key, TShiftState)
{
    keys.push_back(Key);
    if (Key == 107)
        Key = 0;
}

void GridForm::gridRowsGetCellParams(TGridColumn *, TGridCellParams &Params)
{
    ++cellParams;
    if (Params.Row.AsString("flag") == "1")
        Params.Bold = true;
}
