#include "FbCore.h"

#include "DbSqlText.h"

#include <ibase.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <QCoreApplication>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

using namespace Firebird;

namespace dbdetail {

namespace {

// With TZ unset, the C library reads the zone from /etc/localtime and, to notice a change of
// that file, looks at it again (a file system call) each time Qt turns a local date-time into
// UTC or back: once per timestamp cell of a dataset. Naming the same file in TZ, before the
// first connection, keeps the zone and lets the library read it once.
void pinLocalZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

// The client library takes SIGINT and SIGTERM for itself once it has made an attachment: on
// either it shuts every attachment of the process down and refuses new ones, and goes on.
// The program would then find its connection shut, take it for lost and try to restore it
// every few seconds for ever, and a run of scripts would stop on a loss nobody caused. So
// the layer declines that shutdown and ends the process as a termination signal ends a
// program that does not catch it; the server rolls back what was not committed. The client
// asks on a thread of its own, not in the signal handler.
int endOnTerminationSignal(const int reason, const int mask, void *)
{
    if (reason != fb_shutrsn_signal || !(mask & fb_shut_confirmation))
        return 0;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGINT, &byDefault, nullptr);
    sigaction(SIGTERM, &byDefault, nullptr);
    kill(getpid(), SIGTERM);
    return 1; // the client's shutdown stays declined
}

} // namespace

IMaster *master()
{
    static IMaster *m = [] {
        pinLocalZone();
        IMaster *client = fb_get_master_interface();
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        fb_shutdown_callback(status, endOnTerminationSignal, fb_shut_confirmation, nullptr);
        return client;
    }();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

ThrowStatusWrapper *threadStatus()
{
    thread_local Status status;
    return status.get();
}

static QString decodeServerText(const char *text)
{
    // Server messages are UTF-8, but an exception's text may come in the attachment's set.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(QByteArrayView(text, qsizetype(std::strlen(text))));
    if (!utf8.hasError())
        return s;
    QStringDecoder win("windows-1251");
    return win.decode(QByteArrayView(text, qsizetype(std::strlen(text))));
}

EDbError toDbError(IStatus *status)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, status);
    const ISC_STATUS *v = status->getErrors();
    long gds = (v[0] == isc_arg_gds) ? long(v[1]) : 0;
    int sqlCode = int(isc_sqlcode(v));
    return EDbError(decodeServerText(buf).trimmed(), sqlCode, gds);
}

EDbError lostConnectionError()
{
    return EDbError(QCoreApplication::translate("TDbDatabase", "The connection to the database is lost"), -902,
                    isc_lost_db_connection);
}

void dropLostAttachment(Attachment &a) noexcept
{
    if (a.lost->load() == Liveness::Dropped)
        return;
    a.lost->store(Liveness::Lost);
    if (!a.att)
        return;
    try {
        a.att->detach(threadStatus());
    } catch (const FbException &) {
        (void)a.att.release(); // abandoned with everything made on it
        return;
    }
    (void)a.att.release(); // a successful detach released it
    a.lost->store(Liveness::Dropped);
}

// ---------------------------------------------------------------- character sets

unsigned cs::idOf(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty() || n == "NONE")
        return None;
    if (n == "WIN1251")
        return Win1251;
    if (n == "UTF8")
        return Utf8;
    if (n == "UNICODE_FSS")
        return UnicodeFss;
    if (n == "OCTETS")
        return Octets;
    if (n == "ASCII")
        return Ascii;
    throw EDbError(QCoreApplication::translate("TDbDatabase", "Unsupported character set %1").arg(name));
}

static const char *codecName(unsigned id)
{
    switch (id) {
    case cs::Win1251:
        return "windows-1251";
    case cs::Ascii:
        return "ISO-8859-1";
    default:
        return "UTF-8";
    }
}

TextCodec::TextCodec(unsigned charsetId) : id_(charsetId) {}

QByteArray TextCodec::encode(const QString &text) const
{
    // Plain ASCII is the same bytes in every set the layer knows.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    if (id_ == cs::Octets)
        return text.toUtf8();
    // Encoders are kept per thread; one that met an unencodable text is replaced, so its
    // error flag always speaks of the current text alone.
    thread_local std::unique_ptr<QStringEncoder> encoders[3];
    const int slot = id_ == cs::Win1251 ? 0 : (id_ == cs::Ascii ? 1 : 2);
    auto &enc = encoders[slot];
    if (!enc)
        enc = std::make_unique<QStringEncoder>(codecName(id_), QStringConverter::Flag::Stateless);
    QByteArray out = enc->encode(text);
    const bool failed = enc->hasError();
    if (failed)
        enc.reset();
    if (failed || (id_ == cs::Ascii))
        throw EDbError(
            QCoreApplication::translate("TDbDatabase", "The text cannot be stored in character set %1: \"%2\"")
                .arg(id_ == cs::Win1251 ? QStringLiteral("WIN1251") : QStringLiteral("ASCII"), text.left(60)));
    return out;
}

QString TextCodec::decode(const char *data, int size) const
{
    int i = 0;
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(data, size);
    if (id_ == cs::Win1251) {
        // A single-byte set: one table, taken once from Qt's decoder, reads a large dataset
        // without a converter call per cell.
        static const std::array<char16_t, 128> upper = [] {
            std::array<char16_t, 128> t{};
            for (int b = 0; b < 128; ++b) {
                QStringDecoder dec("windows-1251", QStringConverter::Flag::Stateless);
                const char byte = char(0x80 + b);
                const QString one = dec.decode(QByteArrayView(&byte, 1));
                t[std::size_t(b)] = one.size() == 1 ? one[0].unicode() : char16_t(0xFFFD);
            }
            return t;
        }();
        QString out(size, Qt::Uninitialized);
        QChar *o = out.data();
        for (int k = 0; k < size; ++k) {
            const auto b = static_cast<unsigned char>(data[k]);
            o[k] = b < 0x80 ? QChar(b) : QChar(upper[b - 0x80]);
        }
        return out;
    }
    // Decoders are kept per thread (the query worker reads on its own thread).
    thread_local QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    thread_local QStringDecoder latin1(QStringConverter::Latin1, QStringConverter::Flag::Stateless);
    QStringDecoder &dec = id_ == cs::Ascii ? latin1 : utf8;
    dec.resetState();
    return dec.decode(QByteArrayView(data, size));
}

const TextCodec &codecFor(unsigned charsetId, const TextCodec &attachmentCodec)
{
    static const TextCodec win(cs::Win1251), utf(cs::Utf8), none(cs::None);
    switch (charsetId) {
    case cs::Win1251:
        return win;
    case cs::Utf8:
    case cs::UnicodeFss:
        return utf;
    case cs::Dynamic:
        return attachmentCodec;
    default:
        return none;
    }
}

// ---------------------------------------------------------------- messages

void Layout::read(IMessageMetadata *m)
{
    columns.clear();
    length = 0;
    meta.reset();
    if (!m)
        return;
    m->addRef();
    meta.reset(m);
    fb([&](ThrowStatusWrapper *st) {
        const unsigned n = m->getCount(st);
        columns.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            Column &c = columns[i];
            c.type = m->getType(st, i) & ~1u;
            c.subType = m->getSubType(st, i);
            c.length = m->getLength(st, i);
            c.scale = m->getScale(st, i);
            c.charset = m->getCharSet(st, i) & 0xFF;
            c.offset = m->getOffset(st, i);
            c.nullOffset = m->getNullOffset(st, i);
        }
        length = m->getMessageLength(st);
    });
}

std::vector<TDbFieldInfo> describe(IMessageMetadata *m)
{
    std::vector<TDbFieldInfo> out;
    if (!m)
        return out;
    fb([&](ThrowStatusWrapper *st) {
        const unsigned n = m->getCount(st);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            TDbFieldInfo &f = out[i];
            f.name = QString::fromUtf8(m->getAlias(st, i));
            if (f.name.isEmpty())
                f.name = QString::fromUtf8(m->getField(st, i));
            f.relation = QString::fromUtf8(m->getRelation(st, i));
            f.origin = QString::fromUtf8(m->getField(st, i));
            f.sqlType = int(m->getType(st, i) & ~1u);
            f.subType = m->getSubType(st, i);
            f.scale = m->getScale(st, i);
            f.length = int(m->getLength(st, i));
            f.nullable = m->isNullable(st, i);
        }
    });
    return out;
}

static QDate toQDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + 2400001);
}
static ISC_DATE fromQDate(const QDate &d)
{
    return ISC_DATE(d.toJulianDay() - 2400001);
}
static QTime toQTime(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// A timestamp cell as a local date-time, the value QDateTime(date, time) gives. Building that
// asks the C library to turn local time into UTC, which re-reads the zone settings each time;
// a large dataset pays it in every row. So the zone's offset is learnt once per hour of local
// time, and where it holds three hours either side (no change of offset near), the value is
// built from the instant it stands for, which needs only the cheap UTC-to-local direction; a
// result that does not read back as the same date and time, and every hour near a change,
// takes the plain way.
static QDateTime toLocalDateTime(const ISC_TIMESTAMP &ts)
{
    const QDate date = toQDate(ts.timestamp_date);
    const QTime time = toQTime(ts.timestamp_time);
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    constexpr qint64 msPerHour = 3600 * 1000;
    constexpr qint64 epochDay = 2440588; // the Julian day of 1970-01-01
    const qint64 localMs = (date.toJulianDay() - epochDay) * 24 * msPerHour + time.msecsSinceStartOfDay();
    const qint64 hour = localMs >= 0 ? localMs / msPerHour : -((-localMs + msPerHour - 1) / msPerHour);

    struct HourOffset {
        qint64 hour = std::numeric_limits<qint64>::min();
        bool steady = false;
        qint64 offsetMs = 0;
    };
    thread_local std::array<HourOffset, 64> known;
    HourOffset &slot = known[std::size_t(hour & 63)];
    if (slot.hour != hour) {
        const qint64 startMs = hour * msPerHour - (date.toJulianDay() - epochDay) * 24 * msPerHour;
        const QDateTime start(date, QTime::fromMSecsSinceStartOfDay(int(startMs)));
        const int offset = start.offsetFromUtc();
        slot.hour = hour;
        slot.offsetMs = qint64(offset) * 1000;
        slot.steady = start.isValid() && start.time().msecsSinceStartOfDay() == startMs &&
                      start.addSecs(-3 * 3600).offsetFromUtc() == offset &&
                      start.addSecs(3 * 3600).offsetFromUtc() == offset;
    }
    if (slot.steady) {
        QDateTime fast = QDateTime::fromMSecsSinceEpoch(localMs - slot.offsetMs, Qt::LocalTime);
        if (fast.date() == date && fast.time() == time)
            return fast;
        slot.hour = std::numeric_limits<qint64>::min(); // learnt under another zone: learn again
    }
    return QDateTime(date, time);
}
static ISC_TIME fromQTime(const QTime &t)
{
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

template <class T> static T get(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> static void put(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

static QVariant scaled(qint64 v, int scale)
{
    if (scale >= 0)
        return QVariant(v);
    return QVariant(double(v) / std::pow(10.0, -scale));
}

QVariant readValue(const Column &c, const unsigned char *buffer, const TextCodec &attachmentCodec)
{
    if (get<short>(buffer + c.nullOffset))
        return {};
    const unsigned char *p = buffer + c.offset;
    switch (c.type) {
    case SQL_VARYING: {
        const unsigned short len = get<unsigned short>(p);
        if (c.charset == cs::Octets)
            return QByteArray(reinterpret_cast<const char *>(p + 2), len);
        return codecFor(c.charset, attachmentCodec).decode(reinterpret_cast<const char *>(p + 2), len);
    }
    case SQL_TEXT: {
        int len = int(c.length);
        if (c.charset == cs::Octets)
            return QByteArray(reinterpret_cast<const char *>(p), len);
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return codecFor(c.charset, attachmentCodec).decode(reinterpret_cast<const char *>(p), len);
    }
    case SQL_SHORT:
        return c.scale ? scaled(get<short>(p), c.scale) : QVariant(int(get<short>(p)));
    case SQL_LONG:
        return c.scale ? scaled(get<ISC_LONG>(p), c.scale) : QVariant(int(get<ISC_LONG>(p)));
    case SQL_INT64:
        return scaled(get<ISC_INT64>(p), c.scale);
    case SQL_FLOAT:
        return QVariant(double(get<float>(p)));
    case SQL_DOUBLE:
        return QVariant(get<double>(p));
    case SQL_TYPE_DATE:
        return toQDate(get<ISC_DATE>(p));
    case SQL_TYPE_TIME:
        return toQTime(get<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const auto ts = get<ISC_TIMESTAMP>(p);
        return toLocalDateTime(ts);
    }
    case SQL_BOOLEAN:
        return QVariant(*p != 0);
    case SQL_BLOB: {
        BlobRef r;
        r.id = get<ISC_QUAD>(p);
        r.text = c.subType == 1;
        r.charset = c.charset;
        return QVariant::fromValue(r);
    }
    default:
        throw EDbError(QCoreApplication::translate("TDbDatabase", "Unsupported column type %1").arg(c.type));
    }
}

const BlobRef *blobRefOf(const QVariant &v)
{
    static const int id = qMetaTypeId<BlobRef>();
    return v.userType() == id ? static_cast<const BlobRef *>(v.constData()) : nullptr;
}

namespace {

// Calls onSegment(data, size) for each segment of the blob, in order.
template <typename OnSegment> void readBlobSegments(Attachment &a, ITransaction *tr, ISC_QUAD id, OnSegment &&onSegment)
{
    // The handle lives outside the calls so that a lost-connection error marks the
    // attachment before the handle is let go.
    Ref<IBlob> blob;
    fb(a.lost, [&](ThrowStatusWrapper *st) { blob = onAttachment(a.att->openBlob(st, tr, &id, 0, nullptr), a.lost); });
    char buf[32768];
    for (;;) {
        unsigned got = 0;
        const int rc = fb(a.lost, [&](ThrowStatusWrapper *st) { return blob->getSegment(st, sizeof buf, buf, &got); });
        if (rc == IStatus::RESULT_NO_DATA)
            break;
        onSegment(buf, qsizetype(got));
    }
    finishRef(blob, [](IBlob *b, ThrowStatusWrapper *st) { b->close(st); });
}

// Where a long text's bytes may be cut for decoding: between two ASCII bytes, the last such
// place at or after `from`; 0 when there is none. Every decoder starts afresh at an ASCII byte
// that follows another, so the pieces decode to the text the whole would.
qsizetype asciiCut(const QByteArray &bytes, qsizetype from)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = bytes.size() - 1; i > 0 && i >= from; --i)
        if (p[i] < 0x80 && p[i - 1] < 0x80)
            return i;
    return 0;
}

} // namespace

QByteArray readBlob(Attachment &a, ITransaction *tr, ISC_QUAD id)
{
    QByteArray out;
    readBlobSegments(a, tr, id, [&](const char *data, qsizetype size) { out.append(data, size); });
    return out;
}

ISC_QUAD writeBlob(Attachment &a, ITransaction *tr, const QByteArray &bytes)
{
    ISC_QUAD id{};
    Ref<IBlob> blob;
    fb(a.lost,
       [&](ThrowStatusWrapper *st) { blob = onAttachment(a.att->createBlob(st, tr, &id, 0, nullptr), a.lost); });
    const qsizetype chunk = 32768;
    fb(a.lost, [&](ThrowStatusWrapper *st) {
        for (qsizetype pos = 0; pos < bytes.size(); pos += chunk)
            blob->putSegment(st, unsigned(std::min(chunk, bytes.size() - pos)), bytes.constData() + pos);
    });
    finishRef(blob, [](IBlob *b, ThrowStatusWrapper *st) { b->close(st); });
    return id;
}

QVariant loadBlob(Attachment &a, ITransaction *tr, const BlobRef &ref)
{
    if (!ref.text || ref.charset == cs::Octets)
        return readBlob(a, tr, ref.id);
    // A long text is decoded piece by piece as it comes, so that its bytes and its characters
    // are never both held whole.
    constexpr qsizetype piece = 1 << 20;
    const TextCodec &codec = codecFor(ref.charset, a.codec);
    QString text;
    QByteArray pending;
    qsizetype searched = 0; // no cut before this in `pending`: each byte is looked at once
    readBlobSegments(a, tr, ref.id, [&](const char *data, qsizetype size) {
        pending.append(data, size);
        if (pending.size() < piece)
            return;
        const qsizetype cut = asciiCut(pending, searched);
        searched = pending.size();
        if (cut > 0) {
            text += codec.decode(pending.constData(), int(cut));
            pending.remove(0, cut);
            searched = 0;
        }
    });
    if (text.isEmpty())
        return codec.decode(pending.constData(), int(pending.size()));
    text += codec.decode(pending.constData(), int(pending.size()));
    return text;
}

// ---------------------------------------------------------------- parameters

void ParamBinder::reset(IMessageMetadata *serverInput)
{
    server_.read(serverInput);
    slots_.clear();
    layout_ = Layout();
    buffer_.clear();
}

static bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

void ParamBinder::bind(Attachment &a, ITransaction *tr, const std::vector<QVariant> &values)
{
    const std::size_t n = server_.columns.size();
    if (n == 0)
        return;
    // Encode the texts first: their byte lengths decide the message lengths.
    // Scratch kept between calls: a statement run many times allocates nothing here.
    std::vector<Slot> &want = want_;
    std::vector<QByteArray> &bytes = bytes_;
    want.resize(n);
    bytes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Column &sc = server_.columns[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        Slot s{sc.type, sc.length, sc.charset, sc.subType};
        if (v.isNull()) {
            // keep the server's type
        } else if (sc.type == SQL_BLOB) {
            s = {SQL_BLOB, 8, sc.charset, sc.subType};
            if (v.typeId() == QMetaType::QByteArray)
                bytes[i] = v.toByteArray();
            else
                bytes[i] = codecFor(sc.charset, a.codec).encode(v.toString());
        } else if (v.typeId() == QMetaType::Bool) {
            s = sc.type == SQL_BOOLEAN ? Slot{SQL_BOOLEAN, 1, 0, 0} : Slot{SQL_LONG, 4, 0, 0};
        } else if (isIntegral(v)) {
            s = {SQL_INT64, 8, 0, 0};
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            s = {SQL_DOUBLE, 8, 0, 0};
        } else if (v.typeId() == QMetaType::QDate) {
            s = {SQL_TYPE_DATE, 4, 0, 0};
        } else if (v.typeId() == QMetaType::QTime) {
            s = {SQL_TYPE_TIME, 4, 0, 0};
        } else if (v.typeId() == QMetaType::QDateTime) {
            s = {SQL_TIMESTAMP, 8, 0, 0};
        } else if (v.typeId() == QMetaType::QByteArray) {
            bytes[i] = v.toByteArray();
            s = {SQL_VARYING, 0, cs::Octets, 0};
        } else {
            const unsigned target = (sc.type == SQL_VARYING || sc.type == SQL_TEXT) ? sc.charset : a.charsetId;
            bytes[i] = codecFor(target, a.codec).encode(v.toString());
            s = {SQL_VARYING, 0, target == cs::Dynamic ? a.charsetId : target, 0};
        }
        if (s.type == SQL_VARYING && s.length < unsigned(bytes[i].size())) {
            // Grow in steps so a statement run with texts of varying length keeps its message.
            unsigned len = std::max(64u, s.length);
            while (len < unsigned(bytes[i].size()))
                len *= 2;
            s.length = std::min(len, 32765u);
            if (unsigned(bytes[i].size()) > s.length)
                throw EDbError(
                    QCoreApplication::translate("TDbDatabase", "A parameter text is longer than 32765 bytes"));
        }
        if (i < slots_.size() && s.type == slots_[i].type && s.charset == slots_[i].charset &&
            s.subType == slots_[i].subType && s.type == SQL_VARYING && slots_[i].length >= s.length)
            s.length = slots_[i].length;
        want[i] = s;
    }
    if (want != slots_ || !layout_.meta) {
        fb([&](ThrowStatusWrapper *st) {
            Ref<IMetadataBuilder> b(server_.meta->getBuilder(st));
            for (unsigned i = 0; i < n; ++i) {
                const Slot &s = want[i];
                b->setType(st, i, s.type | 1u);
                b->setLength(st, i, s.length);
                if (s.type == SQL_BLOB)
                    b->setSubType(st, i, s.subType);
                if (s.type == SQL_VARYING || s.type == SQL_TEXT || s.type == SQL_BLOB) {
                    b->setCharSet(st, i, s.charset);
                } else if (s.type != SQL_BLOB && !(i < values.size() && values[i].isNull())) {
                    b->setScale(st, i, 0);
                }
            }
            Ref<IMessageMetadata> m(b->getMetadata(st));
            layout_.read(m.get());
        });
        slots_ = want;
        buffer_.assign(layout_.length, 0);
    }
    unsigned char *buf = buffer_.data();
    for (std::size_t i = 0; i < n; ++i) {
        const Column &c = layout_.columns[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        put<short>(buf + c.nullOffset, v.isNull() ? short(-1) : short(0));
        if (v.isNull())
            continue;
        unsigned char *p = buf + c.offset;
        switch (c.type) {
        case SQL_BLOB:
            put(p, writeBlob(a, tr, bytes[i]));
            break;
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_LONG:
            put<ISC_LONG>(p, v.toBool() ? 1 : 0);
            break;
        case SQL_INT64:
            put<ISC_INT64>(p, v.toLongLong());
            break;
        case SQL_DOUBLE:
            put<double>(p, v.toDouble());
            break;
        case SQL_TYPE_DATE:
            put<ISC_DATE>(p, fromQDate(v.toDate()));
            break;
        case SQL_TYPE_TIME:
            put<ISC_TIME>(p, fromQTime(v.toTime()));
            break;
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts{fromQDate(dt.date()), fromQTime(dt.time())};
            put(p, ts);
            break;
        }
        case SQL_VARYING:
            put<unsigned short>(p, static_cast<unsigned short>(bytes[i].size()));
            std::memcpy(p + 2, bytes[i].constData(), std::size_t(bytes[i].size()));
            break;
        default: {
            // A NULL-typed slot that now has a value of the server's own type: bind as text.
            throw EDbError(QCoreApplication::translate("TDbDatabase", "Unsupported parameter type %1").arg(c.type));
        }
        }
    }
}

// ---------------------------------------------------------------- transactions

const unsigned char *readCommittedTpb(unsigned &length)
{
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
                                        isc_tpb_rec_version};
    length = sizeof tpb;
    return tpb;
}

ShortTransaction::ShortTransaction(Attachment &a)
{
    unsigned len = 0;
    const unsigned char *tpb = readCommittedTpb(len);
    fb(a.lost, [&](ThrowStatusWrapper *st) { tr_ = onAttachment(a.att->startTransaction(st, len, tpb), a.lost); });
}

ShortTransaction::~ShortTransaction()
{
    if (!tr_ || isLost(markOf(tr_))) {
        tr_.reset(); // a dead attachment: abandoned, the server dropped it with the attachment
        return;
    }
    try {
        finishRef(tr_, [](ITransaction *t, ThrowStatusWrapper *st) { t->rollback(st); });
    } catch (const EDbError &) {
        tr_.reset(); // abandoned when the rollback found the attachment lost
    }
}

void ShortTransaction::commit()
{
    finishRef(tr_, [](ITransaction *t, ThrowStatusWrapper *st) { t->commit(st); });
}

// ---------------------------------------------------------------- statements

void PreparedStatement::prepare(Attachment &a, ITransaction *tr, const QString &sql)
{
    closeCursor();
    const QByteArray text = a.codec.encode(sql);
    // The server prepares within a transaction; a statement prepared in one runs in any other.
    std::optional<ShortTransaction> own;
    if (!tr) {
        own.emplace(a);
        tr = own->get();
    }
    fb(a.lost, [&](ThrowStatusWrapper *st) {
        stmt = onAttachment(a.att->prepare(st, tr, unsigned(text.size()), text.constData(), a.dialect,
                                           IStatement::PREPARE_PREFETCH_METADATA),
                            a.lost);
        type = stmt->getType(st);
        Ref<IMessageMetadata> inMeta(stmt->getInputMetadata(st));
        in.reset(inMeta.get());
        Ref<IMessageMetadata> outMeta(stmt->getOutputMetadata(st));
        out.read(outMeta->getCount(st) ? outMeta.get() : nullptr);
    });
    outBuffer.assign(out.length, 0);
}

void executeImmediate(Attachment &a, ITransaction *tr, const QString &sql)
{
    const QByteArray text = a.codec.encode(sql);
    fb(a.lost, [&](ThrowStatusWrapper *st) {
        a.att->execute(st, tr, unsigned(text.size()), text.constData(), a.dialect, nullptr, nullptr, nullptr, nullptr);
    });
}

bool PreparedStatement::isSelect() const
{
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

void PreparedStatement::execute(Attachment &a, ITransaction *tr, const std::vector<QVariant> &params)
{
    closeCursor();
    in.bind(a, tr, params);
    fb(a.lost, [&](ThrowStatusWrapper *st) {
        if (isSelect()) {
            cursor = onAttachment(stmt->openCursor(st, tr, in.meta(), in.buffer(), out.meta.get(), 0), a.lost);
        } else {
            stmt->execute(st, tr, in.meta(), in.buffer(), out.meta.get(),
                          outBuffer.empty() ? nullptr : outBuffer.data());
        }
    });
}

bool PreparedStatement::fetch()
{
    if (!cursor)
        return false;
    const int rc = fb(markOf(cursor), [&](ThrowStatusWrapper *st) { return cursor->fetchNext(st, outBuffer.data()); });
    if (rc == IStatus::RESULT_OK)
        return true;
    closeCursor();
    return false;
}

void PreparedStatement::closeCursor()
{
    if (!cursor)
        return;
    try {
        finishRef(cursor, [](IResultSet *r, ThrowStatusWrapper *st) { r->close(st); });
    } catch (const EDbError &) {
        cursor.reset(); // abandoned when the attachment is known lost
    }
}

std::vector<QVariant> PreparedStatement::row(Attachment &a, ITransaction *tr, bool loadBlobs) const
{
    std::vector<QVariant> r(out.columns.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = readValue(out.columns[i], outBuffer.data(), a.codec);
        if (loadBlobs)
            if (const BlobRef *b = blobRefOf(r[i]))
                r[i] = loadBlob(a, tr, *b);
    }
    return r;
}

ParsedSql parseSql(const QString &sql)
{
    ParsedSql p;
    const auto ph = DbSql::FindPlaceholders(sql);
    p.serverText = DbSql::ReplacePlaceholders(sql, ph);
    QHash<QString, int> byName;
    for (const auto &h : ph) {
        if (h.name.isEmpty()) {
            p.paramOfPlaceholder.push_back(int(p.names.size()));
            p.names.push_back(QString());
            continue;
        }
        const QString key = h.name.toUpper();
        auto it = byName.find(key);
        if (it == byName.end()) {
            it = byName.insert(key, int(p.names.size()));
            p.names.push_back(h.name);
        }
        p.paramOfPlaceholder.push_back(*it);
    }
    return p;
}

std::vector<QVariant> slotValues(const ParsedSql &p, const std::vector<QVariant> &paramValues)
{
    std::vector<QVariant> v(p.paramOfPlaceholder.size());
    for (std::size_t i = 0; i < p.paramOfPlaceholder.size(); ++i) {
        const auto idx = std::size_t(p.paramOfPlaceholder[i]);
        if (idx < paramValues.size())
            v[i] = paramValues[idx];
    }
    return v;
}

} // namespace dbdetail
