#include "ScriptFileText.h"

#include "SharedLines.h"

#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// The first byte from which `data` is no well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or `size` when all of it is; `ascii` tells whether all
// before it is ASCII. Eight bytes at a time while the text is ASCII.
qsizetype firstInvalidUtf8(const unsigned char *data, qsizetype size, bool &ascii)
{
    ascii = true;
    qsizetype i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        ascii = false;
        qsizetype need;
        unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + need >= size)
            return i;
        if (data[i + 1] < lo || data[i + 1] > hi)
            return i;
        for (qsizetype k = 2; k <= need; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                return i;
        i += need + 1;
    }
    return size;
}

// Windows-1251 as the platform's codec maps it, one character per byte.
const std::array<char16_t, 256> &win1251Table()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            QStringDecoder decoder("windows-1251");
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            t[std::size_t(b)] = one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
        }
        return t;
    }();
    return table;
}

#if defined(__SSE2__)
// LFs counted sixteen bytes at a time, per byte lane: a lane's count goes up to 255 before the
// lanes are summed.
class LfCounter {
public:
    void add(__m128i bytes)
    {
        lanes_ = _mm_sub_epi8(lanes_, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        if (++blocks_ == 255)
            flush();
    }
    qsizetype total()
    {
        flush();
        return qsizetype(_mm_cvtsi128_si64(sums_) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums_, sums_)));
    }

private:
    void flush()
    {
        sums_ = _mm_add_epi64(sums_, _mm_sad_epu8(lanes_, _mm_setzero_si128()));
        lanes_ = _mm_setzero_si128();
        blocks_ = 0;
    }
    __m128i lanes_ = _mm_setzero_si128();
    __m128i sums_ = _mm_setzero_si128();
    int blocks_ = 0;
};
#endif

// How many lines forEachLine finds: one more than the LFs, at most.
qsizetype lineCount(const char *data, qsizetype size)
{
    qsizetype count = 1;
    qsizetype i = 0;
#if defined(__SSE2__)
    LfCounter lfs;
    for (; i + 16 <= size; i += 16)
        lfs.add(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
    count += lfs.total();
#endif
    for (; i < size; ++i)
        count += data[i] == '\n';
    return count;
}

// Calls line(begin, end) for every line of the bytes, ends without LF and CR.
template <typename OnLine> void forEachLine(const char *data, qsizetype size, OnLine &&line)
{
    const char *p = data;
    const char *end = data + size;
    for (;;) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        const char *stop = lf ? lf : end;
        // A final LF ends the last line; nothing follows it (an empty text still has a line).
        const char *cut = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
        if (!lf) {
            if (p != end || p == data)
                line(p, cut);
            return;
        }
        line(p, cut);
        p = lf + 1;
    }
}

// The lines share one buffer (see SharedLines): a line's LF, or the CR before it, becomes the
// NUL after it; the last line ends at the buffer's own terminator.
QStringList utf8Lines(const char *data, qsizetype size, bool ascii)
{
    if (ascii) {
        // One character per byte: every line stands where its bytes stand.
        SharedLines lines(QString::fromLatin1(data, size));
        lines.reserve(lineCount(data, size));
        forEachLine(data, size, [&](const char *b, const char *e) { lines.add(b - data, e - b); });
        return std::move(lines).take();
    }
    // Never more characters than bytes: each line fits in its bytes' room, the NUL in its LF's.
    SharedLines lines(QString(size, Qt::Uninitialized));
    lines.reserve(lineCount(data, size));
    // Each line on its own: a byte order mark further on is text, as in one decoding of the whole.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    qsizetype at = 0;
    forEachLine(data, size, [&](const char *b, const char *e) {
        QChar *start = reinterpret_cast<QChar *>(lines.chars() + at);
        const qsizetype length = decoder.appendToBuffer(start, QByteArrayView(b, e - b)) - start;
        lines.add(at, length);
        at += length + 1;
    });
    return std::move(lines).take();
}

QStringList win1251Lines(const char *data, qsizetype size)
{
    const std::array<char16_t, 256> &table = win1251Table();
    SharedLines lines(QString(size, Qt::Uninitialized));
    // The line count comes with the decoding: the list is sized without a pass of its own.
    char16_t *out = lines.chars();
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    qsizetype breaks = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each widened as it stands (the code page's lower half is ASCII),
    // then only the bytes above 0x7F looked up in the table.
    const __m128i zero = _mm_setzero_si128();
    LfCounter lfs;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        lfs.add(v);
        for (unsigned high = unsigned(_mm_movemask_epi8(v)); high != 0; high &= high - 1) {
            const qsizetype k = i + std::countr_zero(high);
            out[k] = table[in[k]];
        }
    }
    breaks = lfs.total();
#endif
    for (; i < size; ++i) {
        out[i] = table[in[i]];
        breaks += in[i] == '\n';
    }
    lines.reserve(breaks + 1);
    forEachLine(data, size, [&](const char *b, const char *e) { lines.add(b - data, e - b); });
    return std::move(lines).take();
}

// The platform's decoder over the whole text, and its verdict: the reading for the rare texts
// where a strict check alone does not settle it (an incomplete sequence at the very end).
QStringList decodedWhole(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QStringDecoder("windows-1251").decode(bytes);
    QStringList lines = text.split('\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

QStringList ScriptFileLines(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    bool ascii = true;
    const qsizetype bad = firstInvalidUtf8(data, size, ascii);
    if (bad == size) {
        const qsizetype bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        return utf8Lines(bytes.constData() + bom, size - bom, ascii);
    }
    // Everything before `bad` is whole characters, so the platform's decoder starts there
    // afresh: an error within the next few bytes is an error of the whole text.
    QStringDecoder probe(QStringDecoder::Utf8);
    const QString probed = probe.decode(QByteArrayView(bytes).sliced(bad, std::min<qsizetype>(8, size - bad)));
    if (probe.hasError())
        return win1251Lines(bytes.constData(), size);
    return decodedWhole(bytes);
}
