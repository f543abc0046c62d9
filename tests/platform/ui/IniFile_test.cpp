/*
 * Tests for TIniFile against real files in a temporary folder. A read treats section and key names
 * without letter case, trims the value and strips surrounding quotes, and falls back to the
 * default for anything missing. A write goes to disk at once and keeps the rest of the file byte
 * for byte, including its line ends, any byte order mark and its code page. Each test writes its
 * raw bytes through put, works through TIniFile, and compares the file against exact bytes.
 */
#include "IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh QTemporaryDir, so files from one test never reach another.
class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("config.ini")) const { return dir.filePath(name); }
    // Writes the bytes as they are, with no conversion of line ends or encoding, so the tests
    // control exactly what TIniFile reads.
    void put(const QByteArray &bytes, const QString &name = QStringLiteral("config.ini")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes(const QString &name = QStringLiteral("config.ini")) const
    {
        QFile f(path(name));
        // A missing file reads as an empty array; this is how a test checks that nothing was
        // written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// CR LF line ends, a comment line, blanks around a key and value, a quoted value, a blank line
// between sections and a Cyrillic section give each read rule something to work on.
const QByteArray sample = "; settings of the program\r\n"
                          "[Connect]\r\n"
                          "DbIp = 10.0.0.7 \r\n"
                          "dbalias=veltran_test\r\n"
                          "count=42\r\n"
                          "hex=0x1F\r\n"
                          "dollar=$ff\r\n"
                          "word=abc\r\n"
                          "quoted=\"  padded  \"\r\n"
                          "\r\n"
                          "[Grid]\r\n"
                          "on=1\r\n"
                          "off=0\r\n"
                          "two=2\r\n"
                          "minus=-1\r\n"
                          "[Пользователь]\r\n"
                          "Имя=Пётр\r\n";

TEST_F(IniFileTest, ReadsValuesAndFallsBackToDefaultsForWhatIsMissing)
{
    put(sample);
    const TIniFile ini(path());
    struct Case {
        const char *name;
        QString section, key, def, expected;
    };
    // Name matching ignores letter case for Cyrillic as well, and the comment line is never parsed
    // as a key.
    const Case cases[] = {
        {"exact names", "Connect", "dbalias", "x", "veltran_test"},
        {"section and key in other letter case", "CONNECT", "DBALIAS", "x", "veltran_test"},
        {"blanks around key and value are trimmed", "connect", "dbip", "x", "10.0.0.7"},
        {"matching double quotes are removed", "connect", "quoted", "x", "  padded  "},
        {"Cyrillic names compare without letter case", "пользователь", "ИМЯ", "x", "Пётр"},
        {"missing key gives the default", "connect", "nothing", "def", "def"},
        {"missing section gives the default", "nowhere", "dbip", "127.0.0.1", "127.0.0.1"},
        {"the comment line is no key", "connect", "; settings of the program", "def", "def"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected);
    }
}

TEST_F(IniFileTest, ReadsIntegersAndBooleansAsThePlatformDoes)
{
    put(sample);
    const TIniFile ini(path());
    struct Case {
        const char *name;
        QString section, key;
        int defInt, expectedInt;
        bool defBool, expectedBool;
    };
    // Integers take decimal, "0x" and "$" hex forms, so "0x1F" gives 31 and "$ff" gives 255. A
    // boolean is false only for 0; any other number, such as 2 or -1, is true, and text that is
    // not a number gives the default for both.
    const Case cases[] = {
        {"decimal number", "connect", "count", 0, 42, false, true},
        {"hexadecimal number", "connect", "hex", 0, 31, false, true},
        {"hexadecimal number after a dollar sign", "connect", "dollar", 0, 255, false, true},
        {"text that is no number gives the default", "connect", "word", 7, 7, true, true},
        {"text that is no number gives the default false", "connect", "word", 7, 7, false, false},
        {"1 is true", "grid", "on", 0, 1, false, true},
        {"0 is false", "grid", "off", 5, 0, true, false},
        {"2 is true", "grid", "two", 0, 2, false, true},
        {"-1 is true", "grid", "minus", 0, -1, false, true},
        {"missing key gives the defaults", "grid", "none", 9, 9, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.defInt), c.expectedInt);
        EXPECT_EQ(ini.ReadBool(c.section, c.key, c.defBool), c.expectedBool);
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReading)
{
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("connect", "dbalias", "veltran"), "veltran");
    EXPECT_FALSE(ini.SectionExists("connect"));
    EXPECT_TRUE(ini.ReadSection("connect").isEmpty());
    // Reading must never create the file.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(IniFileTest, WritesReachTheDiskAtOnceForASecondReader)
{
    TIniFile writer(path());
    // A second object on the same path, which must see each write as soon as it is made.
    const TIniFile reader(path());
    writer.WriteString("connect", "dbip", "192.168.1.5");
    EXPECT_EQ(reader.ReadString("CONNECT", "DBIP", ""), "192.168.1.5");
    writer.WriteBool("grid", "colA", true);
    writer.WriteBool("grid", "colB", false);
    writer.WriteInteger("grid", "width", -12);
    EXPECT_TRUE(reader.ReadBool("grid", "cola", false));
    EXPECT_FALSE(reader.ReadBool("grid", "colb", true));
    EXPECT_EQ(reader.ReadInteger("grid", "width", 0), -12);
    // A new file gets LF line ends and a blank line between sections, and keys keep the letter
    // case they were written in ("colA").
    EXPECT_EQ(bytes(), "[connect]\ndbip=192.168.1.5\n\n[grid]\ncolA=1\ncolB=0\nwidth=-12\n");
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLineAndTheFilesLineEnds)
{
    put(sample);
    TIniFile ini(path());
    // The line found by a case-blind match keeps its name as the file spells it ("DbIp"); only the
    // line written is rebuilt, without the blanks that were around the key.
    ini.WriteString("CONNECT", "DBIP", "127.0.0.1"); // existing key, other letter case
    ini.WriteString("connect", "newkey", "v");       // new key in an existing section
    ini.WriteString("extra", "k", "Значение");       // new section
    // The new key goes after the last key of its section, before the blank line. The new section
    // goes at the end after a blank line, using the file's CR LF line ends.
    const QByteArray expected = "; settings of the program\r\n"
                                "[Connect]\r\n"
                                "DbIp=127.0.0.1\r\n"
                                "dbalias=veltran_test\r\n"
                                "count=42\r\n"
                                "hex=0x1F\r\n"
                                "dollar=$ff\r\n"
                                "word=abc\r\n"
                                "quoted=\"  padded  \"\r\n"
                                "newkey=v\r\n"
                                "\r\n"
                                "[Grid]\r\n"
                                "on=1\r\n"
                                "off=0\r\n"
                                "two=2\r\n"
                                "minus=-1\r\n"
                                "[Пользователь]\r\n"
                                "Имя=Пётр\r\n"
                                "\r\n"
                                "[extra]\r\n"
                                "k=Значение\r\n";
    EXPECT_EQ(bytes(), expected);
}

TEST_F(IniFileTest, ListsErasesAndDeletes)
{
    put(sample);
    TIniFile ini(path());
    // Keys are listed in file order, and section names keep the spelling from the file.
    EXPECT_EQ(ini.ReadSection("GRID"), (QStringList{"on", "off", "two", "minus"}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Connect", "Grid", "Пользователь"}));
    EXPECT_TRUE(ini.ValueExists("grid", "TWO"));

    ini.DeleteKey("grid", "TWO");
    EXPECT_FALSE(ini.ValueExists("grid", "two"));
    EXPECT_EQ(ini.ReadSection("grid"), (QStringList{"on", "off", "minus"}));

    ini.EraseSection("connect");
    EXPECT_FALSE(ini.SectionExists("Connect"));
    EXPECT_TRUE(ini.SectionExists("grid"));
    // Erasing a section removes its header, its keys and the blank line after it, and keeps the
    // comment above it.
    EXPECT_TRUE(bytes().startsWith("; settings of the program\r\n[Grid]\r\n"));

    ini.DeleteKey("nowhere", "x"); // missing section or key: nothing happens
    ini.EraseSection("nowhere");
    EXPECT_EQ(ini.ReadString("пользователь", "имя", ""), "Пётр");
}

TEST_F(IniFileTest, ReadsFilesWithLfOrCrLfLineEndsAndAByteOrderMark)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    // Line end, missing final line end and a UTF-8 byte order mark must each survive a write
    // unchanged.
    const Case cases[] = {
        {"LF", "[a]\nk=v\n"},
        {"CR LF", "[a]\r\nk=v\r\n"},
        {"no line end after the last line", "[a]\nk=v"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[a]\r\nk=v\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.content);
        TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("A", "K", ""), "v");
        ini.WriteString("a", "k", "w");
        QByteArray expected = c.content;
        expected.replace("k=v", "k=w");
        // The only change a write makes besides the value is to add a line end after a last line
        // that had none.
        if (!expected.endsWith('\n'))
            expected += "\n";
        EXPECT_EQ(bytes(), expected);
    }
}

TEST_F(IniFileTest, AFileWrittenInWindows1251IsReadAndWrittenBackInIt)
{
    // A file in this code page is recognised and kept in it, not rewritten as UTF-8.
    QStringEncoder cp1251("windows-1251");
    const QByteArray content = cp1251.encode(QStringLiteral("; настройки\r\n[Пользователь]\r\nИмя=Пётр\r\n"));
    put(content);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("пользователь", "имя", ""), "Пётр");
    ini.WriteString("Пользователь", "Роль", "склад");
    // The new key is appended as bytes in the same code page, after bytes that are left as they
    // were.
    EXPECT_EQ(bytes(), content + cp1251.encode(QStringLiteral("Роль=склад\r\n")))
        << "the lines already there keep their bytes";
    EXPECT_EQ(ini.ReadString("Пользователь", "Роль", ""), "склад");
    const QByteArray before = bytes();
    // The character cannot be encoded in the file's code page, so the write throws and the file
    // stays as it was.
    EXPECT_THROW(ini.WriteString("Пользователь", "Роль", QStringLiteral("漢")), std::runtime_error)
        << "a value the file's code page cannot hold is refused, not turned into question marks";
    EXPECT_EQ(bytes(), before);
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile)
{
    TIniFile ini(path());
    // A line break in a value would split it into two lines, so it is refused before anything is
    // written.
    EXPECT_THROW(ini.WriteString("a", "k", "two\nlines"), std::invalid_argument);
    TIniFile nowhere(dir.filePath("missing-folder/config.ini"));
    try {
        nowhere.WriteString("a", "k", "v");
        FAIL() << "writing into a missing folder succeeded";
    } catch (const std::runtime_error &e) {
        // The error text must name the path that could not be written.
        EXPECT_NE(std::string(e.what()).find("missing-folder/config.ini"), std::string::npos) << e.what();
    }
}

} // namespace
