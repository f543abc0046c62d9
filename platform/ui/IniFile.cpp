/*
 * Reads and writes INI files by loading the whole file into an IniText on every call and, for
 * writes, saving it back whole. load records the byte-order mark, the line end and the encoding so
 * that save can write unchanged lines with their original bytes. findSection and findKey locate
 * lines by case-insensitive names, while sectionOf, keyOf and isComment classify single lines.
 * Each TIniFile method combines these steps, and nothing but the file name is kept between calls.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

namespace {

// The file as lines, with what is needed to write it back as it was.
struct IniText {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool bom = false;
    // Not valid UTF-8: a file the Windows program wrote in its ANSI code page.
    bool windows1251 = false;
};

const char *const windows1251 = "windows-1251";

IniText load(const QString &fileName)
{
    // Starts as an empty IniText: no lines, LF line ends, no mark, UTF-8.
    IniText t;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return t; // a missing or unreadable file reads as empty
    QByteArray data = f.readAll();
    // The leading byte-order mark is stripped from the data and remembered so that save writes it
    // back.
    if (data.startsWith("\xEF\xBB\xBF")) {
        t.bom = true;
        data.remove(0, 3);
    }
    // A single CR LF anywhere in the file makes the whole file CR LF when it is saved.
    if (data.contains("\r\n"))
        t.eol = QStringLiteral("\r\n");
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    // A marked file stays UTF-8 even if it decodes with errors; only unmarked files fall back to
    // Windows-1251.
    if (utf8.hasError() && !t.bom) {
        text = QStringDecoder(windows1251).decode(data);
        t.windows1251 = true;
    }
    // CR LF and a lone CR both become LF before splitting, so each counts as one line break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.lines = text.split(QLatin1Char('\n'));
    // Without this, "a=1\n" would split into "a=1" and an empty line, and every save would add one
    // more blank line.
    if (!t.lines.isEmpty() && t.lines.last().isEmpty())
        t.lines.removeLast(); // the line end of the last line
    return t;
}

void save(const QString &fileName, const IniText &t)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a throw
    // before commit leaves the old file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QCoreApplication::translate("IniFile", "Cannot write the file %1: %2")
                                     .arg(fileName, f.errorString())
                                     .toStdString());
    QString text;
    // Each line, the last one included, ends in the file's line end.
    for (const QString &line : t.lines)
        text += line + t.eol;
    QByteArray data;
    if (t.bom)
        data += "\xEF\xBB\xBF";
    if (t.windows1251) {
        QStringEncoder cp1251(windows1251);
        data += cp1251.encode(text);
        // A character the code page cannot hold sets the error state; the throw comes before
        // commit, so the file on disk is left unchanged.
        if (cp1251.hasError())
            throw std::runtime_error(QCoreApplication::translate("IniFile",
                                                                 "Cannot write the file %1: a value has characters its "
                                                                 "Windows-1251 text cannot hold")
                                         .arg(fileName)
                                         .toStdString());
    } else {
        data += text.toUtf8();
    }
    f.write(data);
    if (!f.commit())
        throw std::runtime_error(QCoreApplication::translate("IniFile", "Cannot write the file %1: %2")
                                     .arg(fileName, f.errorString())
                                     .toStdString());
}

bool same(const QString &a, const QString &b)
{
    // Compares case-insensitively over Unicode, so Cyrillic names match whatever their case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line.
std::optional<QString> sectionOf(const QString &line)
{
    const QString s = line.trimmed();
    if (!s.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = s.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // Takes the text between '[' and the first ']', trimmed: "[ Main ] ;x" gives "Main".
    return s.mid(1, close - 1).trimmed();
}

bool isComment(const QString &line)
{
    const QString s = line.trimmed();
    return s.startsWith(QLatin1Char(';')) || s.startsWith(QLatin1Char('#'));
}

// The key of a "key=value" line.
std::optional<QString> keyOf(const QString &line)
{
    // Comments and section lines are never keys, even when they contain '='.
    if (isComment(line) || sectionOf(line))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    // The key is everything before the first '=', trimmed; "=x" gives an empty key.
    return line.left(eq).trimmed();
}

// Lines [begin, end) of the first section of that name: begin is the header line.
struct Range {
    qsizetype begin = -1;
    qsizetype end = -1;
    bool found() const { return begin >= 0; }
};

// The range ends at the next header of any name. For the lines "[A]", "x=1", "", "[B]" and the
// section "a", begin is 0 and end is 3. A section that runs to the end of the file ends at
// lines.size(), and later sections of the same name are not included.
Range findSection(const QStringList &lines, const QString &section)
{
    Range r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (!name)
            continue;
        // Once begin is set, the next header closes the range.
        if (r.found()) {
            r.end = i;
            return r;
        }
        if (same(*name, section))
            r.begin = i;
    }
    if (r.found())
        r.end = lines.size();
    return r;
}

qsizetype findKey(const QStringList &lines, const Range &r, const QString &key)
{
    // Only the first matching key in the range counts.
    for (qsizetype i = r.begin + 1; i < r.end; ++i) {
        const auto k = keyOf(lines[i]);
        if (k && same(*k, key))
            return i;
    }
    return -1;
}

std::optional<QString> readValue(const QString &fileName, const QString &section, const QString &key)
{
    const IniText t = load(fileName);
    const Range r = findSection(t.lines, section);
    if (!r.found())
        return std::nullopt;
    const qsizetype i = findKey(t.lines, r, key);
    if (i < 0)
        return std::nullopt;
    // The value is all text after the first '=', so "url=a=b" reads "a=b".
    QString value = t.lines[i].mid(t.lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    // Only matching outer quotes are removed: "\"x y\"" reads as x y, and a single '"' stays.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    int v = 0;
    // Hex takes the 0x or $ prefix: "0x1F" gives 31 and "$10" gives 16; anything unparsable, such
    // as "1.5", gives nullopt and so the default.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith(QLatin1Char('$')))
        v = text.mid(1).toInt(&ok, 16);
    else
        v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return readValue(fileName_, section, key).value_or(def);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A line break would turn the rest of the value into further lines of the file.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw std::invalid_argument(QStringLiteral("A value of %1 cannot hold a line break ([%2] %3)")
                                        .arg(fileName_, section, key)
                                        .toStdString());
    IniText t = load(fileName_);
    const Range r = findSection(t.lines, section);
    if (!r.found()) {
        // A new section goes at the end, after a blank line unless the file is empty or already
        // ends in one.
        if (!t.lines.isEmpty() && !t.lines.last().trimmed().isEmpty())
            t.lines << QString();
        t.lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    } else if (const qsizetype i = findKey(t.lines, r, key); i >= 0) {
        // The key keeps its spelling from the file and only the value is replaced; indentation and
        // blanks around '=' are dropped.
        const QString stored = t.lines[i].left(t.lines[i].indexOf(QLatin1Char('='))).trimmed();
        t.lines[i] = stored + QLatin1Char('=') + value;
    } else {
        // After the section's last non-blank line, so the blank line before the next section stays.
        qsizetype at = r.end;
        // Example: for the lines "[A]", "x=1", "", "[B]", end is 3, the blank line moves at to 2,
        // and the new key goes between x=1 and the blank line.
        while (at > r.begin + 1 && t.lines[at - 1].trimmed().isEmpty())
            --at;
        t.lines.insert(at, key + QLatin1Char('=') + value);
    }
    save(fileName_, t);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const auto text = readValue(fileName_, section, key);
    if (!text)
        return def;
    return toInt(*text).value_or(def);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // The default goes in as 1 or 0; a value that is not an integer, such as "yes", gives the
    // default, and any nonzero integer, such as "2", gives true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return findSection(load(fileName_).lines, section).found();
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return readValue(fileName_, section, key).has_value();
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const IniText t = load(fileName_);
    const Range r = findSection(t.lines, section);
    QStringList keys;
    if (!r.found())
        return keys;
    for (qsizetype i = r.begin + 1; i < r.end; ++i)
        if (const auto k = keyOf(t.lines[i]); k && !k->isEmpty())
            keys << *k;
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const QString &line : load(fileName_).lines)
        if (const auto name = sectionOf(line))
            names << *name;
    return names;
}

void TIniFile::EraseSection(const QString &section)
{
    IniText t = load(fileName_);
    bool changed = false;
    // Searches again until no section of that name is left, so duplicate sections all go; the file
    // is written only if a section was removed.
    for (Range r = findSection(t.lines, section); r.found(); r = findSection(t.lines, section)) {
        t.lines.remove(r.begin, r.end - r.begin);
        changed = true;
    }
    if (changed)
        save(fileName_, t);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    IniText t = load(fileName_);
    const Range r = findSection(t.lines, section);
    if (!r.found())
        return;
    const qsizetype i = findKey(t.lines, r, key);
    if (i < 0)
        return;
    // Only the first matching key is removed; the file is not touched when the section or the key
    // is missing.
    t.lines.removeAt(i);
    save(fileName_, t);
}
