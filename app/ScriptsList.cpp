/*
 * Holds the main window's operations on the data module's lists. Opening the scripts list builds
 * its two named filter conditions once, then only toggles them and binds TXT before each open.
 * Mark, unmark and delete write straight to the database through `dm->db`, then re-read the
 * affected dataset so the grid shows the change. Any pending grid edit is posted before such a
 * write or re-read. The two row-colour callbacks only read row values and set the cell parameters.
 */
#include "ScriptsList.h"

#include "Colors.h"
#include "Dialogs.h"
#include "TDataGrid.h"
#include "datam.h"

namespace {

// Keeps a dataset's controls suspended for one scope, also when it throws.
class ControlsSuspended {
public:
    explicit ControlsSuspended(TDbDataSet &dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsSuspended() { dataSet_.EnableControls(); }
    ControlsSuspended(const ControlsSuspended &) = delete;
    ControlsSuspended &operator=(const ControlsSuspended &) = delete;

private:
    TDbDataSet &dataSet_;
};

} // namespace

void OpenScriptsList(TDbDataSet &qScript, bool onlyNew, const QString &text)
{
    // Declared before Close, so the whole close, reconfigure and open sequence runs with controls
    // suspended.
    ControlsSuspended suspended(qScript);
    if (qScript.Active())
        qScript.Close();
    TDbConditions &conditions = qScript.Conditions();
    if (conditions.Count() == 0) {
        conditions.AddCondition(QLatin1String(ByNewCondition), QStringLiteral("BD_SCRIPTS.APPLIED_FLAG<>1"), false);
        conditions.AddCondition(
            QLatin1String(ByTextCondition),
            QStringLiteral("((BD_SCRIPTS.name containing :TXT) or (BD_SCRIPTS.note containing :TXT))"), false);
    }
    qScript.CancelConditions();
    conditions.FindCondition(QLatin1String(ByNewCondition))->Enabled = onlyNew;
    conditions.FindCondition(QLatin1String(ByTextCondition))->Enabled = !text.trimmed().isEmpty();
    qScript.ApplyConditions(false);
    // Prepare comes first so the parameters of the rebuilt SQL exist. Every parameter named TXT,
    // in any case, gets the text; the condition uses :TXT twice. With by_text disabled the loop
    // finds no TXT and binds nothing.
    qScript.Prepare();
    for (int i = 0; i < qScript.ParamCount(); ++i)
        if (qScript.Params(i).Name().compare(QLatin1String("TXT"), Qt::CaseInsensitive) == 0)
            qScript.Params(i).SetAsString(text);
    qScript.Open();
}

QString CurrentKeyText(const TDbDataSet &dataSet)
{
    // Only reads the dataset; the cast is needed because its accessors are non-const.
    auto &ds = const_cast<TDbDataSet &>(dataSet);
    if (!ds.Active() || ds.RecordCount() == 0)
        return {};
    return ds.FieldByName(QStringLiteral("field_key")).AsString();
}

void PostPendingEdit(TDbDataSet &dataSet)
{
    // A run mark still being edited (an applied script's) would be lost by a re-read.
    if (dataSet.State() == dsEdit || dataSet.State() == dsInsert)
        dataSet.Post();
}

void ReReadKeepingKey(TDbDataSet &dataSet)
{
    PostPendingEdit(dataSet);
    // The key is taken before the re-read, which loses the current record. An empty list yields an
    // empty key and skips Locate.
    const QString key = CurrentKeyText(dataSet);
    dataSet.CloseOpen(true);
    if (!key.isEmpty())
        dataSet.Locate(QStringLiteral("field_key"), key);
}

void MarkAllScripts()
{
    PostPendingEdit(*dm->qScript);
    // The update bypasses qScript, so only FullRefresh shows the new marks in the grid.
    dm->db->Execute(QStringLiteral("update bd_scripts set to_run=1 where applied_flag<>1 and error_flag<>1"));
    dm->qScript->FullRefresh();
}

void UnmarkAllScripts()
{
    PostPendingEdit(*dm->qScript);
    dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0"));
    dm->qScript->FullRefresh();
}

void ChangeRunMark(TDbDataSet &qScript, const QString &fieldName, const QVariant &value)
{
    // The flag is compared as text, so only a stored 1 counts as applied.
    if (qScript.FieldByName(QStringLiteral("applied_flag")).AsString() == QLatin1String("1"))
        return;
    if (qScript.State() == dsBrowse)
        qScript.Edit();
    qScript.FieldByName(fieldName).SetValue(value);
    if (qScript.State() == dsEdit)
        qScript.Post();
    // Trace from browse: Edit, set the value, Post, then Edit again. The grid's own write then
    // finds the row in edit state.
    qScript.Edit();
}

bool DeleteCurrentRecord(TDbDataSet &dataSet, const QString &table, const QString &question)
{
    if (!dataSet.Active() || dataSet.RecordCount() == 0)
        return false;
    PostPendingEdit(dataSet);
    TQuestion ask;
    ask.type = mtCustom;
    ask.caption = QStringLiteral("Удаление");
    ask.text = question;
    ask.buttons = {mrYes, mrNo};
    if (TDialogs::Current().Ask(ask) != mrYes)
        return false;
    const qint64 key = dataSet.FieldByName(QStringLiteral("field_key")).AsInt64();
    dm->db->Execute("delete from " + table + " where field_key=?", {key});
    // The deleted row cannot be located again, so the list is simply reopened.
    dataSet.CloseOpen(true);
    return true;
}

void ScriptRowColours(const TGridRow &row, TGridCellParams &params)
{
    if (row.AsString(QStringLiteral("to_run")) == QLatin1String("1")) {
        params.Background = ColorFromBGR(0xF0CAA6);
        params.Bold = true;
    }
    // Checked after the run mark, so a marked failed row gets the blue background, bold and red
    // text together.
    if (row.AsString(QStringLiteral("error_flag")) == QLatin1String("1"))
        params.FontColor = ColorFromBGR(0x0000FF);
}

void NewsRowColours(const TGridRow &row, TGridCellParams &params)
{
    if (row.AsString(QStringLiteral("tied_with_version")) == QLatin1String("-1"))
        params.FontColor = ColorFromBGR(0x0000FF);
}
