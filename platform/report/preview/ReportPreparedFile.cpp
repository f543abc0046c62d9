#include "ReportPreparedFile.h"

#include "EReportError.h"
#include "ReportLayout.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPicture>
#include <QSaveFile>

namespace {

constexpr quint32 kMagic = 0x53565250; // "SVRP"
// 2: the page's columns.
constexpr quint16 kVersion = 2;

// Enumerations travel as their numbers; each reader checks nothing more than the stream.
template <class E> void putEnum(QDataStream &out, E e)
{
    out << qint32(e);
}

template <class E> void getEnum(QDataStream &in, E &e)
{
    qint32 v = 0;
    in >> v;
    e = E(v);
}

QDataStream &operator<<(QDataStream &out, const TReportPage &p)
{
    return out << p.width << p.height << p.marginLeft << p.marginTop << p.marginRight << p.marginBottom
               << qint32(p.columns) << p.columnWidth << p.columnGap;
}

void readPage(QDataStream &in, TReportPage &p, quint16 version)
{
    in >> p.width >> p.height >> p.marginLeft >> p.marginTop >> p.marginRight >> p.marginBottom;
    if (version >= 2) {
        qint32 columns = 1;
        in >> columns >> p.columnWidth >> p.columnGap;
        p.columns = columns;
    }
}

QDataStream &operator<<(QDataStream &out, const TReportPen &p)
{
    out << p.color << p.width;
    putEnum(out, p.style);
    return out;
}

QDataStream &operator>>(QDataStream &in, TReportPen &p)
{
    in >> p.color >> p.width;
    getEnum(in, p.style);
    return in;
}

QDataStream &operator<<(QDataStream &out, const TReportStyle &s)
{
    out << s.font.family << s.font.size << s.font.bold << s.font.italic << s.font.underline << s.font.color;
    out << qint32(s.alignment) << qint32(s.rotation) << s.wordWrap;
    for (const TFrameSide *side : {&s.frame.left, &s.frame.top, &s.frame.right, &s.frame.bottom})
        out << side->visible << side->pen;
    out << s.fill.color << s.fill.gradientEnd;
    putEnum(out, s.fill.direction);
    return out;
}

QDataStream &operator>>(QDataStream &in, TReportStyle &s)
{
    in >> s.font.family >> s.font.size >> s.font.bold >> s.font.italic >> s.font.underline >> s.font.color;
    qint32 alignment = 0;
    qint32 rotation = 0;
    in >> alignment >> rotation >> s.wordWrap;
    s.alignment = Qt::Alignment(alignment);
    s.rotation = rotation;
    for (TFrameSide *side : {&s.frame.left, &s.frame.top, &s.frame.right, &s.frame.bottom})
        in >> side->visible >> side->pen;
    in >> s.fill.color >> s.fill.gradientEnd;
    getEnum(in, s.fill.direction);
    return in;
}

QDataStream &operator<<(QDataStream &out, const TDisplayFormat &f)
{
    putEnum(out, f.kind);
    return out << qint32(f.decimals) << f.thousands << f.thousandsSeparator << f.decimalSeparator << f.pattern;
}

QDataStream &operator>>(QDataStream &in, TDisplayFormat &f)
{
    getEnum(in, f.kind);
    qint32 decimals = 0;
    in >> decimals >> f.thousands >> f.thousandsSeparator >> f.decimalSeparator >> f.pattern;
    f.decimals = decimals;
    return in;
}

QDataStream &operator<<(QDataStream &out, const TPreparedObject &o)
{
    putEnum(out, o.kind);
    out << o.rect << o.text << o.lines << o.lineHeight << o.clipped << o.value << o.format << o.style << o.pen
        << o.cornerRadius << o.image << o.keepAspect << o.checked << o.drawing << o.bookmark << o.hyperlink;
    return out;
}

QDataStream &operator>>(QDataStream &in, TPreparedObject &o)
{
    getEnum(in, o.kind);
    in >> o.rect >> o.text >> o.lines >> o.lineHeight >> o.clipped >> o.value >> o.format >> o.style >> o.pen >>
        o.cornerRadius >> o.image >> o.keepAspect >> o.checked >> o.drawing >> o.bookmark >> o.hyperlink;
    return in;
}

void check(const QDataStream &in)
{
    if (in.status() != QDataStream::Ok)
        throw EReportError("Файл подготовленного отчёта повреждён или неполон");
}

} // namespace

void writePreparedReport(QIODevice &device, const TPreparedReport &report)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion;
    out << report.page;
    out << quint32(report.pages.size());
    for (const auto &page : report.pages) {
        out << page.page << quint32(page.objects.size());
        for (const auto &object : page.objects)
            out << object;
    }
    out << quint32(report.outline.size());
    for (const auto &entry : report.outline)
        out << entry.text << qint32(entry.page) << entry.top << qint32(entry.level);
    // Added later, after everything a reader of the first files knows: the band of each
    // object, a byte each, page by page.
    out << quint32(report.pages.size());
    for (const auto &page : report.pages) {
        QByteArray bands;
        bands.reserve(qsizetype(page.objects.size()));
        for (const auto &object : page.objects)
            bands += char(object.band);
        out << bands;
    }
    if (out.status() != QDataStream::Ok)
        throw EReportError(QString("Не удалось записать подготовленный отчёт: %1").arg(device.errorString()));
}

TPreparedReport readPreparedReport(QIODevice &device)
{
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        throw EReportError("Файл не является подготовленным отчётом");
    if (version == 0 || version > kVersion)
        throw EReportError(QString("Подготовленный отчёт записан более новой версией (%1), чем читает программа (%2)")
                               .arg(version)
                               .arg(kVersion));
    TPreparedReport report;
    readPage(in, report.page, version);
    quint32 pages = 0;
    in >> pages;
    check(in);
    for (quint32 p = 0; p < pages; ++p) {
        TPreparedPage page;
        quint32 objects = 0;
        readPage(in, page.page, version);
        in >> objects;
        check(in);
        for (quint32 i = 0; i < objects; ++i) {
            TPreparedObject object;
            in >> object;
            check(in);
            page.objects.push_back(std::move(object));
        }
        report.pages.push_back(std::move(page));
    }
    quint32 entries = 0;
    in >> entries;
    check(in);
    for (quint32 i = 0; i < entries; ++i) {
        TOutlineItem entry;
        qint32 page = 0;
        qint32 level = 0;
        in >> entry.text >> page >> entry.top >> level;
        check(in);
        entry.page = page;
        entry.level = level;
        report.outline.push_back(std::move(entry));
    }
    // Files written before objects knew their band end here: everything is body.
    if (!in.atEnd()) {
        quint32 bandPages = 0;
        in >> bandPages;
        check(in);
        for (quint32 p = 0; p < bandPages; ++p) {
            QByteArray bands;
            in >> bands;
            check(in);
            if (p >= report.pages.size())
                continue;
            auto &objects = report.pages[p].objects;
            for (qsizetype i = 0; i < bands.size() && std::size_t(i) < objects.size(); ++i) {
                const auto band = quint8(bands[i]);
                if (band <= quint8(TPreparedBand::PageFooter))
                    objects[std::size_t(i)].band = TPreparedBand(band);
            }
        }
    }
    return report;
}

void savePreparedReport(const TPreparedReport &report, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(QString("Не удалось записать %1: %2").arg(fileName, file.errorString()));
    writePreparedReport(file, report);
    if (!file.commit())
        throw EReportError(QString("Не удалось записать %1: %2").arg(fileName, file.errorString()));
}

TPreparedReport loadPreparedReport(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QString("Не удалось открыть %1: %2").arg(fileName, file.errorString()));
    return readPreparedReport(file);
}
