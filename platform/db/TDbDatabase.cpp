/*
 * Keeps one Firebird attachment for a Qt object. It builds the connection parameters from the
 * stored settings and from free-form "name=value" lines, attaches to or creates the database, and
 * runs one-row queries either in a short transaction or in a registered TDbTransaction. Each
 * failure passes through checkLost. On a lost connection, checkLost drops the attachment without
 * talking to the server and drops the handles of active transactions. It then asks OnLostConnect
 * whether to end the application or retry on a timer. restoreAttempt reopens the connection and
 * restarts the transactions that were active when it was lost.
 */
#include "TDbDatabase.h"

#include "DbSqlText.h"
#include "FbCore.h"
#include "TDbTransaction.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QTimer>

#include <optional>

using namespace Firebird;
using namespace dbdetail;

namespace {

// Asks the attachment for one info item. The reply is the item byte, a 2-byte little-endian
// length, then the value in that many bytes: for {item, 4, 0, b0..b3} the length is 4 and the
// value is read from buf+3. A reply that does not start with the item yields 0.
int infoInt(Attachment &a, unsigned char item)
{
    unsigned char items[] = {item, isc_info_end};
    unsigned char buf[64] = {};
    fb(a.lost, [&](ThrowStatusWrapper *st) { a.att->getInfo(st, sizeof items, items, sizeof buf, buf); });
    if (buf[0] != item)
        return 0;
    const short len = short(isc_vax_integer(reinterpret_cast<const ISC_SCHAR *>(buf + 1), 2));
    return int(isc_vax_integer(reinterpret_cast<const ISC_SCHAR *>(buf + 3), len));
}

// Parses the SQL into server text and parameter slots. For a select it returns the first row and
// closes the cursor, or nullopt when there is no row. Any other statement returns its output row
// if it has output columns, and nullopt otherwise.
std::optional<std::vector<QVariant>> firstRow(Attachment &a, ITransaction *tr, const QString &sql,
                                              const QVariantList &params)
{
    const ParsedSql parsed = parseSql(sql);
    PreparedStatement ps;
    ps.prepare(a, tr, parsed.serverText);
    ps.execute(a, tr, slotValues(parsed, std::vector<QVariant>(params.begin(), params.end())));
    if (ps.isSelect()) {
        if (!ps.fetch())
            return std::nullopt;
        auto row = ps.row(a, tr, true);
        ps.closeCursor();
        return row;
    }
    if (ps.out.columns.empty())
        return std::nullopt;
    return ps.row(a, tr, true);
}

} // namespace

// Connection values for fillDpb. A pageSize of 0 and a forceWrite or noReserve of -1 are left out
// of the parameter block, so the server's own defaults apply. The dialect is always sent.
struct DpbValues {
    QString user, password, role, lcCtype, dbCharset;
    int dialect = 3, pageSize = 0, forceWrite = -1, noReserve = -1;
};

namespace {

QString unquote(const QString &s)
{
    // Strips matching outer quotes and collapses doubled inner ones: 'it''s' becomes it's, and ''
    // becomes empty. Text that is not quoted on both ends comes back unchanged.
    if (s.size() >= 2 && (s.startsWith('\'') || s.startsWith('"')) && s.endsWith(s[0]))
        return s.mid(1, s.size() - 2).replace(QString(2, s[0]), QString(s[0]));
    return s;
}

// Tokens of creation clauses: words, numbers and quoted texts; '=' and ',' separate.
QStringList clauseTokens(const QString &text)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace() || c == '=' || c == ',' || c == ';') {
            ++i;
            continue;
        }
        qsizetype e = i + 1;
        if (c == '\'' || c == '"') {
            // Inside quotes a doubled quote is stepped over as one unit, and the loop stops at a
            // quote that is not followed by another. The ++e then takes in the closing quote. An
            // unterminated quote takes the rest of the text.
            while (e < n && !(text[e] == c && (e + 1 >= n || text[e + 1] != c)))
                e += (text[e] == c) ? 2 : 1;
            ++e;
        } else {
            // A word ends at a blank or a separator, so "page_size=4096" gives the two tokens
            // page_size and 4096.
            while (e < n && !text[e].isSpace() && text[e] != '=' && text[e] != ',' && text[e] != ';')
                ++e;
        }
        out << text.mid(i, e - i);
        i = e;
    }
    return out;
}

} // namespace

TDbDatabase::TDbDatabase(QObject *parent) : QObject(parent)
{
    // By default a loss answered with laTerminateApp quits the Qt event loop.
    TerminateApp = [] { QCoreApplication::quit(); };
}

TDbDatabase::~TDbDatabase()
{
    // Transactions that outlive this object are cut loose, so they no longer point back at it.
    Close();
    for (TDbTransaction *t : std::as_const(transactions_))
        t->db_ = nullptr;
}

QString TDbDatabase::DBParamValue(const QString &name) const
{
    return DBParamText(name).trimmed();
}

QString TDbDatabase::DBParamText(const QString &name) const
{
    // The first line whose trimmed name before '=' matches, ignoring case, wins. Its value is
    // returned untrimmed. Lines without '=' or starting with '=' never match, and no match gives
    // an empty string.
    for (const QString &line : dbParams_) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void TDbDatabase::SetDBParamValue(const QString &name, const QString &value)
{
    for (QString &line : dbParams_) {
        const qsizetype eq = line.indexOf('=');
        // The first matching line is rewritten whole with the given name spelling. Later
        // duplicates are left as they are, and a missing name is appended.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            line = name + "=" + value;
            return;
        }
    }
    dbParams_ << name + "=" + value;
}

bool TDbDatabase::Connected() const
{
    // A lost connection may still hold an attachment object, so att_ alone is not enough.
    return att_ && !lost_;
}

Attachment &TDbDatabase::attachment() const
{
    // lost_ is checked before att_ because, after a failed restore, att_ holds a placeholder while
    // lost_ is true.
    if (lost_)
        throw EDbError(QCoreApplication::translate("TDbDatabase", "The connection to the database is lost"));
    if (!att_)
        throw EDbError(QCoreApplication::translate("TDbDatabase", "The database is not connected"));
    // A call failed on a dead attachment without reaching checkLost yet: report the loss
    // (the caller's checkLost runs the procedure) instead of sending anything more.
    if (isLost(att_->lost))
        throw lostConnectionError();
    return *att_;
}

bool TDbDatabase::CancelOperation() noexcept
{
    // lost_ belongs to the connection's thread; the attachment's own mark is atomic.
    Attachment *a = att_.get();
    if (!a || !a->att || isLost(a->lost))
        return false;
    try {
        // fb_cancel_raise makes the operation running on the attachment fail with an error.
        fb([&](ThrowStatusWrapper *st) { a->att->cancelOperation(st, fb_cancel_raise); });
        return true;
    } catch (...) {
        // Nothing running to cancel, or the attachment is going: either way nothing to do.
        return false;
    }
}

static void fillDpb(IXpbBuilder *dpb, ThrowStatusWrapper *st, const DpbValues &v)
{
    // Empty texts are left out, so the server or client defaults apply.
    if (!v.user.isEmpty())
        dpb->insertString(st, isc_dpb_user_name, v.user.toUtf8().constData());
    if (!v.password.isEmpty())
        dpb->insertString(st, isc_dpb_password, v.password.toUtf8().constData());
    if (!v.role.isEmpty())
        dpb->insertString(st, isc_dpb_sql_role_name, v.role.toUtf8().constData());
    if (!v.lcCtype.isEmpty())
        dpb->insertString(st, isc_dpb_lc_ctype, v.lcCtype.toUtf8().constData());
    dpb->insertInt(st, isc_dpb_sql_dialect, v.dialect);
    if (v.pageSize > 0)
        dpb->insertInt(st, isc_dpb_page_size, v.pageSize);
    if (!v.dbCharset.isEmpty())
        dpb->insertString(st, isc_dpb_set_db_charset, v.dbCharset.toUtf8().constData());
    if (v.forceWrite >= 0)
        dpb->insertInt(st, isc_dpb_force_write, v.forceWrite);
    if (v.noReserve >= 0)
        dpb->insertInt(st, isc_dpb_no_reserve, v.noReserve);
}

static void finishAttach(Attachment &a, const QString &lcCtype, int dialect);

void TDbDatabase::attach(bool create, const DpbValues &v)
{
    // The new attachment is built in full before it replaces att_, so a failed attach or info
    // query leaves att_ and lost_ unchanged.
    auto a = std::make_unique<Attachment>();
    fb([&](ThrowStatusWrapper *st) {
        XpbRef dpb(util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
        fillDpb(dpb.get(), st, v);
        Ref<IProvider> prov(master()->getDispatcher());
        const QByteArray name = dbName_.toUtf8();
        a->att = onAttachment(
            create ? prov->createDatabase(st, name.constData(), dpb->getBufferLength(st), dpb->getBuffer(st))
                   : prov->attachDatabase(st, name.constData(), dpb->getBufferLength(st), dpb->getBuffer(st)),
            a->lost);
    });
    finishAttach(*a, v.lcCtype, v.dialect);
    att_ = std::move(a);
    lost_ = false;
    emit afterConnect();
}

static void finishAttach(Attachment &a, const QString &lcCtype, int dialect)
{
    a.dialect = unsigned(dialect);
    // The codec first follows lc_ctype. A connection character set reported by the server replaces
    // it when it differs and is not NONE.
    a.codec = TextCodec(cs::idOf(lcCtype));
    a.charsetId = unsigned(infoInt(a, frb_info_att_charset));
    a.odsMajor = infoInt(a, isc_info_ods_version);
    a.odsMinor = infoInt(a, isc_info_ods_minor_version);
    if (a.charsetId != cs::None && a.charsetId != a.codec.id())
        a.codec = TextCodec(a.charsetId);
    if (a.charsetId == cs::None) {
        // Without a connection character set the server stores the bytes of literals as they
        // come: send them in the database's own default set so they read back right.
        ShortTransaction tr(a);
        const auto row = firstRow(a, tr.get(), "select rdb$character_set_name from rdb$database", {});
        const QString name = row ? (*row)[0].toString().trimmed().toUpper() : QString();
        // Only these database character sets change the codec. With any other set, the codec stays
        // the one chosen from lc_ctype.
        if (name == "WIN1251")
            a.codec = TextCodec(cs::Win1251);
        else if (name == "UTF8" || name == "UNICODE_FSS")
            a.codec = TextCodec(cs::Utf8);
    }
}

void TDbDatabase::Open()
{
    if (Connected())
        return;
    // A lost connection is cleared first, since Close drops a dead attachment without server
    // traffic.
    if (lost_)
        Close();
    // Starts from the stored connection settings; non-empty parameter lines below override them.
    DpbValues v{params_.UserName, params_.Password, params_.RoleName, params_.CharSet, {}, dialect_};
    auto override = [this](const char *name, QString &target) {
        const QString s = DBParamValue(QString::fromLatin1(name));
        if (!s.isEmpty())
            target = s;
    };
    override("user_name", v.user);
    // A password is sent exactly as typed: blanks at either end are part of it.
    if (const QString password = DBParamText(QStringLiteral("password")); !password.isEmpty())
        v.password = password;
    override("sql_role_name", v.role);
    override("lc_ctype", v.lcCtype);
    // The value goes through toInt, so text that is not a number gives 0.
    if (!DBParamValue("sql_dialect").isEmpty())
        v.dialect = DBParamValue("sql_dialect").toInt();
    if (!DBParamValue("force_write").isEmpty())
        v.forceWrite = DBParamValue("force_write").toInt();
    if (!DBParamValue("no_reserve").isEmpty())
        v.noReserve = DBParamValue("no_reserve").toInt();

    attach(false, v);
}

void TDbDatabase::Close()
{
    if (restoreTimer_)
        restoreTimer_->stop();
    if (!att_) {
        lost_ = false;
        return;
    }
    // An attachment found dead is dropped before its datasets and transactions let go of
    // their handles, as when a loss is reported. Whether a cut attachment is dead is asked
    // first with one round trip: releasing a statement and then rolling back on it could
    // wait on the server for minutes.
    if (!isLost(att_->lost) && att_->att) {
        try {
            fb(att_->lost, [&](ThrowStatusWrapper *st) { att_->att->ping(st); });
        } catch (const EDbError &) {
            // A lost attachment is marked by now; other errors are met again below.
        }
    }
    if (isLost(att_->lost))
        dropLostAttachment(*att_);
    emit beforeDisconnect();
    // Transactions release their handles after beforeDisconnect and before the detach, so no
    // transaction handle outlives the attachment.
    for (TDbTransaction *t : std::as_const(transactions_))
        if (t->Active())
            t->dropHandle(!lost_);
    if (isLost(att_->lost)) {
        dropLostAttachment(*att_); // a rollback above found it dead
    } else {
        try {
            finishRef(att_->att, [](IAttachment *at, ThrowStatusWrapper *st) { at->detach(st); });
        } catch (const EDbError &) {
            // A detach that found the attachment lost drops it; other failures let it go below.
            if (isLost(att_->lost))
                dropLostAttachment(*att_);
        }
    }
    // The attachment is released whatever the detach did, and the object ends up disconnected and
    // not lost.
    att_.reset();
    lost_ = false;
}

void TDbDatabase::CreateDatabase()
{
    if (Connected())
        Close();
    DpbValues v{params_.UserName, params_.Password, params_.RoleName, params_.CharSet, {}, dialect_};
    // All parameter lines are read as one stream of keyword/value tokens, and keywords are matched
    // ignoring case. For example, "PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8" sets pageSize 8192
    // and dbCharset UTF8.
    const QStringList t = clauseTokens(dbParams_.join(' '));
    // Each clause takes the next token as its value, unquoted. A keyword at the end of the stream
    // is an error.
    auto value = [&](qsizetype &i) -> QString {
        if (i + 1 >= t.size())
            throw EDbError(QCoreApplication::translate("TDbDatabase",
                                                       "A value is missing after %1 in the database creation clauses")
                               .arg(t[i]));
        return unquote(t[++i]);
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString w = t[i].toUpper();
        if (w == "PAGE_SIZE")
            v.pageSize = value(i).toInt();
        else if (w == "USER" || w == "USER_NAME")
            v.user = value(i);
        else if (w == "PASSWORD")
            v.password = value(i);
        else if (w == "ROLE" || w == "SQL_ROLE_NAME")
            v.role = value(i);
        else if (w == "LC_CTYPE")
            v.lcCtype = value(i);
        else if (w == "SET" && i + 1 < t.size() && t[i + 1].toUpper() == "NAMES") {
            ++i;
            v.lcCtype = value(i);
        } else if (w == "DEFAULT" && i + 3 < t.size() && t[i + 1].toUpper() == "CHARACTER" &&
                   t[i + 2].toUpper() == "SET") {
            i += 2;
            v.dbCharset = value(i);
        } else if (w == "COLLATION") {
            // The collation value is read and ignored.
            value(i);
        } else if (w == "LENGTH") {
            // LENGTH n, with an optional PAGE or PAGES after it, is read and ignored.
            value(i);
            if (i + 1 < t.size() && t[i + 1].toUpper().startsWith("PAGE"))
                ++i;
        } else if (w == "FORCE_WRITE") {
            v.forceWrite = value(i).toInt();
        } else if (w == "NO_RESERVE") {
            v.noReserve = value(i).toInt();
        } else {
            throw EDbError(QCoreApplication::translate("TDbDatabase", "Unknown database creation clause %1").arg(t[i]));
        }
    }
    attach(true, v);
}

void TDbDatabase::DropDatabase()
{
    // Throws when the object is not connected or the connection is lost, before anything is
    // released.
    Attachment &a = attachment();
    emit beforeDisconnect();
    for (TDbTransaction *t : std::as_const(transactions_))
        if (t->Active())
            t->dropHandle(true);
    try {
        // att_ is reset only after a successful drop. On failure checkLost may start the
        // lost-connection handling before the error goes on to the caller.
        finishRef(a.att, [](IAttachment *at, ThrowStatusWrapper *st) { at->dropDatabase(st); });
    } catch (const EDbError &e) {
        checkLost(e);
        throw;
    }
    att_.reset();
}

bool TDbDatabase::NeedUTFEncodeDDL() const
{
    const Attachment &a = attachment();
    // True from ODS 11.1 on: 11.0 gives false, while 11.1 and 12.0 give true.
    return a.odsMajor > 11 || (a.odsMajor == 11 && a.odsMinor >= 1);
}

int TDbDatabase::AttachmentCharSetId() const
{
    return int(attachment().charsetId);
}

// ---------------------------------------------------------------- statement helpers

bool TDbDatabase::Execute(const QString &sql)
{
    return Execute(sql, {});
}

bool TDbDatabase::Execute(const QString &sql, const QVariantList &params)
{
    // The one place where a failure becomes a result: callers of this helper never look at
    // the server's message.
    try {
        Attachment &a = attachment();
        ShortTransaction tr(a);
        // The short transaction is committed only when the statement succeeds.
        firstRow(a, tr.get(), sql, params);
        tr.commit();
        return true;
    } catch (const EDbError &e) {
        checkLost(e);
        return false;
    }
}

QVariantList TDbDatabase::QueryValues(const QString &sql, TDbTransaction *transaction)
{
    return QueryValues(sql, {}, transaction);
}

QVariantList TDbDatabase::QueryValues(const QString &sql, const QVariantList &params, TDbTransaction *transaction)
{
    try {
        Attachment &a = attachment();
        std::optional<std::vector<QVariant>> row;
        if (transaction) {
            // A caller's transaction is used as is and never committed here. Without one, a short
            // transaction is opened and committed.
            row = firstRow(a, transaction->handle(true).tr.get(), sql, params);
        } else {
            ShortTransaction tr(a);
            row = firstRow(a, tr.get(), sql, params);
            tr.commit();
        }
        // A query with no row gives an empty list.
        return row ? QVariantList(row->begin(), row->end()) : QVariantList();
    } catch (const EDbError &e) {
        checkLost(e);
        throw;
    }
}

QVariant TDbDatabase::QueryValue(const QString &sql, int column, TDbTransaction *transaction)
{
    return QueryValue(sql, column, {}, transaction);
}

QVariant TDbDatabase::QueryValue(const QString &sql, int column, const QVariantList &params,
                                 TDbTransaction *transaction)
{
    const QVariantList row = QueryValues(sql, params, transaction);
    // No row gives a null value. A column past the row's end throws instead: column 2 of a
    // two-column row is out of range.
    if (row.isEmpty())
        return {};
    if (column < 0 || column >= row.size())
        throw EDbError(QCoreApplication::translate("TDbDatabase", "Column %1 is out of range (the query returns %2)")
                           .arg(column)
                           .arg(row.size()));
    return row[column];
}

QString TDbDatabase::QueryValueAsStr(const QString &sql, int column)
{
    return QueryValueAsStr(sql, column, {});
}

QString TDbDatabase::QueryValueAsStr(const QString &sql, int column, const QVariantList &params)
{
    const QVariant v = QueryValue(sql, column, params);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    if (v.typeId() == QMetaType::Double)
        return DbValueText(v); // never in exponent notation
    return v.toString();
}

qint64 TDbDatabase::Gen_Id(const QString &generatorName, qint64 step)
{
    // gen_id takes the generator as an identifier, so it cannot be a parameter.
    const QVariant v = QueryValue("select gen_id(" + DbSql::QuoteIdentifier(generatorName.trimmed()) +
                                      ", cast(? as bigint)) from rdb$database",
                                  0, {step});
    // A null result gives 0.
    return v.toLongLong();
}

// ---------------------------------------------------------------- lost connection

bool TDbDatabase::attachmentGone()
{
    // No ping is needed once the mark is set. Without a handle there is nothing to ask, so the
    // attachment counts as alive.
    if (isLost(att_->lost))
        return true;
    if (!att_->att)
        return false;
    try {
        fb(att_->lost, [&](ThrowStatusWrapper *st) { att_->att->ping(st); });
    } catch (const EDbError &e) {
        // A ping error means the attachment is gone when the error reports a lost connection, or
        // when the failed call has set the attachment's mark.
        return e.IsConnectionLost() || isLost(att_->lost);
    }
    return false;
}

void TDbDatabase::checkLost(const EDbError &error)
{
    if (!att_)
        return;
    if (lost_) {
        // A consequence of the loss the question has already told of.
        if (OnLostConnect)
            error.MarkReported();
        return;
    }
    // The client library answers some calls on a dead attachment by itself (a cursor it
    // still takes for open, say) before the server's word on the loss: ask the server.
    if (!error.IsConnectionLost() && !attachmentGone())
        return;
    if (OnLostConnect)
        error.MarkReported();
    lost_ = true;
    // Before anything else is let go: closing the datasets and dropping the transactions
    // must send nothing to the server (see dbdetail::LostMark).
    dropLostAttachment(*att_);
    emit beforeDisconnect();
    // Only transactions active at this loss are restarted once the connection is restored.
    activeAtLoss_.clear();
    for (TDbTransaction *t : std::as_const(transactions_))
        if (t->Active()) {
            activeAtLoss_ << t;
            t->dropHandle(false);
        }
    if (!OnLostConnect)
        return;
    // A handler that leaves the action untouched ends the application.
    TLostConnectAction action = laTerminateApp;
    OnLostConnect(*this, error, action);
    if (action == laTerminateApp) {
        if (TerminateApp)
            TerminateApp();
        return;
    }
    // The timer is created once, owned by this object, and repeats at waitForRestore_ until
    // restoreAttempt stops it.
    if (!restoreTimer_) {
        restoreTimer_ = new QTimer(this);
        connect(restoreTimer_, &QTimer::timeout, this, &TDbDatabase::restoreAttempt);
    }
    restoreTimer_->start(waitForRestore_);
}

void TDbDatabase::restoreAttempt()
{
    // The connection was restored or closed some other way, so the timer has nothing left to do.
    if (!lost_) {
        restoreTimer_->stop();
        return;
    }
    // Clearing both lets Open skip the lost-connection Close and attach afresh.
    att_.reset();
    lost_ = false;
    try {
        Open();
    } catch (const EDbError &) {
        lost_ = true; // not yet: the timer tries again
        // The lost state is set up again: a placeholder attachment with lost_ true, so checkLost
        // and attachment() behave as they did before this attempt.
        att_.reset(new Attachment);
        return;
    }
    restoreTimer_->stop();
    const auto restart = activeAtLoss_;
    activeAtLoss_.clear();
    // Only transactions still registered and not already active are restarted, so one that was
    // unregistered or restarted meanwhile is skipped.
    for (TDbTransaction *t : restart) {
        if (transactions_.contains(t) && !t->Active())
            t->StartTransaction();
    }
    if (AfterRestoreConnect)
        AfterRestoreConnect(*this);
}

void TDbDatabase::registerTransaction(TDbTransaction *t)
{
    // Each transaction is listed once, however often it registers.
    if (!transactions_.contains(t))
        transactions_ << t;
}

void TDbDatabase::unregisterTransaction(TDbTransaction *t)
{
    transactions_.removeAll(t);
    // Also removed from the restart list, so a restore never restarts a transaction that has left.
    activeAtLoss_.removeAll(t);
}
