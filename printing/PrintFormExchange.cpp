/*
 * Exports and imports one print form through an XML file. Export: readForm fetches the row, with
 * NULLs turned into "null" by the query itself. The save dialog then proposes a cleaned-up name,
 * WriteExchangeXml builds the bytes, and writeFile commits them in one step. If characters had to
 * be blanked, a warning follows. Import: the open dialog, readFile and ReadExchangeXml give the
 * values. insertForm then converts the check value, takes a generator key, posts the row and adds
 * a rights row, and the callback runs last. Every error on either path goes to HandleException;
 * the commands then return false or nullopt.
 */
#include "PrintFormExchange.h"

#include "Dialogs.h"
#include "FieldValues.h"
#include "PrintFormWindows.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace printexchange {

namespace {

// Matched case-sensitively by WithExchangeExtension, so "form.VLTPF" gets a second extension.
const QString kExtension = QStringLiteral(".vltpf");

TFileDialogOptions fileDialog(const QString &fileName = {})
{
    TFileDialogOptions o;
    o.filter = QStringLiteral("Печатная форма|*.vltpf");
    o.defaultExt = QStringLiteral("*.vltpf");
    o.fileName = fileName;
    return o;
}

// The text of a column as the row query gives it; NULL comes back as "null" from the query
// itself, except for the name, which a form must have to be exported.
QString columnText(const QVariant &value)
{
    // Only the name column can be NULL here, because the query wraps every other column in iif; a
    // nameless form therefore stops the export.
    if (value.isNull())
        throw EConvertError(QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    // Byte-array values, such as blob columns, are read as UTF-8 text.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

// NULL for the marker, else the text.
QVariant nullable(const QString &text)
{
    // The match is exact and case-sensitive: "NULL" or "Null" stays text.
    return text == NullMarker ? QVariant() : QVariant(text);
}

QVariant checkValue(const QString &text)
{
    if (text == NullMarker)
        return {};
    bool ok = false;
    // Base 10 only; a non-numeric or empty text throws. An empty text is why a file without a
    // PrintForm element stops the import.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

void writeFile(const QString &fileName, const QByteArray &bytes)
{
    // Written aside and renamed over the target, so a failed write leaves an existing file
    // as it was.
    QSaveFile file(fileName);
    // A short write also counts as a failure. Nothing replaces the target until commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    // The whole file is read into memory; parsing happens later in ReadExchangeXml.
    return file.readAll();
}

} // namespace

QString WithExchangeExtension(const QString &fileName)
{
    // A form's name often holds a dot ("Релиз 5.01"), which the dialog would take for an
    // extension; without ours the file would not show under the import's filter.
    return fileName.endsWith(kExtension) ? fileName : fileName + kExtension;
}

QString ExchangeFileName(const QString &formName)
{
    QString name = formName;
    // Control characters and both separators become "_", so "a/b\c" becomes "a_b_c".
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\')
            c = u'_';
    // Leading dots and blanks are skipped after the replacement: "../Отчёт" becomes ".._Отчёт" and
    // then "_Отчёт". A name that is left empty falls back to the default below.
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == u'.' || name.at(start).isSpace()))
        ++start;
    name = name.mid(start).trimmed();
    return name.isEmpty() ? QStringLiteral("Печатная форма") : name;
}

TPrintFormExchange::TPrintFormExchange(TDbDatabase &db) : db_(db) {}

TPrintFormValues TPrintFormExchange::readForm(qint64 fieldKey)
{
    // A missing row gives fewer than ten values, which is reported below as a form not found.
    const QVariantList row = db_.QueryValues(
        QStringLiteral(
            "select name, iif((comment is null),'null',comment), iif((rezhim is null),'null',rezhim),"
            " iif((sql is null),'null',sql), iif((report is null),'null',report),"
            " iif((localize is null),'null',localize),iif((sql_check is null),'null',sql_check),"
            " iif((check_value_where_error is null),'null',check_value_where_error),"
            " iif((error_msg is null),'null',error_msg), iif((batch_print_flag is null),'null',batch_print_flag)"
            " from bd_smart_print where field_key = ?"),
        {fieldKey});
    if (row.size() < 10)
        throw std::runtime_error(QStringLiteral("Печатная форма %1 не найдена.").arg(fieldKey).toStdString());
    TPrintFormValues v;
    // The short fields lose leading and trailing codes 0–32. Sql, Report and SqlCheck are kept
    // exactly as stored.
    v.Name = TrimControls(columnText(row.at(0)));
    v.Comment = TrimControls(columnText(row.at(1)));
    v.Rezhim = TrimControls(columnText(row.at(2)));
    v.Sql = columnText(row.at(3));
    v.Report = columnText(row.at(4));
    v.Localize = TrimControls(columnText(row.at(5)));
    v.SqlCheck = columnText(row.at(6));
    v.CheckValueWhereError = TrimControls(columnText(row.at(7)));
    v.ErrorMsg = TrimControls(columnText(row.at(8)));
    v.BatchPrintFlag = TrimControls(columnText(row.at(9)));
    return v;
}

bool TPrintFormExchange::ExportForm(qint64 fieldKey)
{
    try {
        const TPrintFormValues values = readForm(fieldKey);
        const std::optional<QString> fileName =
            TDialogs::Current().SaveFileName(fileDialog(ExchangeFileName(values.Name)));
        if (!fileName)
            return false;
        QStringList replacedIn;
        // The extension is added after the dialog, since the name the user picks may lack it.
        writeFile(WithExchangeExtension(*fileName), WriteExchangeXml(values, &replacedIn));
        // The warning appears only after the file has been written; the export still counts as
        // successful.
        if (!replacedIn.isEmpty())
            TDialogs::Current().ShowMessage(
                mtWarning, QString(),
                QStringLiteral("Печатная форма \"%1\" выгружена с изменениями: символы, которых не может "
                               "содержать файл XML, записаны пробелами в полях %2.")
                    .arg(values.Name, replacedIn.join(QStringLiteral(", "))));
        return true;
    } catch (...) {
        HandleException();
        return false;
    }
}

bool TPrintFormExchange::ExportCurrent(TDbDataSet &list)
{
    // An empty list is no error: nothing is shown and false is returned.
    if (list.RecordCount() == 0)
        return false;
    qint64 key = 0;
    try {
        // FieldByName throws when the list has no field_key column; that is shown and the export
        // is not tried.
        key = list.FieldByName(QStringLiteral("field_key")).AsVariant().toLongLong();
    } catch (...) {
        HandleException();
        return false;
    }
    return ExportForm(key);
}

qint64 TPrintFormExchange::insertForm(const TPrintFormValues &v, int rezhim)
{
    // Converted before the key is taken, so a bad file uses up no generator value.
    const QVariant check = checkValue(v.CheckValueWhereError);
    const qint64 key = db_.Gen_Id(QStringLiteral("GEN_BD_SMART_PRINT_ID"), 1);

    TDbDataSet ds;
    // Name goes in through SetAsString, so a name of "null" stays text. Rezhim comes from the
    // argument, not from the file's Rezhim value.
    InsertPrintFormRow(ds, db_, key);
    ds.FieldByName(QStringLiteral("Name")).SetAsString(v.Name);
    ds.FieldByName(QStringLiteral("Comment")).SetValue(nullable(v.Comment));
    ds.FieldByName(QStringLiteral("Rezhim")).SetAsInteger(rezhim);
    ds.FieldByName(QStringLiteral("Sql")).SetValue(nullable(v.Sql));
    ds.FieldByName(QStringLiteral("Report")).SetValue(nullable(v.Report));
    ds.FieldByName(QStringLiteral("Localize")).SetValue(nullable(v.Localize));
    ds.FieldByName(QStringLiteral("Sql_check")).SetValue(nullable(v.SqlCheck));
    ds.FieldByName(QStringLiteral("Check_value_where_error")).SetValue(check);
    ds.FieldByName(QStringLiteral("Error_msg")).SetValue(nullable(v.ErrorMsg));
    ds.FieldByName(QStringLiteral("Batch_print_flag")).SetValue(nullable(v.BatchPrintFlag));
    // Post writes the row before the rights insert, which uses the same key.
    ds.Post();

    // Ties the form to the current user's row; a form without it stays all the same.
    db_.Execute(QStringLiteral("INSERT INTO BD_USERS_RIGHTS (FK_BD_USERSORGRT, TYPEOFRECORD, TYPEOFRIGHTS, FK_RIGHTS)"
                               " VALUES ((select field_key from BD_USERS where upper(login)=CURRENT_USER),"
                               " 'U', 'P', ?)"),
                {key});
    return key;
}

std::optional<qint64> TPrintFormExchange::ImportForm(int rezhim, const std::function<void(qint64 newKey)> &located)
{
    try {
        // Cancelling the dialog returns nullopt and shows nothing.
        const std::optional<QString> fileName = TDialogs::Current().OpenFileName(fileDialog());
        if (!fileName)
            return std::nullopt;
        // Without a PrintForm element every value is empty, and the empty check value
        // stops the import.
        const TPrintFormValues values = ReadExchangeXml(readFile(*fileName)).value_or(TPrintFormValues{});
        // A bad check value throws before the generator is used, and the error is shown by the
        // outer catch.
        const qint64 key = insertForm(values, rezhim);
        try {
            // Errors in the callback are caught separately, so the new key is still returned after
            // the form is added.
            if (located)
                located(key);
        } catch (...) {
            HandleException(); // the form is added all the same
        }
        return key;
    } catch (...) {
        HandleException();
        return std::nullopt;
    }
}

std::optional<qint64> TPrintFormExchange::ImportInto(TDbDataSet &list, int rezhim)
{
    return ImportForm(rezhim, [&list](qint64 key) {
        // The list is re-read first, so the newly inserted row is in it when Locate looks for its
        // key.
        list.FullRefresh();
        list.Locate(QStringLiteral("field_key"), key);
    });
}

} // namespace printexchange
