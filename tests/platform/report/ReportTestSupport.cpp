/*
 * Shared helpers for the report tests. A suite fixture builds a fresh database with two tables
 * once per suite and hands out data sets bound to it, owning them until each test ends. Free
 * functions build bands, objects and a goods template. A paint device records where text lands
 * instead of drawing it. Other helpers show the designer, type characters into widgets, and
 * compare prepared pages field by field.
 */
#include "ReportTestSupport.h"

#include "ReportDesigner.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QSettings>
#include <QTest>

void ReportSuite::SetUpTestSuite()
{
    fresh = new testdb::FreshDatabase();
    // One goods row carries &, <, >, braces and a backslash, and another has a null note. "set
    // term" changes the statement terminator, so the execute block's inner semicolons don't end it
    // early; the block inserts 300 numbered rows.
    fresh->exec(QString::fromUtf8("create table report_goods (id integer not null primary key, name varchar(60),"
                                  " price numeric(10,2), note varchar(100));\n"
                                  "create table report_many (n integer not null primary key);\n"
                                  "commit;\n"
                                  "insert into report_goods values (1, 'Болт М8', 12.5, 'оцинкованный');\n"
                                  "insert into report_goods values (2, 'Nut & <bolt> {x} \\ y', 3, null);\n"
                                  "insert into report_goods values (3, 'Шайба', 0.75, 'plain');\n"
                                  "set term ^ ;\n"
                                  "execute block as declare i integer = 1; begin\n"
                                  "  while (i <= 300) do begin insert into report_many values (:i); i = i + 1; end\n"
                                  "end ^\n"
                                  "set term ; ^\n"
                                  "commit;\n"));
    connection = new TestConnection(*fresh);
}

void ReportSuite::TearDownTestSuite()
{
    // The connection was built from the fresh database, so it is deleted first.
    delete connection;
    connection = nullptr;
    delete fresh;
    fresh = nullptr;
}

void ReportSuite::SetUp()
{
    // Each test gets its own temporary directory, and the ASSERT stops SetUp if it could not be
    // created.
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    // The engine's kept settings start empty for each test, in a place of its own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->filePath("settings"));
}

void ReportSuite::TearDown()
{
    // The report data sets hold pointers to the data sets, so they are destroyed first.
    reportDataSets_.clear();
    dataSets_.clear();
}

TDbDataSet &ReportSuite::dataSet(const QString &select)
{
    // Each call adds a new data set that the fixture owns until TearDown. The returned reference
    // stays valid as the vector grows, because only the unique_ptr moves.
    auto ds = std::make_unique<TDbDataSet>();
    ds->SetDatabase(&connection->db);
    ds->SetTransaction(&connection->readTr);
    ds->SetSelectSQL({select});
    dataSets_.push_back(std::move(ds));
    return *dataSets_.back();
}

TReportDataSet &ReportSuite::registerDataSet(TReport &report, const QString &name, const QString &select)
{
    // The new data set is registered with the report under `name`, and both objects stay owned by
    // the fixture.
    reportDataSets_.push_back(std::make_unique<TReportDataSet>(name, &dataSet(select)));
    report.EnabledDataSets().Add(reportDataSets_.back().get());
    return *reportDataSets_.back();
}

QStringList ReportSuite::texts(const TPreparedReport &report)
{
    QStringList list;
    // Texts are listed page by page, in object order within each page.
    for (const auto &page : report.pages)
        list << pageTexts(page);
    return list;
}

QStringList ReportSuite::pageTexts(const TPreparedPage &page)
{
    QStringList list;
    for (const auto &item : page.objects)
        list << item.text;
    return list;
}

TReportBand band(TBandKind kind, double height, const QString &dataSet, const QString &name)
{
    TReportBand b;
    b.kind = kind;
    b.height = height;
    b.dataSet = dataSet;
    b.name = name;
    return b;
}

std::vector<ReportSuite::Found> ReportSuite::findAll(const TPreparedReport &r, const QString &text)
{
    std::vector<Found> found;
    // Every object whose text matches exactly is returned with its page index, in page order.
    for (int p = 0; p < r.PageCount(); ++p)
        for (const auto &o : r.pages[std::size_t(p)].objects)
            if (o.text == text)
                found.push_back({p, &o});
    return found;
}

TReportBand bandOf(TBandKind kind, double height, const QString &text, double width, const QString &dataSet)
{
    TReportBand b = band(kind, height, dataSet);
    // An empty text gives a band with no objects; otherwise a single text spans the given width
    // and the full band height.
    if (!text.isEmpty())
        b.objects.push_back(reportText(QRectF(0, 0, width, height), text));
    return b;
}

TReportObject subReport(const QRectF &rect, const QString &page)
{
    TReportObject o;
    o.kind = TObjectKind::SubReport;
    o.rect = rect;
    o.subPage = page;
    return o;
}

TReportObject chartOf(const QRectF &rect, const QString &dataSet, const QString &categoryField,
                      const QString &valueField)
{
    TReportObject chart;
    chart.kind = TObjectKind::Chart;
    chart.rect = rect;
    chart.chart.dataSet = dataSet;
    chart.chart.categoryField = categoryField;
    chart.chart.valueField = valueField;
    return chart;
}

TReportTemplate goodsTemplate()
{
    TReportTemplate t;
    TReportBand band;
    band.kind = TBandKind::MasterData;
    band.dataSet = "data4print";
    band.height = 6;
    TReportText name;
    name.rect = QRectF(0, 0, 80, 6);
    name.text = "[data4print.\"NAME\"]: [data4print.\"PRICE\"]";
    TReportText note;
    note.rect = QRectF(80, 0, 60, 6);
    // The name text quotes its field names and the note does not, so both spellings get exercised.
    note.text = "[data4print.NOTE]";
    note.style.frame.setAll(true);
    band.objects = {name, note};
    t.bands.push_back(band);
    return t;
}

namespace {

// A device that keeps where each text was drawn (device units) instead of drawing it.
class TextBoxes : public QPaintDevice, public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating operations itself, so text reaches
    // drawTextItem as text items.
    TextBoxes() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<std::pair<QString, QRectF>> boxes;

    // The device serves as its own paint engine.
    QPaintEngine *paintEngine() const override { return const_cast<TextBoxes *>(this); }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    // Pixmaps, polygons and paths are ignored; only text is recorded.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The point is the baseline, so the box starts one ascent above it. For a baseline at y 50
        // with ascent 8 and descent 2, the box spans y 42 to 52, and the painter's transform then
        // maps it into device units.
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        boxes.emplace_back(item.text(), painter()->transform().mapRect(box));
    }
    Type type() const override { return QPaintEngine::User; }

protected:
    // At 254 dpi one device unit is 25.4 / 254 = 0.1 mm, so the 10000-unit square is one metre on
    // a side.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 10000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 254;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

} // namespace

std::vector<std::pair<QString, QRectF>> textsDrawn(const std::function<void(QPainter &)> &paint)
{
    TextBoxes device;
    QPainter painter(&device);
    paint(painter);
    // Ending the painter first flushes all drawing to the device before the boxes are returned.
    painter.end();
    return device.boxes;
}

std::vector<std::pair<QString, QRectF>> drawingTexts(const QPicture &drawing)
{
    return textsDrawn([&](QPainter &painter) {
        // A picture scales itself by the device's resolution over its own: undone, one unit of
        // the device is one of the drawing.
        painter.scale(drawing.logicalDpiX() / 254.0, drawing.logicalDpiY() / 254.0);
        // The picture is drawn at the origin, so the recorded boxes are in the drawing's own
        // coordinates.
        painter.drawPicture(0, 0, drawing);
    });
}

std::unique_ptr<TReportDesigner> shownDesigner(TReport &report)
{
    auto designer = std::make_unique<TReportDesigner>(report);
    designer->resize(1200, 820);
    designer->show();
    designer->activateWindow();
    // An EXPECT rather than an ASSERT, so the designer is still returned if the window never
    // becomes active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(designer.get()));
    return designer;
}

void typeInto(QWidget *widget, const QString &text)
{
    // Characters outside ASCII have no key code and are sent as Key_unknown with only their text,
    // which the widget still receives as input.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget,
                            ch.unicode() < 128 ? QTest::asciiToKey(char(ch.unicode())) : Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
}

void expectSame(const TPreparedObject &a, const TPreparedObject &b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.rect, b.rect);
    EXPECT_EQ(a.band, b.band);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.lineHeight, b.lineHeight);
    EXPECT_EQ(a.clipped, b.clipped);
    EXPECT_EQ(a.value, b.value);
    // Type and nullness are checked separately, so a value that compares equal but changed its
    // type or lost its null state still fails.
    EXPECT_EQ(a.value.typeId(), b.value.typeId());
    EXPECT_EQ(a.value.isNull(), b.value.isNull());
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.pen, b.pen);
    EXPECT_EQ(a.cornerRadius, b.cornerRadius);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.keepAspect, b.keepAspect);
    EXPECT_EQ(a.checked, b.checked);
    EXPECT_EQ(a.drawing.size(), b.drawing.size());
    // Drawings are compared as the raw bytes of their recorded commands.
    EXPECT_EQ(QByteArray(a.drawing.data(), int(a.drawing.size())), QByteArray(b.drawing.data(), int(b.drawing.size())));
    EXPECT_EQ(a.bookmark, b.bookmark);
    EXPECT_EQ(a.hyperlink, b.hyperlink);
}

void expectSame(const TPreparedPage &a, const TPreparedPage &b)
{
    EXPECT_EQ(a.page, b.page);
    // ASSERT stops this helper on a count mismatch, so the loop never indexes past the shorter
    // list.
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(a.objects[i], b.objects[i]);
    }
}
