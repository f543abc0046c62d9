/*
 * Checks TSha256 against the published example digests, both for whole messages and for a million
 * bytes fed in pieces. It checks that UpdateStr hashes the same bytes as its
 * two-bytes-per-code-unit form of the text. It also checks the object's life: Init must come
 * before Update, UpdateStr and Final, and Final or Burn leaves the object uninitialised. The
 * helpers finish a hash into 32 bytes and render them with ToHex, whose output is compared with
 * upper-case expected strings.
 */
#include "CipherTestSupport.h"
#include "TSha256.h"

#include <array>

namespace {

std::string DigestOf(TSha256 &hash)
{
    std::array<std::uint8_t, 32> digest{};
    // Final writes the 32-byte digest and, as a test below shows, leaves the object uninitialised.
    hash.Final(digest.data());
    return ToHex(digest.data(), digest.size());
}

std::string Sha256OfBytes(const QByteArray &message)
{
    TSha256 hash;
    hash.Init();
    hash.Update(message.constData(), static_cast<std::size_t>(message.size()));
    return DigestOf(hash);
}

} // namespace

TEST(Sha256, DigestsOfTheStandardsExamplesMatchThePublishedValues)
{
    struct Case {
        const char *name;
        QByteArray message;
        const char *digest;
    };
    const Case cases[] = {
        {"empty message", "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"one block: abc", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"two blocks: 448-bit message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"896-bit message",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sha256OfBytes(c.message), c.digest);
    }
}

TEST(Sha256, AMillionLettersFedInChunksGiveThePublishedDigest)
{
    // 1000 bytes is 15 blocks of 64 bytes with 40 left over, so every call after the first starts
    // on a partial block left by the one before.
    const QByteArray chunk(1000, 'a');
    TSha256 hash;
    hash.Init();
    for (int i = 0; i < 1000; ++i)
        hash.Update(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    EXPECT_EQ(DigestOf(hash), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

TEST(Sha256, UpdateStrFeedsTwoLittleEndianBytesPerCodeUnit)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray bytes;
        const char *digest;
    };
    const Case cases[] = {
        {"the exchange pass phrase is 20 bytes", QStringLiteral("QuillBanjo"),
         Hex("5100750069006C006C00420061006E006A006F00"),
         "6B1DBCEE63C8ED06224198EB1914F1843491A3BE6843A6014A66B9D16AD5DEFB"},
        {"Cyrillic letters keep their high bytes", QStringLiteral("Привет"), Hex("1F0440043804320435044204"),
         "AEBA95E84775FD0BB4A550413A27D9E9191A0CA43B0B61B4CEB522C5374CD26F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSha256 hash;
        hash.Init();
        hash.UpdateStr(c.text);
        EXPECT_EQ(DigestOf(hash), c.digest);
        // Hashing the expected bytes directly must give the same digest, which ties UpdateStr to
        // that byte form.
        EXPECT_EQ(Sha256OfBytes(c.bytes), c.digest);
    }
}

TEST(Sha256, FinalWipesTheObjectSoItMustBeInitialisedAgain)
{
    TSha256 hash;
    hash.Init();
    hash.UpdateStr(QStringLiteral("left over"));
    // The digest is discarded; only the effect of Final on the object is checked.
    DigestOf(hash);
    EXPECT_FALSE(hash.Initialized());
    EXPECT_EQ(CipherErrorOf([&] { hash.Update("abc", 3); }), "Hash not initialized");

    hash.Init();
    hash.Update("abc", 3);
    EXPECT_EQ(DigestOf(hash), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(Sha256, FeedingOrFinishingAHashThatIsNotInitialisedIsRefused)
{
    std::array<std::uint8_t, 32> digest{};
    TSha256 fresh;
    EXPECT_EQ(CipherErrorOf([&] { fresh.Update("abc", 3); }), "Hash not initialized");
    // Even an empty text is refused, so the check comes before there is anything to feed.
    EXPECT_EQ(CipherErrorOf([&] { fresh.UpdateStr(QString()); }), "Hash not initialized");
    EXPECT_EQ(CipherErrorOf([&] { fresh.Final(digest.data()); }), "Hash not initialized");

    TSha256 burnt;
    burnt.Init();
    // Burn after Init leaves the object uninitialised, just as Final does.
    burnt.Burn();
    EXPECT_FALSE(burnt.Initialized());
    EXPECT_EQ(CipherErrorOf([&] { burnt.Final(digest.data()); }), "Hash not initialized");
}
