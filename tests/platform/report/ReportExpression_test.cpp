/*
 * Checks the expression language of report texts and the display formatting of values. FieldsHost
 * answers for the data: it binds names of dataset "ds" to map entries and answers page variables
 * and aggregates. The print helper compiles a text against that host under the object name "Text1"
 * and evaluates it, so each case runs compile, bind, evaluate and format in turn. The tests
 * compare printed strings, the bare value kept when a text is one expression alone, and the
 * messages of malformed texts, and they call formatReportValue directly.
 */
#include "EReportError.h"
#include "ReportExpression.h"
#include "ReportFormat.h"

#include <QDate>
#include <QDateTime>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// The thousands separator in the expected numbers is a no-break space, as in "2 469,00", so plain
// spaces would not match.
const QString nbsp = QString(QChar(0x00A0));

// Fields of one dataset "ds" held in a map; NUMERIC fields carry their scale.
class FieldsHost : public TExpressionHost {
public:
    // NAME has a space at each end, so Length counts 9 and only Trim drops the spaces; NOTE is a
    // null QVariant, which prints as empty.
    QMap<QString, QVariant> values{{"NAME", QString::fromUtf8(" Болт М8 ")},
                                   {"PRICE", 2469.0},
                                   {"QTY", 3},
                                   {"NOTE", QVariant()},
                                   {"DAY", QDate(2024, 2, 1)},
                                   {"STAMP", QDateTime(QDate(2024, 2, 1), QTime(9, 5, 7))}};
    // These are returned for Page# and TotalPages#, and any other variable reads 1.
    int page = 2, total = 7;

    // Only nodes of dataset "ds", in any letter case, are claimed; returning false for others lets
    // [other.FIELD] stay as typed, while a known dataset with an unknown field throws, which the
    // malformed cases rely on.
    bool bindField(TExprNode &node) override
    {
        if (node.name.compare("ds", Qt::CaseInsensitive) != 0)
            return false;
        if (!values.contains(node.field.toUpper()))
            throw EReportError(QString("Field \"%1\" not found").arg(node.field));
        // PRICE gets scale 2, so it prints 2469,00 with two decimals; QTY gets 0, and every other
        // field gets -1, meaning no fixed scale.
        node.scale = node.field.toUpper() == "PRICE" ? 2 : node.field.toUpper() == "QTY" ? 0 : -1;
        return true;
    }
    // Every aggregate takes slot 0 and reads 42, so [SUM(ds.PRICE)] prints 42 whatever the rows.
    void bindAggregate(TExprNode &node) override { node.slot = 0; }
    QVariant fieldValue(const TExprNode &node) override { return values.value(node.field.toUpper()); }
    QVariant aggregateValue(const TExprNode &) override { return 42; }
    QVariant variableValue(TReportVariable v) override
    {
        return v == TReportVariable::Page ? page : v == TReportVariable::TotalPages ? total : 1;
    }
};

// The object name Text1 is what error messages must carry, and only the text of the result is
// returned; an empty format leaves the choice to the value and its scale.
QString print(const QString &text, FieldsHost &host, const TDisplayFormat &format = {})
{
    return TReportTextTemplate::compile(text, host, "Text1").evaluate(host, format).text;
}

} // namespace

TEST(ReportExpression, TextsPrintAsTheirExpressionsSay)
{
    FieldsHost host;
    // [7 / 2] gives 3,5, so division is not integer division; [ds.PRICE * ds.QTY] is 2469 times 3,
    // 7407, with two decimals; 'hh:mm:ss' reads mm after hh as minutes, whereas 'dd.mm.yyyy' reads
    // it as the month; [ds.DAY + 30] moves 1 February 2024 across the leap day to 2 March.
    const struct {
        const char *text;
        QString expected;
    } cases[] = {
        {"[ds.\"PRICE\"]", "2" + nbsp + "469,00"},
        {"[ds.\"DAY\"]", "01.02.2024"},
        {"[ds.\"STAMP\"]", "01.02.2024 09:05:07"},
        {"[ds.\"NOTE\"]", ""},
        {"<[ds.NOTE]>", "<>"},
        {"Страница [Page#] из [TotalPages#]", QString::fromUtf8("Страница 2 из 7")},
        {"[1 + 2 * 3] [(1 + 2) * 3] [7 / 2] [-ds.QTY]", "7 9 3,5 -3"},
        {"[ds.\"PRICE\" * ds.\"QTY\"]", "7" + nbsp + "407,00"},
        {"['a' + 'b' + ds.QTY]", "ab3"},
        {"[ds.QTY > 2] [ds.QTY = 3 and not (ds.QTY < 1)] [ds.QTY <> 3 or False]", "True True False"},
        {"[IIF(ds.QTY >= 3, 'много', 'мало')]", QString::fromUtf8("много")},
        {"[UpperCase(ds.NAME)]|[LowerCase('АБВ')]|[Trim(ds.NAME)]|", QString::fromUtf8(" БОЛТ М8 |абв|Болт М8|")},
        {"[Copy('abcdef', 2, 3)] [Length(ds.NAME)] [Pos('c', 'abcd')] [Pos('z', 'abcd')]", "bcd 9 3 0"},
        {"[FormatFloat('#,##0.00', 1234.5)] [FormatFloat('0.###', 2.5)] [FormatFloat('000', 7)]",
         "1" + nbsp + "234,50 2,5 007"},
        {"[FormatFloat('#,##0.00', 1e15)]",
         "1" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000,00"},
        {"[FormatDateTime('dd.mm.yyyy hh:nn', ds.STAMP)] [FormatDateTime('d mmmm yyyy', ds.DAY)]",
         QString::fromUtf8("01.02.2024 09:05 1 февраля 2024")},
        {"[FormatDateTime('hh:mm:ss', ds.STAMP)]", "09:05:07"},
        {"[ds.DAY + 30]", "02.03.2024"},
        {"[SUM(ds.PRICE)]", "42"},
        {"[x] [see p. 2] [other.FIELD] [", "[x] [see p. 2] [other.FIELD] ["},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(print(QString::fromUtf8(c.text), host), c.expected);
    }
    // Date is checked outside the table because its value is only known when run: today's date as
    // day.month.year.
    EXPECT_EQ(print("[Date]", host), QDate::currentDate().toString("dd.MM.yyyy"));
}

TEST(ReportExpression, OneExpressionAloneKeepsItsValue)
{
    FieldsHost host;
    // A text that is one expression alone keeps the raw value and the decimals from PRICE's scale
    // 2 beside its text; with literal text around it, value stays invalid.
    const auto result = TReportTextTemplate::compile("[ds.PRICE]", host, "Text1").evaluate(host, {});
    EXPECT_EQ(result.value, QVariant(2469.0));
    EXPECT_EQ(result.decimals, 2);
    EXPECT_FALSE(TReportTextTemplate::compile("Цена [ds.PRICE]", host, "Text1").evaluate(host, {}).value.isValid());
}

TEST(ReportExpression, MalformedExpressionsNameTheObjectAndTheExpression)
{
    FieldsHost host;
    // Each text is one bracketed expression, and the errors range over syntax, an unknown field,
    // an unterminated string, division by zero and a string in arithmetic.
    for (const char *text : {"[1 +]", "[SUM(ds.PRICE]", "[IIF(1, 2)]", "[ds.\"PRICE\" * ]", "[Copy('a']",
                             "[ds.\"NO_SUCH\"]", "['unterminated]", "[ds.PRICE / 0]", "[Page# + 'x' * 2]"}) {
        SCOPED_TRACE(text);
        try {
            print(text, host);
            ADD_FAILURE() << "printed";
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains("Text1")) << e.what();
            // The text without its outer brackets, e.g. "1 +" from "[1 +]", must appear in the
            // message.
            const QString inside = QString::fromUtf8(text).mid(1, qsizetype(strlen(text)) - 2);
            EXPECT_TRUE(e.Message().contains(inside)) << e.what();
        }
    }
}

TEST(ReportFormat, NumbersAndDatesByTheirFormats)
{
    TDisplayFormat number;
    number.kind = TFormatKind::Number;
    number.decimals = 2;
    // plain copies number, keeping kind Number and 2 decimals, but drops grouping and uses a
    // point.
    TDisplayFormat plain = number;
    plain.thousands = false;
    plain.decimalSeparator = ".";
    TDisplayFormat date;
    date.kind = TFormatKind::DateTime;
    date.pattern = "dd.MM.yyyy hh:mm";
    // With scale -1, decimals follow the value: 1234.5 prints 1 234,5 and 123456 prints ungrouped;
    // 0.125 rounds up to 0,13, and -0.001 rounds to zero with no sign.
    const struct {
        const char *name;
        QVariant value;
        TDisplayFormat format;
        int scale;
        QString expected;
    } cases[] = {
        {"numeric keeps its scale", 2469.0, {}, 2, "2" + nbsp + "469,00"},
        {"decimals as needed", 1234.5, {}, -1, "1" + nbsp + "234,5"},
        {"integers plain", 123456, {}, -1, "123456"},
        {"fixed decimals round", 0.125, number, -1, "0,13"},
        {"negative", -1234.5, number, -1, "-1" + nbsp + "234,50"},
        {"negative zero prints no sign", -0.001, number, -1, "0,00"},
        {"no exponent for large", 1.5e17, number, -1,
         "150" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000,00"},
        {"no exponent for small", 1e-7, {}, -1, "0,0000001"},
        {"separators of its own", 1234567.891, plain, -1, "1234567.89"},
        {"date pattern", QDateTime(QDate(2024, 2, 1), QTime(13, 7)), date, -1, "01.02.2024 13:07"},
        {"date of a date field", QDate(2024, 2, 1), date, -1, "01.02.2024 00:00"},
        {"null", QVariant(), number, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A bare date under a date-time pattern prints midnight for its time.
        EXPECT_EQ(formatReportValue(c.value, c.format, c.scale), c.expected);
    }
}
