#include "ReportPreparedFile.h"

#include "EReportError.h"
#include "ReportLayout.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPicture>
#include <QSaveFile>
#include <QtEndian>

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

QDataStream &operator<<(QDataStream &out, const TDisplayFormat &f)
{
    putEnum(out, f.kind);
    return out << qint32(f.decimals) << f.thousands << f.thousandsSeparator << f.decimalSeparator << f.pattern;
}

QDataStream &operator<<(QDataStream &out, const TPreparedObject &o)
{
    putEnum(out, o.kind);
    out << o.rect << o.text << o.lines << o.lineHeight << o.clipped << o.value << o.format << o.style << o.pen
        << o.cornerRadius << o.image << o.keepAspect << o.checked << o.drawing << o.bookmark << o.hyperlink;
    return out;
}

// What a reader believes of a file: nothing. Every count and length it meets is checked
// against the bytes the file has left before anything is reserved or read for it, so a
// forged number fails at once with a message instead of taking the machine's memory.
class TBoundedReader {
public:
    explicit TBoundedReader(QIODevice &device) : device_(device), in_(&device) { in_.setVersion(QDataStream::Qt_6_4); }

    QDataStream &stream() { return in_; }

    void check()
    {
        if (in_.status() != QDataStream::Ok)
            throw EReportError("Файл подготовленного отчёта повреждён или неполон");
    }

    qint64 left() const { return device_.size() - device_.pos(); }

    // A count of items each taking at least `least` bytes in the file.
    quint32 count(qint64 least, const char *what)
    {
        quint32 n = 0;
        in_ >> n;
        check();
        if (qint64(n) * least > left())
            throw EReportError(QString("Файл подготовленного отчёта повреждён: %1 (%2) не умещается в оставшихся "
                                       "%3 байтах файла")
                                   .arg(QString::fromUtf8(what))
                                   .arg(n)
                                   .arg(left()));
        return n;
    }

    // The length in front of a string or a byte array, checked before the stream reads it
    // (0xffffffff: a null one).
    void length(const char *what)
    {
        const QByteArray head = device_.peek(4);
        if (head.size() < 4)
            throw EReportError("Файл подготовленного отчёта повреждён или неполон");
        const quint32 n = qFromBigEndian<quint32>(head.constData());
        if (n != 0xffffffffu && qint64(n) > left() - 4)
            throw EReportError(QString("Файл подготовленного отчёта повреждён: длина (%1 байт) поля «%2» больше, "
                                       "чем осталось в файле (%3 байт)")
                                   .arg(n)
                                   .arg(QString::fromUtf8(what))
                                   .arg(left() - 4));
    }

    // A string or a byte array, its length checked first.
    template <class T> T lengthPrefixed(const char *what)
    {
        length(what);
        T value;
        in_ >> value;
        check();
        return value;
    }

    QString string(const char *what) { return lengthPrefixed<QString>(what); }
    QByteArray bytes(const char *what) { return lengthPrefixed<QByteArray>(what); }

    QStringList strings(const char *what)
    {
        const quint32 n = count(4, what);
        // Nothing reserved: the list grows with what is really there.
        QStringList list;
        for (quint32 i = 0; i < n; ++i)
            list.append(string(what));
        return list;
    }

    // A value of a prepared object: a number, a text, a date or time, as the layout keeps
    // them. A type no prepared report holds (a list, a map) is refused: its count would be
    // believed by the stream.
    QVariant value()
    {
        const QByteArray head = device_.peek(4);
        if (head.size() < 4)
            throw EReportError("Файл подготовленного отчёта повреждён или неполон");
        const int type = int(qFromBigEndian<quint32>(head.constData()));
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::QChar:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            // The type, the null flag, then the length.
            const QByteArray more = device_.peek(9);
            if (more.size() < 9)
                throw EReportError("Файл подготовленного отчёта повреждён или неполон");
            const quint32 n = qFromBigEndian<quint32>(more.constData() + 5);
            if (n != 0xffffffffu && qint64(n) > left() - 9)
                throw EReportError(QString("Файл подготовленного отчёта повреждён: длина значения (%1 байт) больше, "
                                           "чем осталось в файле (%2 байт)")
                                       .arg(n)
                                       .arg(left() - 9));
            break;
        }
        default:
            throw EReportError(
                QString("Файл подготовленного отчёта повреждён: значение неизвестного типа (%1)").arg(type));
        }
        QVariant v;
        in_ >> v;
        check();
        return v;
    }

    TReportPen pen()
    {
        TReportPen p;
        in_ >> p;
        check();
        return p;
    }

    void style(TReportStyle &s)
    {
        s.font.family = string("шрифт");
        in_ >> s.font.size >> s.font.bold >> s.font.italic >> s.font.underline >> s.font.color;
        qint32 alignment = 0;
        qint32 rotation = 0;
        in_ >> alignment >> rotation >> s.wordWrap;
        s.alignment = Qt::Alignment(alignment);
        s.rotation = rotation;
        for (TFrameSide *side : {&s.frame.left, &s.frame.top, &s.frame.right, &s.frame.bottom})
            in_ >> side->visible >> side->pen;
        in_ >> s.fill.color >> s.fill.gradientEnd;
        getEnum(in_, s.fill.direction);
        check();
    }

    void format(TDisplayFormat &f)
    {
        getEnum(in_, f.kind);
        qint32 decimals = 0;
        in_ >> decimals >> f.thousands;
        check();
        f.decimals = decimals;
        f.thousandsSeparator = string("разделитель групп");
        f.decimalSeparator = string("десятичный разделитель");
        f.pattern = string("шаблон формата");
    }

    void object(TPreparedObject &o)
    {
        getEnum(in_, o.kind);
        in_ >> o.rect;
        check();
        o.text = string("текст");
        o.lines = strings("строки текста");
        in_ >> o.lineHeight >> o.clipped;
        check();
        o.value = value();
        format(o.format);
        style(o.style);
        o.pen = pen();
        in_ >> o.cornerRadius;
        check();
        // A picture: a marker, then PNG data the image reader takes from the device itself.
        in_ >> o.image;
        in_ >> o.keepAspect >> o.checked;
        check();
        length("рисунок");
        in_ >> o.drawing;
        check();
        o.bookmark = string("закладка");
        o.hyperlink = string("гиперссылка");
    }

private:
    QIODevice &device_;
    QDataStream in_;
};

// The least a page's setup and an object take in a file of any version: what a count of
// them must leave room for.
constexpr qint64 kLeastPageBytes = 6 * 8;
constexpr qint64 kLeastObjectBytes = 4 + 32 + 4 + 4 + 8 + 1 + 5 + 4 + 4 + 1 + 3 * 4;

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

TPreparedReport readPreparedReport(QIODevice &device, qint64 memoryLimit)
{
    // A stream of unknown length (a pipe) is read whole first: the reader needs to know
    // what is left of it.
    if (device.isSequential()) {
        QBuffer whole;
        whole.setData(device.readAll());
        whole.open(QIODevice::ReadOnly);
        return readPreparedReport(whole, memoryLimit);
    }
    TBoundedReader reader(device);
    QDataStream &in = reader.stream();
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
    report.pages.setMemoryLimit(memoryLimit);
    readPage(in, report.page, version);
    reader.check();
    const quint32 pages = reader.count(kLeastPageBytes + 4, "число страниц");
    for (quint32 p = 0; p < pages; ++p) {
        TPreparedPage page;
        readPage(in, page.page, version);
        reader.check();
        const quint32 objects = reader.count(kLeastObjectBytes, "число объектов страницы");
        for (quint32 i = 0; i < objects; ++i) {
            TPreparedObject object;
            reader.object(object);
            page.objects.push_back(std::move(object));
        }
        report.pages.push_back(std::move(page));
    }
    const quint32 entries = reader.count(4 + 4 + 8 + 4, "число пунктов оглавления");
    for (quint32 i = 0; i < entries; ++i) {
        TOutlineItem entry;
        qint32 page = 0;
        qint32 level = 0;
        entry.text = reader.string("пункт оглавления");
        in >> page >> entry.top >> level;
        reader.check();
        entry.page = page;
        entry.level = level;
        report.outline.push_back(std::move(entry));
    }
    // Files written before objects knew their band end here: everything is body.
    if (!in.atEnd()) {
        const quint32 bandPages = reader.count(4, "число страниц с полосами объектов");
        for (quint32 p = 0; p < bandPages; ++p) {
            const QByteArray bands = reader.bytes("полосы объектов");
            if (p >= report.pages.size() || bands.count(char(TPreparedBand::Body)) == bands.size())
                continue;
            TPreparedPage &page = report.pages[p];
            for (qsizetype i = 0; i < bands.size() && std::size_t(i) < page.objects.size(); ++i) {
                const auto band = quint8(bands[i]);
                if (band <= quint8(TPreparedBand::PageFooter))
                    page.objects[std::size_t(i)].band = TPreparedBand(band);
            }
            report.pages.compact();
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

TPreparedReport loadPreparedReport(const QString &fileName, qint64 memoryLimit)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QString("Не удалось открыть %1: %2").arg(fileName, file.errorString()));
    return readPreparedReport(file, memoryLimit);
}
