#pragma once

// How a dataset holds its rows. A fetched row is packed into one block: a bit per field for
// NULL, a fixed slot per field holding the column's bytes as the server sent them (integers,
// floats, dates, times, timestamps, booleans, blob ids) and, after the slots, the bytes of the
// texts in their own character set. A cell becomes a QVariant only when it is read, through
// the same conversion a fetched row's cell goes through, so it reads exactly as it would have.
//
// A record that is edited, inserted, or whose blob has been read, is widened: its cells are
// then kept as QVariants (the packed block stays, unused). Cached-update bookkeeping (the
// values before the first change, the fields changed) lives beside the wide cells, and only
// records that have it pay for it.

#include "FbCore.h"

#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace dbdetail {

class Record;

// Shared ownership of a record (the rows, the cached-change log and an insert in progress may
// hold the same one). The count lives in the record itself: no block of its own per row.
class RecordPtr {
public:
    RecordPtr() noexcept = default;
    RecordPtr(std::nullptr_t) noexcept {}
    explicit RecordPtr(Record *r) noexcept;
    RecordPtr(const RecordPtr &o) noexcept;
    RecordPtr(RecordPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    RecordPtr &operator=(const RecordPtr &o) noexcept;
    RecordPtr &operator=(RecordPtr &&o) noexcept;
    ~RecordPtr();

    Record *get() const noexcept { return p_; }
    Record &operator*() const noexcept { return *p_; }
    Record *operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { RecordPtr().swap(*this); }
    void swap(RecordPtr &o) noexcept { std::swap(p_, o.p_); }
    friend bool operator==(const RecordPtr &a, const RecordPtr &b) noexcept { return a.p_ == b.p_; }

private:
    Record *p_ = nullptr;
};

// The wide form of a record and its cached-update bookkeeping.
struct RecordExtra {
    bool widened = false;
    std::vector<QVariant> values;   // the cells once widened; blob cells stay BlobRef until read
    std::vector<QVariant> original; // the cells before the first cached change
    std::vector<bool> changed;      // fields changed by cached edits not yet applied
};

class Record {
public:
    enum Status : std::uint8_t { Unchanged, Modified, Inserted, Deleted };

    // A record with room for `packedBytes` bytes of packed cells after it.
    static RecordPtr make(std::size_t packedBytes);

    Status status = Unchanged;

    bool widened() const { return extra_ && extra_->widened; }
    RecordExtra &extra();
    RecordExtra *extraIfAny() { return extra_.get(); }
    const RecordExtra *extraIfAny() const { return extra_.get(); }

    unsigned char *packed() { return reinterpret_cast<unsigned char *>(this + 1); }
    const unsigned char *packed() const { return reinterpret_cast<const unsigned char *>(this + 1); }

private:
    Record() = default;
    ~Record() = default;
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    friend class RecordPtr;
    void release() noexcept;

    std::uint32_t refs_ = 0;
    std::unique_ptr<RecordExtra> extra_;
};
static_assert(sizeof(Record) % 8 == 0, "the packed cells follow the record");

// The packed form of the rows of one select: where each field's cell lies in a record.
class RowLayout {
public:
    // Takes the columns of the select's output message; texts are decoded as the attachment's
    // character set says for columns of the connection's set.
    void reset(const std::vector<Column> &columns, const TextCodec &attachmentCodec);
    void clear();

    // A record packed from a fetched row in the output message buffer.
    RecordPtr pack(const unsigned char *buffer);
    // The cell of a packed record (a blob not read yet as BlobRef).
    QVariant cell(const Record &r, int field) const;
    int fieldCount() const { return int(fields_.size()); }

private:
    enum Kind : std::uint8_t { Fixed, Text, Bytes };
    struct Field {
        Column source; // the column in the fetch buffer
        Column column; // the same column in a lone cell's buffer (see cell())
        Kind kind = Fixed;
        bool trim = false; // CHAR: trailing blanks are not kept
        unsigned size = 0; // bytes of the fixed slot
        unsigned slot = 0; // offset of the slot in the record's block
        int prevText = -1; // the text field before this one (its end is this one's start)
        TextCodec codec;
    };
    // Where a text cell's bytes start and how many there are.
    std::pair<unsigned, unsigned> textSpan(const unsigned char *block, const Field &f) const;

    std::vector<Field> fields_;
    std::vector<int> texts_;        // text and byte fields, in order
    std::vector<unsigned> lengths_; // scratch of pack(): each text's length in the row
    unsigned fixedEnd_ = 0;         // null bits and slots; the texts' bytes follow
};

} // namespace dbdetail
