/*
 * Checks the cipher that print-form exchange files use for their enciphered fields. It compares
 * EncryptExchangeField and DecryptExchangeField with fixed cipher texts, checks the Base64 shape
 * of their output, runs round trips over awkward texts and checks how Base64DecodeGroups reads
 * groups of four. It then keys TBlowfish objects directly to check how the register carries on
 * between calls and how InitStr turns a hash digest into a key. Two local hash classes give
 * InitStr a known digest or a failing Init, so the key cut and the error mapping are tested
 * without SHA-256.
 */
#include "CipherTestSupport.h"
#include "CipherText.h"
#include "ExchangeFieldCipher.h"
#include "TBlowfish.h"
#include "TSha256.h"

#include <QRegularExpression>

#include <array>
#include <stdexcept>

namespace {

// Cipher texts computed outside this program (OpenSSL's Blowfish with the SHA-256 key of the
// pass phrase's UTF-16LE bytes, 8-bit cipher feedback, standard Base64).
struct KnownCipherText {
    // Label passed to SCOPED_TRACE so a failing entry names itself.
    const char *name;
    QString text;
    QString cipherText;
};

// The test below checks each entry in both directions; the empty text must give an empty cipher
// text and back.
const KnownCipherText KnownCipherTexts[] = {
    {"empty text", QString(), QString()},
    {"one code unit", QStringLiteral("a"), QStringLiteral("GV0=")},
    {"two code units", QStringLiteral("ab"), QStringLiteral("GV1VOw==")},
    {"three code units", QStringLiteral("abc"), QStringLiteral("GV1VO1dH")},
    {"SQL with a Windows line break", QStringLiteral("select * from bd_face\r\nwhere 1=1"),
     QStringLiteral("Cx2Bnsz5oKiLLERtqCezp3iSsSXyoBP18+0FdQkAuLo5BPOLe4VrFc9HUNoNLwYluCWcF0baG7UPYfMNyVm8rQ==")},
    {"Cyrillic text", QStringLiteral("Печать счёта"), QStringLiteral("ZxB4CpTRzk8jtRh4mF9Z8kHlyFkIxS6u")},
    {"a character outside the BMP is two code units", QString::fromUcs4(U"\U0001F600"), QStringLiteral("RQPqtg==")},
    {"leading and trailing blanks and a line break", QStringLiteral("  x \n"), QStringLiteral("WHutXOD2iapMYQ==")},
};

// Decodes with Qt's own Base64 reader, not Base64DecodeGroups, so byte comparisons do not depend
// on the code under test; toLatin1 is enough because valid Base64 is ASCII.
QByteArray CipherBytes(const QString &cipherText)
{
    return QByteArray::fromBase64(cipherText.toLatin1());
}

// A hash class for the key set-up: Final writes the bytes 0, 1, 2, ... of a Bits-bit digest.
template <int Bits> class TPatternHash final : public THashBase {
public:
    // Bits counts digest bits: TPatternHash<512> writes 64 bytes, TPatternHash<64> writes 8 and
    // TPatternHash<0> writes none.
    static constexpr int GetHashSize() { return Bits; }
    void Init() override { fInitialized = true; }
    // The data is ignored, so the digest is the same pattern whatever the pass phrase; only the
    // Init-before-Update order is checked.
    void Update(const void *, std::size_t) override { RequireInitialized(); }
    void Final(void *Digest) override
    {
        RequireInitialized();
        // For Bits = 512 this writes the bytes 0 to 63, the same as the pattern array in the
        // key-cut test.
        for (int i = 0; i < Bits / 8; ++i)
            static_cast<std::uint8_t *>(Digest)[i] = static_cast<std::uint8_t>(i);
        // Burn clears fInitialized, so another digest needs a fresh Init.
        Burn();
    }
    void Burn() override { fInitialized = false; }
    int HashSize() const override { return Bits; }
};

// Init throws std::runtime_error rather than an ECipherError, so the failure test can check that
// InitStr maps any exception to its own error.
class TFailingHash final : public THashBase {
public:
    static constexpr int GetHashSize() { return 256; }
    void Init() override { throw std::runtime_error("out of memory"); }
    void Update(const void *, std::size_t) override {}
    void Final(void *) override {}
    void Burn() override {}
    int HashSize() const override { return 256; }
};

} // namespace

// The IV is checked against a fixed value and against a cipher keyed directly with the same digest
// and a null IV, so InitStr and Init give the same starting register.
TEST(ExchangeFieldCipher, TheKeyIsTheSha256OfThePassPhraseAndTheRegisterStartsAtItsZeroBlock)
{
    TBlowfish cipher;
    cipher.InitStr<TSha256>(QStringLiteral("QuillBanjo"));
    EXPECT_TRUE(cipher.Initialized());
    EXPECT_EQ(ToHex(cipher.GetIV().data(), 8), "A5646BAF87DDDD9B");

    // The SHA-256 digest of the pass phrase; 116 passes its size in bits, 256, not bytes.
    const QByteArray digest = Hex("6B1DBCEE63C8ED06224198EB1914F1843491A3BE6843A6014A66B9D16AD5DEFB");
    TBlowfish direct;
    direct.Init(digest.constData(), 256, nullptr);
    EXPECT_EQ(direct.GetIV(), cipher.GetIV());
    // Right after keying, the running register equals the IV.
    EXPECT_EQ(cipher.GetCV(), cipher.GetIV());
}

TEST(ExchangeFieldCipher, TextsEncipherToTheIndependentlyComputedCipherTexts)
{
    for (const KnownCipherText &c : KnownCipherTexts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncryptExchangeField(c.text), c.cipherText);
        EXPECT_EQ(DecryptExchangeField(c.cipherText), c.text);
    }
}

TEST(ExchangeFieldCipher, CipherTextsArePaddedBase64OfTwoBytesPerCodeUnit)
{
    // Any number of full groups, then optionally one group ending in "==" or "=".
    const QRegularExpression base64(QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    for (const int n : {1, 2, 3, 4, 5, 6, 7, 100, 1001}) {
        SCOPED_TRACE(std::to_string(n) + " code units");
        const QString cipherText = EncryptExchangeField(QString(n, u'ж'));
        // Each code unit enciphers to two bytes, and Base64 gives 4 characters per started 3
        // bytes. For n = 5, the 10 bytes give 4 * ((10 + 2) / 3) = 16 characters.
        EXPECT_EQ(cipherText.size(), 4 * ((2 * n + 2) / 3));
        EXPECT_TRUE(base64.match(cipherText).hasMatch()) << cipherText.toStdString();
        // For n = 1, the 2 bytes leave 2 % 3 = 2, so one '=' (as in "GV0="); for n = 2, the 4
        // bytes leave 1, so two; for n = 3 there is none.
        const int padding = (2 * n) % 3 == 0 ? 0 : 3 - (2 * n) % 3;
        EXPECT_EQ(cipherText.right(2).count(u'='), padding);
    }
}

// Includes every one of the 65536 code units, lone surrogates among them, so the cipher must carry
// raw UTF-16 units through without any conversion that could change invalid text.
TEST(ExchangeFieldCipher, DecipheringReturnsEveryTextExactly)
{
    QString everyCodeUnit;
    for (int u = 0; u <= 0xFFFF; ++u)
        everyCodeUnit.append(QChar(static_cast<char16_t>(u)));
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"blanks and line breaks around the text", QStringLiteral("  \r\n\tselect 1 from rdb$database;\n\n  ")},
        {"only blanks", QStringLiteral("   ")},
        {"only line breaks", QStringLiteral("\r\n\r\n")},
        {"a zero character in the middle", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {"characters outside the BMP", QString::fromUcs4(U"𝄞 and 😀")},
        {"an unpaired surrogate", QString(QChar(u'x')) + QChar(char16_t(0xD800))},
        {"every UTF-16 code unit", everyCodeUnit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecryptExchangeField(EncryptExchangeField(c.text)), c.text);
    }
}

// A tail of one to three characters after the last full group of four is dropped, whether it looks
// like Base64, padding or a line break; on its own it decodes to the empty text.
TEST(ExchangeFieldCipher, OneToThreeCharactersAfterTheLastGroupAreIgnored)
{
    const QString cipherText = EncryptExchangeField(QStringLiteral("abc"));
    for (const QString &tail : {QStringLiteral("G"), QStringLiteral("GV"), QStringLiteral("GV0"), QStringLiteral("==="),
                                QStringLiteral("\r\n")}) {
        SCOPED_TRACE(tail.toStdString());
        EXPECT_EQ(DecryptExchangeField(cipherText + tail), QStringLiteral("abc"));
        EXPECT_EQ(DecryptExchangeField(tail), QString());
    }
}

// Each field starts again from the IV, so encrypting or decrypting other values in between does
// not change a text's cipher text.
TEST(ExchangeFieldCipher, AGivenTextGivesTheSameCipherTextInEveryField)
{
    const QString text = QStringLiteral("select * from bd_smart_print");
    const QString first = EncryptExchangeField(text);
    EncryptExchangeField(QStringLiteral("another field in between"));
    DecryptExchangeField(QStringLiteral("GV1VO1dH"));
    EXPECT_EQ(EncryptExchangeField(text), first);

    // Texts sharing their first k code units share their first 2k cipher bytes, and no more.
    const QByteArray a = CipherBytes(EncryptExchangeField(QStringLiteral("select a")));
    const QByteArray b = CipherBytes(EncryptExchangeField(QStringLiteral("select b")));
    // "select a" and "select b" share 7 code units, so with byte-wise feedback their first 14
    // cipher bytes match and byte 14 onward differ.
    EXPECT_EQ(a.left(14), b.left(14));
    EXPECT_NE(a.mid(14), b.mid(14));
}

// Decoded bytes are taken in pairs; a last byte without a partner is dropped instead of giving
// half a code unit.
TEST(ExchangeFieldCipher, AnOddDecodedByteIsDroppedBeforeDeciphering)
{
    // "GV1V" holds the first three cipher bytes of "ab": one whole code unit.
    EXPECT_EQ(DecryptExchangeField(QStringLiteral("GV1V")), QStringLiteral("a"));
    EXPECT_EQ(DecryptExchangeField(QStringLiteral("GV1VOw==")), QStringLiteral("ab"));
}

TEST(ExchangeFieldCipher, ValuesThatAreNoCipherTextDecipherWithoutFailing)
{
    struct Case {
        const char *name;
        QString value;
        qsizetype codeUnits;
    };
    const Case cases[] = {
        {"punctuation only", QStringLiteral("!!!!????"), 3},
        {"padding only", QStringLiteral("========"), 1},
        {"padding in the first two places", QStringLiteral("==AB"), 1},
        {"padded groups in a row", QStringLiteral("GV0=GV0=GV0="), 3},
        {"Cyrillic letters", QStringLiteral("жжжжжжжж"), 3},
        {"characters outside the BMP", QString::fromUcs4(U"😀😀😀😀"), 3},
        {"Base64 with a line break", QStringLiteral("GV1V\r\nO1dH"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        EXPECT_NO_THROW(text = DecryptExchangeField(c.value));
        EXPECT_EQ(text.size(), c.codeUnits);
    }
}

// Padding in third place gives one byte whatever the fourth character is, while padding only in
// fourth place gives two. Decoding goes on after a padded group.
TEST(ExchangeFieldCipher, Base64IsDecodedInWholeGroupsOfFour)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QString(), QByteArray()},
        {"shorter than a group", QStringLiteral("QUJ"), QByteArray()},
        {"one full group", QStringLiteral("QUJD"), "ABC"},
        {"third character padding gives one byte", QStringLiteral("QQ=x"), "A"},
        {"fourth character padding gives two bytes", QStringLiteral("QUI="), "AB"},
        {"decoding goes on after a padded group", QStringLiteral("QQ==QkM="), "ABC"},
        {"a tail of three characters is ignored", QStringLiteral("QUJDRE="), "ABC"},
        {"every digit of the alphabet",
         QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v"
                        "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f"
                        "YGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn8="),
         QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B"
                             "2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F50515253545556"
                             "5758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F")},
        {"characters outside the alphabet count as zero digits", QStringLiteral("Q*JD"), Hex("400243")},
        {"a non-Latin character is not read by its low byte", QString(QChar(char16_t(0x0141))) + QStringLiteral("UJD"),
         Hex("014243")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(Base64DecodeGroups(c.text)), ToHex(c.bytes));
    }
}

// A keyed TBlowfish keeps its register between EncryptString or DecryptString calls, so
// enciphering "ab" then "cd" gives the bytes of "abcd"; only Reset returns it to the IV.
TEST(ExchangeFieldCipher, AKeyedObjectContinuesFromTheRegisterUntilReset)
{
    TBlowfish cipher;
    cipher.InitStr<TSha256>(QStringLiteral("QuillBanjo"));
    const QByteArray first = CipherBytes(cipher.EncryptString(QStringLiteral("ab")));
    const QByteArray second = CipherBytes(cipher.EncryptString(QStringLiteral("cd")));
    // The pieces are compared as decoded bytes, because concatenated Base64 strings differ from
    // the Base64 of the concatenated bytes.
    EXPECT_EQ(first + second, CipherBytes(EncryptExchangeField(QStringLiteral("abcd"))));

    cipher.Reset();
    EXPECT_EQ(cipher.EncryptString(QStringLiteral("ab")), EncryptExchangeField(QStringLiteral("ab")));

    cipher.Reset();
    EXPECT_EQ(cipher.DecryptString(QString::fromLatin1(first.toBase64())), QStringLiteral("ab"));
    EXPECT_EQ(cipher.DecryptString(QString::fromLatin1(second.toBase64())), QStringLiteral("cd"));

    // An odd last decoded byte is not deciphered, so it leaves the register alone.
    cipher.Reset();
    cipher.EncryptString(QStringLiteral("a"));
    const TBlockCipher64::TBlock afterOneCodeUnit = cipher.GetCV();
    cipher.Reset();
    cipher.DecryptString(QStringLiteral("GV1V"));
    EXPECT_EQ(cipher.GetCV(), afterOneCodeUnit);
}

// InitStr keys with at most 448 bits of the digest, the largest Blowfish key: a 512-bit digest
// gives the same IV as its first 56 bytes, and a 64-bit digest is used whole.
TEST(ExchangeFieldCipher, TheKeyIsTheDigestCutToTheCiphersMaximumKeySize)
{
    std::array<std::uint8_t, 64> pattern{};
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i);

    TBlowfish fromLongDigest;
    fromLongDigest.InitStr<TPatternHash<512>>(QStringLiteral("any"));
    TBlowfish cut;
    cut.Init(pattern.data(), 448, nullptr);
    EXPECT_EQ(fromLongDigest.GetIV(), cut.GetIV());

    TBlowfish fromShortDigest;
    fromShortDigest.InitStr<TPatternHash<64>>(QStringLiteral("any"));
    TBlowfish whole;
    whole.Init(pattern.data(), 64, nullptr);
    EXPECT_EQ(fromShortDigest.GetIV(), whole.GetIV());
}

// A throwing hash and a zero-bit digest both end in an ECipherError with the memory message. A
// cipher keyed successfully beforehand (313) is left uninitialized.
TEST(ExchangeFieldCipher, AnyFailureOfTheKeySetUpIsReportedAsAMemoryError)
{
    struct Case {
        const char *name;
        std::function<void(TBlowfish &)> keySetUp;
    };
    const Case cases[] = {
        {"the hash fails", [](TBlowfish &c) { c.InitStr<TFailingHash>(QStringLiteral("QuillBanjo")); }},
        {"the digest is too short for a key",
         [](TBlowfish &c) { c.InitStr<TPatternHash<0>>(QStringLiteral("QuillBanjo")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBlowfish cipher;
        cipher.InitStr<TSha256>(QStringLiteral("QuillBanjo"));
        // CipherErrorOf returns "" when nothing is thrown, so a missing error shows as a mismatch.
        EXPECT_EQ(CipherErrorOf([&] { c.keySetUp(cipher); }), "Unable to allocate sufficient memory for hash digest");
        EXPECT_FALSE(cipher.Initialized());
    }
}
