// INPUT files and the blob parameters filled from the blob file.

#include "TScripter.h"

#include "ScriptFileText.h"
#include "ScripterOperands.h"

#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <QBuffer>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>

namespace {

QString ioError(const QString &what, const QFile &file)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, file.fileName(), file.errorString());
}

QStringList readScriptFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EScripterError(ioError(QStringLiteral("Cannot open script file"), file));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EScripterError(ioError(QStringLiteral("Cannot read script file"), file));
    return ScriptFileLines(bytes);
}

// Parsed after the buffer, a line holding only "T" (a letter that never ends a statement nor
// becomes a terminator) tells how the buffer ends: when the sentinel starts a statement, the
// buffer ends outside any statement and comment; when it belongs to the buffer's last,
// unclosed statement, that statement goes on in the next line; when no statement starts in
// it, a block comment is still open.
const QString sentinel = QStringLiteral("T");

} // namespace

void TScripter::ExecuteFromFile(const QString &FileName, QChar Terminator)
{
    const QScopedValueRollback<int> running(runDepth_, runDepth_ + 1);
    const QStringList fileLines = readScriptFile(FileName);
    lineCountInFile_ = int(fileLines.size());
    paused_ = false;

    QStringList buffer;
    const QStringList *outerLines = lines_;
    const int outerLineBase = lineBase_;
    lines_ = &buffer;

    std::exception_ptr failure;
    try {
        runFile(FileName, fileLines, buffer, Terminator);
    } catch (...) {
        failure = std::current_exception();
    }
    lines_ = outerLines;
    lineBase_ = outerLineBase;
    parser_->SetScript(*outerLines);
    finishRun(failure, true);
}

void TScripter::runFile(const QString &fileName, const QStringList &fileLines, QStringList &buffer, QChar terminator)
{
    TScriptMap map;
    int done = 0;         // statements of the file carried out (or taken by the batch rules)
    int doneInBuffer = 0; // of them, those that the buffer's map still holds
    int fileLine = 0;
    int quietSteps = 0; // lines in a row that ran nothing
    lineBase_ = 0;      // file lines before the buffer's first line
    for (;;) {
        if (paused_) {
            stopStatementNo_ = done + 1;
            return;
        }
        // A line the parser cannot hold is named by its place in the file, not in the buffer.
        if (const qsizetype length = fileLines.at(fileLine).size(); length > TScriptParser::MaxLineLength)
            throw EScriptParseError(QStringLiteral("Line %1 of the file \"%2\" is %3 characters long; a line may "
                                                   "hold at most %4 characters")
                                        .arg(fileLine + 1)
                                        .arg(fileName)
                                        .arg(length)
                                        .arg(TScriptParser::MaxLineLength),
                                    fileLine + 1);
        buffer << fileLines.at(fileLine);
        ++fileLine;
        const bool atEnd = fileLine == fileLines.size();
        // At the end of the file the last statement needs no terminator, as in a script.
        if (!atEnd)
            buffer << sentinel;
        QChar endTerminator = terminator;
        parser_->ParseScript(buffer, endTerminator, map, atEnd);

        const bool open = !map.empty() && map.back().smdEnd.X == 0;
        const int closed = int(map.size()) - (open ? 1 : 0);
        quietSteps = closed > doneInBuffer ? 0 : quietSteps + 1;
        for (int i = doneInBuffer; i < closed; ++i) {
            if (paused_) {
                stopStatementNo_ = done + 1;
                return;
            }
            TStatementDesc desc = map[std::size_t(i)];
            QStringList text = TScriptParser::StatementText(buffer, desc);
            if (!applyBatchRules(text, desc, done + 1, fileLine))
                ExecuteStatement(text, &desc, done, &text, fileLine);
            ++done;
        }
        if (atEnd)
            return;

        buffer.removeLast(); // the sentinel
        if (open) {
            // Only the unclosed statement is carried on, with the terminator in force at its start.
            const TStmtCoord begin = map.back().smdBegin;
            if (begin.Y >= buffer.size()) {
                buffer.clear();
                lineBase_ = fileLine;
            } else {
                buffer.erase(buffer.begin(), buffer.begin() + begin.Y);
                buffer.first().remove(0, begin.X - 1);
                lineBase_ += begin.Y;
            }
            terminator = endTerminator;
            doneInBuffer = 0;
        } else {
            // A block comment is open: the whole buffer is parsed again with the next line.
            doneInBuffer = closed;
        }
        // A long statement (a PSQL body) or comment would have the buffer parsed again for each
        // of its lines: the lines that cannot change anything are taken in at once instead.
        if (quietSteps >= 8)
            fileLine += takeQuietLines(fileLines, fileLine, buffer, terminator, open, doneInBuffer);
    }
}

int TScripter::takeQuietLines(const QStringList &fileLines, int fileLine, QStringList &buffer, QChar terminator,
                              bool open, int doneInBuffer)
{
    // The last line is read as the file's end: never taken here.
    const int most = int(fileLines.size()) - 1 - fileLine;
    if (most <= 0)
        return 0;
    TScriptMap map;
    // With `count` more lines the buffer still ends as it does now: nothing closes, nothing
    // opens, no error, the same terminator.
    auto quiet = [&](int count) {
        QStringList probe = buffer;
        probe.reserve(buffer.size() + count + 1);
        for (int k = 0; k < count; ++k)
            probe << fileLines.at(fileLine + k);
        probe << sentinel;
        QChar endTerminator = terminator;
        try {
            parser_->ParseScript(probe, endTerminator, map, false);
        } catch (const EScriptParseError &) {
            return false;
        }
        const bool stillOpen = !map.empty() && map.back().smdEnd.X == 0;
        const int closed = int(map.size()) - (stillOpen ? 1 : 0);
        return stillOpen == open && closed == doneInBuffer && endTerminator == terminator;
    };
    int quietCount = 0;  // known quiet
    int loud = most + 1; // known not quiet (most + 1: not tried)
    for (int count = 16;; count *= 2) {
        const int tried = std::min(count, most);
        if (!quiet(tried)) {
            loud = tried;
            break;
        }
        quietCount = tried;
        if (tried == most)
            break;
    }
    while (loud - quietCount > 1) {
        const int middle = quietCount + (loud - quietCount) / 2;
        if (quiet(middle))
            quietCount = middle;
        else
            loud = middle;
    }
    for (int k = 0; k < quietCount; ++k)
        buffer << fileLines.at(fileLine + k);
    return quietCount;
}

// --- blob parameters ---

namespace {

// Hexadecimal read from the right: 0-9 and A-F count, any other character is a 0 digit.
// Values past 64 bits saturate, so that the range check refuses them.
quint64 hexValue(QStringView digits)
{
    quint64 value = 0;
    for (const QChar c : digits) {
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c.unicode() - '0';
        else if (c >= 'A' && c <= 'F')
            d = c.unicode() - 'A' + 10;
        if (value > (std::numeric_limits<quint64>::max() - quint64(d)) / 16)
            return std::numeric_limits<quint64>::max();
        value = value * 16 + quint64(d);
    }
    return value;
}

} // namespace

void TScripter::fillBlobParams()
{
    for (int i = query_->ParamCount() - 1; i >= 0; --i) {
        const QString name = query_->ParamName(i);
        if (!name.startsWith('H', Qt::CaseInsensitive))
            continue;
        const qsizetype sep = name.indexOf('_');
        const quint64 offset = sep < 0 ? 0 : hexValue(QStringView(name).mid(1, sep - 1));
        const quint64 size = sep < 0 ? hexValue(name) : hexValue(QStringView(name).mid(sep + 1));
        TDbParam &param = query_->Params(i);
        if (size == 0) {
            param.Clear();
            continue;
        }
        QByteArray bytes = readBlobRange(name, offset, size);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        param.LoadFromStream(stream);
    }
}

QByteArray TScripter::readBlobRange(const QString &paramName, quint64 offset, quint64 size)
{
    if (!blobFile_) {
        auto file = std::make_unique<QFile>(blobFileName_);
        if (!file->open(QIODevice::ReadOnly))
            throw EScripterError(ioError(QStringLiteral("Cannot open blob file"), *file));
        blobFile_ = std::move(file);
    }
    const quint64 fileSize = quint64(blobFile_->size());
    if (offset > fileSize || size > fileSize - offset)
        throw EScripterError(QStringLiteral("Blob parameter %1: %2 bytes at offset %3 lie beyond the end of "
                                            "blob file \"%4\" (%5 bytes)")
                                 .arg(paramName)
                                 .arg(size)
                                 .arg(offset)
                                 .arg(blobFileName_)
                                 .arg(fileSize));
    QByteArray bytes;
    if (!blobFile_->seek(qint64(offset)) || (bytes = blobFile_->read(qint64(size))).size() != qsizetype(size))
        throw EScripterError(ioError(QStringLiteral("Cannot read blob file"), *blobFile_));
    return bytes;
}

void TScripter::closeBlobFile()
{
    blobFile_.reset();
}
