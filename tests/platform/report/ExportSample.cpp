/*
 * Builds a fixed prepared report for the export tests, with every value derivable from a row
 * number so the tests can recompute what each export must hold. Builder keeps a running top edge
 * in millimetres on an A4 page and starts a new page, with its title, logo, rule and column
 * headings, whenever the next block would pass 275 mm. sampleReport calls invoice once per
 * invoice, then summary, then finish. finish must come last because the "N of M" page footers need
 * the final page count. The static TSampleReport functions give each detail row's values, and
 * sampleMoney prints amounts the way the sample shows them.
 */
#include "ExportSample.h"

#include <QPainter>
#include <QPicture>

#include <cmath>

namespace {

// Height in millimetres of every framed row, invoice heading, total line and column heading.
constexpr double kRow = 5;
// Line height for 9-point text; text() scales it by size, so the 12-point page title gets 3.8 * 12
// / 9 ≈ 5.07.
constexpr double kLineHeight = 3.8;

// A 0.2-wide pen for cell frames and the summary box; the header rule copies it and widens it to
// 0.5.
TReportPen thinPen()
{
    TReportPen pen;
    pen.width = 0.2;
    return pen;
}

// Unframed text whose lines are the value split at each newline, so a value without newlines gives
// one line.
TPreparedObject text(double x, double y, double w, double h, const QString &value, double size = 9)
{
    TPreparedObject o;
    o.kind = TPreparedKind::Text;
    o.rect = QRectF(x, y, w, h);
    o.text = value;
    o.lines = value.split('\n');
    o.lineHeight = kLineHeight * size / 9;
    o.style.font.size = size;
    return o;
}

// A framed cell one row high, framed on all four sides and vertically centred, with the horizontal
// alignment the caller gives.
TPreparedObject cell(double x, double y, double w, const QString &value, Qt::Alignment h = Qt::AlignLeft)
{
    TPreparedObject o = text(x, y, w, kRow, value);
    o.style.frame.setAll(true, thinPen());
    o.style.alignment = h | Qt::AlignVCenter;
    return o;
}

// An Int value prints plainly and anything else goes through sampleMoney, so quantity 3 prints "3"
// and 1000.25 prints "1 000,25". The typed value and Number format are kept beside the text, with
// thousands grouping only when there are decimals.
TPreparedObject number(double x, double y, double w, const QVariant &value, int decimals)
{
    TPreparedObject o =
        cell(x, y, w, value.typeId() == QMetaType::Int ? QString::number(value.toInt()) : sampleMoney(value.toDouble()),
             Qt::AlignRight);
    o.value = value;
    o.format.kind = TFormatKind::Number;
    o.format.decimals = decimals;
    o.format.thousands = decimals > 0;
    return o;
}

// Columns of the detail rows: left edge and width.
constexpr double kX[] = {10, 20, 100, 125, 145, 170};
constexpr double kW[] = {10, 80, 25, 20, 25, 30};

// An 80 x 40 pixel image, the same 2:1 shape as the 20 x 10 mm box it is drawn in.
QImage logo()
{
    QImage image(80, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QPainter p(&image);
    p.fillRect(10, 10, 60, 20, QColor(250, 200, 40));
    p.end();
    return image;
}

QPicture chart()
{
    // Units of kDrawingDotsPerMm; the chart is 60 x 30 mm.
    QPicture picture;
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.drawLine(20, 280, 580, 280);
    p.drawLine(20, 20, 20, 280);
    const QColor colours[] = {QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 60, 200)};
    // Three bars standing on the base line at 280, 80, 160 and 240 units high; the third one's top
    // is at 280 - 240 = 40.
    for (int i = 0; i < 3; ++i)
        p.fillRect(60 + i * 170, 280 - (i + 1) * 80, 120, (i + 1) * 80, colours[i]);
    p.end();
    return picture;
}

// Appends objects to sample_.report page by page; y_ is the top of the next object and open_ says
// whether the last page still takes objects.
class Builder {
public:
    explicit Builder(TSampleReport &sample) : sample_(sample)
    {
        // A4 portrait in millimetres; every page opened later copies this size.
        page_.width = 210;
        page_.height = 297;
        sample_.report.page = page_;
    }

    void invoice(int invoiceNumber, int rows)
    {
        double invoiceTotal = 0;
        // Room for the heading and at least one detail row, so a heading never ends a page alone.
        need(2 * kRow);
        TPreparedObject head = text(10, y_, 175, kRow,
                                    QString("Накладная № %1 от %2, покупатель ООО «Ромашка & Co» <опт>")
                                        .arg(invoiceNumber)
                                        .arg(TSampleReport::date(sample_.rows + 1).toString("dd.MM.yyyy")));
        head.style.font.bold = true;
        current().objects.push_back(head);
        TPreparedObject paid;
        paid.kind = TPreparedKind::CheckBox;
        paid.rect = QRectF(190, y_, 5, kRow);
        // Even invoice numbers are ticked.
        paid.checked = invoiceNumber % 2 == 0;
        current().objects.push_back(paid);
        y_ += kRow;
        for (int i = 0; i < rows; ++i) {
            need(kRow);
            // The row number runs on across invoices and starts at 1, because it is incremented
            // before use.
            const int n = ++sample_.rows;
            // Taken after need(), which may have opened a new page, so the row goes onto the page
            // it fits on.
            auto &objects = current().objects;
            objects.push_back(number0(n));
            objects.push_back(cell(kX[1], y_, kW[1], TSampleReport::goods(n)));
            TPreparedObject day =
                cell(kX[2], y_, kW[2], TSampleReport::date(n).toString("dd.MM.yyyy"), Qt::AlignHCenter);
            day.value = TSampleReport::date(n);
            day.format.kind = TFormatKind::DateTime;
            day.format.pattern = "dd.MM.yyyy";
            objects.push_back(day);
            objects.push_back(number(kX[3], y_, kW[3], TSampleReport::quantity(n), 0));
            objects.push_back(number(kX[4], y_, kW[4], TSampleReport::price(n), 2));
            objects.push_back(number(kX[5], y_, kW[5], TSampleReport::amount(n), 2));
            invoiceTotal += TSampleReport::amount(n);
            y_ += kRow;
        }
        need(kRow);
        // Spans 10 to 170 mm, so its right-aligned text ends where the amount column begins.
        TPreparedObject label = text(10, y_, 160, kRow, "Итого по накладной:");
        label.style.alignment = Qt::AlignRight | Qt::AlignVCenter;
        current().objects.push_back(label);
        TPreparedObject sum = number(kX[5], y_, kW[5], invoiceTotal, 2);
        sum.style.font.bold = true;
        current().objects.push_back(sum);
        sample_.total += invoiceTotal;
        y_ += kRow;
    }

    void summary()
    {
        // The block below takes kRow + 2 + 34 = 41 mm, and 45 mm keeps it whole on one page.
        need(45);
        TPreparedObject all = text(10, y_, 120, kRow, QString("Всего строк: %1").arg(sample_.rows));
        all.style.font.italic = true;
        all.style.font.underline = true;
        all.style.font.color = QColor(150, 0, 0);
        current().objects.push_back(all);
        TPreparedObject sum = number(kX[5], y_, kW[5], sample_.total, 2);
        current().objects.push_back(sum);
        y_ += kRow + 2;
        TPreparedObject box;
        box.kind = TPreparedKind::Rect;
        box.rect = QRectF(10, y_, 70, 32);
        box.cornerRadius = 3;
        box.pen = thinPen();
        box.style.fill.color = QColor(230, 240, 255);
        box.style.fill.gradientEnd = QColor(180, 200, 240);
        current().objects.push_back(box);
        TPreparedObject drawing;
        drawing.kind = TPreparedKind::Drawing;
        // Inset inside the 70 x 32 box: 5 mm from each side and 1 mm from the top and bottom.
        drawing.rect = QRectF(15, y_ + 1, 60, 30);
        drawing.drawing = chart();
        current().objects.push_back(drawing);
        TPreparedObject turned = text(90, y_, 8, 32, "Подпись");
        turned.style.rotation = 90;
        turned.style.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        current().objects.push_back(turned);
        y_ += 34;
    }

    void finish()
    {
        // All pages exist after this, so the page count below is final.
        closePage();
        const int pages = sample_.report.PageCount();
        for (int p = 0; p < pages; ++p) {
            // Placed at 282 mm, below the 275 mm limit that need() keeps the body to, so the
            // footer never meets a row.
            TPreparedObject footer = text(10, 282, 190, kRow, QString("Страница %1 из %2").arg(p + 1).arg(pages));
            footer.style.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
            footer.band = TPreparedBand::PageFooter;
            sample_.report.pages[p].objects.push_back(footer);
        }
    }

private:
    TPreparedObject number0(int n) const { return number(kX[0], y_, kW[0], n, 0); }

    // Opens a page if none is open, so the first object added needs no separate call.
    TPreparedPage &current()
    {
        if (!open_)
            openPage();
        return sample_.report.pages.back();
    }

    void need(double height)
    {
        if (!open_)
            openPage();
        else if (y_ + height > 275) {
            closePage();
            openPage();
        }
    }

    void openPage()
    {
        sample_.report.pages.emplace_back();
        TPreparedPage &page = sample_.report.pages.back();
        page.page = page_;
        open_ = true;
        TPreparedObject title = text(10, 10, 165, 8, "Реестр накладных", 12);
        title.style.font.bold = true;
        title.style.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        title.style.fill.color = QColor(255, 255, 255);
        title.style.fill.gradientEnd = QColor(200, 220, 255);
        title.style.fill.direction = TGradientDirection::Horizontal;
        title.band = TPreparedBand::PageHeader;
        page.objects.push_back(title);
        TPreparedObject picture;
        picture.kind = TPreparedKind::Picture;
        picture.rect = QRectF(180, 10, 20, 10);
        picture.image = logo();
        picture.band = TPreparedBand::PageHeader;
        page.objects.push_back(picture);
        TPreparedObject line;
        line.kind = TPreparedKind::Line;
        // Zero height makes this a horizontal rule across the page under the title.
        line.rect = QRectF(10, 21, 190, 0);
        line.pen = thinPen();
        line.pen.width = 0.5;
        line.band = TPreparedBand::PageHeader;
        page.objects.push_back(line);
        const char *titles[] = {"№", "Товар", "Дата", "Кол-во", "Цена", "Сумма"};
        for (int c = 0; c < 6; ++c) {
            TPreparedObject h = cell(kX[c], 23, kW[c], QString::fromUtf8(titles[c]), Qt::AlignHCenter);
            h.style.font.bold = true;
            h.style.fill.color = QColor(225, 225, 225);
            page.objects.push_back(h);
        }
        // The body starts right under the column headings: 23 + 5 = 28 mm.
        y_ = 23 + kRow;
    }

    // The page stays in the report; the next need() or current() opens a fresh one.
    void closePage() { open_ = false; }

    // A reference to the caller's sample, which must outlive the builder, as it does in
    // sampleReport.
    TSampleReport &sample_;
    TReportPage page_;
    double y_ = 0;
    bool open_ = false;
};

} // namespace

QString TSampleReport::goods(int n)
{
    // The number is zero-padded to four digits, so row 7 gives "Товар-0007 «болт» {M11} &
    // <шайба>", where 11 = 7 % 12 + 4.
    return QString("Товар-%1 «болт» {M%2} & <шайба>").arg(n, 4, 10, QChar('0')).arg(n % 12 + 4);
}

QDate TSampleReport::date(int n)
{
    // Dates repeat every 360 rows, so rows 5 and 365 share a date.
    return QDate(2024, 1, 1).addDays(n % 360);
}

int TSampleReport::quantity(int n)
{
    // Always between 1 and 7.
    return n % 7 + 1;
}

double TSampleReport::price(int n)
{
    // A multiple of 0.25 plus 1000.25, so it is never below 1000.25; row 1 gives 37 / 4 + 1000.25
    // = 1009.5.
    return (n * 37 % 5000) / 4.0 + 1000.25; // two decimals at most, thousands from 1 000,25
}

TSampleReport sampleReport(int invoices, int rowsPerInvoice)
{
    TSampleReport sample;
    Builder builder(sample);
    for (int i = 1; i <= invoices; ++i)
        builder.invoice(i, rowsPerInvoice);
    // Runs even with no invoices, in which case need() opens the only page.
    builder.summary();
    builder.finish();
    return sample;
}

QString sampleMoney(double value)
{
    QString digits = QString::number(std::abs(value), 'f', 2);
    digits.replace('.', ',');
    // Separators go in from the comma leftwards, so each insertion leaves the positions still to
    // come unchanged. For 1234567.89 the positions are 4 and then 1, giving "1 234 567,89". The
    // test i > 0 keeps "123,00" free of a leading separator.
    for (auto i = digits.indexOf(',') - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x00A0));
    // The sign is added after grouping because the digits were taken from the absolute value.
    return value < 0 ? '-' + digits : digits;
}
