// Splitting a form's SQL text and substituting its placeholders: no server needed.
#include "ReportDataSets.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bytes go to a file in a fresh temporary folder, removed when dir goes out of scope after
// parse_sql_sl has read it. The open is an EXPECT, so a failed open is reported and parsing still
// runs.
QStringList splitBytes(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("sql.tmp"));
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    return parse_sql_sl(name);
}

} // namespace

TEST(ParseSqlSl, SplitsAtTheMarkerKeepingLineBreaksAndTheFinalSpace)
{
    struct Case {
        const char *name;
        QByteArray input;
        QStringList expected;
    };
    // Cyrillic text, so the encoding cases have characters that differ between readings.
    const QByteArray cyrillic = QStringLiteral("select 'Счёт' from rdb$database").toUtf8();
    // From the expectations: every line break becomes CR LF, "--$DATASET2" is removed wherever it
    // stands, matched only in upper case, and only the last item gets a line break and a space
    // appended. "select 1\r\n--$DATASET2\r\nselect 2" gives "select 1\r\n" and "\r\nselect 2\r\n
    // ".
    const Case cases[] = {
        {"a text without the marker is one item, whole", "select 1\r\nfrom t", {"select 1\r\nfrom t\r\n "}},
        {"two markers give three items, the last with its last character",
         "select 1\r\n--$DATASET2\r\nselect 2\r\n--$DATASET2\r\nselect 3x",
         {"select 1\r\n", "\r\nselect 2\r\n", "\r\nselect 3x\r\n "}},
        {"the marker in lower case is no separator",
         "select 1\n--$dataset2\nselect 2",
         {"select 1\r\n--$dataset2\r\nselect 2\r\n "}},
        {"a text that begins with the marker gives an empty first item", "--$DATASET2select 2", {"", "select 2\r\n "}},
        {"a marker at the very end leaves an item of white space",
         "select 1\r\n--$DATASET2",
         {"select 1\r\n", "\r\n "}},
        {"a marker inside a line splits that line", "select 1 --$DATASET2select 2", {"select 1 ", "select 2\r\n "}},
        {"LF and lone CR line breaks are read as line breaks", "a\nb\rc\r\n", {"a\r\nb\r\nc\r\n "}},
        {"an empty file is one item of one space", "", {" "}},
        {"a UTF-8 byte-order mark is taken and dropped",
         "\xEF\xBB\xBF" + cyrillic,
         {QString::fromUtf8(cyrillic) + "\r\n "}},
        {"a text without a byte-order mark is read in the system's encoding",
         cyrillic,
         {QString::fromUtf8(cyrillic) + "\r\n "}},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitBytes(c.input), c.expected);
    }
}

TEST(ParseSqlSl, AFileThatCannotBeReadIsAnErrorNamingIt)
{
    // FAIL ends the test at once if no exception comes; the message must name the path.
    try {
        parse_sql_sl(QStringLiteral("/nonexistent-folder/sql.tmp"));
        FAIL() << "no error";
    } catch (const EReportDataSetsError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("/nonexistent-folder/sql.tmp"));
    }
}

TEST(ReplacePrintParams, ReplacesEveryTokenAsPlainTextWithoutRegardToCase)
{
    struct Case {
        const char *name;
        QString input;
        TPrintParamValues values;
        QString expected;
    };
    // A key of "15" and five extra values, taken by :print_par1 to :print_par5 in order.
    const TPrintParamValues some{"15", {"-1", "2", "3", "4", "5"}};
    // ":print_par12" yields "-12": ":print_par1" is replaced and the "2" stays. Only words with
    // the colon count, and a value is checked only when its token is in the text, so "'x'" passes
    // unused.
    const Case cases[] = {
        {"the key goes between parentheses", "where k in :print_param", some, "where k in (15)"},
        {"every occurrence, any letter case", ":PRINT_PARAM=:Print_Param", some, "(15)=(15)"},
        {"an empty value gives empty parentheses", "k in :print_param", {"", {}}, "k in ()"},
        {"a list of keys serves an IN comparison", "k in :print_param", {"1,2, 3", {}}, "k in (1,2, 3)"},
        {"the extra values go in unchanged", ":print_par1 :print_par2 :print_par3 :print_par4 :print_par5", some,
         "-1 2 3 4 5"},
        {"empty extra values leave nothing", "x=:print_par1;y=:print_par5", {"1", {}}, "x=;y="},
        {"the word without its colon is left alone", "print_param print_par1", some, "print_param print_par1"},
        {"a longer word loses only the token", ":print_par12", some, "-12"},
        {"a value whose token the text lacks is not looked at", ":print_param", {"7", {"'x'"}}, "(7)"},
        {"other tokens stay", ":schet_fact :curr_skl", some, ":schet_fact :curr_skl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplacePrintParams(c.input, c.values), c.expected);
    }
}

// A value that is no record key never enters the SQL text.
TEST(ReplacePrintParams, RefusesValuesThatAreNoRecordKeys)
{
    // Each case names the token whose value is refused; the message gives token and value, says an
    // integer or a comma-separated list of integers is expected, and that the form's query is not
    // run.
    const struct {
        const char *name;
        QString input;
        TPrintParamValues values;
        QString token, value;
    } cases[] = {
        {"a closing parenthesis and more SQL", "k in :print_param", {"1) or (1=1", {}}, ":print_param", "1) or (1=1"},
        {"a text", "k = :print_param", {"'a'", {}}, ":print_param", "'a'"},
        {"a real number", "k = :print_param", {"1.5", {}}, ":print_param", "1.5"},
        {"a dangling comma", "k in :print_param", {"1,", {}}, ":print_param", "1,"},
        {"a comment", "k = :print_par2", {"1", {"", "2 --"}}, ":print_par2", "2 --"},
        {"another token", ":print_param", {":print_par1", {"1"}}, ":print_param", ":print_par1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReplacePrintParams(c.input, c.values);
            ADD_FAILURE() << "not refused";
        } catch (const EReportDataSetsError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Значение параметра %1 печатной формы \"%2\" не ключ записи (ожидается целое "
                                     "число или список целых чисел через запятую): запрос формы не выполняется.")
                          .arg(c.token, c.value));
        }
    }
}

TEST(ReplacePrintParams, TheCatalogueUsesItsModuleValues)
{
    // par, doppar1 and doppar5 are module-wide values that replace_print_params reads.
    par = QStringLiteral("7");
    doppar1 = QStringLiteral("8");
    doppar5 = QStringLiteral("9");
    EXPECT_EQ(replace_print_params(":print_param :print_par1 :print_par5 :schet_fact"), "(7) 8 9 :schet_fact");
    // They are cleared for later tests; EXPECT_EQ does not end the test, so this runs even when
    // the comparison fails.
    par.clear();
    doppar1.clear();
    doppar5.clear();
}

TEST(StringsReplaces, AlsoFillsTheInvoiceNumberAndDate)
{
    const TPrintParamValues values{"3", {"4"}};
    // ":SCHET_FACT", in upper case too, becomes "1", and ":schet_date_fact" the given date as day,
    // month and year with dots, zero padded; ":curr_skl" stays.
    EXPECT_EQ(
        StringsReplaces(":print_param :print_par1 :SCHET_FACT :schet_date_fact :curr_skl", values, QDate(2026, 3, 5)),
        "(3) 4 1 05.03.2026 :curr_skl");
}

TEST(ReportDataSetName, TheFirstIsData4printAndTheOthersCarryTheirNumber)
{
    // The names the templates use: data4print for the first dataset, data4print_2 for the one
    // after the first "--$DATASET2" marker.
    EXPECT_EQ(ReportDataSetName(1), "data4print");
    EXPECT_EQ(ReportDataSetName(2), "data4print_2");
    EXPECT_EQ(ReportDataSetName(12), "data4print_12");
}
