#include "ReportEmf.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint32_t kRecordHeader = 1;
constexpr uint32_t kRecordEof = 14;
constexpr uint32_t kRecordStretchDiBits = 81;
constexpr uint32_t kSignature = 0x464D4520; // " EMF"
constexpr uint32_t kVersion = 0x00010000;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kDibRgbColors = 0;

constexpr uint32_t kHeaderSize = 108;      // with both header extensions
constexpr uint32_t kStretchFixedSize = 80; // the record before its bitmap header
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr uint32_t kEofSize = 20;

// The reference device the metafile claims: a square metre at the picture's resolution,
// so that device units to millimetres is exactly what the picture's pixels are.
constexpr int32_t kReferenceMm = 1000;

class Out {
public:
    explicit Out(QByteArray &bytes) : bytes_(bytes) {}
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_ += char((v >> (8 * i)) & 0xFF);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v)
    {
        bytes_ += char(v & 0xFF);
        bytes_ += char(v >> 8);
    }
    void rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        i32(left);
        i32(top);
        i32(right);
        i32(bottom);
    }

private:
    QByteArray &bytes_;
};

} // namespace

QByteArray emfOfImage(const QImage &source, const QSizeF &sizeMm)
{
    if (source.isNull() || sizeMm.width() <= 0 || sizeMm.height() <= 0)
        return {};
    // Composed over white: the bitmap's fourth byte is not alpha to most players.
    QImage image(source.size(), QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
    }
    const int32_t w = image.width(), h = image.height();
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t bitsSize = stride * uint32_t(h);
    const uint32_t stretchSize = kStretchFixedSize + kBitmapHeaderSize + bitsSize;
    const uint32_t total = kHeaderSize + stretchSize + kEofSize;

    const double pxPerMmX = w / sizeMm.width(), pxPerMmY = h / sizeMm.height();
    const auto hundredths = [](double mm) { return int32_t(std::lround(mm * 100)); };

    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    Out out(bytes);

    // Header: bounds inclusive in device units, frame inclusive in 0.01 mm.
    out.u32(kRecordHeader);
    out.u32(kHeaderSize);
    out.rect(0, 0, w - 1, h - 1);
    out.rect(0, 0, std::max(0, hundredths(sizeMm.width()) - 1), std::max(0, hundredths(sizeMm.height()) - 1));
    out.u32(kSignature);
    out.u32(kVersion);
    out.u32(total);
    out.u32(3); // records
    out.u16(1); // handles: the reserved zeroth one only
    out.u16(0); // reserved
    out.u32(0); // description: none
    out.u32(0);
    out.u32(0); // palette entries
    out.i32(std::max(1, int32_t(std::lround(kReferenceMm * pxPerMmX))));
    out.i32(std::max(1, int32_t(std::lround(kReferenceMm * pxPerMmY))));
    out.i32(kReferenceMm);
    out.i32(kReferenceMm);
    out.u32(0); // pixel format: none
    out.u32(0);
    out.u32(0); // not OpenGL
    out.u32(uint32_t(kReferenceMm) * 1000);
    out.u32(uint32_t(kReferenceMm) * 1000);

    // The picture stretched over its bounds.
    out.u32(kRecordStretchDiBits);
    out.u32(stretchSize);
    out.rect(0, 0, w - 1, h - 1);
    out.i32(0); // destination x, y
    out.i32(0);
    out.i32(0); // source x, y, width, height
    out.i32(0);
    out.i32(w);
    out.i32(h);
    out.u32(kStretchFixedSize); // bitmap header offset and size
    out.u32(kBitmapHeaderSize);
    out.u32(kStretchFixedSize + kBitmapHeaderSize); // bits offset and size
    out.u32(bitsSize);
    out.u32(kDibRgbColors);
    out.u32(kSrcCopy);
    out.i32(w); // destination width, height
    out.i32(h);

    out.u32(kBitmapHeaderSize);
    out.i32(w);
    out.i32(h); // positive: rows bottom-up
    out.u16(1); // planes
    out.u16(24);
    out.u32(0); // uncompressed
    out.u32(bitsSize);
    out.i32(int32_t(std::lround(pxPerMmX * 1000)));
    out.i32(int32_t(std::lround(pxPerMmY * 1000)));
    out.u32(0);
    out.u32(0);

    const QByteArray pad(int(stride - uint32_t(w) * 3), '\0');
    for (int y = h - 1; y >= 0; --y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Blue, green, red.
            bytes += char(line[3 * x + 2]);
            bytes += char(line[3 * x + 1]);
            bytes += char(line[3 * x]);
        }
        bytes += pad;
    }

    out.u32(kRecordEof);
    out.u32(kEofSize);
    out.u32(0);  // palette entries
    out.u32(16); // their offset
    out.u32(kEofSize);
    return bytes;
}
