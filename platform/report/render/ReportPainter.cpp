#include "ReportPainter.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

QPageLayout reportPageLayout(const TReportPage &page)
{
    const bool landscape = page.width > page.height;
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

void paintReportPage(QPainter &painter, const TPreparedPage &page, double dotsPerMm)
{
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * dotsPerMm);
    painter.setPen(pen);
    for (const auto &item : page.objects) {
        const QRectF r(item.rect.left() * dotsPerMm, item.rect.top() * dotsPerMm, item.rect.width() * dotsPerMm,
                       item.rect.height() * dotsPerMm);
        if (item.style.frame.any())
            painter.drawRect(r);
        painter.setFont(reportQFont(item.style.font));
        const double inset = 0.5 * dotsPerMm;
        painter.drawText(r.adjusted(inset, 0, -inset, 0), static_cast<int>(item.style.alignment) | Qt::TextWordWrap,
                         item.text);
    }
    painter.restore();
}

void paintReport(QPainter &painter, QPagedPaintDevice &device, const TPreparedReport &report, int firstPage,
                 int lastPage)
{
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    const int first = std::max(firstPage, 1) - 1;
    const int last = lastPage <= 0 ? report.PageCount() : std::min(lastPage, report.PageCount());
    for (int i = first; i < last; ++i) {
        if (i > first)
            device.newPage();
        paintReportPage(painter, report.pages[i], dotsPerMm);
    }
}
