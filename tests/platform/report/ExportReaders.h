#pragma once

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Readers of exported files that share no code with the writers: poppler's tools,
// LibreOffice headless and small Python programs over zipfile and xml.

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program to its end (at most `timeoutMs`).
TRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 180000);
bool haveProgram(const QString &name);
// Whether a reader scripts/setup installs is there (pdftotext, pdfinfo, pdftoppm, pdfimages,
// pdffonts, qpdf, soffice, python3); missing, the failure names the package to install. A
// test asserts it before it reads: it never passes or skips for want of its reader.
::testing::AssertionResult readerInstalled(const QString &program);

// pdftotext's text of a PDF file (UTF-8).
QString pdfText(const QString &pdf);
// pdfinfo's page count.
int pdfPages(const QString &pdf);
// pdfimages' list: the pixel size of every image drawn (soft masks left out).
QList<QSize> pdfImageSizes(const QString &pdf);
// pdffonts' table: one entry per font, "name emb" where emb is "yes" or "no".
QStringList pdfFonts(const QString &pdf);

// LibreOffice headless converts `file` into `format` ("pdf", "txt:Text", "csv") in `outDir`,
// with a profile of its own there; returns the converted file's path (empty on failure).
QString officeConvert(const QString &file, const QString &format, const QString &outDir);

// Runs a Python program (text) with arguments; its standard output parsed as JSON.
QJsonObject pythonJson(const QString &program, const QStringList &arguments);

// The Python readers, each printing one JSON object.
extern const char *const kXlsxReader;
extern const char *const kOdsReader;
extern const char *const kHtmlReader;
extern const char *const kImageReader;
// An RTF file's sections (header and footer texts), body text and pictures (EMF checked).
extern const char *const kRtfReader;
// Cell sides and backgrounds as a spreadsheet or text document resolves them from its styles:
// {"cells": [{"table", "row", "col", "text", "left", "top", "right", "bottom", "bg"}]}, one
// entry per grid position (a merged cell's look on every position it covers), each side
// {"style", "color"} or null, "bg" "#rrggbb" or "". Positions are 0-based within each table
// (sheet, or table of a text document).
extern const char *const kXlsxCellLookReader;
extern const char *const kOdfCellLookReader;
// The media of an XLSX package, EMF files among them checked, and the drawings' targets.
extern const char *const kZipEmfReader;
