// Numbers as the printed report shows them: values without a format, cross-table cells,
// charts' categories. Each checked against what the test works out on its own.

#include "ReportTestSupport.h"

#include "ExportReaders.h"
#include "ReportExport.h"

namespace {

const QString nbsp = QString(QChar(0x00A0));

// A decimal written as the report's Russian text: the integral digits grouped by threes
// with no-break spaces, a comma before the fraction ("-12345678.9" is "-12 345 678,9").
QString russian(const QString &decimal)
{
    QString sign, digits = decimal;
    if (digits.startsWith('-')) {
        sign = "-";
        digits.remove(0, 1);
    }
    const qsizetype dot = digits.indexOf('.');
    QString integral = dot < 0 ? digits : digits.left(dot);
    const QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    for (qsizetype at = integral.size() - 3; at > 0; at -= 3)
        integral.insert(at, nbsp);
    return sign + integral + (fraction.isEmpty() ? QString() : "," + fraction);
}

class ReportValues : public ReportRunSuite {
protected:
    static void SetUpTestSuite()
    {
        ReportSuite::SetUpTestSuite();
        fresh->exec(QString::fromUtf8(
            "create table v_moves (id integer not null primary key, store varchar(20), goods varchar(20),"
            " amount numeric(15,2), weight double precision);\n"
            "commit;\n"
            "insert into v_moves values (1, 'Склад 1', 'Болт', 12345678.90, 0.1);\n"
            "insert into v_moves values (2, 'Склад 2', 'Болт', 5.00, 0.1);\n"
            "insert into v_moves values (3, 'Склад 3', 'Гайка', 987654321.25, 0.1);\n"
            "insert into v_moves values (4, 'Склад 1', 'Гайка', 10.50, 0.1);\n"
            "insert into v_moves values (5, 'Склад 2', 'Шайба', 2.00, 0.1);\n"
            "insert into v_moves values (6, 'Склад 3', 'Шайба', 1.25, 0.1);\n"
            "insert into v_moves values (7, 'Склад 1', 'Болт', 100.00, 0.1);\n"
            "insert into v_moves values (8, 'Склад 2', 'Гайка', 7.75, 0.1);\n"
            "insert into v_moves values (9, 'Склад 3', 'Болт', 3.00, 0.1);\n"
            "insert into v_moves values (10, 'Склад 1', 'Шайба', 0.50, 0.1);\n"
            "commit;\n"));
    }

    TReportTemplate oneBand(TBandKind kind, const std::vector<TReportObject> &objects, const QString &dataSet = {})
    {
        TReportTemplate t;
        TReportBand b = band(kind, 60, dataSet);
        b.objects = objects;
        t.bands = {b};
        return t;
    }
};

// Doubles without a format print at most 15 significant digits, trailing zeros dropped, and
// never in exponent notation: fields, sums, quotients and a chart's value axis.
TEST_F(ReportValues, DoublesWithoutAFormatPrintFifteenSignificantDigitsAtMost)
{
    registerDataSet(report, "data4print",
                    "select cast(12345678.9 as double precision) as big, cast(-12345678.9 as double precision) as neg,"
                    " cast(0.1 as double precision) as a, cast(0.2 as double precision) as b,"
                    " cast(1 as double precision) as one, cast(3 as double precision) as three,"
                    " cast(0.000001234 as double precision) as tiny, cast(1e20 as double precision) as huge"
                    " from rdb$database");
    registerDataSet(report, "data4print_2", "select weight from v_moves");
    struct Case {
        const char *expression;
        QString expected;
    };
    // One third to 15 significant digits; ten tenths make one.
    const std::vector<Case> cases = {
        {"[data4print.BIG]", russian("12345678.9")},
        {"[data4print.NEG]", russian("-12345678.9")},
        {"[data4print.A + data4print.B]", russian("0.3")},
        {"[data4print.ONE / data4print.THREE]", russian("0." + QString(15, '3'))},
        {"[data4print.BIG / data4print.THREE]", russian("4115226.3")},
        {"[data4print.TINY]", russian("0.000001234")},
        {"[data4print.HUGE]", russian("1" + QString(20, '0'))},
        {"Итого: [data4print.A + data4print.B]", QString::fromUtf8("Итого: ") + russian("0.3")},
    };
    std::vector<TReportObject> objects;
    double top = 0;
    for (const Case &c : cases) {
        objects.push_back(reportText(QRectF(0, top, 100, 6), QString::fromUtf8(c.expression)));
        top += 6;
    }
    TReportTemplate t = oneBand(TBandKind::MasterData, objects, "data4print");
    TReportBand summary = band(TBandKind::ReportSummary, 70);
    summary.objects.push_back(reportText(QRectF(0, 0, 100, 6), "[SUM(data4print_2.WEIGHT, Moves)]"));
    TReportObject chart;
    chart.kind = TObjectKind::Chart;
    chart.rect = QRectF(0, 10, 150, 60);
    chart.chart.dataSet = "data4print";
    chart.chart.categoryField = "A";
    chart.chart.valueField = "BIG";
    summary.objects.push_back(chart);
    TReportBand moves = band(TBandKind::MasterData, 0, "data4print_2", "Moves");
    t.bands.push_back(moves);
    t.bands.push_back(summary);
    const TPreparedReport &prepared = prepare(t);
    const QStringList printed = texts(prepared);
    ASSERT_GE(printed.size(), qsizetype(cases.size() + 1));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(printed[qsizetype(i)], cases[i].expected) << cases[i].expression;
    EXPECT_EQ(printed[qsizetype(cases.size())], "1"); // ten times 0.1

    // The chart's value axis: its greatest value, the category under its bar.
    const auto drawing = std::find_if(prepared.pages[0].objects.begin(), prepared.pages[0].objects.end(),
                                      [](const TPreparedObject &o) { return o.kind == TPreparedKind::Drawing; });
    ASSERT_NE(drawing, prepared.pages[0].objects.end());
    QStringList chartTexts;
    for (const auto &[text, box] : drawingTexts(drawing->drawing))
        chartTexts << text;
    EXPECT_TRUE(chartTexts.contains(russian("12345678.9"))) << chartTexts.join('|').toStdString();
    EXPECT_TRUE(chartTexts.contains(russian("0.1"))) << chartTexts.join('|').toStdString();

    // The same read back from the PDF.
    TReportExportFilter::SetProgressWindowsEnabled(false);
    TPdfExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = path("values.pdf");
    ASSERT_TRUE(report.Export(pdf));
    const QString text = pdfText(pdf.FileName).replace(nbsp, " ");
    for (const Case &c : cases)
        EXPECT_TRUE(text.contains(QString(c.expected).replace(nbsp, " "))) << c.expression << "\n"
                                                                            << text.toStdString();
}

} // namespace
