/*
 * A 64-bit block cipher driven in 8-bit cipher feedback, keyed either directly or from a hash of a
 * pass phrase, with whole strings turned into Base64 text of their enciphered UTF-16LE bytes. The
 * register CV carries over between calls: two EncryptString calls in a row continue one stream, so
 * Reset is needed to start again from IV. Burn wipes IV and CV and marks the object unkeyed.
 */
#include "TBlockCipher.h"

#include "CipherText.h"
#include "ECipherError.h"

#include <algorithm>
#include <vector>

void TCipherBase::InitStrWith(const QString &Key, int hashSize, THashFactory createHash)
{
    if (fInitialized)
        Burn();
    std::vector<std::uint8_t> digest;
    try {
        // hashSize is in bits, so a 256-bit hash gives 32 digest bytes.
        digest.resize(static_cast<std::size_t>(hashSize / 8));
        {
            const std::unique_ptr<THashBase> hash = createHash();
            hash->Init();
            hash->UpdateStr(Key);
            hash->Final(digest.data());
        }
        // The key is the shorter of the two. If the cipher took at most 128 bits, only the first
        // 16 of 32 digest bytes would be used.
        Init(digest.data(), std::min(GetMaxKeySize(), hashSize), nullptr);
    } catch (...) {
        // The digest is the key: it is wiped on failure as well as on success.
        WipeBytes(digest.data(), digest.size(), 0xFF);
        throw ECipherError("Unable to allocate sufficient memory for hash digest");
    }
    WipeBytes(digest.data(), digest.size(), 0xFF);
}

void TCipherBase::RequireInitialized() const
{
    if (!fInitialized)
        throw ECipherError("Cipher not initialized");
}

QString TBlockCipher::EncryptString(const QString &Str)
{
    QByteArray bytes = Utf16LeBytes(Str);
    // Enciphered in place; every character gives two bytes, so "ab" is four bytes.
    EncryptCFB8bit(bytes.constData(), bytes.data(), static_cast<std::size_t>(bytes.size()));
    return QString::fromLatin1(bytes.toBase64());
}

QString TBlockCipher::DecryptString(const QString &Str)
{
    QByteArray bytes = Base64DecodeGroups(Str);
    // Only whole code units are deciphered: an odd last byte does not advance the register.
    bytes.truncate(bytes.size() / 2 * 2);
    DecryptCFB8bit(bytes.constData(), bytes.data(), static_cast<std::size_t>(bytes.size()));
    return FromUtf16LeBytes(bytes);
}

TBlockCipher64::TBlockCipher64()
{
    // An unkeyed object holds the same 0xFF pattern that Burn leaves.
    IV.fill(0xFF);
    CV.fill(0xFF);
}

void TBlockCipher64::Init(const void *Key, int Size, const void *InitVector)
{
    if (fInitialized)
        Burn();
    // A size under 8 bits would leave the key schedule without a single key byte.
    if (Size < 8 || Size % 4 != 0 || Size > GetMaxKeySize())
        throw ECipherError("Invalid key size");
    // Set before the key schedule and the IV encryption, so both run on an object already counted
    // as keyed.
    fInitialized = true;
    InitKey(static_cast<const std::uint8_t *>(Key), static_cast<std::size_t>(Size / 8));
    if (InitVector) {
        std::copy_n(static_cast<const std::uint8_t *>(InitVector), BlockBytes, IV.begin());
    } else {
        IV.fill(0);
        EncryptBlock(IV.data(), IV.data());
    }
    // The register starts from the new IV, so encryption under a new key never continues an old
    // stream.
    Reset();
}

void TBlockCipher64::Burn()
{
    WipeBytes(IV.data(), IV.size(), 0xFF);
    WipeBytes(CV.data(), CV.size(), 0xFF);
    fInitialized = false;
}

void TBlockCipher64::Reset()
{
    RequireInitialized();
    CV = IV;
}

std::uint8_t TBlockCipher64::FeedbackByte()
{
    TBlock out;
    EncryptBlock(CV.data(), out.data());
    const std::uint8_t first = out[0];
    // Only the first byte of the keystream block is used; the rest is wiped.
    WipeBytes(out.data(), out.size(), 0);
    return first;
}

void TBlockCipher64::Shift(std::uint8_t cipherByte)
{
    std::copy(CV.begin() + 1, CV.end(), CV.begin());
    CV.back() = cipherByte;
}

void TBlockCipher64::EncryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size)
{
    RequireInitialized();
    const auto *in = static_cast<const std::uint8_t *>(Indata);
    auto *out = static_cast<std::uint8_t *>(Outdata);
    for (std::size_t i = 0; i < Size; ++i) {
        const auto c = static_cast<std::uint8_t>(in[i] ^ FeedbackByte());
        // Encryption shifts in the byte it produced and decryption the byte it read, so both
        // registers take the same cipher bytes and stay in step. Reading in[i] before writing
        // out[i] lets the two buffers be one.
        Shift(c);
        out[i] = c;
    }
}

void TBlockCipher64::DecryptCFB8bit(const void *Indata, void *Outdata, std::size_t Size)
{
    RequireInitialized();
    const auto *in = static_cast<const std::uint8_t *>(Indata);
    auto *out = static_cast<std::uint8_t *>(Outdata);
    for (std::size_t i = 0; i < Size; ++i) {
        const std::uint8_t c = in[i];
        const auto p = static_cast<std::uint8_t>(c ^ FeedbackByte());
        Shift(c);
        out[i] = p;
    }
}
