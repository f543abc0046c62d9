#pragma once

#include "ReportStyle.h"
#include "ReportTemplate.h"

#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// A prepared report: pages of placed objects, every expression evaluated, every text laid
// out. What a painter, the preview and the exports work from; none of them needs the
// template or the data any more. Rectangles are in millimetres from the paper's top-left
// corner.

enum class TPreparedKind { Text, Line, Rect, Picture, CheckBox, Drawing };

// The kind of band an object was printed by, as far as exports need it: text documents put
// the page header's and footer's objects into their own headers and footers.
enum class TPreparedBand : quint8 { Body, PageHeader, PageFooter };

struct TPreparedObject {
    TPreparedKind kind = TPreparedKind::Text;
    QRectF rect;
    TPreparedBand band = TPreparedBand::Body;

    // Text. `text` is the whole text as printed (lines joined by '\n'). `lines` are the
    // lines as laid out: word-wrapped to the width inside the padding and cut to what fits
    // the rectangle, so a painter draws exactly these, `lineHeight` mm apart, the block
    // aligned in the rectangle less kTextPadding on each side by style.alignment, each line
    // aligned on its own. For a rotation of 90 or 270 the lines run along the rectangle's
    // height. `clipped` tells that lines were cut.
    QString text;
    QStringList lines;
    double lineHeight = 0;
    bool clipped = false;
    // The value itself when the object's text is one expression alone (numbers, dates,
    // timestamps, strings), so a spreadsheet keeps numbers numbers and dates dates; null
    // otherwise. `format` is how it was printed; for a number of format Auto, `decimals`
    // holds the decimals printed.
    QVariant value;
    TDisplayFormat format;

    // Look: font, alignment, rotation, wordWrap, per-side frame, fill (also of Rect and
    // CheckBox).
    TReportStyle style;
    // Rect: its outline (an invalid colour: none) and rounded corners. Line: the line,
    // from rect's top-left to its bottom-right corner.
    TReportPen pen;
    double cornerRadius = 0;

    QImage image; // Picture: drawn into rect (keepAspect: scaled to fit, centred)
    bool keepAspect = true;
    bool checked = false; // CheckBox
    QPicture drawing;     // Drawing (a chart): a vector picture from rect's top-left corner,
                          // kDrawingDotsPerMm units to the millimetre

    QString bookmark;  // the outline entry this object makes, when not empty
    QString hyperlink; // the address the object links to, when not empty
};

// A Drawing's picture holds this many units per millimetre.
constexpr double kDrawingDotsPerMm = 10;

struct TPreparedPage {
    TReportPage page; // paper size and margins of this page (landscape when wider than high)
    std::vector<TPreparedObject> objects;
};

// An entry of the preview's outline: a group header or a bookmark.
struct TOutlineItem {
    QString text;
    int page = 0;   // 0-based page index
    double top = 0; // mm from the page's top
    int level = 0;  // 0 for the outermost groups
};

// The pages of a prepared report, used as a vector of pages is: size, index, iteration,
// push_back, emplace_back, back.
//
// A report of many pages does not keep them all as objects: a page is done when the next
// one is added, and is then kept compactly (its objects' looks, the style, format and pen,
// stored once for the whole report, each text once, the laid-out lines as places in it).
// Past the memory limit the compact pages go on into a temporary file, removed with the
// last copy of the pages. A page done is read back when asked for: a const reference to it
// stays valid while fewer than kPagesReadBack other done pages are read after it. A page
// asked for by non-const reference is taken back as objects (and may be changed), until
// the next page is added. One thread at a time.
class TPreparedPages {
public:
    static constexpr int kPagesReadBack = 8;

    TPreparedPages();
    TPreparedPages(std::initializer_list<TPreparedPage> pages);
    TPreparedPages(const TPreparedPages &other);
    TPreparedPages(TPreparedPages &&other) noexcept;
    TPreparedPages &operator=(const TPreparedPages &other);
    TPreparedPages &operator=(TPreparedPages &&other) noexcept;
    ~TPreparedPages();

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const TPreparedPage &operator[](std::size_t i) const;
    TPreparedPage &operator[](std::size_t i);
    const TPreparedPage &at(std::size_t i) const;
    const TPreparedPage &front() const { return (*this)[0]; }
    TPreparedPage &front() { return (*this)[0]; }
    const TPreparedPage &back() const { return (*this)[size() - 1]; }
    TPreparedPage &back() { return (*this)[size() - 1]; }

    void push_back(TPreparedPage page);
    TPreparedPage &emplace_back();
    void clear();
    // Pages taken back as objects, but the last, are kept compactly again (as when the
    // next page is added).
    void compact();

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TPreparedPage;
        using difference_type = std::ptrdiff_t;
        using pointer = const TPreparedPage *;
        using reference = const TPreparedPage &;

        const_iterator() = default;
        const_iterator(const TPreparedPages *pages, std::size_t index) : pages_(pages), index_(index) {}
        reference operator*() const { return (*pages_)[index_]; }
        pointer operator->() const { return &(*pages_)[index_]; }
        const_iterator &operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++index_;
            return was;
        }
        bool operator==(const const_iterator &o) const { return index_ == o.index_; }

    private:
        const TPreparedPages *pages_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The bytes done pages may keep in memory; beyond it they go to the temporary file
    // (0: no limit). Pages done before keep where they are.
    void setMemoryLimit(qint64 bytes) { memoryLimit_ = bytes; }
    qint64 memoryLimit() const { return memoryLimit_; }
    // While a hold is alive no page read back is let go: a reader that keeps pointers into
    // many pages at once (an export's grid of cells) takes one for as long as it keeps them.
    std::shared_ptr<void> holdReadBack() const;

    // The bytes the done pages keep in memory, and the pages kept in the temporary file.
    qint64 memoryUsed() const { return inMemory_; }
    int spooledPages() const;

private:
    struct Store;
    // A page as objects (`page`), or done: compact in `blob`, or at `offset` in the
    // temporary file (`bytes` long).
    struct Slot {
        std::unique_ptr<TPreparedPage> page;
        QByteArray blob;
        qint64 offset = -1;
        qint64 bytes = 0;
        mutable std::unique_ptr<TPreparedPage> readBack; // a done page read back
    };

    Store &store() const;
    void seal(std::size_t i);
    const TPreparedPage &readBack(std::size_t i) const;
    void letGo() const; // the pages read back beyond kPagesReadBack, unless held

    std::vector<Slot> slots_;
    mutable std::shared_ptr<Store> store_; // shared by copies: looks, pictures, the file
    qint64 memoryLimit_ = 0;
    qint64 inMemory_ = 0;
    std::vector<std::size_t> open_; // pages held as objects
    // The pages read back, the earliest first, and the holds alive.
    mutable std::vector<std::size_t> readBack_;
    mutable std::shared_ptr<int> holds_;
};

struct TPreparedReport {
    TReportPage page; // the report's page setup (the first page's)
    TPreparedPages pages;
    std::vector<TOutlineItem> outline;

    int PageCount() const { return static_cast<int>(pages.size()); }
    bool isEmpty() const { return pages.empty(); }
};
