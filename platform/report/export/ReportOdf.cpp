/*
 * Builds OpenDocument packages with libzip, together with the XML fragments the ODF exports share.
 * TOdfPackage opens the zip in its constructor and writes the stored mimetype entry first. add
 * appends parts and grows the manifest, and close() then writes the manifest and the archive; if
 * close() never ran, the destructor discards the archive. Each entry's bytes stay in data_ until
 * the archive is closed. TOdfPictures stores each distinct PNG once, and the free functions
 * produce the escaped text, lengths, colours, borders, cell and text properties, and the number
 * and date styles that callers collect in TOdfStyles.
 */
#include "ReportOdf.h"

#include "EReportError.h"
#include "ReportGrid.h"

#include <QFile>

#include <zip.h>

TOdfPackage::TOdfPackage(const QString &fileName, const QByteArray &mimeType) : fileName_(fileName), mimeType_(mimeType)
{
    int error = 0;
    const QByteArray name = QFile::encodeName(fileName);
    // ZIP_TRUNCATE makes an existing file start empty. On failure zip_open returns null and leaves
    // only a numeric code, which is turned into text through a zip_error_t.
    archive_ = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive_) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw EReportError(QString("Не удалось создать %1: %2").arg(fileName, text));
    }
    // The type first, stored as it is: readers look for it at a fixed place.
    addEntry(QStringLiteral("mimetype"), mimeType, false);
    // The manifest opens with the root entry that carries the document type; add appends the file
    // entries, and close() adds the closing tag.
    manifest_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
                " manifest:version=\"1.2\">\n"
                " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
                mimeType + "\"/>\n";
}

TOdfPackage::~TOdfPackage()
{
    // archive_ is null after close(), whether it succeeded or failed, so only an unfinished
    // archive is discarded here, and that writes nothing.
    if (archive_)
        zip_discard(archive_);
}

void TOdfPackage::addEntry(const QString &name, QByteArray bytes, bool compressed)
{
    // A deque keeps its existing elements in place on push_back, so the pointers handed to earlier
    // zip sources stay valid until zip_close reads them.
    data_.push_back(std::move(bytes));
    const QByteArray &data = data_.back();
    // The last argument 0 tells libzip not to free the buffer, since data_ owns it.
    zip_source_t *source = zip_source_buffer(archive_, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    const QByteArray entry = name.toUtf8();
    // On success zip_file_add takes ownership of the source; on failure it stays with the caller,
    // hence the free below.
    const zip_int64_t index = source ? zip_file_add(archive_, entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        throw EReportError(
            QString("Не удалось записать %1: %2").arg(fileName_, QString::fromUtf8(zip_strerror(archive_))));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // Compressed entries use deflate at level 6, and stored ones use level 0.
    zip_set_file_compression(archive_, i, compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compressed ? 6 : 0);
    // Dropping the extra fields from a stored entry leaves its local header holding only the name,
    // so the stored bytes follow at a predictable offset.
    if (!compressed)
        zip_file_extra_field_delete(archive_, i, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

QByteArray odfColumnStyle(TOdfStyles &styles, const char *prefix, double width)
{
    // The key is the width rounded to two decimals, so widths of 12.504 and 12.496 mm both become
    // "c12.50mm" and share one style.
    return styles.name(prefix, "c" + odfMm(width), [&](const QByteArray &name) {
        return "<style:style style:name=\"" + name +
               "\" style:family=\"table-column\">"
               "<style:table-column-properties style:column-width=\"" +
               odfMm(width) + "\"/></style:style>\n";
    });
}

QByteArray odfSpans(const TGridCell &cell)
{
    // A 1×1 cell gives nothing; otherwise both attributes are written, even when one of the spans
    // is 1.
    if (cell.columnSpan <= 1 && cell.rowSpan <= 1)
        return {};
    return " table:number-columns-spanned=\"" + QByteArray::number(cell.columnSpan) +
           "\" table:number-rows-spanned=\"" + QByteArray::number(cell.rowSpan) + '"';
}

QByteArray TOdfPictures::frame(const TPreparedObject &object, const QByteArray &anchor, QSizeF size)
{
    // An empty size given by the caller falls back to the object's own rectangle.
    if (size.isEmpty())
        size = object.rect.size();
    const QByteArray png = objectPng(object, kPictureDotsPerMm);
    // An empty PNG means the object draws nothing, so no frame and no part are written.
    if (png.isEmpty())
        return {};
    // operator[] inserts an empty name for unseen bytes, so the size already counts the new
    // picture: the first picture becomes "Pictures/image1.png".
    QString &name = names_[png];
    if (name.isEmpty()) {
        name = QString("Pictures/image%1.png").arg(names_.size());
        package_.add(name, png, "image/png");
    }
    return "<draw:frame draw:name=\"" + odfText(name) + "\" " + anchor + " svg:width=\"" + odfMm(size.width()) +
           "\" svg:height=\"" + odfMm(size.height()) + "\"><draw:image xlink:href=\"" + odfText(name) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
}

void TOdfPackage::add(const QString &name, QByteArray bytes, const QByteArray &mediaType)
{
    // Every part added here is compressed; only the mimetype entry is stored uncompressed. The
    // manifest lists a part only when it has a media type.
    addEntry(name, std::move(bytes), true);
    if (!mediaType.isEmpty())
        manifest_ += " <manifest:file-entry manifest:full-path=\"" + odfText(name) + "\" manifest:media-type=\"" +
                     mediaType + "\"/>\n";
}

void TOdfPackage::close()
{
    // The manifest goes in last so that it lists every part added before close(); close() must
    // therefore be the package's final call.
    addEntry(QStringLiteral("META-INF/manifest.xml"), manifest_ + "</manifest:manifest>\n", true);
    if (zip_close(archive_) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(archive_));
        // After a failed zip_close the archive is discarded and the pointer cleared, so the
        // destructor does not touch it again.
        zip_discard(archive_);
        archive_ = nullptr;
        throw EReportError(QString("Не удалось записать %1: %2").arg(fileName_, text));
    }
    // A successful zip_close frees the archive, so the pointer is cleared to keep the destructor
    // from discarding it.
    archive_ = nullptr;
}

std::vector<QByteArray> odfGapBoxes(const TReportGrid &grid, int row, const TGridSlot &slot, bool background)
{
    std::vector<QByteArray> boxes;
    // The fill counts only when the background is wanted; an invalid colour means no fill.
    const QColor fill = background ? slotFill(grid, row, slot) : QColor();
    // With no lines and no fill, the empty result tells the caller to write a plain gap.
    if (!slotFrame(grid, row, slot).any() && !fill.isValid())
        return boxes;
    for (int c = slot.column; c < slot.column + slot.columnSpan; ++c) {
        // Each column is looked up as a one-column gap, so its box gets that column's own sides. A
        // slot at column 2 spanning 3 gives boxes for columns 2, 3 and 4.
        const TGridSlot one{c, 1, nullptr, false};
        boxes.push_back(odfCellBoxProperties(nullptr, slotFrame(grid, row, one), fill, false));
    }
    return boxes;
}

void odfCovered(QByteArray &out, int count)
{
    // A count of zero or less writes nothing, one gives the short element, and 3 gives
    // number-columns-repeated="3".
    if (count == 1)
        out += "<table:covered-table-cell/>";
    else if (count > 1)
        out += "<table:covered-table-cell table:number-columns-repeated=\"" + QByteArray::number(count) + "\"/>";
}

QByteArray odfNamespaces()
{
    return " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
           " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
           " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
           " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
           " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
           " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
           " office:version=\"1.2\"";
}

QByteArray odfText(const QString &text)
{
    QByteArray out;
    // The reservation is a lower bound; escapes and multibyte characters make the output longer.
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        switch (u) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters below 0x20 other than tab, newline and carriage return are
            // dropped, because XML 1.0 does not allow them.
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
                break;
            if (u < 0x80)
                out += static_cast<char>(u);
            else
                out += QString(ch).toUtf8();
        }
    }
    return out;
}

QByteArray odfMm(double mm)
{
    // Always two decimals: 12.5 becomes "12.50mm".
    return QByteArray::number(mm, 'f', 2) + "mm";
}

QByteArray odfColor(const QColor &color)
{
    // Written as "#rrggbb"; the alpha channel is dropped.
    return color.name(QColor::HexRgb).toLatin1();
}

namespace {

QByteArray odfBorder(const TFrameSide &side)
{
    if (!side.visible)
        return "none";
    // Any pen style other than double, dot or solid is written as dashed.
    const char *style = side.pen.style == TLineStyle::Double  ? "double"
                        : side.pen.style == TLineStyle::Dot   ? "dotted"
                        : side.pen.style == TLineStyle::Solid ? "solid"
                                                              : "dashed";
    // The width is floored at 0.05 mm so that a zero-width pen still shows: width 0 in black gives
    // "0.05mm solid #000000".
    return odfMm(std::max(side.pen.width, 0.05)) + ' ' + style + ' ' + odfColor(side.pen.color);
}

} // namespace

QByteArray odfCellBoxProperties(const TPreparedObject *o, const TReportFrame &frame, const QColor &fill, bool wrap)
{
    // A gap has no object and takes a default-constructed style.
    const TReportStyle style = o ? o->style : TReportStyle{};
    const Qt::Alignment a = style.alignment;
    // AlignTop wins over AlignBottom; with neither flag set, the cell is centred vertically.
    QByteArray out = "<style:table-cell-properties fo:border-left=\"" + odfBorder(frame.left) + "\" fo:border-top=\"" +
                     odfBorder(frame.top) + "\" fo:border-right=\"" + odfBorder(frame.right) +
                     "\" fo:border-bottom=\"" + odfBorder(frame.bottom) +
                     "\" fo:padding=\"0.5mm\" style:vertical-align=\"" +
                     ((a & Qt::AlignTop)      ? "top"
                      : (a & Qt::AlignBottom) ? "bottom"
                                              : "middle") +
                     '"';
    if (fill.isValid())
        out += " fo:background-color=\"" + odfColor(fill) + '"';
    // Only 90 and 270 degrees are written as a rotation, and a rotated cell gets no wrap option.
    // Word wrap needs the caller's wrap flag, the style's flag and an object.
    if (style.rotation == 90 || style.rotation == 270)
        out += " style:rotation-angle=\"" + QByteArray::number(style.rotation) + '"';
    else if (wrap && style.wordWrap && o)
        out += " fo:wrap-option=\"wrap\"";
    out += "/>";
    return out;
}

QByteArray odfTextProperties(const TPreparedObject &o)
{
    const TReportStyle &s = o.style;
    const Qt::Alignment a = s.alignment;
    QByteArray out = "<style:paragraph-properties fo:text-align=\"";
    // AlignHCenter is checked first, then AlignRight and AlignJustify; any other alignment starts
    // at the left.
    out += (a & Qt::AlignHCenter)   ? "center"
           : (a & Qt::AlignRight)   ? "end"
           : (a & Qt::AlignJustify) ? "justify"
                                    : "start";
    out += "\"/>";
    const TReportFont &f = s.font;
    out += "<style:text-properties fo:font-family=\"" + odfText(f.family) + "\" fo:font-size=\"" +
           QByteArray::number(f.size > 0 ? f.size : 10) + "pt\"";
    if (f.bold)
        out += " fo:font-weight=\"bold\"";
    if (f.italic)
        out += " fo:font-style=\"italic\"";
    if (f.underline)
        out += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
               " style:text-underline-color=\"font-color\"";
    // An invalid font colour leaves the text colour to the reader.
    if (f.color.isValid())
        out += " fo:color=\"" + odfColor(f.color) + '"';
    out += "/>";
    return out;
}

QByteArray odfNumberStyle(const QByteArray &name, const TPreparedObject &o)
{
    // A negative count from decimalsOf writes no decimal places, so the reader's default applies.
    const int decimals = decimalsOf(o);
    QByteArray out = "<number:number-style style:name=\"" + name + "\"><number:number number:min-integer-digits=\"1\"";
    if (decimals >= 0)
        out += " number:decimal-places=\"" + QByteArray::number(decimals) + "\" number:min-decimal-places=\"" +
               QByteArray::number(decimals) + '"';
    if (o.format.thousands)
        out += " number:grouping=\"true\"";
    out += "/></number:number-style>";
    return out;
}

QByteArray odfDateStyle(const QByteArray &name, const TPreparedObject &o)
{
    QByteArray out = "<number:date-style style:name=\"" + name + "\">";
    // Each part of the object's date pattern becomes one element in order; the long form adds
    // number:style="long", except for am/pm, and literal text is escaped.
    for (const TDatePart &part : datePatternParts(datePatternOf(o))) {
        const QByteArray longForm = part.longForm ? " number:style=\"long\"" : "";
        switch (part.kind) {
        case TDatePart::Day:
            out += "<number:day" + longForm + "/>";
            break;
        case TDatePart::Month:
            out += "<number:month" + longForm + "/>";
            break;
        case TDatePart::MonthName:
            out += "<number:month number:textual=\"true\"" + longForm + "/>";
            break;
        case TDatePart::Year:
            out += "<number:year" + longForm + "/>";
            break;
        case TDatePart::Hour:
            out += "<number:hours" + longForm + "/>";
            break;
        case TDatePart::Minute:
            out += "<number:minutes" + longForm + "/>";
            break;
        case TDatePart::Second:
            out += "<number:seconds" + longForm + "/>";
            break;
        case TDatePart::AmPm:
            out += "<number:am-pm/>";
            break;
        case TDatePart::Literal:
            out += "<number:text>" + odfText(part.text) + "</number:text>";
            break;
        }
    }
    out += "</number:date-style>";
    return out;
}

QByteArray odfPageStyles(const TReportPage &page, const QByteArray &masterPage, double marginBottom)
{
    // One page layout, "pm1", carries the paper size, orientation and margins and is bound to the
    // master page of the given name. The bottom margin comes from the caller, not from the page.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + odfNamespaces() +
           ">\n<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties"
           " fo:page-width=\"" +
           odfMm(page.width) + "\" fo:page-height=\"" + odfMm(page.height) + "\" style:print-orientation=\"" +
           (page.landscape() ? "landscape" : "portrait") + "\" fo:margin-left=\"" + odfMm(page.marginLeft) +
           "\" fo:margin-right=\"" + odfMm(page.marginRight) + "\" fo:margin-top=\"" + odfMm(page.marginTop) +
           "\" fo:margin-bottom=\"" + odfMm(marginBottom) +
           "\"/></style:page-layout></office:automatic-styles>\n"
           "<office:master-styles><style:master-page style:name=\"" +
           masterPage +
           "\" style:page-layout-name=\"pm1\"/>"
           "</office:master-styles>\n</office:document-styles>\n";
}
