/*
 * Drives the script runner through INPUT files, BATCH collection and SET BLOBFILE parameters, and
 * checks what it runs against the events the RunnerTest fixture records. Each test writes its
 * files into the fixture's temporary directory, runs a script that names them, then compares the
 * line, number and text of the recorded "before" and "after" events and queries the tables through
 * seenByRunner or the fixture's db and tr. For the long file, readLineByLine reparses the text one
 * line at a time with TScriptParser, and the runner, which takes many lines in at once, must
 * report the same statements. Failures that leave the run are caught as EScriptParseError or
 * EScripterError thrown from ExecuteScript.
 */
#include "RunnerFixture.h"

#include <QStringEncoder>

namespace {

class RunnerFiles : public RunnerTest {
protected:
    // Holds the files each test writes; QTemporaryDir removes it with its contents when the
    // fixture is destroyed.
    QTemporaryDir dir;

    std::vector<int> afterLines() const
    {
        std::vector<int> out;
        for (const RunnerEvent &e : ofKind("after"))
            out.push_back(e.line);
        return out;
    }
};

TEST_F(RunnerFiles, InputRunsEveryStatementOfTheFileWithItsFileLine)
{
    const QString path = writeFile(dir, "input.sql",
                                   "insert into t (id) values (1);\n"
                                   "insert into t (id)\n"
                                   "  values (2); insert into t (id) values (3);\n"
                                   "set term ^ ;\n"
                                   "execute block as begin insert into t (id) values (4); end^\n"
                                   "set term ; ^ insert into t (id)\n"
                                   "values (5);\n"
                                   "/* a comment\n"
                                   "; still the comment */ insert into t (id) values (6);\n"
                                   "\n"
                                   "insert into t (id) values (7)\n");
    run("INPUT '" + path + "';\ninsert into t (id) values (8);");

    EXPECT_EQ(afterLines(), (std::vector<int>{1, 3, 3, 5, 7, 9, 11, 2}));
    std::vector<int> numbers;
    for (const RunnerEvent &e : ofKind("after"))
        numbers.push_back(e.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 2}));
    EXPECT_EQ(ofKind("after")[4].text, (QStringList{"insert into t (id)", "values (5)"}));
    // Eight rows with ids 1 to 8 give a count of 8 and a sum of 36.
    EXPECT_EQ(seenByRunner("select count(*) from t"), 8);
    EXPECT_EQ(seenByRunner("select sum(id) from t"), 36);
    // The file's final newline adds no twelfth line.
    EXPECT_EQ(runner.LineCountInCurrentFile(), 11);
    ASSERT_FALSE(events.empty());
    // The INPUT statement itself is recorded first but fires no "after" event, since all eight
    // "after" entries belong to inserts.
    EXPECT_EQ(events.front().type, sRunFromFile);
}

TEST_F(RunnerFiles, AnInputFileMayRunAnotherAndGoesOnAfterIt)
{
    const QString inner = writeFile(dir, "inner.sql",
                                    "insert into t (id) values (2);\n"
                                    "set term ^ ;\n"
                                    "insert into t (id) values (3)^\n");
    const QString outer = writeFile(dir, "outer.sql",
                                    "insert into t (id) values (1);\n"
                                    "input '" +
                                        inner.toUtf8() +
                                        "'; insert into t (id)\n"
                                        "  values (4);\n");
    run("input '" + outer + "';\ninsert into t (id) values (5);");

    EXPECT_EQ(afterLines(), (std::vector<int>{1, 1, 3, 3, 2}));
    EXPECT_EQ(seenByRunner("select count(*) from t"), 5);
    EXPECT_EQ(seenByRunner("select sum(id) from t"), 15) << "the outer file goes on with ; after the inner one";
    EXPECT_TRUE(ofKind("error").empty());
}

TEST_F(RunnerFiles, ErrorInAnInputFileNamesItsFileLineAndStopsTheScript)
{
    const QString path = writeFile(dir, "failing.sql",
                                   "insert into t (id) values (1);\n"
                                   "\n"
                                   "insert into no_such_table\n"
                                   "  values (2); insert into t (id) values (3);\n"
                                   "insert into t (id) values (4);\n");
    // With answerRollBack false, the final list(id) check expects id 1 still in the table.
    answerRollBack = false;
    run("input '" + path + "';\ninsert into t (id) values (5);");
    const auto errors = ofKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 2);
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_EQ(afterLines(), std::vector<int>{1});
    EXPECT_EQ(runner.StopStatementNo(), 2) << "the script stops before its second statement";
    EXPECT_EQ(seenByRunner("select list(id) from t"), 1) << "nothing after the failed statement ran";
}

// The same insert is stored once as UTF-8 and once as Windows-1251 with id 2. Both rows must hold
// the name exactly as given. CRLF ends leave no carriage return in the statement text and give a
// two-line file.
TEST_F(RunnerFiles, InputFileInUtf8OrWindows1251WithCrLfLineEnds)
{
    const QString name = QString::fromUtf8("Привет, мир");
    const QString text = "insert into t (id, name)\r\n values (1, '" + name + "');\r\n";
    const QString utf8 = writeFile(dir, "utf8.sql", text.toUtf8());
    const QString ansi =
        writeFile(dir, "ansi.sql", QStringEncoder("windows-1251").encode(QString(text).replace("(1,", "(2,")));
    run("input '" + utf8 + "';\ninput '" + ansi + "';");
    EXPECT_TRUE(ofKind("error").empty());
    EXPECT_EQ(db.QueryValue("select count(*) from t where name = ?", 0, {name}, &tr).toInt(), 2);
    EXPECT_EQ(runner.LineCountInCurrentFile(), 2);
    ASSERT_EQ(ofKind("after").size(), 2u);
    EXPECT_EQ(ofKind("after")[0].text, (QStringList{"insert into t (id, name)", " values (1, '" + name + "')"}));
}

// The statements of a file as a reading line by line finds them: after each line the whole
// buffer parsed again, followed by a line "T" that tells whether a statement is still open.
// Each statement with the file line its terminator stands on, its number and its text.
struct StepwiseStatement {
    int line;
    int number;
    QStringList text;
    // Defaulted equality lets the seen and expected vectors be compared whole.
    friend bool operator==(const StepwiseStatement &, const StepwiseStatement &) = default;
};

std::vector<StepwiseStatement> readLineByLine(const QStringList &fileLines)
{
    std::vector<StepwiseStatement> out;
    TScriptParser parser;
    TScriptMap map;
    QStringList buffer;
    QChar terminator(u';');
    int doneInBuffer = 0;
    // fileLines must hold at least one line, because each pass reads a line before checking for
    // the end, and the loop returns only on the last line.
    for (int fileLine = 1;; ++fileLine) {
        buffer << fileLines.at(fileLine - 1);
        const bool atEnd = fileLine == fileLines.size();
        if (!atEnd)
            buffer << QStringLiteral("T");
        QChar endTerminator = terminator;
        // ParseScript hands back the terminator in force at the end in endTerminator. The loop
        // adopts it only when it cuts the buffer.
        parser.ParseScript(buffer, endTerminator, map, atEnd);
        // A last entry with end column 0 is still open, as the parser leaves it. After a finished
        // statement, that entry is the one "T" starts, so closed counts only statements ended by
        // real lines.
        const bool open = !map.empty() && map.back().smdEnd.X == 0;
        const int closed = int(map.size()) - (open ? 1 : 0);
        // Statements below doneInBuffer were emitted by an earlier pass over the same buffer. Each
        // new one takes the current file line and the next number.
        for (int i = doneInBuffer; i < closed; ++i)
            out.push_back({fileLine, int(out.size()) + 1, TScriptParser::StatementText(buffer, map[std::size_t(i)])});
        if (atEnd)
            return out;
        // "T" goes before any cut so it is never kept as text.
        buffer.removeLast();
        if (open) {
            const TStmtCoord begin = map.back().smdBegin;
            // The open statement begins on the removed "T" line when everything real has closed,
            // so nothing needs to be kept.
            if (begin.Y >= buffer.size()) {
                buffer.clear();
            } else {
                // Keep from the open statement's line on and cut its first begin.X - 1 characters,
                // since begin.X counts columns from 1. The open text then starts at column 1.
                buffer.erase(buffer.begin(), buffer.begin() + begin.Y);
                buffer.first().remove(0, begin.X - 1);
            }
            // The kept text starts after any SET TERM in the dropped part, so the next parse must
            // begin with the terminator that was in force.
            terminator = endTerminator;
            doneInBuffer = 0;
        } else {
            // Nothing is open, as when "T" falls inside an unclosed block comment. The whole
            // buffer stays so the parser still sees the comment's opener, and the statements it
            // already closed are skipped on the next pass.
            doneInBuffer = closed;
        }
    }
}

// Long PSQL bodies, long comments, runs of blank lines and terminator changes, where the
// runner takes many lines in at once: every statement runs with the line, number and text a
// reading line by line gives it.
TEST_F(RunnerFiles, LongBodiesAndCommentsRunAsReadLineByLine)
{
    QStringList lines;
    int id = 0;
    // Each call takes the next id, so id ends as the number of rows the file inserts, block bodies
    // included.
    auto insert = [&] { return QStringLiteral("insert into t (id) values (%1);").arg(++id); };
    lines << insert() << insert() + " " + insert();
    lines << "execute block as";
    lines << "declare variable i integer = 0;";
    lines << "begin";
    for (int i = 0; i < 300; ++i)
        lines << (i % 3 == 0 ? "  " + insert() : QStringLiteral("  i = i + 1;")) +
                     (i % 7 == 0 ? " -- a comment; with a terminator" : "");
    // The block ends here and an insert follows on the same line. Then another insert opens that
    // closes only after 40 empty lines, with its terminator alone in column one a line after
    // "values".
    lines << "end; " + insert() + " insert into t (id)";
    for (int i = 0; i < 40; ++i)
        lines << "";
    lines << QStringLiteral("values (%1)").arg(++id);
    lines << ";"
          << "/* a long comment;";
    // Each comment line holds a ';' and an unmatched apostrophe, and neither may count inside the
    // comment.
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("   still the comment; line %1 'quote").arg(i);
    lines << "*/ " + insert();
    for (int i = 0; i < 30; ++i)
        lines << "-- only comments; here";
    lines << "set term ^ ;"
          << "execute block as begin";
    for (int i = 0; i < 60; ++i)
        lines << "  " + insert();
    lines << "end^"
          << "set term ; ^";
    // A quoted text runs over twelve lines of "a;" and keeps their ';'s until the apostrophe on
    // the line "')".
    lines << "insert into t (id, name) values (" + QString::number(++id) + ", 'a text";
    for (int i = 0; i < 12; ++i)
        lines << "a;";
    lines << "')";
    // The last insert loses its ';' through chopped(1) and closes only at the end of the file.
    lines << ";" << insert() << insert().chopped(1);
    const QString path = writeFile(dir, "long.sql", lines.join('\n').toUtf8());

    run("input '" + path + "';");

    // Each error becomes a failure that shows the statement number and message, without stopping
    // the comparison.
    for (const RunnerEvent &e : ofKind("error"))
        ADD_FAILURE() << e.number << ": " << e.message.toStdString();
    const std::vector<StepwiseStatement> expected = readLineByLine(lines);
    std::vector<StepwiseStatement> seen;
    // The INPUT statement's own "before" event is left out, since the reference holds only the
    // file's statements.
    for (const RunnerEvent &e : ofKind("before"))
        if (e.type != sRunFromFile)
            seen.push_back({e.line, e.number, e.text});
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(seen == expected);
    EXPECT_EQ(seenByRunner("select count(*) from t"), id);
}

// A line longer than the parser can hold is named by its line in the file, wherever the
// runner's buffer happens to start; the statements before it have run.
TEST_F(RunnerFiles, AnOverLongLineOfAnInputFileIsNamedByItsLineInTheFile)
{
    QByteArray text;
    for (int id = 1; id <= 30; ++id)
        text += "insert into t (id) values (" + QByteArray::number(id) + ");\n";
    // The last line has 8 + 70000 + 20 = 70028 characters, over the 65535 the message gives as the
    // limit.
    text += "select '" + QByteArray(70000, 'x') + "' from rdb$database;\n";
    const QString path = writeFile(dir, "long.sql", text);
    // The refusal is expected as an EScriptParseError thrown out of ExecuteScript(1).
    runner.SetScript({"input '" + path + "';"});
    try {
        runner.ExecuteScript(1);
        ADD_FAILURE() << "the long line was not refused";
    } catch (const EScriptParseError &e) {
        EXPECT_EQ(e.Line(), 31);
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Line 31 of the file \"") + path +
                                                   QStringLiteral("\" is 70028 characters long; a line may hold at "
                                                                  "most 65535 characters"));
    }
    EXPECT_EQ(seenByRunner("select count(*) from t"), 30);
}

// A missing INPUT file surfaces as an EScripterError thrown from ExecuteScript.
TEST_F(RunnerFiles, MissingInputFileLeavesTheRun)
{
    runner.SetScript({"input '" + dir.filePath("absent.sql") + "';"});
    EXPECT_THROW(runner.ExecuteScript(1), EScripterError);
}

TEST_F(RunnerFiles, BatchCollectsStatementsAndExecutesThemAtOnce)
{
    run(QStringLiteral(
        "BATCH START;\ninsert into t (id) values (1);\ninsert into t (id)\n values (2);\nBATCH EXECUTE;"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "before");
    EXPECT_EQ(events[0].type, sBatchExecute);
    EXPECT_EQ(events[0].number, 4);
    EXPECT_EQ(events[0].line, 5);
    EXPECT_FALSE(events[0].hasText);
    EXPECT_EQ(seenByRunner("select count(*) from t"), 2);
}

// Collect mode set by BATCH START outlasts its run. The second run's insert is only collected and
// leaves no transaction open. The third run's BATCH EXECUTE then writes both rows.
TEST_F(RunnerFiles, CollectModeLastsIntoTheNextRun)
{
    run(QStringLiteral("batch start;\ninsert into t (id) values (1);"));
    run(QStringLiteral("insert into t (id) values (2);"));
    EXPECT_TRUE(events.empty()) << "collected statements fire nothing";
    EXPECT_FALSE(tr.Active());
    run(QStringLiteral("batch execute;"));
    EXPECT_EQ(seenByRunner("select count(*) from t"), 2);
}

TEST_F(RunnerFiles, BatchInsideAnInputFile)
{
    const QString path = writeFile(dir, "batch.sql",
                                   "batch start;\n"
                                   "insert into t (id) values (1); insert into t (id) values (2);\n"
                                   "batch execute;\n");
    run("input '" + path + "';");
    EXPECT_EQ(seenByRunner("select count(*) from t"), 2);
    const auto before = ofKind("before");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1].type, sBatchExecute);
    EXPECT_EQ(before[1].line, 3);
}

// The blob file holds the bytes 0 to 255 in order, so the byte at offset k is k and every expected
// value is a slice of bytes.
class RunnerBlobs : public RunnerFiles {
protected:
    QByteArray bytes;
    QString blobPath;

    void SetUp() override
    {
        RunnerFiles::SetUp();
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        blobPath = writeFile(dir, "blobs.bin", bytes);
    }

    // Reads the data column of row id of table b within tr.
    QVariant data(int id) { return db.QueryValue("select data from b where id = " + QString::number(id), 0, &tr); }
};

// :H10_20 reads hex offset 0x10 = 16 and size 0x20 = 32, giving bytes 16 to 47. Size 0 stores
// NULL. In :h1a_2 the lower-case a counts as 0, so 2 bytes are read from offset 0x10 = 16. :H20
// has no '_', so it reads 0x20 = 32 bytes from offset 0.
TEST_F(RunnerBlobs, ParametersNamedByOffsetAndSizeLoadThoseBytes)
{
    run("SET BLOBFILE '" + blobPath +
        "';\n"
        "insert into b (id, data) values (1, :H10_20);\n"
        "insert into b (id, data) values (2, :H10_0);\n"
        "insert into b (id, data) values (3, :h1a_2);\n"
        "insert into b (id, data) values (4, :H20);");
    EXPECT_TRUE(ofKind("error").empty());
    EXPECT_EQ(data(1).toByteArray(), bytes.mid(16, 32));
    EXPECT_TRUE(data(2).isNull());
    EXPECT_EQ(data(3).toByteArray(), bytes.mid(16, 2)) << "lower-case digits count as 0";
    EXPECT_EQ(data(4).toByteArray(), bytes.mid(0, 32)) << "no '_': offset 0, size from the whole name";
}

// Without SET BLOBFILE, :H10_20 is not loaded from any file and the row's data stays NULL.
TEST_F(RunnerBlobs, WithoutBlobFileParametersAreLeftAlone)
{
    run(QStringLiteral("insert into b (id, data) values (5, :H10_20);"));
    EXPECT_TRUE(data(5).isNull());
}

// :HF0_20 asks for 0x20 = 32 bytes from offset 0xF0 = 240, ending at 272, past the 256-byte file.
// The error names the path, offset and size, and no row is written.
TEST_F(RunnerBlobs, RangeBeyondTheEndOfTheFileFailsNamingFileOffsetAndSize)
{
    runner.SetScript(
        QString("set blobfile '" + blobPath + "';\ninsert into b (id, data) values (6, :HF0_20);").split('\n'));
    try {
        runner.ExecuteScript(1);
        FAIL() << "no error";
    } catch (const EScripterError &e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.contains(blobPath)) << e.what();
        EXPECT_TRUE(msg.contains("offset 240")) << e.what();
        EXPECT_TRUE(msg.contains("32 bytes")) << e.what();
    }
    EXPECT_EQ(db.QueryValue("select count(*) from b", 0).toInt(), 0);
}

// A missing blob file surfaces as an EScripterError.
TEST_F(RunnerBlobs, MissingBlobFileLeavesTheRun)
{
    runner.SetScript(
        QString("set blobfile '" + dir.filePath("absent.bin") + "';\ninsert into b (id, data) values (7, :H0_1);")
            .split('\n'));
    EXPECT_THROW(runner.ExecuteScript(1), EScripterError);
}

} // namespace
