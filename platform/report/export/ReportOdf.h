#pragma once

#include "PreparedReport.h"
#include "ReportGrid.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <vector>

struct zip;

// What the OpenDocument text and spreadsheet exports share: the package (a zip file whose
// first entry, stored uncompressed, names the document's type) and the XML of cell styles.

class TOdfPackage {
public:
    // Creates the file (replacing one there) with its `mimetype` entry.
    TOdfPackage(const QString &fileName, const QByteArray &mimeType);
    ~TOdfPackage();
    TOdfPackage(const TOdfPackage &) = delete;
    TOdfPackage &operator=(const TOdfPackage &) = delete;

    // Adds an entry (listed in the manifest with its media type when one is given).
    void add(const QString &name, QByteArray bytes, const QByteArray &mediaType = {});
    // Writes the manifest and the file. EReportError when it cannot.
    void close();

private:
    void addEntry(const QString &name, QByteArray bytes, bool compressed);

    QString fileName_;
    QByteArray mimeType_;
    zip *archive_ = nullptr;
    std::deque<QByteArray> data_; // libzip reads the buffers only when the file is closed
    QByteArray manifest_;
};

// The pictures of a package: each object's picture (a chart's drawing too) as a PNG part,
// stored once however often it repeats (a logo on every page), and the frame that shows it.
class TOdfPictures {
public:
    explicit TOdfPictures(TOdfPackage &package) : package_(package) {}

    // The draw:frame of the object's picture at its size (or `size`, when given), placed by
    // `anchor` (the frame's attributes saying where it stands); empty when the object draws
    // nothing.
    QByteArray frame(const TPreparedObject &object, const QByteArray &anchor, QSizeF size = {});

private:
    TOdfPackage &package_;
    QHash<QByteArray, QString> names_; // a picture's PNG bytes to its part
};

// Automatic styles of a document, each written once and named by its content.
class TOdfStyles {
public:
    // Names begin with `namePrefix`: the styles of content.xml and of styles.xml stay apart.
    explicit TOdfStyles(QByteArray namePrefix = {}) : namePrefix_(std::move(namePrefix)) {}

    // The name of the style of that key, made with `make(name)` (its XML) the first time.
    template <class Make> QByteArray name(const char *prefix, const QByteArray &key, Make make)
    {
        auto it = names_.find(key);
        if (it != names_.end())
            return it.value();
        const QByteArray name = namePrefix_ + prefix + QByteArray::number(names_.size());
        xml_ += make(name);
        names_.insert(key, name);
        return name;
    }
    const QByteArray &xml() const { return xml_; }

private:
    QByteArray namePrefix_;
    QByteArray xml_;
    QHash<QByteArray, QByteArray> names_;
};

// The style of table columns of that width, written once in `styles` (its name begins with
// `prefix`).
QByteArray odfColumnStyle(TOdfStyles &styles, const char *prefix, double width);
// The attributes of a cell that spans more columns or rows than one; empty for one that does not.
QByteArray odfSpans(const TGridCell &cell);

// The boxes of a gap's cells, one per column, when lines lie on the gap (or, with
// `background`, a rectangle's fill); none otherwise.
std::vector<QByteArray> odfGapBoxes(const TReportGrid &grid, int row, const TGridSlot &slot, bool background);

// `count` covered cells: the places a spanned cell takes.
void odfCovered(QByteArray &out, int count);

// styles.xml of a document printed on the report's paper with its margins (the bottom one
// as given) and no header or footer: its master page of that name.
QByteArray odfPageStyles(const TReportPage &page, const QByteArray &masterPage, double marginBottom);

// The namespace declarations of an office document's root element.
QByteArray odfNamespaces();
// Text for XML: the five specials escaped, characters XML forbids dropped.
QByteArray odfText(const QString &text);
// A length in millimetres as ODF writes it: "12.50mm".
QByteArray odfMm(double mm);
QByteArray odfColor(const QColor &color);

// A cell's look as the properties elements of a table-cell style, in two: the cell's box
// (odfCellBoxProperties: frame, fill, alignment, rotation), and its text's paragraph and font
// (odfTextProperties).
// A cell's box with the frame and background given (the object's sides and the lines on its
// edges, its fill or a rectangle's under it; an invalid colour: none); no object: a gap of
// the grid with its lines.
QByteArray odfCellBoxProperties(const TPreparedObject *object, const TReportFrame &frame, const QColor &fill,
                                bool wrap);
QByteArray odfTextProperties(const TPreparedObject &object);
// The body of a number:number-style or number:date-style for the object's value.
QByteArray odfNumberStyle(const QByteArray &name, const TPreparedObject &object);
QByteArray odfDateStyle(const QByteArray &name, const TPreparedObject &object);
