#pragma once

#include <QString>
#include <QStringList>

// An INI file with the private-profile semantics of the platform:
// - section and key names compare case-insensitively (ASCII and Cyrillic alike);
// - every read looks at the file as it is on disk now, and every write goes to disk at once,
//   so a second TIniFile on the same file sees it immediately;
// - other sections, keys, comments and blank lines are kept as they are;
// - a missing file, section or key gives the default; writing creates them;
// - booleans are written "1"/"0"; any integer other than 0 reads as true;
// - values are trimmed of surrounding blanks when read; a value in matching double quotes
//   is read without them.
// The file is UTF-8 text; a file that is no valid UTF-8 is read as Windows-1251 (as the
// Windows program wrote it) and written back in it, so its other lines keep their bytes. Lines end in LF when the file
// is created; an existing file keeps the line ends it has (CR LF or LF), and both are read. Writing throws
// std::runtime_error with the file's name when the file cannot be written.
class TIniFile {
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return fileName_; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    // A value that is not an integer (decimal, or hexadecimal after 0x or $) gives the default.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    void WriteInteger(const QString &section, const QString &key, int value);
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    void WriteBool(const QString &section, const QString &key, bool value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Key names of a section in file order (empty when missing).
    QStringList ReadSection(const QString &section) const;
    // Names of all sections in file order.
    QStringList ReadSections() const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

private:
    QString fileName_;
};

using IniFile = TIniFile;
