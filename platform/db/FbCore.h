#pragma once

// The layer's own core over the Firebird OO API: owning handles, one status wrapper that
// turns error statuses into EDbError, text conversion, and message buffers to and from
// QVariant. Not part of the public API.

#include "EDbError.h"
#include "TDbField.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

namespace dbdetail {

Firebird::IMaster *master();
Firebird::IUtil *util();

// What the layer knows of one attachment, shared by every handle made on it. Once a call
// fails with a lost-connection error (or the connection layer finds the attachment lost)
// nothing more may go over the wire for it: the client's release() of a live transaction,
// statement, cursor or blob sends a rollback, free or close first, and on a cut attachment
// such a call can block in the network for minutes. So the handles of a lost attachment are
// abandoned, until dropLostAttachment has let the client free its side of the attachment
// without a packet; from then on releasing them is local again.
enum class Liveness { Live, Lost, Dropped };
using LostMark = std::shared_ptr<std::atomic<Liveness>>;
inline bool isLost(const LostMark &m)
{
    return m && m->load() != Liveness::Live;
}

// Owning handle: release() unless the interface was already finished by a call that
// releases it on success (commit, rollback, close, free, detach, drop), or it belongs to an
// attachment marked lost (see LostMark). Local objects (metadata, builders) carry no mark.
template <class T> struct Releaser {
    LostMark lost;
    void operator()(T *p) const noexcept
    {
        if (p && !(lost && lost->load() == Liveness::Lost))
            p->release();
    }
};
template <class T> using Ref = std::unique_ptr<T, Releaser<T>>;
// A handle made on the attachment with mark `m`.
template <class T> Ref<T> onAttachment(T *p, const LostMark &m)
{
    return Ref<T>(p, Releaser<T>{m});
}
template <class T> const LostMark &markOf(const Ref<T> &ref)
{
    return ref.get_deleter().lost;
}
struct XpbDisposer {
    void operator()(Firebird::IXpbBuilder *p) const noexcept
    {
        if (p)
            p->dispose();
    }
};
using XpbRef = std::unique_ptr<Firebird::IXpbBuilder, XpbDisposer>;

// A status for one or more calls. Calls made through get() throw Firebird::FbException,
// which fb() below turns into EDbError.
class Status {
public:
    Status() : wrapper_(master()->getStatus()) {}
    ~Status() { wrapper_.dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *get() { return &wrapper_; }

private:
    Firebird::ThrowStatusWrapper wrapper_;
};

EDbError toDbError(Firebird::IStatus *status);

// Runs f(status) and turns a Firebird error into EDbError with the server's words.
// Every call through the wrapper clears the status first, so one status per thread serves
// all calls, nested ones included.
Firebird::ThrowStatusWrapper *threadStatus();

template <class F> decltype(auto) fb(F &&f)
{
    try {
        return f(threadStatus());
    } catch (const Firebird::FbException &e) {
        throw toDbError(e.getStatus());
    }
}

EDbError lostConnectionError();

// As fb(f), and a lost-connection error marks the attachment lost before anything is
// unwound, so handles destroyed on the way out are abandoned.
template <class F> decltype(auto) fb(const LostMark &mark, F &&f)
{
    try {
        return f(threadStatus());
    } catch (const Firebird::FbException &e) {
        EDbError error = toDbError(e.getStatus());
        if (mark && error.IsConnectionLost()) {
            Liveness live = Liveness::Live;
            mark->compare_exchange_strong(live, Liveness::Lost);
        }
        throw error;
    }
}

// Calls `finish` (commit, close, free …) which releases the interface on success. On an
// attachment marked lost nothing is sent: the handle is abandoned and the loss is reported.
template <class T, class F> void finishRef(Ref<T> &ref, F &&finish)
{
    if (!ref)
        return;
    if (isLost(markOf(ref))) {
        ref.reset();
        throw lostConnectionError();
    }
    fb(markOf(ref), [&](Firebird::ThrowStatusWrapper *st) { finish(ref.get(), st); });
    (void)ref.release();
}

// Character set ids the layer knows.
namespace cs {
constexpr unsigned None = 0, Octets = 1, Ascii = 2, UnicodeFss = 3, Utf8 = 4, Win1251 = 52, Dynamic = 127;
unsigned idOf(const QString &name); // by name, None for empty; EDbError for an unknown name
} // namespace cs

// Converts between QString and the bytes of one character set. NONE is read and written
// as UTF-8. A text the character set cannot hold is refused with EDbError.
class TextCodec {
public:
    explicit TextCodec(unsigned charsetId = cs::None);
    unsigned id() const { return id_; }
    QByteArray encode(const QString &text) const;
    QString decode(const char *data, int size) const;

private:
    unsigned id_;
};

// The codec for a column's character set, given the attachment's.
const TextCodec &codecFor(unsigned charsetId, const TextCodec &attachmentCodec);

// A blob cell not read yet: its id (valid in the transaction that read it).
struct BlobRef {
    ISC_QUAD id{};
    bool text = false;
    unsigned charset = 0;
};

// One column of a message buffer.
struct Column {
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The layout of a message as metadata describes it.
struct Layout {
    Ref<Firebird::IMessageMetadata> meta;
    std::vector<Column> columns;
    unsigned length = 0;
    void read(Firebird::IMessageMetadata *m); // takes a reference of its own
};

std::vector<TDbFieldInfo> describe(Firebird::IMessageMetadata *m);

// A cell of a fetched row; blobs come back as BlobRef (see blobRefOf).
QVariant readValue(const Column &c, const unsigned char *buffer, const TextCodec &attachmentCodec);
const BlobRef *blobRefOf(const QVariant &v);

struct Attachment;
QByteArray readBlob(Attachment &a, Firebird::ITransaction *tr, ISC_QUAD id);
ISC_QUAD writeBlob(Attachment &a, Firebird::ITransaction *tr, const QByteArray &bytes);
// A blob cell's value: text decoded for text blobs, bytes otherwise.
QVariant loadBlob(Attachment &a, Firebird::ITransaction *tr, const BlobRef &ref);

// The live attachment of a TDbDatabase.
struct Attachment {
    LostMark lost = std::make_shared<std::atomic<Liveness>>(Liveness::Live);
    Ref<Firebird::IAttachment> att; // made with onAttachment(…, lost)
    TextCodec codec;
    unsigned dialect = 3;
    int odsMajor = 0, odsMinor = 0;
    unsigned charsetId = 0; // as the server reports it
};

// Called once the attachment is known lost, before any other of its handles is let go:
// marks it lost and detaches it. The client, told by the server that the attachment was
// shut down (or having met a network failure), sends no packet for that detach: it frees its
// structures of the attachment and closes the socket, so the other handles can then be
// released without a round trip. Should the client refuse, every handle stays abandoned.
void dropLostAttachment(Attachment &a) noexcept;

// A short-lived transaction (write, nowait, read committed): started here and rolled back
// when destroyed still active, so an error leaves nothing open.
class ShortTransaction {
public:
    explicit ShortTransaction(Attachment &a);
    ~ShortTransaction();
    ShortTransaction(const ShortTransaction &) = delete;
    ShortTransaction &operator=(const ShortTransaction &) = delete;
    Firebird::ITransaction *get() const { return tr_.get(); }
    void commit();

private:
    Ref<Firebird::ITransaction> tr_;
};

struct TransactionHandle {
    Ref<Firebird::ITransaction> tr;
};

// Binds QVariant values to a statement's input message. The message metadata is built from
// the values' types (text as VARCHAR in the attachment's set, integers as BIGINT, …) so the
// server converts to the columns' types; it is rebuilt only when the types change.
class ParamBinder {
public:
    void reset(Firebird::IMessageMetadata *serverInput); // nullptr for none
    unsigned count() const { return unsigned(server_.columns.size()); }
    // Fills the buffer; blob values are written to new blobs in `tr`.
    void bind(Attachment &a, Firebird::ITransaction *tr, const std::vector<QVariant> &values);
    Firebird::IMessageMetadata *meta() const { return layout_.meta.get(); }
    unsigned char *buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

private:
    struct Slot {
        unsigned type, length, charset;
        int subType;
        bool operator==(const Slot &) const = default;
    };
    Layout server_;
    std::vector<Slot> slots_;
    std::vector<Slot> want_;
    std::vector<QByteArray> bytes_;
    Layout layout_;
    std::vector<unsigned char> buffer_;
};

// The parameter block of every transaction of the layer: write, nowait, read_committed,
// rec_version.
const unsigned char *readCommittedTpb(unsigned &length);

// One prepared statement with its messages.
struct PreparedStatement {
    Ref<Firebird::IStatement> stmt;
    Ref<Firebird::IResultSet> cursor;
    unsigned type = 0;
    Layout out;
    std::vector<unsigned char> outBuffer;
    ParamBinder in;

    void prepare(Attachment &a, Firebird::ITransaction *tr, const QString &sql);
    // Executes; for a select opens the cursor (fetch with fetch()).
    void execute(Attachment &a, Firebird::ITransaction *tr, const std::vector<QVariant> &params);
    bool fetch();       // next row into outBuffer; false at the end (cursor closed)
    void closeCursor(); // never throws
    bool isSelect() const;
    // The current row's values; blobs are read at once when `loadBlobs`.
    std::vector<QVariant> row(Attachment &a, Firebird::ITransaction *tr, bool loadBlobs) const;
};

// Prepares and executes a statement that binds nothing and returns nothing in one call (one
// round trip), freeing it at once.
void executeImmediate(Attachment &a, Firebird::ITransaction *tr, const QString &sql);

// Values for the placeholders of a text from values given by parameter index
// (distinct names in order of first use, each bare '?' its own).
struct ParsedSql {
    QString serverText;                  // placeholders replaced by '?'
    std::vector<QString> names;          // one per parameter
    std::vector<int> paramOfPlaceholder; // parameter index of every placeholder
};
ParsedSql parseSql(const QString &sql);
std::vector<QVariant> slotValues(const ParsedSql &p, const std::vector<QVariant> &paramValues);

} // namespace dbdetail

Q_DECLARE_METATYPE(dbdetail::BlobRef)
