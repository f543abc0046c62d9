// Splitting large scripts: a long run of plain DML statements, and one PSQL body holding
// many statements under the terminator ";" (each ";" inside the body asks the body check).

#include "TScriptParser.h"

#include <benchmark/benchmark.h>

namespace {

// Plain DML of about `bytes` characters: inserts with quoted texts, updates, deletes and a
// comment now and then.
QStringList plainDml(qsizetype bytes)
{
    QStringList lines;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        QString line;
        switch (i % 4) {
        case 0:
            line = QStringLiteral("INSERT INTO BD_GOODS (ID, NAME, PRICE, NOTE) VALUES (%1, 'Goods ''%1''; kind A', "
                                  "%1.50, 'no note');")
                       .arg(i);
            break;
        case 1:
            line = QStringLiteral("UPDATE BD_GOODS SET PRICE = PRICE * 1.1, NOTE = 'raised' WHERE ID = %1;").arg(i);
            break;
        case 2:
            line = QStringLiteral("  -- goods %1 is gone; nothing refers to it").arg(i);
            break;
        default:
            line = QStringLiteral("DELETE FROM BD_GOODS WHERE ID = %1 /* old; */ AND NAME <> \"X;Y\";").arg(i);
            break;
        }
        size += line.size() + 1;
        lines << line;
    }
    return lines;
}

QStringList psqlBody(int statements)
{
    QStringList lines{QStringLiteral("CREATE OR ALTER PROCEDURE FILL_GOODS (N INTEGER)"), QStringLiteral("AS"),
                      QStringLiteral("DECLARE VARIABLE I INTEGER;"), QStringLiteral("BEGIN")};
    for (int i = 0; i < statements; ++i) {
        if (i % 10 == 0)
            lines << QStringLiteral("  IF (N > %1) THEN BEGIN").arg(i);
        lines << QStringLiteral("    INSERT INTO BD_GOODS (ID, NAME) VALUES (%1, 'goods %1');").arg(i);
        if (i % 10 == 9)
            lines << QStringLiteral("  END");
    }
    lines << QStringLiteral("END;") << QStringLiteral("SELECT COUNT(*) FROM BD_GOODS;");
    return lines;
}

// A text spanning lines whose second line opens "/*" for the token search: the search sees
// the rest of the body as one comment, the splitter sees every ";" after it.
QStringList bodyBehindCommentOpener(int statements)
{
    QStringList lines{QStringLiteral("CREATE PROCEDURE P AS BEGIN"), QStringLiteral("  X = '"), QStringLiteral("/*';")};
    for (int i = 0; i < statements; ++i)
        lines << QStringLiteral("  X = %1;").arg(i);
    lines << QStringLiteral("END;");
    return lines;
}

qsizetype characters(const QStringList &lines)
{
    qsizetype n = 0;
    for (const QString &l : lines)
        n += l.size() + 1;
    return n;
}

void parse(benchmark::State &state, const QStringList &lines, std::size_t expectedStatements)
{
    TScriptParser parser;
    TScriptMap map;
    for (auto _ : state) {
        QChar term = QLatin1Char(';');
        parser.ParseScript(lines, term, map, true);
        benchmark::DoNotOptimize(map.data());
    }
    if (map.size() != expectedStatements)
        state.SkipWithError("unexpected statement count");
    state.SetBytesProcessed(state.iterations() * characters(lines));
}

void BM_PlainDml20MB(benchmark::State &state)
{
    static const QStringList lines = plainDml(20 * 1024 * 1024);
    parse(state, lines, std::size_t(lines.size() - (lines.size() + 1) / 4)); // every fourth line is a comment
}
BENCHMARK(BM_PlainDml20MB)->Unit(benchmark::kMillisecond);

void BM_PsqlBody(benchmark::State &state)
{
    const QStringList lines = psqlBody(int(state.range(0)));
    parse(state, lines, 2);
}
BENCHMARK(BM_PsqlBody)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_BodyBehindCommentOpener(benchmark::State &state)
{
    const QStringList lines = bodyBehindCommentOpener(int(state.range(0)));
    parse(state, lines, 1);
}
BENCHMARK(BM_BodyBehindCommentOpener)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
