#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDbDatabase;
class TDbDataSet;

// The print-form exchange file (*.vltpf): one print form of bd_smart_print as an XML file,
// carried from one ERP database to another. Every column but the key travels; the SQL text,
// the report template and the check query are enciphered with the exchange-field cipher;
// a NULL travels as the text "null".
namespace printexchange {

// The values of one form in file order (Name, Comment, Rezhim, Sql, Report, Localize,
// Sql_check, Check_value_where_error, Error_msg, Batch_print_flag), as plain text: the
// three long fields not yet enciphered.
struct TPrintFormValues {
    QString Name, Comment, Rezhim, Sql, Report, Localize, SqlCheck, CheckValueWhereError, ErrorMsg, BatchPrintFlag;
};

// The marker of a NULL column.
inline const QString NullMarker = QStringLiteral("null");

// The attribute names, in the order they are written.
const QStringList &AttributeNames();

// Leading and trailing characters with codes 0 to 32 removed.
QString TrimControls(const QString &text);

// The name an export writes to: the chosen name, with ".vltpf" appended unless it already
// ends in it.
QString WithExchangeExtension(const QString &fileName);

// The file name the save dialog proposes for a form: its name with the folder separators
// of Linux and Windows and control characters made "_", and leading dots and blanks
// dropped, so a name from an imported file never points to another folder.
QString ExchangeFileName(const QString &formName);

// The whole file as written: UTF-8, CR LF lines, tab indentation, the long fields
// enciphered. Tab, line feed and carriage return inside a value are written as character
// references (&#9; &#10; &#13;), so every XML reader gives them back. A character XML 1.0
// cannot hold (another control character, a lone surrogate, U+FFFE, U+FFFF) is written as
// a blank, so every file reads back; the names of the attributes where that happened are
// added to `replacedIn`.
QByteArray WriteExchangeXml(const TPrintFormValues &values, QStringList *replacedIn = nullptr);

// The values of the last PrintForm element under the root (attribute names in any letter
// case; a missing attribute gives the empty text), the long fields deciphered. nullopt when
// the root holds no PrintForm. The bytes are read as UTF-8, whatever encoding the XML
// declaration names. A file that is not well-formed XML throws std::runtime_error.
std::optional<TPrintFormValues> ReadExchangeXml(const QByteArray &xml);

// The export and import commands of the print-form catalogue. Both report their errors
// through the standard error display of the dialogs seam and never throw.
class TPrintFormExchange {
public:
    explicit TPrintFormExchange(TDbDatabase &db);

    // Writes the form `fieldKey` to a file the user picks in the save dialog (proposed
    // name: ExchangeFileName of the form's trimmed name). A value that held characters XML
    // cannot hold is written with blanks in their place, and a message then names the form
    // and the fields. True when the file was written; false when the user cancelled or an
    // error was shown.
    bool ExportForm(qint64 fieldKey);
    // The catalogue's command: nothing when `list` holds no record, else ExportForm of its
    // current field_key.
    bool ExportCurrent(TDbDataSet &list);

    // Adds the form of a file the user picks in the open dialog as a new form of mode
    // `rezhim`, with a new key from GEN_BD_SMART_PRINT_ID and a rights row of the current
    // user; then calls `located` with the new key. The new key, or nullopt when the user
    // cancelled or an error was shown (nothing is then added).
    std::optional<qint64> ImportForm(int rezhim, const std::function<void(qint64 newKey)> &located = {});
    // The catalogue's command: ImportForm, then `list` re-read and moved to the new form.
    std::optional<qint64> ImportInto(TDbDataSet &list, int rezhim);

private:
    TPrintFormValues readForm(qint64 fieldKey);
    qint64 insertForm(const TPrintFormValues &values, int rezhim);

    TDbDatabase &db_;
};

} // namespace printexchange
