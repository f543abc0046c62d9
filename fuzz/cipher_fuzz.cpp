// libFuzzer target: deciphering an exchange-file field must never fail or read out of bounds,
// whatever the file holds in place of a cipher text.
//
// The first input byte chooses how the rest becomes text: even, one character per byte (how a
// damaged or hand-edited file usually looks); odd, UTF-16LE code units (characters outside
// Latin-1, lone surrogates).

#include "CipherText.h"
#include "TBlowfish.h"
#include "TSha256.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString TextOf(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    if (data[0] % 2 == 0)
        return QString::fromLatin1(rest, restSize);
    return FromUtf16LeBytes(QByteArray(rest, restSize));
}

// Bytes the whole-group decoder must produce for text: 3 per group of four, less one for a
// fourth-place "=", less two for a third-place "=".
qsizetype DecodedSize(const QString &text)
{
    qsizetype bytes = 0;
    for (qsizetype g = 0; g + 4 <= text.size(); g += 4)
        bytes += text[g + 2] == u'=' ? 1 : text[g + 3] == u'=' ? 2 : 3;
    return bytes;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString value = TextOf(data, size);

    TBlowfish cipher;
    cipher.InitStr<TSha256>(QStringLiteral("QuillBanjo"));
    const QString text = cipher.DecryptString(value);
    Check(text.size() == DecodedSize(value) / 2);

    // Whatever came out enciphers back to a cipher text that deciphers to it exactly.
    cipher.Reset();
    const QString cipherText = cipher.EncryptString(text);
    Check(cipherText.size() == (text.size() * 2 + 2) / 3 * 4);
    cipher.Reset();
    Check(cipher.DecryptString(cipherText) == text);
    cipher.Burn();
    return 0;
}
