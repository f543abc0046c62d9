#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TDbDataSet;
class TReport;
class TReportDataSet;

// Report datasets of the print forms: a form's SQL text (column `sql` of bd_smart_print) is
// split at "--$DATASET2" into queries, their placeholders are replaced by the values the
// catalogue was opened with, and each query is opened on `dm->db` in `dm->smartprint_tr` and
// offered to a report as "data4print", "data4print_2", "data4print_3", ...
//
// Placeholders are replaced as plain text (no quoting): forms written by administrators use
// ":print_param" where a single value or a parenthesised list of keys stands. What enters the
// text must therefore be what the callers pass, record keys: an integer or a comma-separated
// list of integers (or nothing); any other value is refused before it reaches the SQL text.
// Only a form of mode 7 built by the editor binds `print_param`.

// A temporary file of a build that cannot be written or read; the message names the file.
class EReportDataSetsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Substitution values of the catalogue, written by every start_print; batch printing sets
// `par` to one record key at a time.
extern QString par;
extern QString doppar1;
extern QString doppar2;
extern QString doppar3;
extern QString doppar4;
extern QString doppar5;

// The values one build substitutes: the text for ":print_param" and for ":print_par1" ..
// ":print_par5".
struct TPrintParamValues {
    QString print_param;
    QString print_par[5];
};

// The catalogue's current values (`par`, `doppar1` .. `doppar5`).
TPrintParamValues CataloguePrintParams();

// Splits the file's text into query texts at "--$DATASET2" (case-sensitive). The text is read
// as lines (a byte-order mark selects the encoding, UTF-8 otherwise), each line followed by
// CR LF, then one space is appended; m markers give m + 1 items, which may be empty.
// EReportDataSetsError when the file cannot be read.
QStringList parse_sql_sl(const QString &filename);

// An integer record key, a comma-separated list of them (blanks around allowed), or nothing.
bool IsRecordKeyList(const QString &value);

// ":print_param" -> "(" + print_param + ")", then ":print_par1" .. ":print_par5" -> their
// values unchanged; every occurrence, letters compared without regard to case, each step on
// the result of the one before. A value whose token the text holds must be IsRecordKeyList,
// else EReportDataSetsError names the token and the value.
QString ReplacePrintParams(const QString &text, const TPrintParamValues &values);
// The catalogue's substitution, with `par` and `doppar1` .. `doppar5`.
QString replace_print_params(const QString &text);
// The editor's substitution: ReplacePrintParams, then ":schet_fact" -> "1" and
// ":schet_date_fact" -> `today` as dd.MM.yyyy.
QString StringsReplaces(const QString &b, const TPrintParamValues &values, const QDate &today = QDate::currentDate());

// The query datasets and report datasets of one window's last build. Owns them until the
// next build or Release; a report dataset that goes drops out of the reports it was
// registered with.
class TReportDataSets {
public:
    TReportDataSets();
    ~TReportDataSets();
    TReportDataSets(const TReportDataSets &) = delete;
    TReportDataSets &operator=(const TReportDataSets &) = delete;

    // Report datasets first, so no report is left offered a dataset being destroyed.
    void Release();
    int Count() const { return static_cast<int>(rep_s.size()); }
    TDbDataSet *ds(int index) const { return ds_s.at(static_cast<size_t>(index)).get(); }
    TReportDataSet *rep(int index) const { return rep_s.at(static_cast<size_t>(index)).get(); }

private:
    friend struct ReportDataSetsBuilder;
    std::vector<std::unique_ptr<TDbDataSet>> ds_s;
    std::vector<std::unique_ptr<TReportDataSet>> rep_s;
};

// The catalogue module's lists. The catalogue window releases them when it closes; the data
// module must outlive any build still held here.
TReportDataSets &smartprint_datasets();

// The user name of query piece `k` (from 1): "data4print", "data4print_2", ...
QString ReportDataSetName(int k);

// Both builds expect `qsmart` open on the form to build and `dm` connected. They write the
// form's `sql` and `report` columns to temp_path + "sql.tmp" and "report.tmp", split
// "sql.tmp", and register one report dataset per piece with `Report1`; the caller then loads
// temp_path + "report.tmp" into `Report1`. Errors (EDbError, EReportDataSetsError) pass
// through; the objects created so far stay in the lists until the next build.

// The catalogue's build into smartprint_datasets(): switches the global dataset list off,
// substitutes `par` and `doppar1` .. `doppar5`, and commits `smartprint_tr` after each
// query, so every query is checked here and read again by the report engine.
void SetupCatalogueDataSets(TDbDataSet &qsmart, TReport &Report1);

// The editor's build into its own lists: substitutes with StringsReplaces, or for a form
// whose `rezhim` is 7 keeps the text and binds `print_param` to values.print_param; commits
// nothing, so the queries stay open for the designer.
void SetupEditorDataSets(TDbDataSet &qsmart, TReport &Report1, TReportDataSets &lists, const TPrintParamValues &values);

// The check query of the current form of `qsmart`: an empty `sql_check` lets printing go
// on. Otherwise `qcheck` (closed, re-texted, opened; left open) runs the text after
// replace_print_params; when its first row's first value equals `check_value_where_error`
// (numbers numerically, null only null) `error_msg` is shown and the result is false.
bool check_error(TDbDataSet &qsmart, TDbDataSet &qcheck);
