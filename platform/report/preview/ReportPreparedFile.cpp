#include "ReportPreparedFile.h"

#include "EReportError.h"
#include "ReportLayout.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr quint32 kMagic = 0x53565250; // "SVRP"
constexpr quint16 kVersion = 1;

QDataStream &operator<<(QDataStream &out, const TTextStyle &s)
{
    return out << s.fontFamily << s.fontSize << s.bold << s.italic << int(s.alignment) << s.frame;
}

QDataStream &operator>>(QDataStream &in, TTextStyle &s)
{
    int alignment = 0;
    in >> s.fontFamily >> s.fontSize >> s.bold >> s.italic >> alignment >> s.frame;
    s.alignment = Qt::Alignment(alignment);
    return in;
}

QDataStream &operator<<(QDataStream &out, const TReportPage &p)
{
    return out << p.width << p.height << p.marginLeft << p.marginTop << p.marginRight << p.marginBottom;
}

QDataStream &operator>>(QDataStream &in, TReportPage &p)
{
    return in >> p.width >> p.height >> p.marginLeft >> p.marginTop >> p.marginRight >> p.marginBottom;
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
        out << quint32(page.items.size());
        for (const auto &item : page.items)
            out << item.rect << item.text << item.value << item.style;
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
    in >> report.page;
    quint32 pages = 0;
    in >> pages;
    check(in);
    for (quint32 p = 0; p < pages; ++p) {
        TPreparedPage page;
        quint32 items = 0;
        in >> items;
        check(in);
        for (quint32 i = 0; i < items; ++i) {
            TPreparedItem item;
            in >> item.rect >> item.text >> item.value >> item.style;
            check(in);
            page.items.push_back(std::move(item));
        }
        report.pages.push_back(std::move(page));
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
