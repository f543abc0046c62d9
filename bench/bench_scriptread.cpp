// Reading a script file end to end (the file read, the decoding into lines and the parse into
// statements) against a one-pass splitter held here: one walk over the file's bytes that
// counts the statements ended by ";" outside quotes and comments. Two files of 20 MB: plain
// DML in UTF-8, and an ERP mix in Windows-1251 with CR LF line ends (Cyrillic texts, comments,
// a PSQL procedure under SET TERM now and then). Each figure is printed beside the splitter's,
// with the ratio of the medians.

#include "ScriptFileText.h"
#include "TScriptParser.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUtf8StringView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr qsizetype fileBytes = 20 * 1024 * 1024;

QByteArray plainDml()
{
    QByteArray out;
    out.reserve(fileBytes + 256);
    for (int i = 0; out.size() < fileBytes; ++i) {
        switch (i % 4) {
        case 0:
            out += QStringLiteral("INSERT INTO BD_GOODS (ID, NAME, PRICE, NOTE) VALUES (%1, 'Goods ''%1''; kind A', "
                                  "%1.50, 'no note');\n")
                       .arg(i)
                       .toLatin1();
            break;
        case 1:
            out += QStringLiteral("UPDATE BD_GOODS SET PRICE = PRICE * 1.1, NOTE = 'raised' WHERE ID = %1;\n")
                       .arg(i)
                       .toLatin1();
            break;
        case 2:
            out += QStringLiteral("  -- goods %1 is gone; nothing refers to it\n").arg(i).toLatin1();
            break;
        default:
            out +=
                QStringLiteral("DELETE FROM BD_GOODS WHERE ID = %1 /* old; */ AND NAME <> 'X;Y';\n").arg(i).toLatin1();
            break;
        }
    }
    return out;
}

QByteArray erpMix()
{
    QString text;
    text.reserve(fileBytes + 1024);
    for (int i = 0; text.size() < fileBytes; ++i) {
        switch (i % 8) {
        case 0:
            text += QStringLiteral("INSERT INTO BD_NEWS (FIELD_KEY, TITLE, BODY) VALUES (%1, 'Новость № %1', "
                                   "'Изменён порядок расчёта; см. приказ');\r\n")
                        .arg(i);
            break;
        case 1:
            text += QStringLiteral("UPDATE BD_FACE SET FIO = 'Иванов Пётр Сергеевич', NOTE = 'перевод' "
                                   "WHERE FIELD_KEY = %1;\r\n")
                        .arg(i);
            break;
        case 2:
            text += QStringLiteral("-- Справочник товаров: позиция %1 выведена из оборота\r\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("/* Раздел %1: остатки\r\n   пересчитываются ниже; */\r\n").arg(i);
            break;
        case 4:
            text += QStringLiteral("DELETE FROM BD_REST WHERE FK_GOODS = %1 AND NAME <> 'Склад; основной';\r\n").arg(i);
            break;
        case 5:
            if (i % 400 == 5) {
                text += QStringLiteral("SET TERM ^ ;\r\nCREATE OR ALTER PROCEDURE P_REST_%1 (N INTEGER)\r\nAS\r\n"
                                       "DECLARE VARIABLE I INTEGER;\r\nBEGIN\r\n  I = 0;\r\n"
                                       "  WHILE (I < N) DO BEGIN\r\n"
                                       "    INSERT INTO BD_REST (FK_GOODS, NAME) VALUES (:I, 'Остаток');\r\n"
                                       "    I = I + 1;\r\n  END\r\nEND^\r\nSET TERM ; ^\r\n")
                            .arg(i);
                break;
            }
            [[fallthrough]];
        default:
            text += QStringLiteral("EXECUTE PROCEDURE P_RECALC (%1, 'Пересчёт');\r\n").arg(i);
            break;
        }
    }
    QStringEncoder win1251("windows-1251");
    return win1251.encode(text);
}

struct Files {
    QTemporaryDir dir;
    QString plain, erp;

    Files()
    {
        plain = write("plain.sql", plainDml());
        erp = write("erp.sql", erpMix());
    }
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the script file");
        return path;
    }
};

Files &files()
{
    static Files f;
    return f;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the script file");
    return f.readAll();
}

// The program's way: the file into lines, the lines into statements.
std::size_t readAndParse(const QString &path)
{
    const QStringList lines = ScriptFileLines(readAll(path));
    TScriptParser parser;
    TScriptMap map;
    QChar term(u';');
    parser.ParseScript(lines, term, map, true);
    return map.size();
}

// The reference: one walk over the bytes that cuts them into statements ended by ";" (or the
// terminator SET TERM names) outside quotes and comments, and decodes each statement's text
// into a string of its own (UTF-8, or Windows-1251 through a table for bytes that are no
// UTF-8): what a runner needs at the least.
std::size_t onePassSplit(const QString &path)
{
    static const std::array<char16_t, 256> cp1251 = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString one = QStringDecoder("windows-1251").decode(QByteArrayView(&byte, 1));
            t[std::size_t(b)] = one.isEmpty() ? u'?' : one.at(0).unicode();
        }
        return t;
    }();
    const QByteArray bytes = readAll(path);
    const bool utf8 = bytes.isValidUtf8();
    auto decode = [&](const char *from, const char *to) {
        if (utf8)
            return QString::fromUtf8(from, to - from);
        QString s(to - from, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(s.data());
        for (const char *q = from; q != to; ++q)
            *out++ = cp1251[static_cast<unsigned char>(*q)];
        return s;
    };
    std::vector<QString> statements;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    char term = ';';
    const char *start = nullptr; // the current statement's first character
    while (p < end) {
        const char c = *p;
        if (c == '\'' || c == '"') {
            const void *close = std::memchr(p + 1, c, std::size_t(end - p - 1));
            if (!start)
                start = p;
            p = close ? static_cast<const char *>(close) + 1 : end;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            const void *lf = std::memchr(p, '\n', std::size_t(end - p));
            p = lf ? static_cast<const char *>(lf) : end;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            const char *close = std::search(p + 2, end, "*/", "*/" + 2);
            p = close == end ? end : close + 2;
        } else if (c == term) {
            // SET TERM x y: the next terminator is x.
            if (start && p - start > 9 && (start[0] | 0x20) == 's' && (start[4] | 0x20) == 't')
                term = start[9];
            else if (start)
                statements.push_back(decode(start, p));
            start = nullptr;
            ++p;
        } else {
            if (!start && c != ' ' && c != '\r' && c != '\n' && c != '\t')
                start = p;
            ++p;
        }
    }
    if (start)
        statements.push_back(decode(start, end));
    return statements.size();
}

double seconds(std::size_t (*f)(const QString &), const QString &path, std::size_t &statements)
{
    const auto t0 = std::chrono::steady_clock::now();
    statements = f(path);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The program's reading and the splitter in turns within each iteration; the time reported is
// the program's, the splitter's median beside it, and the median of the pairwise ratios.
void paired(benchmark::State &state, const QString &path)
{
    std::vector<double> ratios, splitter;
    std::size_t ours = 0, reference = 0;
    for (auto _ : state) {
        const double a = seconds(readAndParse, path, ours);
        const double b = seconds(onePassSplit, path, reference);
        state.SetIterationTime(a);
        ratios.push_back(a / b);
        splitter.push_back(b);
    }
    if (ours == 0 || reference == 0)
        state.SkipWithError("no statements found");
    std::sort(ratios.begin(), ratios.end());
    std::sort(splitter.begin(), splitter.end());
    const double size = double(QFileInfo(path).size());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    state.counters["statements"] = double(ours);
    state.counters["splitter_ms"] = splitter[splitter.size() / 2] * 1000;
    state.counters["splitter_MB/s"] = size / 1048576.0 / splitter[splitter.size() / 2];
    state.counters["read/splitter"] = ratios[ratios.size() / 2];
}

void BM_ReadPlainDml20MB(benchmark::State &state)
{
    paired(state, files().plain);
}
void BM_ReadErpMixWin1251_20MB(benchmark::State &state)
{
    paired(state, files().erp);
}

BENCHMARK(BM_ReadPlainDml20MB)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK(BM_ReadErpMixWin1251_20MB)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
