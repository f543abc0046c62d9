/*
 * Tests for TBlowfish: single ECB blocks against fixed vectors, the key schedule for key lengths
 * of one to twenty-four bytes, and the rules for accepted key sizes. They also check the initial
 * value register set by Init, CFB8 encryption across several calls and in place, and the refusal
 * and wiped state of objects that have no key. EncryptBlock and Block turn the cipher's input and
 * registers into QByteArray values, so results can be compared as hex.
 */
#include "CipherTestSupport.h"
#include "TBlowfish.h"

namespace {

QByteArray EncryptBlock(const QByteArray &key, const QByteArray &plain)
{
    TBlowfish cipher;
    // Init takes the key size in bits, so a byte count is multiplied by 8; a null initial value
    // lets the cipher derive its own.
    cipher.Init(key.constData(), static_cast<int>(key.size() * 8), nullptr);
    QByteArray out(8, '\0');
    cipher.EncryptECB(plain.constData(), out.data());
    return out;
}

// Copies a register into a byte array so it can be compared with other registers or with hex.
QByteArray Block(const TBlockCipher64::TBlock &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.data()), static_cast<qsizetype>(block.size()));
}

// A new object and a burnt one hold this in both registers.
const QByteArray AllFF = Hex("FFFFFFFFFFFFFFFF");

} // namespace

TEST(Blowfish, EnciphersSchneiersEcbVectors)
{
    struct Case {
        const char *key;
        const char *plain;
        const char *cipher;
    };
    // Each row is key, plain block and expected cipher block, all as 64-bit hex.
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key + ", plain text " + c.plain);
        EXPECT_EQ(ToHex(EncryptBlock(Hex(c.key), Hex(c.plain))), c.cipher);
    }
}

TEST(Blowfish, KeysOfOneToTwentyFourBytesFollowTheStandardKeySchedule)
{
    const QByteArray key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const char *expected[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
        "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
        "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
        "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    // Each pass keys the cipher with the first bytes bytes of the same 24-byte key, so each
    // schedule length is tested on its own with one plain block.
    for (int bytes = 1; bytes <= 24; ++bytes) {
        SCOPED_TRACE(std::to_string(bytes) + "-byte key");
        EXPECT_EQ(ToHex(EncryptBlock(key.left(bytes), Hex("FEDCBA9876543210"))), expected[bytes - 1]);
    }
}

TEST(Blowfish, InitRefusesKeySizesTheCipherCannotTake)
{
    const QByteArray key(64, '\x5A');
    struct Case {
        const char *name;
        int bits;
        bool accepted;
    };
    // A size is accepted only when it is positive, a multiple of four, at least one whole byte and
    // at most 448 bits. For example, 4 bits is 0 whole bytes and is refused, while 12 bits is 1
    // byte and is accepted.
    const Case cases[] = {
        {"zero bits", 0, false},
        {"negative size", -8, false},
        {"not a multiple of four", 30, false},
        {"four bits leave no whole key byte", 4, false},
        {"above the 448-bit maximum", 452, false},
        {"one byte", 8, true},
        {"twelve bits use one key byte", 12, true},
        {"the 256-bit key of the exchange file", 256, true},
        {"the 448-bit maximum", 448, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBlowfish cipher;
        const std::string error = CipherErrorOf([&] { cipher.Init(key.constData(), c.bits, nullptr); });
        EXPECT_EQ(error, c.accepted ? "" : "Invalid key size");
        EXPECT_EQ(cipher.Initialized(), c.accepted);
    }
    EXPECT_EQ(TBlowfish().GetMaxKeySize(), 448);
}

TEST(Blowfish, TwelveBitKeysAreKeyedByTheirFirstByteOnly)
{
    const QByteArray key = Hex("F0E1");
    TBlowfish twelve;
    twelve.Init(key.constData(), 12, nullptr);
    TBlowfish eight;
    eight.Init(key.constData(), 8, nullptr);
    // The IV derived from the key shows that 12 bits and 8 bits key the cipher the same way.
    EXPECT_EQ(Block(twelve.GetIV()), Block(eight.GetIV()));
}

TEST(Blowfish, WithoutAnInitialValueTheRegisterStartsAtTheEncipheredZeroBlock)
{
    const QByteArray key = Hex("0123456789ABCDEF");
    TBlowfish cipher;
    cipher.Init(key.constData(), 64, nullptr);
    // This matches the ECB vector for the same key on a zero block, which shows that a null
    // initial value means the zero block enciphered under the key.
    EXPECT_EQ(ToHex(Block(cipher.GetIV())), "245946885754369A");
    // After Init the running register starts equal to the initial value.
    EXPECT_EQ(Block(cipher.GetCV()), Block(cipher.GetIV()));

    const QByteArray given = Hex("0011223344556677");
    // A given initial value is used exactly as given.
    cipher.Init(key.constData(), 64, given.constData());
    EXPECT_EQ(Block(cipher.GetIV()), given);
    EXPECT_EQ(Block(cipher.GetCV()), given);
}

TEST(Blowfish, Cfb8MatchesAnIndependentlyComputedCipherText)
{
    const QByteArray key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const QByteArray iv = Hex("FEDCBA9876543210");
    // 28 characters plus the terminating zero byte make 29 bytes, so the length does not fall on
    // the 8-byte block size.
    const QByteArray plain("7654321 Now is the time for ", 29); // with its terminating zero byte
    const char *expected = "E7BB1FC3073EB8314B378689FAB0B1160244415D4D017FCE0D9B4CB2FA";

    TBlowfish cipher;
    cipher.Init(key.constData(), 128, iv.constData());
    QByteArray out(plain.size(), '\0');
    cipher.EncryptCFB8bit(plain.constData(), out.data(), static_cast<std::size_t>(plain.size()));
    EXPECT_EQ(ToHex(out), expected);

    // In place, over two calls: the register carries over between calls.
    cipher.Reset();
    QByteArray buffer = plain;
    cipher.EncryptCFB8bit(buffer.constData(), buffer.data(), 10);
    // Splitting the data at 10 bytes gives the same output as one call, because the running
    // register is kept between calls.
    cipher.EncryptCFB8bit(buffer.constData() + 10, buffer.data() + 10, static_cast<std::size_t>(buffer.size() - 10));
    EXPECT_EQ(ToHex(buffer), expected);

    // Reset puts the register back to the initial value, which decryption needs to start from.
    cipher.Reset();
    cipher.DecryptCFB8bit(buffer.constData(), buffer.data(), static_cast<std::size_t>(buffer.size()));
    EXPECT_EQ(buffer, plain);
}

TEST(Blowfish, AnObjectWithoutKeyRefusesEveryOperation)
{
    std::uint8_t block[8] = {};
    // Every operation, including Reset, a zero-length decryption and the string forms, must refuse
    // an object without a key.
    auto expectRefused = [&](TBlowfish &cipher) {
        EXPECT_EQ(CipherErrorOf([&] { cipher.EncryptECB(block, block); }), "Cipher not initialized");
        EXPECT_EQ(CipherErrorOf([&] { cipher.Reset(); }), "Cipher not initialized");
        EXPECT_EQ(CipherErrorOf([&] { cipher.EncryptCFB8bit(block, block, 8); }), "Cipher not initialized");
        EXPECT_EQ(CipherErrorOf([&] { cipher.DecryptCFB8bit(block, block, 0); }), "Cipher not initialized");
        EXPECT_EQ(CipherErrorOf([&] { cipher.EncryptString(QString()); }), "Cipher not initialized");
        EXPECT_EQ(CipherErrorOf([&] { cipher.DecryptString(QStringLiteral("GV0=")); }), "Cipher not initialized");
    };
    {
        SCOPED_TRACE("new object");
        TBlowfish cipher;
        expectRefused(cipher);
    }
    {
        SCOPED_TRACE("burnt object");
        TBlowfish cipher;
        cipher.Init("12345678", 64, nullptr);
        // Burn leaves the object as unkeyed as a new one, so the same refusals must apply.
        cipher.Burn();
        expectRefused(cipher);
    }
}

TEST(Blowfish, NewAndBurntObjectsHoldOnlyFFBytesInTheirRegisters)
{
    TBlowfish cipher;
    EXPECT_FALSE(cipher.Initialized());
    EXPECT_EQ(Block(cipher.GetIV()), AllFF);
    EXPECT_EQ(Block(cipher.GetCV()), AllFF);

    cipher.Init("12345678", 64, nullptr);
    EXPECT_NE(Block(cipher.GetIV()), AllFF);
    cipher.Burn();
    EXPECT_FALSE(cipher.Initialized());
    EXPECT_EQ(Block(cipher.GetIV()), AllFF);
    EXPECT_EQ(Block(cipher.GetCV()), AllFF);
}

TEST(Blowfish, ARefusedKeyBurnsTheKeyThatWasThere)
{
    TBlowfish cipher;
    cipher.Init("12345678", 64, nullptr);
    // A failed Init does not keep the earlier key: the object ends up unkeyed with wiped
    // registers.
    EXPECT_EQ(CipherErrorOf([&] { cipher.Init("12345678", 0, nullptr); }), "Invalid key size");
    EXPECT_FALSE(cipher.Initialized());
    EXPECT_EQ(Block(cipher.GetIV()), AllFF);
}
