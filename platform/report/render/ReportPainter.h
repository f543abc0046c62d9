#pragma once

#include "ReportLayout.h"

class QPagedPaintDevice;
class QPainter;
class QPageLayout;

// Paints prepared pages. Coordinates on the device start at the paper's corner (the page
// layout of the device has no margins: the template's margins are already in the items).

// The device's page layout for the report's page (landscape when wider than high).
QPageLayout reportPageLayout(const TReportPage &page);

// Paints one page at the given resolution (device pixels per millimetre).
void paintReportPage(QPainter &painter, const TPreparedPage &page, double dotsPerMm);

// Paints the pages firstPage..lastPage (1-based; 0 as the last means to the end) on a device
// already begun by the painter, a new page between them (QPrinter, QPdfWriter, the
// preview's printer).
void paintReport(QPainter &painter, QPagedPaintDevice &device, const TPreparedReport &report, int firstPage = 1,
                 int lastPage = 0);
