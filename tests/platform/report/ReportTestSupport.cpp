#include "ReportTestSupport.h"

#include <QSettings>

void ReportSuite::SetUpTestSuite()
{
    fresh = new testdb::FreshDatabase();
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
    delete connection;
    connection = nullptr;
    delete fresh;
    fresh = nullptr;
}

void ReportSuite::SetUp()
{
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    // The engine's kept settings start empty for each test, in a place of its own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->filePath("settings"));
}

void ReportSuite::TearDown()
{
    reportDataSets_.clear();
    dataSets_.clear();
}

TDbDataSet &ReportSuite::dataSet(const QString &select)
{
    auto ds = std::make_unique<TDbDataSet>();
    ds->SetDatabase(&connection->db);
    ds->SetTransaction(&connection->readTr);
    ds->SetSelectSQL({select});
    dataSets_.push_back(std::move(ds));
    return *dataSets_.back();
}

TReportDataSet &ReportSuite::registerDataSet(TReport &report, const QString &name, const QString &select)
{
    reportDataSets_.push_back(std::make_unique<TReportDataSet>(name, &dataSet(select)));
    report.EnabledDataSets().Add(reportDataSets_.back().get());
    return *reportDataSets_.back();
}

QStringList ReportSuite::texts(const TPreparedReport &report)
{
    QStringList list;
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
    for (int p = 0; p < r.PageCount(); ++p)
        for (const auto &o : r.pages[std::size_t(p)].objects)
            if (o.text == text)
                found.push_back({p, &o});
    return found;
}

TReportBand bandOf(TBandKind kind, double height, const QString &text, double width, const QString &dataSet)
{
    TReportBand b = band(kind, height, dataSet);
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
    note.text = "[data4print.NOTE]";
    note.style.frame.setAll(true);
    band.objects = {name, note};
    t.bands.push_back(band);
    return t;
}
