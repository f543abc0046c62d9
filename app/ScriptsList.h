#pragma once

// What the main window does with the lists of the data module (scripts, news items, tips)
// apart from drawing them: the scripts list's filter and search, marking, the deletes and
// the row colours. Everything works on the global `dm`.

#include <QString>

class TDbDataSet;
class TGridRow;
struct TGridCellParams;

// The named conditions of the scripts list.
inline constexpr const char *ByNewCondition = "by_new";
inline constexpr const char *ByTextCondition = "by_text";

// Opens the scripts list anew with its conditions: `by_new` (scripts not applied) when
// `onlyNew`, `by_text` (name or description containing the text, any letter case) when
// `text` is not blank; `text` itself, blanks kept, is the value of the parameter TXT. The
// conditions are added on the first call. The list's controls are resumed also when the
// open fails (the error goes to the caller).
void OpenScriptsList(TDbDataSet &qScript, bool onlyNew, const QString &text);

// The current record's field_key as text; empty when the list has no rows.
QString CurrentKeyText(const TDbDataSet &dataSet);
// Re-reads the dataset from the server (the conditions and parameters stay) and moves back
// to the record whose key was current, when it is still there. An edit in progress is
// posted first.
void ReReadKeepingKey(TDbDataSet &dataSet);
// Posts the record being edited (a run mark changed in the grid) before anything re-reads
// the list.
void PostPendingEdit(TDbDataSet &dataSet);

// Marks to run every script of the table that is neither applied nor failed, whatever the
// list shows, then re-reads the list.
void MarkAllScripts();
// Clears every run mark of the table, then re-reads the list.
void UnmarkAllScripts();

// The change of a run mark from the grid: for a script not applied the new value is posted
// (and so committed) at once, and the list is left in edit state for the grid's own write.
// An applied script's mark is left to the grid alone: it is stored when the row is posted.
void ChangeRunMark(TDbDataSet &qScript, const QString &fieldName, const QVariant &value);

// One of the main window's deletes: on a list with rows, asks `question` (caption
// "Удаление", Yes and No, no icon); on Yes deletes the current record's key from `table`
// and re-reads the list from its first row. True when it deleted.
bool DeleteCurrentRecord(TDbDataSet &dataSet, const QString &table, const QString &question);

// Row colours of the scripts grid: marked rows on light blue in bold, failed ones in red.
void ScriptRowColours(const TGridRow &row, TGridCellParams &params);
// Row colours of the news grid: a news item whose release is not in bd_version in red.
void NewsRowColours(const TGridRow &row, TGridCellParams &params);
