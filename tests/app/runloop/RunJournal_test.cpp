#include "RunJournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

std::string describe(const std::optional<TJournalScript> &s)
{
    if (!s)
        return "nothing";
    return QStringLiteral("script %1 (%2) begun %3 done %4 outcome %5 recorded %6 told %7 signal %8")
        .arg(s->key)
        .arg(s->name)
        .arg(s->lastBegun)
        .arg(s->lastDone)
        .arg(s->outcome ? int(*s->outcome) : -1)
        .arg(s->recorded)
        .arg(s->told)
        .arg(s->signalNo)
        .toStdString();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<TJournalScript> readBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    return ReadRunJournal(path);
}

// A run's writes, each cut short at every byte by a power loss, on the disk as the last flush
// left it or with the writes since: what the next start reads is a state the run wrote, never
// older than the last one flushed before the cut write (a statement begun is never forgotten
// once it may have run), and never one mixed of two writes.
TEST(RunJournal, AWriteCutShortReadsAsAStateTheRunWroteNoOlderThanTheLastFlushed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.journal"));
    const QString tornPath = folder.filePath(QStringLiteral("torn.journal"));
    TRunJournal journal(path);
    ASSERT_TRUE(journal.Open());

    struct Step {
        const char *name;
        bool flushed; // reaches the disk before the run goes on
        std::function<void()> write;
    };
    const std::vector<Step> steps = {
        {"script 7 starts", true, [&] { journal.ScriptStarted(7, QStringLiteral("обновление № 7")); }},
        {"statement 1 begins", true, [&] { journal.StatementBegins(1); }},
        {"statement 1 done", false, [&] { journal.StatementDone(1); }},
        {"statement 2 begins", true, [&] { journal.StatementBegins(2); }},
        {"statement 2 done", false, [&] { journal.StatementDone(2); }},
        {"statement 3 begins", true, [&] { journal.StatementBegins(3); }},
        {"statement 3 done", false, [&] { journal.StatementDone(3); }},
        {"outcome decided", true, [&] { journal.OutcomeDecided(TScriptOutcome::Applied); }},
        {"recorded", false, [&] { journal.Recorded(); }},
        {"told", false, [&] { journal.Told(); }},
        {"script 8 starts", true, [&] { journal.ScriptStarted(8, QStringLiteral("b")); }},
        {"its statement 1 begins", true, [&] { journal.StatementBegins(1); }},
        {"signalled", true, [&] { journal.Signalled(15); }},
    };
    // What the disk holds, and what the journal reads, after each write; the first is the
    // empty journal.
    std::vector<QByteArray> files = {contents(path)};
    std::vector<std::string> states = {describe(ReadRunJournal(path))};
    std::size_t lastFlushed = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        steps[i].write();
        ASSERT_TRUE(journal.Ok()) << journal.Error().toStdString();
        files.push_back(contents(path));
        states.push_back(describe(ReadRunJournal(path)));
        ASSERT_NE(states.back(), states[i]) << "the write is read back";

        // The disk as the last flush left it, or with the writes since then; the cut write's
        // bytes over it up to the cut (and from the cut on: sectors land in any order).
        const std::size_t from[] = {lastFlushed, i};
        for (const std::size_t before : from) {
            const QByteArray &old = files[before];
            const QByteArray &now = files[i + 1];
            ASSERT_EQ(old.size(), now.size()) << "written in place";
            for (qsizetype cut = 0; cut <= now.size(); ++cut) {
                if (cut > 0 && cut < now.size() && old[cut - 1] == now[cut - 1])
                    continue; // the same file as the cut one byte before
                for (const bool headFirst : {true, false}) {
                    const QByteArray torn = headFirst ? now.left(cut) + old.mid(cut) : old.left(cut) + now.mid(cut);
                    const std::string read = describe(readBytes(tornPath, torn));
                    bool known = false;
                    for (std::size_t k = lastFlushed; k <= i + 1 && !known; ++k)
                        known = read == states[k];
                    ASSERT_TRUE(known) << "cut at " << cut << " from the state after step " << before << " reads "
                                       << read;
                }
            }
        }
        if (steps[i].flushed)
            lastFlushed = i + 1;
    }
}

TEST(RunJournal, AFileThatHoldsNoWholeRecordNamesNoScript)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.journal"));
    const QList<QByteArray> files = {QByteArray(), QByteArray(8192, '\0'), QByteArray(8192, '\xff'),
                                     QByteArray("script 1 a\nbegin 1\n")};
    for (const QByteArray &bytes : files)
        EXPECT_EQ(describe(readBytes(path, bytes)), "nothing") << bytes.left(20).toHex().toStdString();
    EXPECT_EQ(describe(ReadRunJournal(folder.filePath(QStringLiteral("missing")))), "nothing");
}

// A name longer than the journal keeps is cut between characters, not inside one.
TEST(RunJournal, AVeryLongNameIsKeptCutAtACharacter)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.journal"));
    const QString name = QString(5000, QChar(u'ж'));
    TRunJournal journal(path);
    ASSERT_TRUE(journal.Open());
    journal.ScriptStarted(3, name);
    journal.StatementBegins(1);
    ASSERT_TRUE(journal.Ok());

    const std::optional<TJournalScript> read = ReadRunJournal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lastBegun, 1);
    EXPECT_GT(read->name.size(), 1000);
    EXPECT_EQ(read->name, name.left(read->name.size()));
}

} // namespace
