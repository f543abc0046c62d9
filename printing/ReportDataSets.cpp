/*
 * Turns a print form's stored SQL into report datasets. The form's text is split into pieces at a
 * marker, placeholders are replaced by record-key values with validation, and each piece is opened
 * as a query and registered with a report under a numbered name. A TReportDataSets object owns the
 * query and report datasets of one build until the next build or Release. The catalogue and the
 * editor use the same builder. They differ in how they substitute, whether they bind a parameter,
 * and whether they commit after each query. check_error runs a form's check query against a
 * blocking value.
 */
#include "ReportDataSets.h"

#include "Dialogs.h"
#include "TDbDataSet.h"
#include "TDbTransaction.h"
#include "TReport.h"
#include "TReportDataSet.h"
#include "datam.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

QString par;
QString doppar1;
QString doppar2;
QString doppar3;
QString doppar4;
QString doppar5;

namespace {

// Found with the default case-sensitive search, so "--$dataset2" does not split.
const QString datasetMarker = QStringLiteral("--$DATASET2");

// Lines as a string list reads them: CR LF, LF and a lone CR each end a line, and a final
// line break adds no empty line.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    // For example, "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\nb" gives "a", "", "b".
    while (i < n) {
        const QChar c = text.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines << text.mid(start, i - start);
        if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
            ++i;
        start = ++i;
    }
    // Text after the last line break still becomes a line, and empty text gives no lines.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

// A string list's text: every line followed by CR LF.
QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void WriteFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EReportDataSetsError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
}

} // namespace

TPrintParamValues CataloguePrintParams()
{
    return {par, {doppar1, doppar2, doppar3, doppar4, doppar5}};
}

QStringList parse_sql_sl(const QString &filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportDataSetsError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(filename, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    const auto bom = QStringConverter::encodingForData(bytes);
    // Without a byte-order mark the bytes are decoded in the system encoding.
    QStringDecoder decoder(bom ? *bom : QStringConverter::System);
    // For "select 1\nmarker\nselect 2" (marker being datasetMarker), the text becomes "select
    // 1\r\nmarker\r\nselect 2\r\n ", which splits into "select 1\r\n" and "\r\nselect 2\r\n ".
    // Because of the appended space the last item is never empty.
    QString rest = JoinLines(SplitLines(decoder.decode(bytes))) + ' ';

    QStringList items;
    // Each search starts again from the beginning of `rest`, because the consumed part has been
    // cut off.
    for (qsizetype at = rest.indexOf(datasetMarker); at >= 0; at = rest.indexOf(datasetMarker)) {
        items << rest.left(at);
        rest = rest.mid(at + datasetMarker.size());
    }
    items << rest;
    return items;
}

bool IsRecordKeyList(const QString &value)
{
    // At most 18 digits per key, so every key fits in 64 bits. "12, -3", "" and "  " match, while
    // "1;2" and "1,,2" do not.
    static const QRegularExpression keys(QStringLiteral("^\\s*(-?\\d{1,18}\\s*(,\\s*-?\\d{1,18}\\s*)*)?$"));
    return keys.match(value).hasMatch();
}

namespace {

// Replaces `token` by `value`; a value that is to enter the text must be record keys.
void substitute(QString &text, const QString &token, const QString &value, const QString &shown)
{
    // A value is checked only when its token appears, so unused placeholders may hold anything.
    if (!text.contains(token, Qt::CaseInsensitive))
        return;
    if (!IsRecordKeyList(value))
        throw EReportDataSetsError(
            QStringLiteral("Значение параметра %1 печатной формы \"%2\" не ключ записи (ожидается целое число или "
                           "список целых чисел через запятую): запрос формы не выполняется.")
                .arg(token, value)
                .toStdString());
    text.replace(token, shown, Qt::CaseInsensitive);
}

} // namespace

QString ReplacePrintParams(const QString &text, const TPrintParamValues &values)
{
    QString result = text;
    // The value is wrapped in parentheses, so "5,7" becomes "(5,7)", which fits "in :print_param",
    // and an empty value becomes "()".
    substitute(result, QStringLiteral(":print_param"), values.print_param, '(' + values.print_param + ')');
    for (int i = 0; i < 5; ++i)
        substitute(result, QStringLiteral(":print_par%1").arg(i + 1), values.print_par[i], values.print_par[i]);
    return result;
}

QString replace_print_params(const QString &text)
{
    return ReplacePrintParams(text, CataloguePrintParams());
}

QString StringsReplaces(const QString &b, const TPrintParamValues &values, const QDate &today)
{
    QString result = ReplacePrintParams(b, values);
    // These tokens take fixed or date values, so they need no key check.
    result.replace(QStringLiteral(":schet_fact"), QStringLiteral("1"), Qt::CaseInsensitive);
    result.replace(QStringLiteral(":schet_date_fact"), today.toString(QStringLiteral("dd.MM.yyyy")),
                   Qt::CaseInsensitive);
    return result;
}

TReportDataSets::TReportDataSets() = default;

TReportDataSets::~TReportDataSets()
{
    Release();
}

void TReportDataSets::Release()
{
    // The report datasets were constructed on raw pointers to the queries, so they must go before
    // the queries they point at.
    rep_s.clear();
    ds_s.clear();
}

TReportDataSets &smartprint_datasets()
{
    // Created on first use and destroyed at program exit, where its destructor releases whatever
    // the last build left.
    static TReportDataSets lists;
    return lists;
}

QString ReportDataSetName(int k)
{
    // For example, k = 1 gives "data4print" and k = 3 gives "data4print_3".
    return k == 1 ? QStringLiteral("data4print") : QStringLiteral("data4print_%1").arg(k);
}

struct ReportDataSetsBuilder {
    enum TKind { Catalogue, Editor };

    static void Build(TKind kind, TDbDataSet &qsmart, TReport &Report1, TReportDataSets &lists,
                      const TPrintParamValues &values)
    {
        lists.Release();
        // Only the catalogue empties the report's list; the editor's datasets are added to what
        // the report already offers.
        if (kind == Catalogue)
            Report1.EnabledDataSets().Clear();

        WriteFile(temp_path + QStringLiteral("sql.tmp"), qsmart.FieldByName("sql").AsBytes());
        WriteFile(temp_path + QStringLiteral("report.tmp"), qsmart.FieldByName("report").AsBytes());
        // The column is read back through the file, so parse_sql_sl's encoding detection and line
        // handling apply to it.
        const QStringList items = parse_sql_sl(temp_path + QStringLiteral("sql.tmp"));

        // Read while the row may still hold the editor's unsaved choice of mode.
        const bool bindPrintParam =
            kind == Editor && !qsmart.FieldByName("rezhim").IsNull() && qsmart.FieldByName("rezhim").AsInteger() == 7;

        for (int k = 1; k <= static_cast<int>(items.size()); ++k) {
            auto query = std::make_unique<TDbDataSet>();
            query->SetDatabase(dm->db);
            query->SetTransaction(dm->smartprint_tr);
            auto report = std::make_unique<TReportDataSet>(ReportDataSetName(k), query.get());
            TDbDataSet &q = *query;
            TReportDataSet *r = report.get();
            // Ownership passes to `lists` before any SQL runs, so an exception later in this piece
            // leaves both objects owned; q and r stay valid because the objects do not move.
            lists.ds_s.push_back(std::move(query));
            lists.rep_s.push_back(std::move(report));

            q.SetSelectSQL(SplitLines(items.at(k - 1)));
            // Round-tripping through SelectSQL makes the text exactly the dataset's lines, each
            // followed by CR LF.
            QString text = JoinLines(q.SelectSQL());
            if (kind == Catalogue)
                text = ReplacePrintParams(text, values);
            else if (!bindPrintParam)
                text = StringsReplaces(text, values);
            q.SetSelectSQL(SplitLines(text));

            // Only an empty piece, such as one before a marker at the very start of the file, is
            // skipped. It is still registered, unopened.
            if (!text.isEmpty()) {
                q.Prepare();
                // A piece that does not use the parameter simply runs without it.
                if (bindPrintParam)
                    if (TDbParam *p = q.FindParam(QStringLiteral("print_param")))
                        p->SetAsString(values.print_param);
                q.Open();
            }
            // The commit closes the queries of this build; the report engine reopens each
            // when it first reads it. A piece that opened nothing may leave the transaction
            // inactive, and an inactive one has nothing to commit.
            if (kind == Catalogue && dm->smartprint_tr->Active())
                dm->smartprint_tr->Commit();

            Report1.EnabledDataSets().Add(r);
        }
    }
};

void SetupCatalogueDataSets(TDbDataSet &qsmart, TReport &Report1)
{
    Report1.EngineOptions.UseGlobalDataSetList = false;
    ReportDataSetsBuilder::Build(ReportDataSetsBuilder::Catalogue, qsmart, Report1, smartprint_datasets(),
                                 CataloguePrintParams());
}

void SetupEditorDataSets(TDbDataSet &qsmart, TReport &Report1, TReportDataSets &lists, const TPrintParamValues &values)
{
    ReportDataSetsBuilder::Build(ReportDataSetsBuilder::Editor, qsmart, Report1, lists, values);
}

bool check_error(TDbDataSet &qsmart, TDbDataSet &qcheck)
{
    const QString sqlCheck = qsmart.FieldByName("sql_check").AsString();
    if (sqlCheck.isEmpty())
        return true;

    qcheck.Close();
    qcheck.SetSelectSQL(SplitLines(sqlCheck));
    // The catalogue's globals are substituted whichever window calls this.
    qcheck.SetSelectSQL(SplitLines(replace_print_params(JoinLines(qcheck.SelectSQL()))));
    qcheck.Open();

    // No row or no column means there is nothing to compare, so printing goes on.
    if (qcheck.IsEmpty() || qcheck.FieldCount() == 0)
        return true;
    qcheck.First();
    const QVariant value = qcheck.Fields(0).AsVariant();
    const QVariant blocking = qsmart.FieldByName("check_value_where_error").AsVariant();
    bool blocks = false;
    // A null blocks only against a null; a null on one side alone never blocks.
    if (value.isNull() || blocking.isNull()) {
        blocks = value.isNull() && blocking.isNull();
    } else {
        bool valueIsNumber = false;
        bool blockingIsNumber = false;
        const double v = value.toDouble(&valueIsNumber);
        const double b = blocking.toDouble(&blockingIsNumber);
        // Two numbers compare numerically, so a value 5 blocks against "5.0". Otherwise the texts
        // must be equal, so "abc" does not block against "ABC".
        blocks = valueIsNumber && blockingIsNumber ? v == b : value.toString() == blocking.toString();
    }
    if (!blocks)
        return true;
    ShowMessage(qsmart.FieldByName("error_msg").AsString());
    return false;
}
