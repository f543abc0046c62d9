/*
 * Packs fetched rows from a Firebird output message buffer into compact, reference-counted records
 * and reads single cells back out of them. RowLayout::reset must run first: it turns the message's
 * columns into a packed layout, starting with one null bit per column, then a slot per column,
 * then all text bytes joined end to end. pack copies one fetched buffer into a new Record in that
 * layout. cell decodes one value on demand. Fixed values go back through readValue by way of a
 * one-cell scratch buffer. RecordPtr shares a Record by counting references held in the record
 * itself.
 */
#include "RowStore.h"

#include <ibase.h>

#include <cstring>
#include <new>

namespace dbdetail {

// ---------------------------------------------------------------- records

RecordPtr::RecordPtr(Record *r) noexcept : p_(r)
{
    if (p_)
        ++p_->refs_;
}

RecordPtr::RecordPtr(const RecordPtr &o) noexcept : p_(o.p_)
{
    if (p_)
        ++p_->refs_;
}

RecordPtr &RecordPtr::operator=(const RecordPtr &o) noexcept
{
    // Copy-and-swap: the copy takes its reference before the old record is released, so
    // self-assignment leaves the count unchanged.
    RecordPtr(o).swap(*this);
    return *this;
}

RecordPtr &RecordPtr::operator=(RecordPtr &&o) noexcept
{
    RecordPtr(std::move(o)).swap(*this);
    return *this;
}

RecordPtr::~RecordPtr()
{
    if (p_)
        p_->release();
}

// One allocation holds the Record and, after it, room for packedBytes bytes of packed row; release
// below undoes both steps.
RecordPtr Record::make(std::size_t packedBytes)
{
    void *block = ::operator new(sizeof(Record) + packedBytes);
    return RecordPtr(new (block) Record());
}

void Record::release() noexcept
{
    // Destroys the record and frees its block only when the last RecordPtr lets go.
    if (--refs_ != 0)
        return;
    this->~Record();
    ::operator delete(static_cast<void *>(this));
}

RecordExtra &Record::extra()
{
    // Created on first use, so records that never need extra data pay only for an empty pointer.
    if (!extra_)
        extra_ = std::make_unique<RecordExtra>();
    return *extra_;
}

// ---------------------------------------------------------------- layout

namespace {

template <class T> T load(const unsigned char *p)
{
    // memcpy because slots in the packed block and the message buffer need not be aligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Bytes of a fixed-size column's value; 0 for a type the layer does not read.
unsigned fixedSize(unsigned type)
{
    switch (type) {
    case SQL_SHORT:
        return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 4;
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_TIMESTAMP:
        return 8;
    case SQL_BOOLEAN:
        return 1;
    case SQL_BLOB:
        return sizeof(ISC_QUAD);
    default:
        return 0;
    }
}

// The largest size fixedSize returns, so one scratch buffer in cell holds any fixed value.
constexpr unsigned maxFixed = 8;
constexpr unsigned cellNullOffset = 0; // where a lone cell's buffer keeps its null flag
constexpr unsigned cellOffset = 8;     // and its value

} // namespace

void RowLayout::clear()
{
    fields_.clear();
    texts_.clear();
    lengths_.clear();
    fixedEnd_ = 0;
}

// Example: INTEGER, VARCHAR, SMALLINT gives at = (3+7)/8 = 1 null byte. INTEGER takes slot 1 (4
// bytes), VARCHAR slot 5 (4 bytes), SMALLINT slot 9 (2 bytes), so fixedEnd_ is 11 and text bytes
// start there.
void RowLayout::reset(const std::vector<Column> &columns, const TextCodec &attachmentCodec)
{
    clear();
    const unsigned n = unsigned(columns.size());
    unsigned at = (n + 7) / 8; // the null bits come first
    int lastText = -1;
    for (unsigned i = 0; i < n; ++i) {
        const Column &c = columns[i];
        Field f;
        f.source = c;
        f.column = c;
        f.column.offset = cellOffset;
        f.column.nullOffset = cellNullOffset;
        f.codec = codecFor(c.charset, attachmentCodec);
        if (c.type == SQL_VARYING || c.type == SQL_TEXT) {
            f.kind = c.charset == cs::Octets ? Bytes : Text;
            f.trim = c.type == SQL_TEXT && c.charset != cs::Octets;
            // A text slot holds the end offset of its bytes within the text area; its start is the
            // end of the previous text column (prevText).
            f.size = sizeof(std::uint32_t); // where the text's bytes end
            f.prevText = lastText;
            lastText = int(i);
            texts_.push_back(int(i));
        } else {
            f.kind = Fixed;
            f.size = fixedSize(c.type);
        }
        f.slot = at;
        at += f.size;
        fields_.push_back(f);
    }
    fixedEnd_ = at;
    lengths_.assign(texts_.size(), 0);
}

// Two passes: first measure every text so the record can be sized exactly, then fill it. lengths_
// carries the measured lengths from the first pass to the second.
RecordPtr RowLayout::pack(const unsigned char *buffer)
{
    std::size_t textBytes = 0;
    for (std::size_t t = 0; t < texts_.size(); ++t) {
        const Field &f = fields_[std::size_t(texts_[t])];
        unsigned len = 0;
        // A nonzero null indicator means the column is null, and its text counts as zero bytes.
        if (load<short>(buffer + f.source.nullOffset) == 0) {
            const unsigned char *p = buffer + f.source.offset;
            if (f.source.type == SQL_VARYING) {
                len = load<unsigned short>(p);
            } else {
                len = f.source.length;
                if (f.trim)
                    while (len > 0 && p[len - 1] == ' ')
                        --len;
            }
        }
        lengths_[t] = len;
        textBytes += len;
    }

    RecordPtr r = Record::make(fixedEnd_ + textBytes);
    unsigned char *block = r->packed();
    // Zeroing clears every null bit and leaves the slots of null fixed columns zero.
    std::memset(block, 0, fixedEnd_);
    unsigned char *text = block + fixedEnd_;
    std::uint32_t end = 0;
    std::size_t t = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        const bool null = load<short>(buffer + f.source.nullOffset) != 0;
        if (null)
            block[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
        const unsigned char *p = buffer + f.source.offset;
        if (f.kind == Fixed) {
            if (null)
                continue;
            if (f.size == 0)
                readValue(f.source, buffer, f.codec); // refuses the type as a fetched cell would
            std::memcpy(block + f.slot, p, f.size);
            continue;
        }
        const unsigned len = lengths_[t++];
        std::memcpy(text + end, f.source.type == SQL_VARYING ? p + 2 : p, len);
        end += len;
        // Stored for null texts too, so the next text's start (this end) stays right; a null
        // text's span is empty.
        store<std::uint32_t>(block + f.slot, end);
    }
    return r;
}

std::pair<unsigned, unsigned> RowLayout::textSpan(const unsigned char *block, const Field &f) const
{
    // Example: texts "ab" then "xyz" store ends 2 and 5; the second span is start 2, length 3.
    const unsigned start = f.prevText < 0 ? 0 : load<std::uint32_t>(block + fields_[std::size_t(f.prevText)].slot);
    return {start, load<std::uint32_t>(block + f.slot) - start};
}

QVariant RowLayout::cell(const Record &r, int field) const
{
    const auto i = std::size_t(field);
    const unsigned char *block = r.packed();
    // The null bit decides, whatever the slot holds.
    if (block[i / 8] & (1u << (i % 8)))
        return {};
    const Field &f = fields_[i];
    switch (f.kind) {
    case Fixed: {
        // The value goes through the conversion of a fetched cell, from a buffer of its own.
        alignas(8) unsigned char one[cellOffset + maxFixed] = {};
        std::memcpy(one + cellOffset, block + f.slot, f.size);
        // The scratch buffer's null flag at offset 0 stays zero, so readValue treats the cell as
        // not null.
        return readValue(f.column, one, f.codec);
    }
    case Text: {
        const auto [start, len] = textSpan(block, f);
        return f.codec.decode(reinterpret_cast<const char *>(block + fixedEnd_ + start), int(len));
    }
    case Bytes: {
        const auto [start, len] = textSpan(block, f);
        return QByteArray(reinterpret_cast<const char *>(block + fixedEnd_ + start), qsizetype(len));
    }
    }
    return {};
}

} // namespace dbdetail
