/*
 * Tests TPrintFormExchange, which exports one bd_smart_print row to an XML file and imports such a
 * file as a new row. It uses two databases made once per suite, source and target, and scripted
 * file dialogs that answer with paths in a temporary folder and record each call, error and
 * message. Plain columns are written as escaped, trimmed attributes, and Sql, Report and Sql_check
 * are enciphered with EncryptExchangeField. The import takes the mode from its caller, the key
 * from the target's generator, and adds a rights row. Further tests cover ReadExchangeXml,
 * WriteExchangeXml, ExchangeFileName, refused files, cancelled dialogs and the catalogue commands
 * ExportCurrent and ImportInto on a TDbDataSet.
 */
#include "PrintFormExchange.h"

#include "ExchangeFieldCipher.h"
#include "FreshDatabase.h"
#include "ScriptedDialogs.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace printexchange;

namespace {

// Selects the ten columns after field_key in the order addForm inserts them: index 0 is name, 2
// rezhim, 3 SQL, 4 report, 5 localize, 6 sql_check, 7 check_value_where_error, 8 error_msg and 9
// batch_print_flag, as the row tests index them.
const QString kRowSql =
    QStringLiteral("select name, comment, rezhim, \"SQL\", report, localize, sql_check, check_value_where_error,"
                   " error_msg, batch_print_flag from bd_smart_print where field_key = ?");

// A connection as the data module opens it (WIN1251, default read and update transactions).
struct Connection {
    TDbDatabase db;
    TDbTransaction selectTrans, writeTrans;
    // Both transactions get the database before they become its default read and update
    // transactions.
    explicit Connection(const testdb::FreshDatabase &database)
    {
        db.SetDBName(database.connectionString());
        db.ConnectParams().UserName = QStringLiteral("SYSDBA");
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = QStringLiteral("WIN1251");
        db.Open();
        selectTrans.SetDefaultDatabase(&db);
        writeTrans.SetDefaultDatabase(&db);
        db.SetDefaultTransaction(&selectTrans);
        db.SetDefaultUpdateTransaction(&writeTrans);
    }
    // Takes the key from the generator first, so the caller knows which row it added. columns must
    // hold exactly ten values for the eleven placeholders. A failed insert is recorded with EXPECT
    // and the key is still returned.
    qint64 addForm(const QVariantList &columns) // the ten columns after the key
    {
        const qint64 key = db.Gen_Id(QStringLiteral("GEN_BD_SMART_PRINT_ID"));
        QVariantList params{key};
        params += columns;
        EXPECT_TRUE(db.Execute(QStringLiteral("insert into bd_smart_print (field_key, name, comment, rezhim, \"SQL\","
                                              " report, localize, sql_check, check_value_where_error, error_msg,"
                                              " batch_print_flag) values (?,?,?,?,?,?,?,?,?,?,?)"),
                               params));
        return key;
    }
    QVariantList row(qint64 key) { return db.QueryValues(kRowSql, {key}); }
    // The table name is concatenated into the SQL; callers pass only literal names.
    qint64 count(const QString &table)
    {
        return db.QueryValue(QStringLiteral("select count(*) from ") + table, 0).toLongLong();
    }
};

// A failed open is recorded and the test goes on with whatever readAll gives for the unopened
// file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// WriteOnly truncates an existing file, so reusing one path for shorter contents leaves no old
// bytes behind. ASSERT_TRUE here only leaves this function.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class PrintFormExchangeTest : public ::testing::Test {
protected:
    // The databases are made once and shared by every test, so tests compare counts and keys
    // before and after, not absolute values. The target gets user 42 with login sysdba, the user
    // the rights row must name, and a generator set to 100.
    static void SetUpTestSuite()
    {
        source_ = new testdb::FreshDatabase;
        target_ = new testdb::FreshDatabase;
        target_->exec(QStringLiteral("insert into bd_users (field_key, login, name) values (42, 'sysdba', 'Админ');"
                                     "set generator gen_bd_smart_print_id to 100;"));
    }
    static void TearDownTestSuite()
    {
        delete source_;
        delete target_;
    }
    void SetUp() override
    {
        // Any dialog call the test did not script is reported as a test failure.
        dialogs_.SetFailureHandler([](const QString &why) { ADD_FAILURE() << why.toStdString(); });
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // dialogs_ is declared before installed_, so it is built before the installer that takes it
    // and destroyed after it.
    static testdb::FreshDatabase *source_, *target_;
    TScriptedDialogs dialogs_;
    TDialogsInstaller installed_{dialogs_};
    QTemporaryDir dir_;
};

testdb::FreshDatabase *PrintFormExchangeTest::source_ = nullptr;
testdb::FreshDatabase *PrintFormExchangeTest::target_ = nullptr;

// The name loses its blanks and line break on both sides and is escaped. NULL plain columns become
// the text null, and the NULL Report is enciphered as that text. Sql keeps its blanks and line
// breaks because it is enciphered, and Localize is trimmed to "ru".
TEST_F(PrintFormExchangeTest, ExportWritesTheFormAsEscapedTrimmedAndEncipheredAttributes)
{
    Connection src(*source_);
    const QString sql = QStringLiteral("  select 'a' from rdb$database\r\nwhere 1 < 2 \r\n");
    const qint64 key =
        src.addForm({QStringLiteral(" \t Счёт \"А\" & <Б>\r\n"), QVariant(), 7, sql, QVariant(),
                     QStringLiteral("  ru  "), QString(), 5, QStringLiteral("Нельзя 'x'"), QStringLiteral("1")});
    const QString file = path(QStringLiteral("form.vltpf"));
    dialogs_.AnswerFile(file);

    TPrintFormExchange exchange(src.db);
    EXPECT_TRUE(exchange.ExportForm(key));

    // Export asks exactly one thing, the save dialog, which is offered the trimmed, unescaped
    // name.
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const auto &call = dialogs_.Calls().front();
    EXPECT_EQ(call.kind, TScriptedDialogs::ckSaveFile);
    EXPECT_EQ(call.file.fileName, QStringLiteral("Счёт \"А\" & <Б>"));
    EXPECT_EQ(call.file.filter, QStringLiteral("Печатная форма|*.vltpf"));
    EXPECT_EQ(call.file.defaultExt, QStringLiteral("*.vltpf"));
    EXPECT_TRUE(call.file.caption.isEmpty());

    // The whole file is compared byte for byte: declaration, CRLF line ends, tab indent and the
    // attribute order.
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RootTable>\r\n\t<PrintForm"
                       " Name=\"Счёт &quot;А&quot; &amp; &lt;Б&gt;\" Comment=\"null\" Rezhim=\"7\" Sql=\"") +
        EncryptExchangeField(sql) + QStringLiteral("\" Report=\"") + EncryptExchangeField(QStringLiteral("null")) +
        QStringLiteral("\" Localize=\"ru\" Sql_check=\"\" Check_value_where_error=\"5\""
                       " Error_msg=\"Нельзя &apos;x&apos;\" Batch_print_flag=\"1\"/>\r\n</RootTable>\r\n");
    EXPECT_EQ(fileBytes(file), expected.toUtf8());
}

// Three answers are queued: one for the export, one for the first import and one for the second
// import at 501.
TEST_F(PrintFormExchangeTest, ImportAddsTheFormWithANewKeyTheCataloguesModeAndARightsRow)
{
    Connection src(*source_);
    const QString sql = QStringLiteral("select *\r\nfrom bd_scripts where field_key = :print_param ");
    const QString report = QStringLiteral("<?xml version=\"1.0\"?>\n<Report Name='Отчёт'/>\n");
    const qint64 key =
        src.addForm({QStringLiteral("  Акт  "), QStringLiteral("коммент"), 2, sql, report, QVariant(),
                     QStringLiteral(" select 1 from rdb$database "), QVariant(), QVariant(), QStringLiteral("0")});
    const QString file = path(QStringLiteral("act.vltpf"));
    dialogs_.AnswerFile(file).AnswerFile(file).AnswerFile(file);
    ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));

    Connection dst(*target_);
    const qint64 formsBefore = dst.count(QStringLiteral("bd_smart_print"));
    qint64 locatedKey = 0;
    // 9 is the mode given by the caller; the callback receives the new key so the caller can move
    // to it.
    const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(9, [&](qint64 k) { locatedKey = k; });
    EXPECT_TRUE(dialogs_.Errors().isEmpty()) << dialogs_.Errors().join('\n').toStdString();
    ASSERT_TRUE(added);
    // gen_id(..., 0) reads without advancing, so this is the value the import just took.
    const qint64 expectedKey =
        dst.db.QueryValue(QStringLiteral("select gen_id(gen_bd_smart_print_id, 0) from rdb$database"), 0).toLongLong();
    EXPECT_EQ(*added, expectedKey);
    EXPECT_EQ(locatedKey, *added);
    EXPECT_EQ(dst.count(QStringLiteral("bd_smart_print")), formsBefore + 1);

    const QVariantList row = dst.row(*added);
    ASSERT_EQ(row.size(), 10);
    // The plain name comes back trimmed and the mode is the caller's 9, not the file's 2. The SQL,
    // report and sql_check texts keep their blanks and line breaks because they are enciphered,
    // and NULL columns stay NULL.
    EXPECT_EQ(row[0].toString(), QStringLiteral("Акт"));
    EXPECT_EQ(row[1].toString(), QStringLiteral("коммент"));
    EXPECT_EQ(row[2].toInt(), 9);
    EXPECT_EQ(row[3].toString(), sql);
    EXPECT_EQ(row[4].toString(), report);
    EXPECT_TRUE(row[5].isNull());
    EXPECT_EQ(row[6].toString(), QStringLiteral(" select 1 from rdb$database "));
    EXPECT_TRUE(row[7].isNull());
    EXPECT_TRUE(row[8].isNull());
    EXPECT_EQ(row[9].toString(), QStringLiteral("0"));

    const QVariantList rights = dst.db.QueryValues(
        QStringLiteral("select fk_bd_usersorgrt, typeofrecord, typeofrights from bd_users_rights where fk_rights = ?"),
        {*added});
    ASSERT_EQ(rights.size(), 3);
    EXPECT_EQ(rights[0].toInt(), 42);
    EXPECT_EQ(rights[1].toString(), QStringLiteral("U"));
    EXPECT_EQ(rights[2].toString(), QStringLiteral("P"));

    // The same file again gives another form.
    const std::optional<qint64> again = TPrintFormExchange(dst.db).ImportForm(9);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *added + 1);
}

// columns are inserted into the source; back is what the target row must hold after an export and
// an import with mode 3.
struct RoundTrip {
    const char *name;
    QVariantList columns; // the ten columns after the key, as stored
    QVariantList back;    // as they come back (mode: the catalogue's, 3)
};

// In the second case the plain text null is read as the NULL marker, while NULL and Null are
// ordinary texts; a NULL rezhim comes back as the caller's 3. In the third case plain texts are
// trimmed (the flag " " comes back as an empty text), while the blanks of the enciphered Sql,
// Report and Sql_check stay.
TEST_F(PrintFormExchangeTest, FormsComeBackAsTheyWereExportedSaveTrimmingAndTheNullMarker)
{
    const QString multiline = QStringLiteral("select 'Д''Артаньян', \"x\"\r\n  from rdb$database\n\t-- ёЁ & <>\r\n");
    const RoundTrip cases[] = {
        {"Cyrillic, apostrophes, quotes and line breaks survive in the enciphered fields",
         {QStringLiteral("Форма «Д'Артаньян»"), QStringLiteral("О \"кавычках\" & 'апострофах'"), 1, multiline,
          QStringLiteral("\r\n<a b=\"c\">ё</a>\r\n"), QStringLiteral("uk"), multiline, -3,
          QStringLiteral("Ошибка: <%1>"), QStringLiteral("1")},
         {QStringLiteral("Форма «Д'Артаньян»"), QStringLiteral("О \"кавычках\" & 'апострофах'"), 3, multiline,
          QStringLiteral("\r\n<a b=\"c\">ё</a>\r\n"), QStringLiteral("uk"), multiline, -3,
          QStringLiteral("Ошибка: <%1>"), QStringLiteral("1")}},
        {"NULL columns come back NULL; the text null is the marker, NULL and Null are not",
         {QStringLiteral("Пустая"), QStringLiteral("null"), QVariant(), QVariant(), QVariant(), QStringLiteral("NULL"),
          QVariant(), QVariant(), QStringLiteral("Null"), QVariant()},
         {QStringLiteral("Пустая"), QVariant(), 3, QVariant(), QVariant(), QStringLiteral("NULL"), QVariant(),
          QVariant(), QStringLiteral("Null"), QVariant()}},
        {"blanks and line breaks around plain texts are lost, those of the enciphered ones kept",
         {QStringLiteral("\r\n Имя \t"), QStringLiteral("  к  "), 4, QStringLiteral("\n s \n"), QStringLiteral(" "),
          QStringLiteral("\tl\t"), QStringLiteral("  "), 0, QStringLiteral(" e "), QStringLiteral(" ")},
         {QStringLiteral("Имя"), QStringLiteral("к"), 3, QStringLiteral("\n s \n"), QStringLiteral(" "),
          QStringLiteral("l"), QStringLiteral("  "), 0, QStringLiteral("e"), QString()}},
    };
    Connection src(*source_);
    Connection dst(*target_);
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 key = src.addForm(c.columns);
        const QString file = path(QStringLiteral("round.vltpf"));
        // Each case needs one answer for its export and one for its import; the same file is
        // overwritten each time.
        dialogs_.AnswerFile(file).AnswerFile(file);
        ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));
        const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(3);
        ASSERT_TRUE(added) << dialogs_.Errors().join('\n').toStdString();
        const QVariantList row = dst.row(*added);
        ASSERT_EQ(row.size(), c.back.size());
        for (int i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(row[i].isNull(), c.back[i].isNull());
            EXPECT_EQ(row[i].toString(), c.back[i].toString());
        }
    }
}

// An XML reader gives what python3's reader of its own gives for the attributes.
QStringList pythonAttributes(const QString &file, const QStringList &names)
{
    // Needs python3 on the PATH. The script gets the file and the attribute names as arguments and
    // prints their values as a JSON array.
    QProcess python;
    const QStringList arguments =
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("import sys, json, xml.dom.minidom as m\n"
                                   "e = m.parse(sys.argv[1]).getElementsByTagName('PrintForm')[0]\n"
                                   "sys.stdout.write(json.dumps([e.getAttribute(n) for n in sys.argv[2:]]))"),
                    file} +
        names;
    python.start(QStringLiteral("python3"), arguments);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList values;
    // Output that is not a JSON array gives an empty list, which then fails the caller's
    // comparison.
    const QJsonArray array = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue &v : array)
        values << v.toString();
    return values;
}

// Tab, line feed and carriage return inside the plain texts are written as character
// references: an independent XML reader and the import both give them back as they were.
TEST_F(PrintFormExchangeTest, TabsAndLineBreaksInsidePlainTextsComeBackAsTheyWere)
{
    Connection src(*source_);
    Connection dst(*target_);
    const QString name = QStringLiteral("a\r\nb");
    const QString comment = QStringLiteral("c\nd\te\rf");
    const QString localize = QStringLiteral("ru\ten");
    const QString message = QStringLiteral("Строка 1\r\nСтрока 2");
    const qint64 key =
        src.addForm({name, comment, 1, QVariant(), QVariant(), localize, QVariant(), QVariant(), message, QVariant()});
    const QString file = path(QStringLiteral("breaks.vltpf"));
    dialogs_.AnswerFile(file).AnswerFile(file);
    ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));
    // CR and LF are written as the references &#13; and &#10;, which XML attribute-value
    // normalization leaves alone.
    EXPECT_TRUE(fileBytes(file).contains("Name=\"a&#13;&#10;b\""));
    // Tab, CR and LF are XML characters, so the export shows no message about changed fields.
    EXPECT_EQ(dialogs_.Texts(TScriptedDialogs::ckMessage), QStringList()) << "nothing was changed";

    EXPECT_EQ(pythonAttributes(file, {QStringLiteral("Name"), QStringLiteral("Comment"), QStringLiteral("Localize"),
                                      QStringLiteral("Error_msg")}),
              (QStringList{name, comment, localize, message}));
    // Uses the second answer queued at 588.
    const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(1);
    ASSERT_TRUE(added);
    const QVariantList row = dst.row(*added);
    EXPECT_EQ(row[0].toString(), name);
    EXPECT_EQ(row[1].toString(), comment);
    EXPECT_EQ(row[5].toString(), localize);
    EXPECT_EQ(row[8].toString(), message);
}

// A file written before, with the line breaks literal inside its attributes, reads as it
// did: the XML reader makes them blanks.
TEST_F(PrintFormExchangeTest, LiteralLineBreaksOfAnOlderFileStillReadAsBlanks)
{
    Connection dst(*target_);
    const QString file = path(QStringLiteral("old.vltpf"));
    // The CR, LF and tab are written literally here. An XML reader first turns CRLF into one LF
    // and then turns each whitespace character into a blank, so "a\r\nb" reads as "a b" and
    // "c\nd\te" as "c d e".
    writeBytes(file,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RootTable>\r\n\t<PrintForm Name=\"a\r\nb\""
               " Comment=\"c\nd\te\" Rezhim=\"1\" Sql=\"" +
                   EncryptExchangeField(QStringLiteral("null")).toUtf8() +
                   "\" Report=\"\" Localize=\"null\""
                   " Sql_check=\"\" Check_value_where_error=\"null\" Error_msg=\"null\" Batch_print_flag=\"null\"/>"
                   "\r\n</RootTable>\r\n");
    dialogs_.AnswerFile(file);
    const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(1);
    ASSERT_TRUE(added);
    const QVariantList row = dst.row(*added);
    EXPECT_EQ(row[0].toString(), QStringLiteral("a b"));
    EXPECT_EQ(row[1].toString(), QStringLiteral("c d e"));
}

// The file is UTF-8 whatever encoding its declaration names.
TEST_F(PrintFormExchangeTest, TheFileIsReadAsUtf8WhateverItsDeclarationSays)
{
    // None of these declared encodings is honoured: the Cyrillic letters are UTF-8 bytes and must
    // read back as such.
    for (const char *encoding : {"utf-7", "windows-1251", "ISO-8859-1", "utf-16"}) {
        SCOPED_TRACE(encoding);
        const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding +
                               "\"?>\r\n<RootTable><PrintForm Name=\"Счёт + 1\" Comment=\"Ёлка\"/></RootTable>";
        // Parses the bytes directly, with no dialog or database.
        const std::optional<TPrintFormValues> values = ReadExchangeXml(xml);
        ASSERT_TRUE(values);
        EXPECT_EQ(values->Name, QStringLiteral("Счёт + 1"));
        EXPECT_EQ(values->Comment, QStringLiteral("Ёлка"));
    }
}

// A name from an imported file may hold separators: the save dialog is offered a file
// name only, never a path to another folder.
TEST_F(PrintFormExchangeTest, TheSaveDialogIsOfferedAFileNameOnly)
{
    // The expected names show that slashes and backslashes become underscores, that a bare ".."
    // becomes the default name, and that other characters, dots included, stay.
    const struct {
        QString name, proposed;
    } cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("_.._x")},
        {QStringLiteral("/etc/x"), QStringLiteral("_etc_x")},
        {QStringLiteral("..\\..\\Windows\\x"), QStringLiteral("_.._Windows_x")},
        {QStringLiteral("C:\\x"), QStringLiteral("C:_x")},
        {QStringLiteral(".."), QStringLiteral("Печатная форма")},
        {QStringLiteral("Счёт \"А\" & <Б>"), QStringLiteral("Счёт \"А\" & <Б>")},
        {QStringLiteral("Релиз 5.01"), QStringLiteral("Релиз 5.01")},
    };
    Connection src(*source_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ExchangeFileName(c.name), c.proposed);
    }
    const qint64 key = src.addForm({QStringLiteral("../../x"), QVariant(), 1, QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant()});
    // The cancelled dialog makes the export return false, but the name it was offered can still be
    // checked.
    dialogs_.AnswerFile(std::nullopt);
    EXPECT_FALSE(TPrintFormExchange(src.db).ExportForm(key));
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls().front().file.fileName, QStringLiteral("_.._x"));
}

struct BadFile {
    const char *name;
    QByteArray bytes;
    // Cases with an empty error only need a message that starts with the "not a print form file"
    // text.
    QString error; // empty: the message only has to mention the file's fault
};

// Each bad file gives exactly one error and changes no row count and no generator value, so the
// file is read and checked before a key is taken. Without a PrintForm element, or with one named
// in other letter case, the check value is empty and fails the integer check. The text NULL is not
// the marker and fails that check too.
TEST_F(PrintFormExchangeTest, FilesThatHoldNoUsableFormShowAnErrorAndAddNothing)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    const QByteArray rest = " Comment=\"null\" Sql=\"\" Report=\"\" Localize=\"\" Sql_check=\"\""
                            " Error_msg=\"\" Batch_print_flag=\"\"";
    const BadFile cases[] = {
        {"plain text is no XML", "просто текст, не XML", {}},
        {"an empty file", "", {}},
        {"XML cut off inside the element", head + "<RootTable>\r\n\t<PrintForm Name=\"x", {}},
        {"a root without PrintForm stops at the empty check value", head + "<RootTable><Other Name=\"x\"/></RootTable>",
         QStringLiteral("'' is not a valid integer value")},
        {"an element named printform in other letter case is skipped",
         head + "<RootTable><printform Name=\"x\" Check_value_where_error=\"1\"" + rest + "/></RootTable>",
         QStringLiteral("'' is not a valid integer value")},
        {"a check value that is no integer",
         head + "<RootTable><PrintForm Name=\"x\" Check_value_where_error=\"NULL\"" + rest + "/></RootTable>",
         QStringLiteral("'NULL' is not a valid integer value")},
    };
    Connection dst(*target_);
    const QString file = path(QStringLiteral("bad.vltpf"));
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, c.bytes);
        const qint64 forms = dst.count(QStringLiteral("bd_smart_print"));
        const qint64 rights = dst.count(QStringLiteral("bd_users_rights"));
        const qint64 generator =
            dst.db.QueryValue(QStringLiteral("select gen_id(gen_bd_smart_print_id, 0) from rdb$database"), 0)
                .toLongLong();
        // Clears the previous case's calls so Errors holds only this case's message.
        dialogs_.ClearCalls();
        dialogs_.AnswerFile(file);
        EXPECT_FALSE(TPrintFormExchange(dst.db).ImportForm(1));
        ASSERT_EQ(dialogs_.Errors().size(), 1);
        if (!c.error.isEmpty())
            EXPECT_EQ(dialogs_.Errors().front(), c.error);
        else
            EXPECT_TRUE(dialogs_.Errors().front().startsWith(QStringLiteral("Файл не является файлом печатной формы")))
                << dialogs_.Errors().front().toStdString();
        EXPECT_EQ(dst.count(QStringLiteral("bd_smart_print")), forms);
        EXPECT_EQ(dst.count(QStringLiteral("bd_users_rights")), rights);
        EXPECT_EQ(dst.db.QueryValue(QStringLiteral("select gen_id(gen_bd_smart_print_id, 0) from rdb$database"), 0)
                      .toLongLong(),
                  generator);
    }
}

// A 300-character name is too long for the column, so the database refuses the insert. Its own
// error text is shown and no rights row is added for the failed form.
TEST_F(PrintFormExchangeTest, ARowTheDatabaseRefusesShowsItsErrorAndAddsNoRightsRow)
{
    const QString file = path(QStringLiteral("long.vltpf"));
    writeBytes(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><RootTable><PrintForm Name=\"" + QByteArray(300, 'n') +
                         "\" Check_value_where_error=\"null\"/></RootTable>");
    Connection dst(*target_);
    const qint64 forms = dst.count(QStringLiteral("bd_smart_print"));
    const qint64 rights = dst.count(QStringLiteral("bd_users_rights"));
    dialogs_.AnswerFile(file);
    EXPECT_FALSE(TPrintFormExchange(dst.db).ImportForm(1));
    ASSERT_EQ(dialogs_.Errors().size(), 1);
    EXPECT_TRUE(dialogs_.Errors().front().contains(QStringLiteral("truncation"), Qt::CaseInsensitive))
        << dialogs_.Errors().front().toStdString();
    EXPECT_EQ(dst.count(QStringLiteral("bd_smart_print")), forms);
    EXPECT_EQ(dst.count(QStringLiteral("bd_users_rights")), rights);
}

// When several PrintForm elements appear, the last one is read. Attribute names match in any
// letter case, unlike the element name in the bad-file test, and a root not named RootTable is
// accepted.
TEST_F(PrintFormExchangeTest, TheLastPrintFormCountsAndAttributeNamesAreReadInAnyLetterCase)
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Anything>"
                           "<PrintForm Name=\"first\" Check_value_where_error=\"1\"/>"
                           "<PrintForm NAME=\"второй\" comment=\"c\" CHECK_VALUE_WHERE_ERROR=\"2\" sql=\"" +
                           EncryptExchangeField(QStringLiteral("select 2")).toUtf8() + "\" report=\"" +
                           EncryptExchangeField(QStringLiteral("null")).toUtf8() + "\" SQL_CHECK=\"" +
                           EncryptExchangeField(QStringLiteral("null")).toUtf8() + "\"/></Anything>";
    const QString file = path(QStringLiteral("two.vltpf"));
    writeBytes(file, xml);
    Connection dst(*target_);
    dialogs_.AnswerFile(file);
    const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(5);
    ASSERT_TRUE(added) << dialogs_.Errors().join('\n').toStdString();
    const QVariantList row = dst.row(*added);
    EXPECT_EQ(row[0].toString(), QStringLiteral("второй"));
    EXPECT_EQ(row[1].toString(), QStringLiteral("c"));
    EXPECT_EQ(row[3].toString(), QStringLiteral("select 2"));
    // The enciphered text null in report and sql_check is the NULL marker, just as it is for plain
    // texts.
    EXPECT_TRUE(row[4].isNull());
    EXPECT_TRUE(row[6].isNull());
    EXPECT_EQ(row[7].toInt(), 2);
    // Missing attributes are stored as empty texts, not NULL.
    EXPECT_FALSE(row[5].isNull());
    EXPECT_EQ(row[5].toString(), QString());
}

// Two cancel answers: neither the export nor the import shows an error, writes a file or adds a
// row.
TEST_F(PrintFormExchangeTest, CancelledDialogsChangeNothing)
{
    Connection src(*source_);
    const qint64 key = src.addForm({QStringLiteral("Отмена"), QVariant(), 1, QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant()});
    const qint64 forms = src.count(QStringLiteral("bd_smart_print"));
    dialogs_.AnswerFile(std::nullopt).AnswerFile(std::nullopt);
    TPrintFormExchange exchange(src.db);
    EXPECT_FALSE(exchange.ExportForm(key));
    EXPECT_FALSE(exchange.ImportForm(1));
    EXPECT_TRUE(dialogs_.Errors().isEmpty());
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
    EXPECT_EQ(src.count(QStringLiteral("bd_smart_print")), forms);
}

// The 5000-byte file is replaced whole, not overwritten in place, so it starts with the XML
// declaration.
TEST_F(PrintFormExchangeTest, ExportReplacesAnExistingFileAndRefusesAFormWithoutName)
{
    Connection src(*source_);
    const QString file = path(QStringLiteral("old.vltpf"));
    writeBytes(file, QByteArray(5000, 'x'));
    const qint64 key = src.addForm({QStringLiteral("Новая"), QVariant(), 1, QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant()});
    dialogs_.AnswerFile(file);
    ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));
    EXPECT_TRUE(fileBytes(file).startsWith("<?xml"));
    EXPECT_TRUE(fileBytes(file).contains("Name=\"Новая\""));

    const qint64 nameless = src.addForm({QVariant(), QVariant(), 1, QVariant(), QVariant(), QVariant(), QVariant(),
                                         QVariant(), QVariant(), QVariant()});
    dialogs_.ClearCalls();
    EXPECT_FALSE(TPrintFormExchange(src.db).ExportForm(nameless));
    // A form without a name is refused with an error before any file dialog is offered.
    ASSERT_EQ(dialogs_.Calls().size(), 1u); // the error, before any dialog
    EXPECT_EQ(dialogs_.Calls().front().kind, TScriptedDialogs::ckError);
}

TEST_F(PrintFormExchangeTest, TheSavedFileAlwaysEndsInTheExchangeExtension)
{
    Connection src(*source_);
    const qint64 key = src.addForm({QStringLiteral("Релиз 5.01"), QVariant(), 2, QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant()});
    struct Case {
        const char *chosen;
        const char *written;
    };
    // The extension is added unless the chosen name already ends in ".vltpf" in lower case:
    // "form.VLTPF" gets a second one, and the dot in "Релиз 5.01" is not taken as an extension.
    const Case cases[] = {{"Релиз 5.01", "Релиз 5.01.vltpf"},
                          {"form.vltpf", "form.vltpf"},
                          {"form.xml", "form.xml.vltpf"},
                          {"form.VLTPF", "form.VLTPF.vltpf"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs_.AnswerFile(path(QString::fromUtf8(c.chosen)));
        ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));
        EXPECT_TRUE(QFile::exists(path(QString::fromUtf8(c.written))));
        // When the extension was added, no file must exist under the name chosen in the dialog.
        if (QString::fromUtf8(c.chosen) != QString::fromUtf8(c.written)) {
            EXPECT_FALSE(QFile::exists(path(QString::fromUtf8(c.chosen))));
        }
    }
    // The import's filter shows the file.
    EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.vltpf")}).contains(QStringLiteral("Релиз 5.01.vltpf")));
}

// Characters XML 1.0 cannot hold are written as blanks, so the file reads back, and the
// export says which form and fields changed.
TEST_F(PrintFormExchangeTest, CharactersXmlCannotHoldAreWrittenAsBlanksAndTheExportSaysWhere)
{
    Connection src(*source_);
    const QString sql = QStringLiteral("select 1 from rdb$database /*\x01*/");
    // The literal is split after \x07 because a hex escape would otherwise also take the following
    // b. The control characters in Name, Comment, Localize and Error_msg become blanks, while the
    // tab stays.
    const qint64 key = src.addForm({QStringLiteral("Акт\x01сверки"),
                                    QStringLiteral("a\x07"
                                                   "b\tc"),
                                    2, sql, QVariant(), QStringLiteral("r\x1Fu"), QVariant(), QVariant(),
                                    QStringLiteral("x\x0By"), QStringLiteral("1")});
    const QString file = path(QStringLiteral("ctl.vltpf"));
    dialogs_.AnswerFile(file);
    ASSERT_TRUE(TPrintFormExchange(src.db).ExportForm(key));
    // The message quotes the form's name as stored, control character included, and lists the
    // changed fields in attribute order.
    EXPECT_EQ(dialogs_.Texts(TScriptedDialogs::ckMessage),
              QStringList{QStringLiteral("Печатная форма \"Акт\x01сверки\" выгружена с изменениями: символы, которых "
                                         "не может содержать файл XML, записаны пробелами в полях Name, Comment, "
                                         "Localize, Error_msg.")});

    // An XML reader of its own reads the file and sees the blanks; the tab stays a tab.
    EXPECT_EQ(pythonAttributes(file, {QStringLiteral("Name"), QStringLiteral("Comment"), QStringLiteral("Localize"),
                                      QStringLiteral("Error_msg")}),
              (QStringList{QStringLiteral("Акт сверки"), QStringLiteral("a b\tc"), QStringLiteral("r u"),
                           QStringLiteral("x y")}));

    Connection dst(*target_);
    dialogs_.AnswerFile(file);
    const std::optional<qint64> added = TPrintFormExchange(dst.db).ImportForm(2);
    ASSERT_TRUE(added);
    const QVariantList row = dst.row(*added);
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("Акт сверки"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("a b\tc"));
    // Sql held \x01 too, but enciphered fields carry every character and are not in the message.
    EXPECT_EQ(row.value(3).toString(), sql); // enciphered texts keep every character
}

// Lone surrogates and the non-characters U+FFFE and U+FFFF are no XML characters either;
// a character beyond the basic plane is one and stays.
TEST(ExchangeXml, SurrogatesAndNonCharactersAreWrittenAsBlanksAndOtherPlanesStay)
{
    // Calls WriteExchangeXml directly; replaced receives the names of the fields in which
    // characters were written as blanks.
    TPrintFormValues v;
    v.Name = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    v.Comment = QStringLiteral("c") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("d");
    v.Localize = QString::fromUcs4(U"e\U0001F600f");
    v.ErrorMsg = QStringLiteral("ok");
    QStringList replaced;
    const QByteArray xml = WriteExchangeXml(v, &replaced);
    EXPECT_EQ(replaced, (QStringList{QStringLiteral("Name"), QStringLiteral("Comment")}));
    const std::optional<TPrintFormValues> back = ReadExchangeXml(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, QStringLiteral("a b"));
    // U+FFFE and U+FFFF each become a blank, hence the two blanks between c and d.
    EXPECT_EQ(back->Comment, QStringLiteral("c  d"));
    // The emoji is a valid surrogate pair, so Localize is unchanged and not listed as replaced.
    EXPECT_EQ(back->Localize, v.Localize);
}

// The list selects forms with rezhim 77. Nothing else in the shared target uses that mode, so it
// starts empty and afterwards holds only the imported form.
TEST_F(PrintFormExchangeTest, TheCataloguesCommandsUseItsListAndMoveItToTheImportedForm)
{
    Connection dst(*target_);
    TDbDataSet list;
    list.SetDatabase(&dst.db);
    list.SetSelectSQL({QStringLiteral("select bd_smart_print.*  from bd_smart_print  where rezhim=:par")});
    list.Prepare();
    list.ParamByName(QStringLiteral("par")).SetAsInteger(77);
    list.Open();
    TPrintFormExchange exchange(dst.db);
    // An empty list gives false before any dialog is shown.
    EXPECT_FALSE(exchange.ExportCurrent(list)); // an empty list asks nothing
    EXPECT_TRUE(dialogs_.Calls().empty());

    const QString file = path(QStringLiteral("list.vltpf"));
    writeBytes(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><RootTable><PrintForm Name=\"В список\""
                     " Check_value_where_error=\"null\"/></RootTable>");
    dialogs_.AnswerFile(file);
    // ImportInto uses 77 as the mode and leaves the list on the new form, so ExportCurrent then
    // writes that form.
    const std::optional<qint64> added = exchange.ImportInto(list, 77);
    ASSERT_TRUE(added);
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.FieldByName(QStringLiteral("field_key")).AsVariant().toLongLong(), *added);

    const QString out = path(QStringLiteral("back.vltpf"));
    dialogs_.AnswerFile(out);
    EXPECT_TRUE(exchange.ExportCurrent(list));
    EXPECT_TRUE(fileBytes(out).contains("Name=\"В список\""));
}

} // namespace
