#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

// A raster picture as an Enhanced Metafile: a header, one stretch-blit of the picture as a
// 24-bit device-independent bitmap (composed over white) and the end record. `sizeMm` is
// the size the picture is shown at; the metafile's frame says so in hundredths of a
// millimetre, its bounds in the picture's own pixels. Empty for a null image.
QByteArray emfOfImage(const QImage &image, const QSizeF &sizeMm);
