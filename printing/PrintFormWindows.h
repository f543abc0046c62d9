#pragma once

#include "GridKeys.h"

#include <QtGlobal>

#include <functional>

class QEvent;
class QString;
class TReport;
class QObject;
class QWidget;
class TDbDatabase;
class TDbDataSet;

// What the print-form catalogue and editor share as windows.

// Every button of the window that carries the imageIndex property shows that picture of
// the data module's Img16 (the standard pictures without a data module).
void ShowButtonImages(QWidget *window);

// The window's key preview: every child of `window` hands its key presses to `handler`
// first; a key the handler sets to 0 goes no further.
void InstallKeyPreview(QWidget *window);
bool PreviewKey(QEvent *event, const std::function<void(int &Key, TShiftState Shift)> &handler);

// `row` on `db` (reading in its default transaction, writing in its default update
// transaction), opened on the bd_smart_print row of `key` (none yet) and put into insert
// state with field_key set; posting it writes the row through generated statements and
// commits it at once.
void InsertPrintFormRow(TDbDataSet &row, TDbDatabase &db, qint64 key);

// temp_path + "report.tmp": the template file of the builds.
QString ReportTemplateFile();

// After the designer: the report's template saved to ReportTemplateFile() and loaded from
// there into the `report` column of the current row of `form` (put into edit state when it
// is not), which is then posted.
void StoreDesignedTemplate(TReport &report, TDbDataSet &form);
