/*
 * Paints hand-built prepared pages with the report painter and checks the pixels, or the PDF that
 * a writer or the export produces, to see frames, clipped and turned text, fills, pictures, check
 * boxes and drawings land inside their objects. The helpers build a 100 by 100 mm page and plain
 * text objects, then read single pixels by millimetre or find the box around all ink. The PDF
 * tests read their files back with poppler tools and stop at once when a tool is not installed.
 * Each test builds its own objects, so no test depends on another.
 */
#include "ExportReaders.h"
#include "PreparedReport.h"
#include "ReportExport.h"
#include "ReportPainter.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The painter draws each kind of prepared object where it stands and nowhere else.

namespace {

// Renders and samples share this scale, so a 100 mm page becomes 400 pixels square and at(image,
// 35, 20) reads pixel (140, 80).
constexpr double kDpm = 4; // pixels per millimetre

// Only the page size is set, and every test places its objects within these 100 mm.
TPreparedPage pageOf(std::vector<TPreparedObject> objects)
{
    TPreparedPage page;
    page.page.width = 100;
    page.page.height = 100;
    page.objects = std::move(objects);
    return page;
}

TPreparedObject textObject(const QRectF &rect, const QString &text, double size = 10)
{
    TPreparedObject o;
    o.rect = rect;
    o.text = text;
    o.lines = text.split('\n');
    // Each line's height follows the font size: 4.2 for the default 10.
    o.lineHeight = size * 0.42;
    o.style.font.size = size;
    // Wrapping is off, so a long single line runs on past its object's right edge instead of
    // breaking, which the clipping test relies on.
    o.style.wordWrap = false;
    return o;
}

QColor at(const QImage &image, double xMm, double yMm)
{
    // The cast truncates, so 10.2 mm reads pixel 40 (10.2 × 4 = 40.8).
    return image.pixelColor(static_cast<int>(xMm * kDpm), static_cast<int>(yMm * kDpm));
}

bool dark(const QColor &c)
{
    // A single sampled pixel must be well darker than mid grey to count as ink; ink() uses 200 so
    // that antialiased edges widen its box.
    return c.lightness() < 128;
}

// The box (mm) holding every non-white pixel of the image.
QRectF ink(const QImage &image)
{
    // The bounds start inverted: the first inked pixel sets all four, and right left at -1 means
    // no pixel was inked.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // A blank image yields a null rectangle, which the callers reject; the +1 counts both end
    // pixels, so pixels 40 to 119 give 80 pixels, 20 mm.
    return right < 0 ? QRectF() : QRectF(left / kDpm, top / kDpm, (right - left + 1) / kDpm, (bottom - top + 1) / kDpm);
}

} // namespace

TEST(ReportPainter, FramesAreDrawnSideBySideAsSet)
{
    TPreparedObject o = textObject(QRectF(10, 10, 50, 10), "");
    o.style.frame.bottom.visible = true;
    o.style.frame.bottom.pen.width = 0.5;
    o.style.frame.right.visible = true;
    o.style.frame.right.pen.width = 0.5;
    o.style.frame.right.pen.color = Qt::red;
    // The bottom edge lies at y 20 mm and the right edge at x 60 mm, which the samples below
    // probe.
    const QImage image = renderReportPage(pageOf({o}), kDpm);
    EXPECT_TRUE(dark(at(image, 35, 20))) << "bottom";
    EXPECT_EQ(at(image, 60, 15).red(), 255) << "right, red";
    EXPECT_LT(at(image, 60, 15).green(), 60);
    EXPECT_EQ(at(image, 35, 10), QColor(Qt::white)) << "no top";
    EXPECT_EQ(at(image, 10, 15), QColor(Qt::white)) << "no left";
}

TEST(ReportPainter, TextIsClippedToItsObject)
{
    // Twenty-two wide letters at size 14 far overrun 20 mm, so any ink outside 10..30 by 30..36 mm
    // means the clip failed; the 0.01 allows for the last pixel.
    const TPreparedObject o = textObject(QRectF(10, 30, 20, 6), "ШШШШШШШШШШШШШШШШШШШШШШ", 14);
    const QImage image = renderReportPage(pageOf({o}), kDpm);
    const QRectF box = ink(image);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), 10);
    EXPECT_LE(box.right(), 30.01);
    EXPECT_GE(box.top(), 30);
    EXPECT_LE(box.bottom(), 36.01);
    EXPECT_GT(box.width(), 15) << "the text fills its object up to the edge";
}

TEST(ReportPainter, TurnedTextRunsAlongTheHeight)
{
    TPreparedObject flat = textObject(QRectF(10, 10, 60, 8), "ШШШШШШШШШШ");
    TPreparedObject up = textObject(QRectF(10, 30, 8, 60), "ШШШШШШШШШШ");
    up.style.rotation = 90;
    up.style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRectF a = ink(renderReportPage(pageOf({flat}), kDpm));
    const QRectF b = ink(renderReportPage(pageOf({up}), kDpm));
    // The ratio tells the orientation: flat ink is over three times wider than tall, turned ink
    // over three times taller than wide.
    EXPECT_GT(a.width(), 3 * a.height());
    EXPECT_GT(b.height(), 3 * b.width());
    // Text running upwards, aligned left: it starts at the bottom of its object.
    EXPECT_GT(b.bottom(), 85);
    // The object spans 30..90 mm down, so ink reaching below 85 and up above 80 starts low and
    // runs upward.
    EXPECT_LT(b.top(), 80);
    TPreparedObject down = up;
    down.style.rotation = 270;
    const QRectF c = ink(renderReportPage(pageOf({down}), kDpm));
    EXPECT_LT(c.top(), 35) << "running downwards it starts at the top";
}

TEST(ReportPainter, FillsGradientsRectanglesAndLines)
{
    TPreparedObject rect;
    rect.kind = TPreparedKind::Rect;
    rect.rect = QRectF(10, 10, 60, 20);
    rect.cornerRadius = 5;
    rect.style.fill.color = Qt::red;
    rect.style.fill.gradientEnd = Qt::blue;
    rect.style.fill.direction = TGradientDirection::Horizontal;
    // An invalid colour draws no outline, so the corner sample sees only whether the fill is
    // rounded.
    rect.pen.color = QColor(); // no outline
    TPreparedObject line;
    line.kind = TPreparedKind::Line;
    line.rect = QRectF(10, 50, 80, 0);
    line.pen.width = 1;
    const QImage image = renderReportPage(pageOf({rect, line}), kDpm);
    // The gradient runs from red at the left to blue at the right, so each end leans to its own
    // colour.
    const QColor left = at(image, 12, 20), right = at(image, 68, 20);
    EXPECT_GT(left.red(), left.blue());
    EXPECT_GT(right.blue(), right.red());
    EXPECT_EQ(at(image, 10.2, 10.2), QColor(Qt::white)) << "the corner is rounded";
    EXPECT_TRUE(dark(at(image, 50, 50)));
    // A 1 mm line at 50 mm must not reach 52 mm.
    EXPECT_EQ(at(image, 50, 52), QColor(Qt::white));
}

TEST(ReportPainter, PicturesCheckBoxesAndDrawings)
{
    QImage green(40, 20, QImage::Format_RGB32);
    green.fill(Qt::green);
    TPreparedObject picture;
    picture.kind = TPreparedKind::Picture;
    picture.rect = QRectF(10, 10, 20, 20); // square: the 2:1 picture keeps its shape, centred
    picture.image = green;
    TPreparedObject on, off;
    on.kind = off.kind = TPreparedKind::CheckBox;
    on.rect = QRectF(40, 10, 10, 10);
    off.rect = QRectF(60, 10, 10, 10);
    on.checked = true;
    TPreparedObject drawing;
    drawing.kind = TPreparedKind::Drawing;
    drawing.rect = QRectF(10, 50, 40, 40);
    QPainter p(&drawing.drawing);
    p.fillRect(QRectF(100, 100, 100, 100), Qt::blue); // 10..20 mm inside the object
    p.fillRect(QRectF(300, 300, 300, 300), Qt::red);  // beyond its 40 mm: clipped
    p.end();
    const QImage image = renderReportPage(pageOf({picture, on, off, drawing}), kDpm);
    EXPECT_EQ(at(image, 20, 20), QColor(Qt::green));
    EXPECT_EQ(at(image, 20, 12), QColor(Qt::white)) << "above the picture kept in shape";
    // Counts dark pixels in a 6 mm square inside a box (2..8 mm in, 12..18 mm down); the ticked
    // box needs more than 10 over the empty one.
    const auto inkIn = [&image](double x) {
        int n = 0;
        for (int y = 12 * static_cast<int>(kDpm); y < 18 * kDpm; ++y)
            for (int px = static_cast<int>((x + 2) * kDpm); px < (x + 8) * kDpm; ++px)
                n += dark(image.pixelColor(px, y));
        return n;
    };
    EXPECT_GT(inkIn(40), inkIn(60) + 10) << "the tick";
    // The blue square lies at 20..30 by 60..70 mm; 55,95 is where the red would fall outside the
    // object.
    EXPECT_EQ(at(image, 25, 65), QColor(Qt::blue));
    EXPECT_EQ(at(image, 55, 95), QColor(Qt::white));
}

TEST(ReportPainter, EveryPageGetsItsOwnPaperSizeOnAPdf)
{
    ASSERT_TRUE(readerInstalled("pdfinfo"));
    QTemporaryDir dir;
    TPreparedReport report;
    // The sizes go A4 portrait, landscape, then portrait, in millimetres.
    for (const auto &[w, h] : {std::pair{210.0, 297.0}, {297.0, 210.0}, {210.0, 297.0}}) {
        TPreparedPage page;
        page.page.width = w;
        page.page.height = h;
        // The label uses the page count before the push, giving "Лист 1", "Лист 2", "Лист 3".
        page.objects.push_back(textObject(QRectF(20, 20, 100, 10), QString("Лист %1").arg(report.PageCount() + 1)));
        report.pages.push_back(page);
    }
    // The writer starts with the first page's layout, so paintReport must change size for pages 2
    // and 3 itself.
    report.page = report.pages.front().page;
    const QString file = dir.filePath("sizes.pdf");
    QPdfWriter writer(file);
    writer.setPageLayout(reportPageLayout(report.page));
    QPainter painter(&writer);
    // The return value is the number of pages painted.
    EXPECT_EQ(paintReport(painter, writer, report), 3);
    painter.end();
    const QString info = QString::fromUtf8(runProgram("pdfinfo", {"-f", "1", "-l", "3", file}).out);
    // A4 is 595 by 841 or 842 points depending on rounding; the patterns accept either, with any
    // fraction.
    EXPECT_TRUE(info.contains(QRegularExpression("Page +1 size: +595(\\.\\d+)? x 84[12](\\.\\d+)?")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page +2 size: +84[12](\\.\\d+)? x 595(\\.\\d+)?")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page +3 size: +595(\\.\\d+)? x 84[12](\\.\\d+)?")))
        << info.toStdString();
    EXPECT_TRUE(pdfText(file).contains("Лист 2"));
}

TEST(ReportPainter, DrawingsKeepTheirSizeInAPdf)
{
    ASSERT_TRUE(readerInstalled("pdftoppm"));
    TPreparedObject drawing;
    drawing.kind = TPreparedKind::Drawing;
    drawing.rect = QRectF(10, 50, 40, 40);
    QPainter p(&drawing.drawing);
    p.fillRect(QRectF(100, 100, 100, 100), Qt::blue); // 20..30 mm, 60..70 mm on the page
    p.end();
    TPreparedReport report;
    report.pages.push_back(pageOf({drawing}));
    report.page = report.pages.front().page;
    QTemporaryDir dir;
    // No progress window may open while the test exports.
    TReportExportFilter::SetProgressWindowsEnabled(false);
    TPdfExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = dir.filePath("drawing.pdf");
    ASSERT_TRUE(pdf.Export(report));
    // poppler renders the page at kDpm pixels per millimetre.
    ASSERT_EQ(runProgram("pdftoppm", {"-r", QString::number(kDpm * 25.4), "-png", "-singlefile", pdf.FileName,
                                      dir.filePath("page")})
                  .exitCode,
              0);
    const QImage image(dir.filePath("page.png"));
    ASSERT_FALSE(image.isNull());
    // The colour check is loose because the PDF renderer may shift exact channels.
    const auto blue = [](const QColor &c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    EXPECT_TRUE(blue(at(image, 25, 65)));
    // White 10 mm from the square's centre on each side means the drawing kept its scale rather
    // than stretching to the object.
    for (const auto &[x, y] : {std::pair{15.0, 65.0}, {35.0, 65.0}, {25.0, 55.0}, {25.0, 75.0}})
        EXPECT_EQ(at(image, x, y), QColor(Qt::white)) << x << " " << y;
}
