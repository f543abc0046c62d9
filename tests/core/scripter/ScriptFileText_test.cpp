// A script file's bytes into lines: the one-pass reading against the plain reading it stands
// for (the whole file through the platform's UTF-8 decoder, Windows-1251 when that decoder
// finds an error, then cut at LF with one CR dropped), on inputs where the two could part.

#include "ScriptFileText.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

QStringList plainReading(const QByteArray &bytes)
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

// Every byte value (LF, CR and the upper half of the code page included) at each of the first
// forty places of a line, so that the reading meets each of them wherever a block of bytes
// read at once may begin or end.
QByteArray everyByteEverywhere()
{
    QByteArray bytes;
    for (int lead = 0; lead < 40; ++lead) {
        for (int b = 0; b < 256; ++b) {
            bytes += QByteArray(lead, 'x');
            bytes += char(b);
            bytes += "\xCF\xF0\xE8 ;\r\n";
        }
    }
    return bytes;
}

struct Case {
    const char *what;
    QByteArray bytes;
};

TEST(ScriptFileLines, ReadsEveryTrickyInputAsThePlainReadingDoes)
{
    const QByteArray cyrillicUtf8 = QStringLiteral("Привет, мир; ёЁ").toUtf8();
    const QByteArray cyrillic1251 = QStringEncoder("windows-1251").encode(QStringLiteral("Привет, мир; ёЁ"));
    const std::vector<Case> cases = {
        {"empty", ""},
        {"one LF", "\n"},
        {"two LFs", "\n\n"},
        {"CR only", "\r"},
        {"no final break", "select 1;\nselect 2;"},
        {"final break", "select 1;\nselect 2;\n"},
        {"CR LF", "select 1;\r\nselect 2;\r\n"},
        {"CR LF and LF mixed", "a\r\nb\nc\r\n\r\nd"},
        {"lone CRs kept inside lines", "a\rb\r\nc\r\r\nd\n\r"},
        {"byte order mark", "\xEF\xBB\xBFselect 1;\r\n"},
        {"byte order mark alone", "\xEF\xBB\xBF"},
        {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBFx"},
        {"byte order mark at a line start", "a\n\xEF\xBB\xBF"
                                            "b\n"},
        {"cut byte order mark", "\xEF\xBB"},
        {"UTF-8 Cyrillic", "insert into t values ('" + cyrillicUtf8 + "');\r\n"},
        {"Windows-1251 Cyrillic", "insert into t values ('" + cyrillic1251 + "');\r\n"},
        {"Windows-1251 after a byte order mark", "\xEF\xBB\xBF" + cyrillic1251},
        {"UTF-8 then one bad byte at the end", cyrillicUtf8 + "\n\xFF"},
        {"incomplete sequence at the end", "ab\n\xD0"},
        {"incomplete three-byte sequence at the end", "ab\xE2\x82"},
        {"incomplete four-byte sequence at the end", "ab\n\xF0\x9F\x98"},
        {"bad second byte at the end", "ab\xF0\x80"},
        {"incomplete sequence before a break", "ab\xD0\ncd"},
        {"overlong form", "\xC0\x80x"},
        {"surrogate", "a\xED\xA0\x80"
                      "b"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"noncharacters are text", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90"},
        {"four-byte character", "emoji \xF0\x9F\x98\x80;\n"},
        {"NUL inside", QByteArray("a\0b\nc", 5)},
        {"the byte 0x98 no code page has", "\x98\xC0\n"},
        {"long ASCII line then Cyrillic", QByteArray(5000, 'x') + "\n" + cyrillic1251},
        {"every byte at every place of a long line", everyByteEverywhere()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptFileLines(c.bytes), plainReading(c.bytes)) << c.what;
}

// Random mixes of ASCII, UTF-8, Windows-1251 bytes, stray bytes and breaks.
TEST(ScriptFileLines, ReadsRandomMixesAsThePlainReadingDoes)
{
    const std::vector<QByteArray> pieces = {
        "select",       " ",        ";",        "\n",           "\r",
        "\r\n",         "'",        "--",       "/*",           "*/",
        "\xEF\xBB\xBF", "\xD0\x9F", "\xD1\x91", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xCF\xF0\xE8", "\x98",     "\xFF",     "\xC0",         "\x80",
        "\xED\xA0\x80", "\xE2\x82", "\xF0\x9F",
    };
    QRandomGenerator random(20251212);
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes;
        const int count = int(random.bounded(12));
        // Most rounds from the well-formed pieces only, so that the UTF-8 reading is met too.
        const int range = round % 3 == 0 ? int(pieces.size()) : 16;
        for (int i = 0; i < count; ++i)
            bytes += pieces[std::size_t(random.bounded(range))];
        ASSERT_EQ(ScriptFileLines(bytes), plainReading(bytes)) << bytes.toHex().constData();
    }
}

} // namespace
