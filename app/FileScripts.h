#pragma once

// How the main window shows the update file's scripts: the file's own columns under the
// window's titles, in the window's order and widths; the script text only in the memo
// beside the grid.

#include "SqliteResultModel.h"

class QTableView;

class TFileScriptsModel : public TSqliteResultModel {
    Q_OBJECT
public:
    using TSqliteResultModel::TSqliteResultModel;

    // Horizontal titles of the known columns are the window's; others keep their names.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// Puts the view's columns in the window's order with its widths; hides the script text and
// every column the window does not show. Call after the model's rows changed.
void LayOutFileScripts(QTableView &view, const TSqliteResult &result);
