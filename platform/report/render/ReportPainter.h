#pragma once

#include "PreparedReport.h"

#include <QColor>
#include <QImage>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPageLayout;

// Paints prepared pages on any painter: a printer, a PDF writer, an image, the preview.
// Coordinates on the device start at the paper's corner (the device's page layout has no
// margins: the template's margins are already in the objects' places). Fonts are sized
// from dotsPerMm, so a page looks the same on every device whatever its own resolution.

// The device's page layout for a page (landscape when wider than high).
QPageLayout reportPageLayout(const TReportPage &page);

// Paints one object, clipped to its rectangle (frames straddle its edges).
void paintReportObject(QPainter &painter, const TPreparedObject &object, double dotsPerMm);

// Paints one page at the given resolution (device pixels per millimetre).
void paintReportPage(QPainter &painter, const TPreparedPage &page, double dotsPerMm);

// Paints the pages firstPage..lastPage (1-based; 0 as the last means to the end) on a
// device already begun by the painter, each on a new page of its own size and orientation
// (QPrinter, QPdfWriter, the preview's printer). The device's first page should already
// have the first page's layout (reportPageLayout). Stops early when `progress` returns
// false (told pages painted and pages to paint); returns the pages painted.
int paintReport(QPainter &painter, QPagedPaintDevice &device, const TPreparedReport &report, int firstPage = 1,
                int lastPage = 0, const std::function<bool(int, int)> &progress = {});

// One page as an image: `dotsPerMm` pixels per millimetre on a white (or given) background;
// the image's own resolution is set to match, so it prints at its paper size.
QImage renderReportPage(const TPreparedPage &page, double dotsPerMm, const QColor &background = Qt::white);

// One object alone as an image of its rectangle's size (transparent around it): pictures,
// drawings and check boxes for the formats that embed them as images.
QImage objectImage(const TPreparedObject &object, double dotsPerMm);
