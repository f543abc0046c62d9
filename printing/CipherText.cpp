/*
 * Byte conversions used by the cipher code: UTF-16 text to and from little-endian bytes, a Base64
 * decoder that never fails, and a memory wipe that the optimiser keeps.
 */
#include "CipherText.h"

#include <QtEndian>

QByteArray Utf16LeBytes(const QString &text)
{
    // n code units give 2n bytes, and qToLittleEndian fills every one of them, so the buffer may
    // start uninitialised.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

QString FromUtf16LeBytes(const QByteArray &data)
{
    // For example, 5 bytes give 2 code units; the fifth byte is ignored.
    const qsizetype units = data.size() / 2;
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<quint16>(data.constData(), units, text.data());
    return text;
}

namespace {

// Value of one Base64 digit; anything else (including "=") reads as 0.
std::uint32_t Base64Digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return 0;
}

} // namespace

QByteArray Base64DecodeGroups(const QString &text)
{
    const qsizetype groups = text.size() / 4;
    QByteArray bytes;
    bytes.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        const QChar *c = text.constData() + g * 4;
        // Four 6-bit digits make 24 bits. For "TWE=" the digits are 19, 22, 4 and 0, so bits =
        // 0x4D6100; the third character is not "=", so 0x4D and 0x61 are appended; the fourth is
        // "=", so the third byte is skipped.
        const std::uint32_t bits =
            Base64Digit(c[0]) << 18 | Base64Digit(c[1]) << 12 | Base64Digit(c[2]) << 6 | Base64Digit(c[3]);
        bytes.append(static_cast<char>(bits >> 16 & 0xFF));
        if (c[2] == u'=')
            continue;
        bytes.append(static_cast<char>(bits >> 8 & 0xFF));
        if (c[3] == u'=')
            continue;
        bytes.append(static_cast<char>(bits & 0xFF));
    }
    return bytes;
}

void WipeBytes(void *data, std::size_t size, std::uint8_t fill)
{
    // The volatile writes keep the compiler from dropping stores to a buffer that is about to be
    // freed.
    volatile auto *p = static_cast<volatile std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = fill;
}
