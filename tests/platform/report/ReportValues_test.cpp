// Numbers as the printed report shows them: values without a format, cross-table cells,
// charts' categories. Each checked against what the test works out on its own.

#include "ReportTestSupport.h"

#include "ExportReaders.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportExport.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "ReportPropertyGrid.h"
#include "ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <map>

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
            "create table v_stock (id integer not null primary key, store varchar(40), qty numeric(15,3));\n"
            "commit;\n"
            "insert into v_stock values (1, 'Склад Северный', 10);\n"
            "insert into v_stock values (2, 'Склад Южный', 4);\n"
            "insert into v_stock values (3, 'Склад Северный', 6);\n"
            "insert into v_stock values (4, 'Склад Западный', 7.5);\n"
            "insert into v_stock values (5, 'Склад Южный', 12);\n"
            "insert into v_stock values (6, 'Склад Западный', 2.5);\n"
            "insert into v_stock values (7, 'Склад Северный', 4);\n"
            "insert into v_stock values (8, 'Склад Южный', 8);\n"
            "insert into v_stock values (9, 'Склад Западный', 5);\n"
            "insert into v_stock values (10, 'Склад Северный', 20);\n"
            "commit;\n"));
    }

    // The sums of the amounts by goods and store, by goods, by store and of all, as the
    // server adds them, keyed by goods and store ("Итого" for the totals).
    std::map<std::pair<QString, QString>, QString> sums()
    {
        std::map<std::pair<QString, QString>, QString> out;
        const QString total = QString::fromUtf8("Итого");
        TDbDataSet &ds =
            dataSet("select goods, store, cast(sum(amount) as varchar(30)) from v_moves group by goods, store"
                    " union all select goods, null, cast(sum(amount) as varchar(30)) from v_moves group by goods"
                    " union all select null, store, cast(sum(amount) as varchar(30)) from v_moves group by store"
                    " union all select null, null, cast(sum(amount) as varchar(30)) from v_moves");
        ds.Open();
        for (int r = 0; r < ds.RowCount(); ++r) {
            const QVariant goods = ds.Value(r, 0), store = ds.Value(r, 1);
            out[{goods.isNull() ? total : goods.toString(), store.isNull() ? total : store.toString()}] =
                russian(ds.Value(r, 2).toString());
        }
        return out;
    }

    TReportObject movesTable() const
    {
        TReportObject cross;
        cross.kind = TObjectKind::CrossTab;
        cross.rect = QRectF(0, 0, 50, 6);
        cross.crossTab.dataSet = "data4print";
        cross.crossTab.rowField = "GOODS";
        cross.crossTab.columnField = "STORE";
        cross.crossTab.valueField = "AMOUNT";
        return cross;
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
    TReportObject chart = chartOf(QRectF(0, 10, 150, 60), "data4print", "A", "BIG");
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

// The digits of doubles at the edges: rounding that carries into a new digit, more integral
// digits than a double holds, the sign of a value that rounds to nothing, tiny values.
TEST(ReportValueDigits, FifteenSignificantDigitsAtTheEdges)
{
    const std::vector<std::pair<double, QString>> cases = {
        {9.9999999999999999, "10"},
        {999999999999999.94, russian("1000000000000000")},
        {123456789012345678.0, russian("123456789012346000")},
        {-(0.1 + 0.2), russian("-0.3")},
        {1e-7, russian("0.0000001")},
        {2.0 / 3.0, russian("0.666666666666667")},
        {-0.0, "0"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formatReportValue(value, TDisplayFormat()), text) << value;
}

// A prepared cross table read as a reader sees it: the cell below a column header and right
// of a row header.
struct PrintedTable {
    std::vector<const TPreparedObject *> cells;

    explicit PrintedTable(const TPreparedPage &page)
    {
        for (const auto &o : page.objects)
            if (o.kind == TPreparedKind::Text)
                cells.push_back(&o);
    }
    // The header cell of a text: a column header in the first row, a row header in the first column.
    const TPreparedObject *columnHeader(const QString &text) const { return firstFrom(text, &QRectF::top); }
    const TPreparedObject *rowHeader(const QString &text) const { return firstFrom(text, &QRectF::left); }
    // The cell of a text nearest the edge.
    const TPreparedObject *firstFrom(const QString &text, qreal (QRectF::*edge)() const) const
    {
        const TPreparedObject *found = nullptr;
        for (const auto *o : cells)
            if (o->text == text && (!found || (o->rect.*edge)() < (found->rect.*edge)()))
                found = o;
        return found;
    }
    const TPreparedObject *at(const QString &row, const QString &column) const
    {
        const TPreparedObject *r = rowHeader(row), *c = columnHeader(column);
        if (!r || !c)
            return nullptr;
        for (const auto *o : cells)
            if (std::abs(o->rect.center().x() - c->rect.center().x()) < 1e-6 &&
                std::abs(o->rect.center().y() - r->rect.center().y()) < 1e-6)
                return o;
        return nullptr;
    }
};

// Whether a text is drawn whole in its cell: as wide as the cell less its padding at most.
bool fitsItsCell(const TPreparedObject &o)
{
    return reportTextWidth(o.text, o.style.font) <= o.rect.width() - 2 * kTextPadding + 1e-6;
}

// A cross table without sizes fits its columns and rows to what they hold: every number
// prints whole. With sizes set, a number too wide for its cell prints smaller, or as a mark
// when even that does not fit, never as another number.
TEST_F(ReportValues, CrossTableCellsShowTheirWholeNumbersOrAMark)
{
    registerDataSet(report, "data4print", "select store, goods, amount from v_moves order by id");
    const auto expected = sums();
    const QStringList goods = {QString::fromUtf8("Болт"), QString::fromUtf8("Гайка"), QString::fromUtf8("Шайба"),
                               QString::fromUtf8("Итого")};
    const QStringList stores = {QString::fromUtf8("Склад 1"), QString::fromUtf8("Склад 2"),
                                QString::fromUtf8("Склад 3"), QString::fromUtf8("Итого")};
    // Without sizes (as a new table has it), then with sizes that leave the numbers room only
    // in a smaller font, then with too little room for some.
    struct Case {
        bool sized;
        double rowHeaderWidth, cellWidth, cellHeight;
        bool marksAllowed;
    };
    const std::vector<Case> cases = {{false, 0, 0, 0, false}, {true, 20, 17, 6, false}, {true, 20, 8, 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cell width " << c.cellWidth);
        TReportObject cross = movesTable();
        if (c.sized) {
            cross.crossTab.rowHeaderWidth = c.rowHeaderWidth;
            cross.crossTab.cellWidth = c.cellWidth;
            cross.crossTab.cellHeight = c.cellHeight;
        }
        const TPreparedReport &prepared = prepare(oneBand(TBandKind::ReportSummary, {cross}));
        ASSERT_EQ(prepared.PageCount(), 1);
        const PrintedTable table(prepared.pages[0]);
        int marks = 0;
        for (const QString &g : goods)
            for (const QString &s : stores) {
                const auto want = expected.find({g, s});
                const TPreparedObject *cell = table.at(g, s);
                ASSERT_TRUE(cell) << g.toStdString() << " / " << s.toStdString();
                const QString shown = want == expected.end() ? QString() : want->second;
                if (c.marksAllowed && !cell->text.isEmpty() && cell->text.count('#') == cell->text.size()) {
                    ++marks;
                    EXPECT_TRUE(fitsItsCell(*cell));
                    continue;
                }
                EXPECT_EQ(cell->text, shown) << g.toStdString() << " / " << s.toStdString();
                EXPECT_TRUE(fitsItsCell(*cell))
                    << cell->text.toStdString() << " is cut in a cell " << cell->rect.width() << " mm wide";
            }
        if (c.marksAllowed)
            EXPECT_GT(marks, 0);
        // The headers read whole too; without sizes they fit their texts.
        for (const QString &text : goods + stores) {
            const TPreparedObject *header = stores.contains(text) ? table.columnHeader(text) : table.rowHeader(text);
            ASSERT_TRUE(header);
            if (!c.sized)
                EXPECT_TRUE(fitsItsCell(*header)) << text.toStdString();
        }
    }
}

// A cross table's corner and its totals' headers say what the template says: a template of
// before (no such attributes) prints "Итого" and an empty corner as it always did; captions
// typed into the designer's properties print where they belong and stay in the saved file.
// The designer over a report, shown with the first object of its first band selected.
struct DesignerOnFirstObject {
    TScriptedDialogs dialogs;
    TDialogsInstaller installed{dialogs};
    TReportDesigner designer;

    explicit DesignerOnFirstObject(TReport &report) : designer(report)
    {
        designer.resize(1200, 820);
        designer.show();
        designer.Canvas().SetSelection({{0, 0}});
    }
    // The properties of the selected object.
    TReportPropertyGrid *grid() { return designer.findChild<TReportPropertyGrid *>("gridObject"); }
    // The template as the designer leaves it, through its stored form.
    TReportTemplate written() const { return TReportTemplate::fromXml(designer.EditedTemplate().toXml()); }
};

TEST_F(ReportValues, CrossTableCornerAndTotalsCaptionsAsTheTemplateSays)
{
    registerDataSet(report, "data4print", "select store, goods, amount from v_moves order by id");
    const auto expected = sums();
    const QString total = QString::fromUtf8("Итого");
    // A stored template as the engine wrote it before the captions were known.
    const QByteArray stored =
        QString::fromUtf8("<report-template version=\"2\">"
                          "<page width=\"210\" height=\"297\" margin-left=\"10\" margin-top=\"10\""
                          " margin-right=\"10\" margin-bottom=\"10\"/>"
                          "<band kind=\"report-summary\" name=\"Summary\" height=\"10\">"
                          "<crosstab name=\"Moves\" left=\"0\" top=\"0\" width=\"50\" height=\"6\">"
                          "<crosstab dataset=\"data4print\" row-field=\"GOODS\" column-field=\"STORE\""
                          " value-field=\"AMOUNT\"/></crosstab></band></report-template>")
            .toUtf8();
    {
        const TPreparedReport &prepared = prepare(TReportTemplate::fromXml(stored));
        ASSERT_EQ(prepared.PageCount(), 1);
        const PrintedTable table(prepared.pages[0]);
        const TPreparedObject *corner = table.cells.front();
        EXPECT_EQ(corner->text, "");
        EXPECT_EQ(corner->rect.topLeft(), QPointF(10, 10));
        EXPECT_EQ(table.at(total, total)->text, expected.at({total, total}));
        EXPECT_EQ(table.at(QString::fromUtf8("Болт"), total)->text, expected.at({QString::fromUtf8("Болт"), total}));
    }

    // The designer: the table's captions typed into its properties.
    report.Template() = TReportTemplate::fromXml(stored);
    DesignerOnFirstObject opened(report);
    TReportPropertyGrid *grid = opened.grid();
    ASSERT_TRUE(grid);
    const std::vector<std::pair<const char *, QString>> typed = {
        {"Текст в углу", QString::fromUtf8("Товар / склад")},
        {"Заголовок итоговой строки", QString::fromUtf8("Все товары")},
        {"Заголовок итогового столбца", QString::fromUtf8("Все склады")},
    };
    for (const auto &[caption, text] : typed) {
        auto *edit = qobject_cast<QLineEdit *>(grid->Editor(grid->RowOf(QString::fromUtf8(caption))));
        ASSERT_TRUE(edit) << caption;
        edit->setFocus();
        edit->selectAll();
        typeInto(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    const TReportTemplate designed = opened.written();
    const TPreparedReport &prepared = prepare(designed);
    ASSERT_EQ(prepared.PageCount(), 1);
    const PrintedTable table(prepared.pages[0]);
    const TPreparedObject *corner = table.cells.front();
    EXPECT_EQ(corner->text, QString::fromUtf8("Товар / склад"));
    EXPECT_EQ(corner->rect.topLeft(), QPointF(10, 10));
    EXPECT_FALSE(table.columnHeader(total));
    const QString rows = QString::fromUtf8("Все товары"), columns = QString::fromUtf8("Все склады");
    ASSERT_TRUE(table.rowHeader(rows));
    ASSERT_TRUE(table.columnHeader(columns));
    // The totals row is the last, the totals column the last on the right.
    for (const auto *o : table.cells) {
        EXPECT_LE(o->rect.top(), table.rowHeader(rows)->rect.top());
        EXPECT_LE(o->rect.left(), table.columnHeader(columns)->rect.left());
    }
    EXPECT_EQ(table.at(rows, columns)->text, expected.at({total, total}));
    EXPECT_EQ(table.at(rows, QString::fromUtf8("Склад 2"))->text, expected.at({total, QString::fromUtf8("Склад 2")}));
    EXPECT_EQ(table.at(QString::fromUtf8("Гайка"), columns)->text, expected.at({QString::fromUtf8("Гайка"), total}));
    // The corner's text fits its cell: the row headers are as wide as it needs.
    EXPECT_TRUE(fitsItsCell(*corner));
}

// A chart drawn as a reader sees it: the bars in the chart's colour (left to right, each
// with its height in pixels and the middle of its span) and the texts with their boxes.
struct DrawnChart {
    struct Bar {
        double middle = 0;
        int height = 0;
    };
    std::vector<Bar> bars;
    std::vector<std::pair<QString, QRectF>> texts;

    DrawnChart(const TPreparedObject &drawing, const QColor &colour)
    {
        texts = drawingTexts(drawing.drawing);
        QImage image(int(drawing.rect.width() * kDrawingDotsPerMm), int(drawing.rect.height() * kDrawingDotsPerMm),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(double(drawing.drawing.logicalDpiX()) / image.logicalDpiX(),
                      double(drawing.drawing.logicalDpiY()) / image.logicalDpiY());
        painter.drawPicture(0, 0, drawing.drawing);
        painter.end();
        const auto columnHeight = [&](int x) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                n += image.pixelColor(x, y) == colour;
            return n;
        };
        int from = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool coloured = x < image.width() && columnHeight(x) > 0;
            if (coloured && from < 0)
                from = x;
            if (!coloured && from >= 0) {
                bars.push_back({(from + x - 1) / 2.0, columnHeight((from + x - 1) / 2)});
                from = -1;
            }
        }
    }
    // The boxes of the texts that are one of `labels`.
    std::vector<std::pair<QString, QRectF>> labelled(const QStringList &labels) const
    {
        std::vector<std::pair<QString, QRectF>> out;
        for (const auto &t : texts)
            if (labels.contains(t.first))
                out.push_back(t);
        return out;
    }
};

const TPreparedObject *drawingOf(const TPreparedReport &r)
{
    for (const auto &page : r.pages)
        for (const auto &o : page.objects)
            if (o.kind == TPreparedKind::Drawing)
                return &o;
    return nullptr;
}

// Ten stock moves of three warehouses make three bars, one per warehouse, each as high as
// the aggregate of its moves, its warehouse written under it and no label over another.
TEST_F(ReportValues, ChartAggregatesItsValuesByCategory)
{
    registerDataSet(report, "data4print", "select store, qty from v_stock order by id");
    TDbDataSet &own = dataSet("select store, sum(qty), count(qty), min(qty), max(qty) from v_stock"
                              " group by store order by min(id)");
    own.Open();
    QStringList stores;
    std::map<TAggregate, std::vector<double>> expected;
    for (int r = 0; r < own.RowCount(); ++r) {
        stores << own.Value(r, 0).toString();
        const double sum = own.Value(r, 1).toDouble(), count = own.Value(r, 2).toDouble();
        expected[TAggregate::Sum].push_back(sum);
        expected[TAggregate::Count].push_back(count);
        expected[TAggregate::Avg].push_back(sum / count);
        expected[TAggregate::Min].push_back(own.Value(r, 3).toDouble());
        expected[TAggregate::Max].push_back(own.Value(r, 4).toDouble());
    }
    ASSERT_EQ(stores.size(), 3);
    for (const auto &[aggregate, values] : expected) {
        SCOPED_TRACE(int(aggregate));
        TReportObject chart = chartOf(QRectF(0, 0, 120, 60), "data4print", "STORE", "QTY");
        chart.chart.aggregate = aggregate;
        // As a stored template has it.
        const TReportTemplate t = TReportTemplate::fromXml(oneBand(TBandKind::ReportSummary, {chart}).toXml());
        const TPreparedObject *drawing = drawingOf(prepare(t));
        ASSERT_TRUE(drawing);
        const DrawnChart drawn(*drawing, chart.chart.color);
        ASSERT_EQ(drawn.bars.size(), 3u);
        const double greatest = *std::max_element(values.begin(), values.end());
        const int tallest = std::max_element(drawn.bars.begin(), drawn.bars.end(), [](auto &a, auto &b) {
                                return a.height < b.height;
                            })->height;
        const auto labels = drawn.labelled(stores);
        ASSERT_EQ(labels.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(drawn.bars[i].height, values[i] / greatest * tallest, 2) << i;
            EXPECT_EQ(labels[i].first, stores[qsizetype(i)]);
            EXPECT_NEAR(labels[i].second.center().x(), drawn.bars[i].middle, 2);
        }
    }

    // Chosen in the designer: a chart of one bar per row becomes one of a bar per warehouse.
    TReportObject chart = chartOf(QRectF(0, 0, 120, 60), "data4print", "STORE", "QTY");
    report.Template() = oneBand(TBandKind::ReportSummary, {chart});
    EXPECT_EQ(DrawnChart(*drawingOf(prepare(report.Template())), chart.chart.color).bars.size(), 10u);
    DesignerOnFirstObject opened(report);
    TReportPropertyGrid *grid = opened.grid();
    ASSERT_TRUE(grid);
    auto *choice = qobject_cast<QComboBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Итог по подписи"))));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->currentIndex(), 0);
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down); // Сумма
    ASSERT_EQ(choice->currentText(), QString::fromUtf8("Сумма"));
    const TPreparedObject *drawing = drawingOf(prepare(opened.written()));
    ASSERT_TRUE(drawing);
    const DrawnChart drawn(*drawing, chart.chart.color);
    ASSERT_EQ(drawn.bars.size(), 3u);
    const auto &sums = expected[TAggregate::Sum];
    EXPECT_NEAR(drawn.bars[1].height / double(drawn.bars[0].height), sums[1] / sums[0], 0.02);
}

// Labels that are too wide for their bars' places are wrapped or thinned out: none runs into
// another or out of the chart, each one written lies under its own bar.
TEST_F(ReportValues, ChartCategoryLabelsNeverRunIntoEachOther)
{
    std::vector<QVariantList> rows;
    QStringList names;
    for (int i = 0; i < 9; ++i) {
        names << QString::fromUtf8("Склад %1 окраина").arg(i + 1);
        rows.push_back({names.back(), 10 + i});
    }
    TReportDataSet &rds = registerDataSet(report, "data4print", "select 1 from rdb$database");
    rds.DataSet()->OpenRows({"STORE", "QTY"}, rows);
    for (const double width : {60.0, 120.0, 190.0}) {
        SCOPED_TRACE(width);
        TReportObject chart = chartOf(QRectF(0, 0, width, 60), "data4print", "STORE", "QTY");
        const TPreparedObject *drawing = drawingOf(prepare(oneBand(TBandKind::ReportSummary, {chart})));
        ASSERT_TRUE(drawing);
        const DrawnChart drawn(*drawing, chart.chart.color);
        ASSERT_EQ(drawn.bars.size(), 9u);
        const QRectF whole(0, 0, width * kDrawingDotsPerMm, 60 * kDrawingDotsPerMm);
        std::vector<QRectF> boxes;
        for (const auto &[text, box] : drawn.texts) {
            EXPECT_TRUE(whole.contains(box)) << text.toStdString();
            for (const QRectF &other : boxes)
                EXPECT_FALSE(box.intersects(other)) << text.toStdString();
            boxes.push_back(box);
        }
        // Each label, or each line of a wrapped one, is part of its bar's name and centred under it.
        int written = 0;
        for (const auto &[text, box] : drawn.texts) {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[qsizetype(i)].contains(text) && text.size() > 3 && !text.at(0).isDigit()) {
                    const bool under = std::any_of(drawn.bars.begin(), drawn.bars.end(), [&](const auto &bar) {
                        return std::abs(bar.middle - box.center().x()) < kDrawingDotsPerMm * 2;
                    });
                    EXPECT_TRUE(under) << text.toStdString();
                    ++written;
                    break;
                }
        }
        EXPECT_GT(written, 0);
        if (width >= 190) // room for every name in two lines, not in one
            EXPECT_GE(written, 9);
    }
}

// A fixed text too long for its object, centred vertically: the designer shows the lines
// the page prints, in the same places, none cut in half; turned texts and texts aligned
// otherwise alike.
TEST_F(ReportValues, DesignerDrawsATextAsThePagePrintsIt)
{
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QString::fromUtf8("Строка %1").arg(i);
    struct Case {
        Qt::Alignment alignment;
        int rotation;
        bool wordWrap;
    };
    const std::vector<Case> cases = {
        {Qt::AlignLeft | Qt::AlignVCenter, 0, true},      {Qt::AlignHCenter | Qt::AlignBottom, 0, true},
        {Qt::AlignRight | Qt::AlignTop, 0, false},        {Qt::AlignLeft | Qt::AlignVCenter, 90, true},
        {Qt::AlignHCenter | Qt::AlignVCenter, 270, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << int(c.alignment) << " rotation " << c.rotation);
        TReportTemplate t;
        TReportBand b = band(TBandKind::ReportTitle, 30);
        // 14 mm high: three lines of the 10-point font (each 4.1 mm or so) and some.
        TReportObject text = reportText(c.rotation ? QRectF(10, 2, 14, 26) : QRectF(10, 2, 40, 14), lines.join('\n'));
        text.style.alignment = c.alignment;
        text.style.rotation = c.rotation;
        text.style.wordWrap = c.wordWrap;
        b.objects = {text};
        t.bands = {b};
        const TPreparedReport &prepared = prepare(t);
        ASSERT_EQ(prepared.pages.at(0).objects.size(), 1u);
        const TPreparedObject &printed = prepared.pages[0].objects[0];
        // Where each line is written, in mm from the object's corner.
        const auto relative = [](const std::vector<std::pair<QString, QRectF>> &drawn, QPointF corner, double perMm) {
            std::vector<std::pair<QString, QRectF>> out;
            for (const auto &[line, box] : drawn)
                out.emplace_back(line, QRectF((box.left() - corner.x()) / perMm, (box.top() - corner.y()) / perMm,
                                              box.width() / perMm, box.height() / perMm));
            return out;
        };
        const auto onPage = relative(textsDrawn([&](QPainter &p) { paintReportObject(p, printed, 10); }),
                                     printed.rect.topLeft() * 10, 10);

        report.Template() = t;
        TScriptedDialogs dialogs;
        TDialogsInstaller installed{dialogs};
        TReportDesigner designer(report);
        designer.resize(1200, 820);
        designer.show();
        TReportDesignCanvas &canvas = designer.Canvas();
        const QRect place = canvas.ObjectRect({0, 0});
        std::vector<std::pair<QString, QRectF>> inDesigner;
        for (const auto &drawn :
             relative(textsDrawn([&](QPainter &p) { canvas.render(&p); }), QPointF(place.topLeft()), canvas.Scale()))
            if (lines.contains(drawn.first))
                inDesigner.push_back(drawn);

        ASSERT_EQ(inDesigner.size(), onPage.size());
        EXPECT_LT(onPage.size(), 6u); // the lines that fit, none beyond
        const QRectF object(QPointF(0, 0), text.rect.size());
        for (std::size_t i = 0; i < onPage.size(); ++i) {
            EXPECT_EQ(inDesigner[i].first, onPage[i].first);
            EXPECT_NEAR(inDesigner[i].second.center().x(), onPage[i].second.center().x(), 0.5) << i;
            EXPECT_NEAR(inDesigner[i].second.center().y(), onPage[i].second.center().y(), 0.5) << i;
            EXPECT_TRUE(object.adjusted(-0.3, -0.3, 0.3, 0.3).contains(inDesigner[i].second))
                << inDesigner[i].first.toStdString() << " is cut";
        }
    }
}

} // namespace
