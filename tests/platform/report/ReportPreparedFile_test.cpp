// The prepared-report file (.svrp) read from forged files: every count and length in it is
// checked against what the file has left, and refused with a message before memory is
// taken for it.

#include "EReportError.h"
#include "PreparedReport.h"
#include "ReportPreparedFile.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>

namespace {

// While alive, the process may map at most `extra` bytes more than it has mapped now: a
// reader that reserves what a forged number asks for fails with bad_alloc instead of
// quietly taking address space the machine would never be asked to fill.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(qint64 extra)
    {
        getrlimit(RLIMIT_AS, &old_);
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 mappedKb = 0;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    mappedKb = line.mid(7).trimmed().split(' ').first().toLongLong();
        rlimit cap = old_;
        cap.rlim_cur = rlim_t(mappedKb * 1024 + extra);
        active_ = mappedKb > 0 && setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap()
    {
        if (active_)
            setrlimit(RLIMIT_AS, &old_);
    }

private:
    rlimit old_{};
    bool active_ = false;
};

// One page, one text whose fields carry markers, so that a test finds each field's place in
// the written bytes; one outline entry.
QByteArray sampleFile()
{
    TPreparedReport report;
    TPreparedPage page;
    TPreparedObject text;
    text.rect = QRectF(10, 20, 50, 6);
    text.text = QStringLiteral("AAAA");
    text.lines = {QStringLiteral("BBBB")};
    text.value = QStringLiteral("CCCC");
    text.bookmark = QStringLiteral("DDDD");
    page.objects.push_back(text);
    report.pages.push_back(page);
    report.outline.push_back({QStringLiteral("EEEE"), 0, 20, 0});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePreparedReport(buffer, report);
    return buffer.data();
}

// Where a marker's UTF-16 characters begin in the file.
qsizetype markerAt(const QByteArray &file, const char *marker)
{
    QByteArray utf16;
    for (const char *c = marker; *c; ++c)
        utf16 += QByteArray(1, '\0') + *c;
    return file.indexOf(utf16);
}

void put32(QByteArray &file, qsizetype at, quint32 value)
{
    qToBigEndian(value, file.data() + at);
}

TPreparedReport read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPreparedReport(buffer);
}

} // namespace

TEST(ReportPreparedFile, TheSampleReadsBack)
{
    const TPreparedReport r = read(sampleFile());
    ASSERT_EQ(r.PageCount(), 1);
    ASSERT_EQ(r.pages[0].objects.size(), 1u);
    EXPECT_EQ(r.pages[0].objects[0].text, "AAAA");
    EXPECT_EQ(r.pages[0].objects[0].lines, QStringList{"BBBB"});
    EXPECT_EQ(r.pages[0].objects[0].value, QVariant(QStringLiteral("CCCC")));
    ASSERT_EQ(r.outline.size(), 1u);
    EXPECT_EQ(r.outline[0].text, "EEEE");
}

TEST(ReportPreparedFile, ForgedCountsAndLengthsAreRefusedWithoutTakingMemory)
{
    const QByteArray file = sampleFile();
    const qsizetype text = markerAt(file, "AAAA"), line = markerAt(file, "BBBB"), value = markerAt(file, "CCCC"),
                    bookmark = markerAt(file, "DDDD"), entry = markerAt(file, "EEEE");
    ASSERT_GT(text, 0);
    const qsizetype pageCount = 4 + 2 + 68, objectCount = pageCount + 4 + 68;
    // The outline entry: text, page, top, level; then the count of the bands' pages and
    // the first page's bands.
    const qsizetype bandPages = entry + 8 + 4 + 8 + 4;
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> forge;
        const char *message; // a part of the message
    };
    const Case cases[] = {
        {"pages", [&](QByteArray &f) { put32(f, pageCount, 0xfffffff0u); }, "число страниц"},
        {"objects of a page", [&](QByteArray &f) { put32(f, objectCount, 0x7fffffffu); }, "число объектов"},
        {"a text's length", [&](QByteArray &f) { put32(f, text - 4, 0x7ffffffeu); }, "«текст»"},
        {"lines of a text", [&](QByteArray &f) { put32(f, line - 8, 0x7fffffffu); }, "строки текста"},
        {"a line's length", [&](QByteArray &f) { put32(f, line - 4, 0x40000000u); }, "«строки текста»"},
        {"a value's length", [&](QByteArray &f) { put32(f, value - 4, 0x7ffffffeu); }, "длина значения"},
        // A value of a type whose count the stream would believe: a list of texts.
        {"a value of a list type",
         [&](QByteArray &f) {
             put32(f, value - 9, QMetaType::QStringList);
             put32(f, value - 4, 0x7fffffffu);
         },
         "неизвестного типа"},
        {"a drawing's length", [&](QByteArray &f) { put32(f, bookmark - 8, 0xfffffff0u); }, "«рисунок»"},
        {"a bookmark's length", [&](QByteArray &f) { put32(f, bookmark - 4, 0x7ffffffeu); }, "«закладка»"},
        {"outline entries", [&](QByteArray &f) { put32(f, entry - 8, 0x7fffffffu); }, "пунктов оглавления"},
        {"an outline text's length", [&](QByteArray &f) { put32(f, entry - 4, 0x10000000u); }, "«пункт оглавления»"},
        {"pages of the objects' bands", [&](QByteArray &f) { put32(f, bandPages, 0xfffffff0u); }, "полосами"},
        {"a page's bands", [&](QByteArray &f) { put32(f, bandPages + 4, 0xfffffff0u); }, "«полосы объектов»"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray forged = file;
        c.forge(forged);
        ASSERT_NE(forged, file);
        QString message;
        {
            const AddressSpaceCap cap(256 << 20);
            try {
                read(forged);
            } catch (const EReportError &e) {
                message = e.Message();
            } catch (const std::bad_alloc &) {
                message = "bad_alloc: the reader reserved what the forged number asked for";
            }
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8("повреждён"))) << message.toStdString();
    }
}

TEST(ReportPreparedFile, AFileCutAnywhereIsRefused)
{
    const QByteArray file = sampleFile();
    // Every cut inside the pages and the outline; a cut right after the outline is a file
    // of the first version, which ends there.
    const qsizetype entry = markerAt(file, "EEEE");
    for (qsizetype size = 6; size < entry + 8 + 4 + 8 + 4; ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(read(file.left(size)), EReportError);
    }
}
