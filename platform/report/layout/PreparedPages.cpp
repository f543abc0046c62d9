/*
 * Keeps a report's prepared pages, with only the newest page (and any page reopened for change)
 * held as objects. Every other page is encoded into a compact byte blob, kept in memory or, once a
 * memory limit would be passed, appended to a temporary file. Store holds the encoder and decoder,
 * the deduplicated looks and pictures that blobs name by number, and the file; copies of a
 * TPreparedPages share it. push_back seals the open pages before adding one, and compact seals all
 * but the last slot. Const indexing decodes a sealed page into a small read-back cache that
 * holdReadBack keeps from being trimmed, while non-const indexing reopens the page so it is sealed
 * again later.
 */
#include "EReportError.h"
#include "PreparedReport.h"

#include <QDataStream>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

// A done page is kept as bytes of this process's own making (native byte order, never
// read by another program): the page's setup, then each object:
//
//   kind, band, flags (a byte each); its look's number; its rectangle; its text; its lines
//   (none, the text split at its line breaks, places in the text, or texts of their own);
//   its value (tagged by type); a picture's number; a drawing's bytes; bookmark, hyperlink.
//
// A look (style, format, pen, corner radius, line height) is stored once for the pages and
// their copies; so is a picture, by Qt's key of its data.

namespace {

// The part of an object's look that many objects share; a blob stores only its number in
// Store::looks. Equality compares every member, so two looks share a number only when all fields
// match.
struct TLook {
    TReportStyle style;
    TDisplayFormat format;
    TReportPen pen;
    double cornerRadius = 0;
    double lineHeight = 0;

    bool operator==(const TLook &) const = default;
};

// Hashes only some of the look's fields: looks that differ elsewhere fall into one bucket but are
// still told apart by operator==, which costs speed, not correctness.
struct TLookHash {
    std::size_t operator()(const TLook &l) const
    {
        const TReportStyle &s = l.style;
        return qHashMulti(0, s.font.family, s.font.size, s.font.bold, s.font.italic, s.font.color.rgba(),
                          int(s.alignment), s.rotation, s.frame.left.visible, s.frame.top.visible,
                          s.frame.right.visible, s.frame.bottom.visible, s.frame.top.pen.width, s.fill.color.rgba(),
                          int(l.format.kind), l.format.decimals, l.pen.width, l.cornerRadius, l.lineHeight);
    }
};

// One bit for each optional part of an object. The encoder writes a part only when its bit is set
// and the decoder reads exactly those parts, so bits and part order must change together.
enum Flag : quint8 {
    Clipped = 0x1,
    KeepAspect = 0x2,
    Checked = 0x4,
    HasImage = 0x8,
    HasDrawing = 0x10,
    HasLinks = 0x20,
};

enum class TLines : quint8 { None, Split, Places, Own };

// The tag written before an object's value. SameAsText adds nothing after it, since the value is
// rebuilt from the text; Other carries a QDataStream encoding.
enum class TValue : quint8 { Invalid, SameAsText, Text, LongLong, Int, Double, Bool, Date, Other };

class TWriter {
public:
    explicit TWriter(QByteArray &out) : out_(out) {}

    // Appends the value's bytes exactly as they lie in memory, so a quint32 adds 4 bytes; the
    // result is tied to this build's type layout and byte order.
    template <class T> void raw(const T &v) { out_.append(reinterpret_cast<const char *>(&v), sizeof v); }
    void string(const QString &s)
    {
        // The length counts QChar units, not bytes: "ab" is written as a 4-byte count and then 4
        // bytes of UTF-16.
        raw(quint32(s.size()));
        out_.append(reinterpret_cast<const char *>(s.constData()), s.size() * qsizetype(sizeof(QChar)));
    }
    void bytes(const char *data, qsizetype size)
    {
        raw(quint32(size));
        out_.append(data, size);
    }

private:
    QByteArray &out_;
};

class TReader {
public:
    // Reads in the same order TWriter wrote. Every read checks the bytes left first, so a short or
    // damaged blob throws EReportError instead of reading past its end.
    TReader(const char *data, qsizetype size) : p_(data), end_(data + size) {}

    template <class T> T raw()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    QString string()
    {
        const auto n = qsizetype(raw<quint32>());
        // The stored count is in QChars, so the bytes required are twice it.
        need(n * qsizetype(sizeof(QChar)));
        QString s(reinterpret_cast<const QChar *>(p_), n);
        p_ += n * qsizetype(sizeof(QChar));
        return s;
    }
    QByteArray bytes()
    {
        const auto n = qsizetype(raw<quint32>());
        need(n);
        QByteArray b(p_, n);
        p_ += n;
        return b;
    }

private:
    void need(qsizetype n) const
    {
        if (end_ - p_ < n)
            throw EReportError("Страница отчёта, сохранённая во временном файле, повреждена");
    }

    const char *p_;
    const char *end_;
};

// The characters that may be dropped between a line and the next where text was wrapped.
bool isGap(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

// How the lines stand to the text: split at its line breaks, or each a piece of it (the
// wrapped lines, the gaps at their breaks left out): then `places` holds each line's start.
TLines linesOf(const TPreparedObject &o, std::vector<quint32> &places)
{
    // Example: text "ab\ncd" with lines {"ab","cd"} is Split; text "ab cd" with the same lines
    // gives places {0,3} (Places); a line whose characters are not found in order in the text
    // gives Own.
    if (o.lines.isEmpty())
        return TLines::None;
    const QStringView text(o.text);
    qsizetype pos = 0;
    bool split = true;
    // First pass: each line must follow the previous one after exactly one '\n' and together they
    // must cover the whole text, so that decode can rebuild them with text.split('\n').
    for (qsizetype i = 0; i < o.lines.size() && split; ++i) {
        const QString &line = o.lines[i];
        if (i > 0) {
            split = pos < text.size() && text[pos] == u'\n';
            ++pos;
        }
        split = split && text.mid(pos).startsWith(line);
        pos += line.size();
    }
    if (split && pos == text.size())
        return TLines::Split;
    // Second pass: each line must appear at or after the previous line's end with only gaps
    // skipped before it. Any other character in the way makes the lines Own, stored in full; text
    // after the last line does not matter.
    places.clear();
    pos = 0;
    for (const QString &line : o.lines) {
        while (!text.mid(pos).startsWith(line)) {
            if (pos >= text.size() || !isGap(text[pos]))
                return TLines::Own;
            ++pos;
        }
        places.push_back(quint32(pos));
        pos += line.size();
    }
    return TLines::Places;
}

} // namespace

// Shared with copies of its TPreparedPages. Looks and images are only ever added, so a number
// written into any blob stays valid for every copy.
struct TPreparedPages::Store {
    std::vector<TLook> looks;
    std::unordered_map<TLook, quint32, TLookHash> lookIndex;
    std::vector<QImage> images;
    std::unordered_map<qint64, quint32> imageIndex;
    std::unique_ptr<QTemporaryFile> file;

    // Returns the look's number, adding the look on first sight. The copy goes into looks before
    // the key is moved into the index.
    quint32 look(TLook &&l)
    {
        const auto found = lookIndex.find(l);
        if (found != lookIndex.end())
            return found->second;
        const auto n = quint32(looks.size());
        looks.push_back(l);
        lookIndex.emplace(std::move(l), n);
        return n;
    }

    // Keyed by QImage::cacheKey, which copies of one unchanged image share. A separate image with
    // equal pixels gets a number of its own.
    quint32 image(const QImage &image)
    {
        const auto found = imageIndex.find(image.cacheKey());
        if (found != imageIndex.end())
            return found->second;
        const auto n = quint32(images.size());
        images.push_back(image);
        imageIndex.emplace(image.cacheKey(), n);
        return n;
    }

    qint64 write(const QByteArray &blob)
    {
        // The file is created on the first blob sent to it, in the system temporary directory.
        // Each blob is appended at the end, and the returned offset together with the blob's size
        // is all a slot needs to read it back.
        if (!file) {
            auto f = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath("solvarn-report-XXXXXX.pages"));
            if (!f->open())
                throw EReportError(
                    QString("Не удалось создать временный файл для страниц отчёта: %1").arg(f->errorString()));
            file = std::move(f);
        }
        const qint64 at = file->size();
        if (!file->seek(at) || file->write(blob) != blob.size() || !file->flush())
            throw EReportError(QString("Не удалось записать страницы отчёта во временный файл %1: %2")
                                   .arg(file->fileName(), file->errorString()));
        return at;
    }

    QByteArray read(qint64 offset, qint64 bytes)
    {
        QByteArray blob;
        // A missing file, a failed seek or a short read all end in the same error.
        if (file && file->seek(offset))
            blob = file->read(bytes);
        if (blob.size() != bytes)
            throw EReportError(QString("Не удалось прочитать страницы отчёта из временного файла: %1")
                                   .arg(file ? file->errorString() : QString()));
        return blob;
    }

    // Encodes into `scratch` (its room kept from page to page): what is kept is copied out
    // at its size.
    QByteArray scratch;

    // The returned reference is to scratch and is overwritten by the next encode, so a caller that
    // keeps the bytes must copy them, as seal does. resize(0) keeps the room already allocated.
    const QByteArray &encode(const TPreparedPage &page)
    {
        QByteArray &out = scratch;
        out.resize(0);
        TWriter w(out);
        // The page setup is written and read back as raw bytes (raw<TReportPage> in decode).
        w.raw(page.page);
        w.raw(quint32(page.objects.size()));
        std::vector<quint32> places;
        for (const TPreparedObject &o : page.objects) {
            const TLines lines = linesOf(o, places);
            // Example: an object with an image, an empty bookmark and a hyperlink gets
            // HasImage|HasLinks, 0x28, and both link strings are written.
            const int flags = (o.clipped ? Clipped : 0) | (o.keepAspect ? KeepAspect : 0) | (o.checked ? Checked : 0) |
                              (o.image.isNull() ? 0 : HasImage) | (o.drawing.isNull() ? 0 : HasDrawing) |
                              (o.bookmark.isEmpty() && o.hyperlink.isEmpty() ? 0 : HasLinks);
            w.raw(quint8(o.kind));
            w.raw(quint8(o.band));
            w.raw(quint8(flags));
            w.raw(quint8(lines));
            // Style, format, pen, corner radius and line height shrink to one look number.
            w.raw(look(TLook{o.style, o.format, o.pen, o.cornerRadius, o.lineHeight}));
            w.raw(o.rect);
            w.string(o.text);
            switch (lines) {
            case TLines::None:
            case TLines::Split:
                break;
            case TLines::Places:
                w.raw(quint32(o.lines.size()));
                // For Places each line is stored as its start and length in the text, not as
                // characters. places has one entry per line because linesOf returned Places.
                for (std::size_t i = 0; i < places.size(); ++i) {
                    w.raw(places[i]);
                    w.raw(quint32(o.lines[qsizetype(i)].size()));
                }
                break;
            case TLines::Own:
                w.raw(quint32(o.lines.size()));
                for (const QString &line : o.lines)
                    w.string(line);
                break;
            }
            value(w, o);
            if (flags & HasImage)
                w.raw(image(o.image));
            if (flags & HasDrawing)
                w.bytes(o.drawing.data(), qsizetype(o.drawing.size()));
            if (flags & HasLinks) {
                w.string(o.bookmark);
                w.string(o.hyperlink);
            }
        }
        return out;
    }

    // The order of the tests matters. An invalid variant gets only its tag; a null one of any type
    // goes through QDataStream, which keeps its nullness; a string equal to the text costs one tag
    // byte. A date is stored as its Julian day.
    static void value(TWriter &w, const TPreparedObject &o)
    {
        const QVariant &v = o.value;
        const int type = v.typeId();
        if (!v.isValid()) {
            w.raw(TValue::Invalid);
        } else if (v.isNull()) {
            other(w, v);
        } else if (type == QMetaType::QString && v.toString() == o.text) {
            w.raw(TValue::SameAsText);
        } else if (type == QMetaType::QString) {
            w.raw(TValue::Text);
            w.string(v.toString());
        } else if (type == QMetaType::LongLong) {
            w.raw(TValue::LongLong);
            w.raw(v.toLongLong());
        } else if (type == QMetaType::Int) {
            w.raw(TValue::Int);
            w.raw(v.toInt());
        } else if (type == QMetaType::Double) {
            w.raw(TValue::Double);
            w.raw(v.toDouble());
        } else if (type == QMetaType::Bool) {
            w.raw(TValue::Bool);
            w.raw(v.toBool());
        } else if (type == QMetaType::QDate) {
            w.raw(TValue::Date);
            w.raw(v.toDate().toJulianDay());
        } else {
            other(w, v);
        }
    }

    static void other(TWriter &w, const QVariant &v)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << v;
        w.raw(TValue::Other);
        w.bytes(bytes.constData(), bytes.size());
    }

    // Reads the fields in exactly the order encode writes them. A look number out of range throws,
    // while a picture number out of range leaves the image null.
    std::unique_ptr<TPreparedPage> decode(const QByteArray &blob) const
    {
        auto page = std::make_unique<TPreparedPage>();
        TReader r(blob.constData(), blob.size());
        page->page = r.raw<TReportPage>();
        const auto count = r.raw<quint32>();
        page->objects.resize(count);
        for (TPreparedObject &o : page->objects) {
            o.kind = TPreparedKind(r.raw<quint8>());
            o.band = TPreparedBand(r.raw<quint8>());
            const auto flags = r.raw<quint8>();
            const auto lines = TLines(r.raw<quint8>());
            const auto look = r.raw<quint32>();
            if (look >= looks.size())
                throw EReportError("Страница отчёта, сохранённая во временном файле, повреждена");
            const TLook &l = looks[look];
            o.style = l.style;
            o.format = l.format;
            o.pen = l.pen;
            o.cornerRadius = l.cornerRadius;
            o.lineHeight = l.lineHeight;
            o.rect = r.raw<QRectF>();
            o.text = r.string();
            o.clipped = flags & Clipped;
            o.keepAspect = flags & KeepAspect;
            o.checked = flags & Checked;
            switch (lines) {
            case TLines::None:
                break;
            case TLines::Split:
                // Split lines are rebuilt from the text alone.
                o.lines = o.text.split(u'\n');
                break;
            case TLines::Places: {
                const auto n = r.raw<quint32>();
                o.lines.reserve(n);
                for (quint32 i = 0; i < n; ++i) {
                    const auto at = r.raw<quint32>();
                    const auto size = r.raw<quint32>();
                    o.lines.append(o.text.mid(at, size));
                }
                break;
            }
            case TLines::Own: {
                const auto n = r.raw<quint32>();
                o.lines.reserve(n);
                for (quint32 i = 0; i < n; ++i)
                    o.lines.append(r.string());
                break;
            }
            }
            switch (r.raw<TValue>()) {
            case TValue::Invalid:
                break;
            case TValue::SameAsText:
                o.value = o.text;
                break;
            case TValue::Text:
                o.value = r.string();
                break;
            case TValue::LongLong:
                o.value = r.raw<qlonglong>();
                break;
            case TValue::Int:
                o.value = r.raw<int>();
                break;
            case TValue::Double:
                o.value = r.raw<double>();
                break;
            case TValue::Bool:
                o.value = r.raw<bool>();
                break;
            case TValue::Date:
                o.value = QDate::fromJulianDay(r.raw<qint64>());
                break;
            case TValue::Other: {
                const QByteArray bytes = r.bytes();
                QDataStream in(bytes);
                in >> o.value;
                break;
            }
            }
            if (flags & HasImage) {
                const auto n = r.raw<quint32>();
                if (n < images.size())
                    o.image = images[n];
            }
            if (flags & HasDrawing) {
                const QByteArray bytes = r.bytes();
                o.drawing.setData(bytes.constData(), uint(bytes.size()));
            }
            if (flags & HasLinks) {
                o.bookmark = r.string();
                o.hyperlink = r.string();
            }
        }
        return page;
    }
};

TPreparedPages::TPreparedPages() = default;

TPreparedPages::TPreparedPages(std::initializer_list<TPreparedPage> pages)
{
    for (const TPreparedPage &page : pages)
        push_back(page);
}

// Open and sealed pages are copied into new objects while blobs, file offsets and the store are
// shared. The read-back cache and holds start empty in the copy.
TPreparedPages::TPreparedPages(const TPreparedPages &other)
    : store_(other.store_), memoryLimit_(other.memoryLimit_), inMemory_(other.inMemory_), open_(other.open_)
{
    slots_.reserve(other.slots_.size());
    for (const Slot &s : other.slots_)
        slots_.push_back(
            {s.page ? std::make_unique<TPreparedPage>(*s.page) : nullptr, s.blob, s.offset, s.bytes, nullptr});
}

TPreparedPages::TPreparedPages(TPreparedPages &&other) noexcept = default;

// Copying into a temporary and moving it in builds the slots once, through the copy constructor.
TPreparedPages &TPreparedPages::operator=(const TPreparedPages &other)
{
    if (this != &other)
        *this = TPreparedPages(other);
    return *this;
}

TPreparedPages &TPreparedPages::operator=(TPreparedPages &&other) noexcept = default;

TPreparedPages::~TPreparedPages() = default;

// Created on first need, and const so that decoding from the const accessors can reach it.
TPreparedPages::Store &TPreparedPages::store() const
{
    if (!store_)
        store_ = std::make_shared<Store>();
    return *store_;
}

// Open pages are returned directly and sealed ones come from the read-back cache. The cache is
// trimmed here as well, because reading open pages adds nothing to it.
const TPreparedPage &TPreparedPages::operator[](std::size_t i) const
{
    const Slot &slot = slots_[i];
    if (slot.page) {
        if (readBack_.size() > std::size_t(kPagesReadBack))
            letGo();
        return *slot.page;
    }
    return readBack(i);
}

// Drops the earliest decoded pages until at most kPagesReadBack remain, unless a hold is alive.
// Page references handed out earlier stay valid only while a hold keeps them.
void TPreparedPages::letGo() const
{
    if (holds_ && *holds_ > 0)
        return;
    while (readBack_.size() > std::size_t(kPagesReadBack)) {
        slots_[readBack_.front()].readBack.reset();
        readBack_.erase(readBack_.begin());
    }
}

// Reopens a sealed page, taking it from the cache or decoding it. Its in-memory blob is freed;
// inMemory_ shrinks only when the blob was in memory, not in the file. The page joins open_, so
// the next push_back or compact seals it with its changes.
TPreparedPage &TPreparedPages::operator[](std::size_t i)
{
    Slot &slot = slots_[i];
    if (slot.page)
        return *slot.page;
    // Taken back as objects: it may change, so it is done again when the next page comes.
    if (slot.readBack) {
        slot.page = std::move(slot.readBack);
        readBack_.erase(std::find(readBack_.begin(), readBack_.end(), i));
    } else {
        slot.page = store().decode(slot.offset >= 0 ? store().read(slot.offset, slot.bytes) : slot.blob);
    }
    if (slot.offset < 0)
        inMemory_ -= slot.blob.size();
    slot.blob = QByteArray();
    slot.offset = -1;
    slot.bytes = 0;
    open_.push_back(i);
    return *slot.page;
}

const TPreparedPage &TPreparedPages::at(std::size_t i) const
{
    if (i >= slots_.size())
        throw std::out_of_range("TPreparedPages::at");
    return (*this)[i];
}

// Each decode goes to the back of readBack_, so letGo drops pages in the order they were decoded,
// not the order they were last used.
const TPreparedPage &TPreparedPages::readBack(std::size_t i) const
{
    const Slot &slot = slots_[i];
    if (slot.readBack)
        return *slot.readBack;
    auto page = store().decode(slot.offset >= 0 ? store().read(slot.offset, slot.bytes) : slot.blob);
    slot.readBack = std::move(page);
    readBack_.push_back(i);
    letGo();
    return *slot.readBack;
}

// Returns a token that counts as a hold until its last copy is released. The deleter holds its own
// share of the counter, so it stays valid even if the token is released after holds_ is replaced.
std::shared_ptr<void> TPreparedPages::holdReadBack() const
{
    if (!holds_)
        holds_ = std::make_shared<int>(0);
    ++*holds_;
    return std::shared_ptr<void>(nullptr, [holds = holds_](void *) { --*holds; });
}

// Goes to the file only when a limit is set and this blob would push the memory total over it.
// Example: with a limit of 1000 and 900 held, a 200-byte blob goes to the file and a 100-byte one
// stays in memory. An in-memory blob is copied out of scratch at its exact size.
void TPreparedPages::seal(std::size_t i)
{
    Slot &slot = slots_[i];
    if (!slot.page)
        return;
    const QByteArray &blob = store().encode(*slot.page);
    if (memoryLimit_ > 0 && inMemory_ + blob.size() > memoryLimit_) {
        slot.offset = store().write(blob);
        slot.bytes = blob.size();
    } else {
        inMemory_ += blob.size();
        slot.blob = QByteArray(blob.constData(), blob.size());
    }
    slot.page.reset();
}

// Seals every open page except the last slot, which stays open so that it may still be changed.
void TPreparedPages::compact()
{
    std::vector<std::size_t> open;
    for (std::size_t i : open_)
        if (i + 1 < slots_.size())
            seal(i);
        else
            open.push_back(i);
    open_ = std::move(open);
}

// Sealing every open page first leaves the new page as the only one open until some page is
// reopened.
void TPreparedPages::push_back(TPreparedPage page)
{
    for (std::size_t i : open_)
        seal(i);
    open_.clear();
    slots_.push_back({std::make_unique<TPreparedPage>(std::move(page)), {}, -1, 0, nullptr});
    open_.push_back(slots_.size() - 1);
}

// The reference stays valid only until the next push_back seals the page.
TPreparedPage &TPreparedPages::emplace_back()
{
    push_back(TPreparedPage());
    return *slots_.back().page;
}

// Gives up this object's share of the store; QTemporaryFile removes the file once no copy shares
// the store.
void TPreparedPages::clear()
{
    slots_.clear();
    open_.clear();
    readBack_.clear();
    inMemory_ = 0;
    store_.reset();
}

// Counts the pages whose bytes are in the temporary file rather than in memory.
int TPreparedPages::spooledPages() const
{
    return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot &s) { return !s.page && s.offset >= 0; }));
}
