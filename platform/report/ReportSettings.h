#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

// The settings the report engine keeps between runs: where its windows stood, the designer's
// grid and folders, the preview's zoom and outline, the printer last chosen. They live in
// QSettings under the engine's own organisation ("ReportEngine", file "report.ini" in the
// user's configuration folder), one group per window; never in the program's own files.
//
// The store may be missing, unwritable or hold anything at all: every reading checks what it
// reads and gives the caller's default instead of a value out of place, and a write that
// fails changes nothing else.
class TReportSettings {
public:
    static constexpr const char *Organisation = "ReportEngine";
    static constexpr const char *FileName = "report";

    // The group of one window: "Designer", "Preview", "Print".
    explicit TReportSettings(const QString &group);
    ~TReportSettings();
    TReportSettings(const TReportSettings &) = delete;
    TReportSettings &operator=(const TReportSettings &) = delete;

    bool Contains(const QString &key) const;
    QByteArray Bytes(const QString &key) const;
    QString Text(const QString &key, const QString &otherwise = {}) const;
    bool Flag(const QString &key, bool otherwise) const;
    int Number(const QString &key, int otherwise, int minimum, int maximum) const;
    double Real(const QString &key, double otherwise, double minimum, double maximum) const;

    void Set(const QString &key, const QVariant &value);

private:
    QSettings settings_;
};
