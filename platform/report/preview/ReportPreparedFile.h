#pragma once

#include <QString>

class QIODevice;
struct TPreparedReport;

// The engine's own file of a prepared report: the pages exactly as prepared, so that a
// report saved from the preview opens again without its template or its data.
//
// The file: the magic "SVRP", a format version (a 16-bit number), then the report written
// with QDataStream (big-endian, Qt 6.4 stream format). A reader of version N reads every
// version up to N and refuses later ones.

// Writes the report; EReportError when the device cannot be written.
void writePreparedReport(QIODevice &device, const TPreparedReport &report);
// Reads a report; EReportError when the data is not a prepared report of a version this
// reader knows, or is cut short.
// Pages past `memoryLimit` bytes (0: none) are kept in a temporary file (TPreparedPages).
TPreparedReport readPreparedReport(QIODevice &device, qint64 memoryLimit = 0);

void savePreparedReport(const TPreparedReport &report, const QString &fileName);
TPreparedReport loadPreparedReport(const QString &fileName, qint64 memoryLimit = 0);
