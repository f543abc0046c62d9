#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>

class QIODevice;

// Firebird SQL type codes as the server reports them (the null flag bit removed).
namespace DbSqlType {
constexpr int Varying = 448;
constexpr int Text = 452;
constexpr int Double = 480;
constexpr int Float = 482;
constexpr int Long = 496;
constexpr int Short = 500;
constexpr int Timestamp = 510;
constexpr int Blob = 520;
constexpr int Time = 560;
constexpr int Date = 570;
constexpr int Int64 = 580;
constexpr int Boolean = 32764;
} // namespace DbSqlType

// Description of one result column or one field of a dataset.
struct TDbFieldInfo {
    QString name;     // alias as the server reports it (unquoted names in upper case)
    QString relation; // table the column comes from, empty for expressions
    QString origin;   // column name inside that table
    int sqlType = 0;  // DbSqlType code
    int subType = 0;  // blob sub type (1 = text), or numeric sub type
    int scale = 0;    // negative for NUMERIC/DECIMAL stored as integers
    int length = 0;   // length in bytes of the server's buffer
    bool nullable = true;
    bool isTextBlob() const { return sqlType == DbSqlType::Blob && subType == 1; }
    bool isBlob() const { return sqlType == DbSqlType::Blob; }
};

namespace dbdetail {
// What a field reads from and writes to: the current row of a query or of a dataset.
class FieldStore {
public:
    virtual ~FieldStore() = default;
    virtual QVariant fieldValue(int index) const = 0;
    virtual void setFieldValue(int index, const QVariant &value) = 0;
    virtual bool fieldModified(int index) const = 0;
};
} // namespace dbdetail

// A value as text, the one rule for fields and views alike: NULL empty, dates as dd.MM.yyyy,
// timestamps with hh:mm:ss, booleans as True/False, bytes read as UTF-8. Numbers never take
// exponent notation: a NUMERIC/DECIMAL value (scale < 0, the field's TDbFieldInfo::scale) is
// written with exactly -scale decimals ("1000000.00"), any other fractional number with the
// fewest decimals that read back as the same value.
QString DbValueText(const QVariant &value, int scale = 0);

// One field of the current row. Values are QVariants: NULL is a null QVariant; integers are
// int (SMALLINT, INTEGER) or qint64 (BIGINT); NUMERIC/DECIMAL, FLOAT and DOUBLE are double;
// text and text blobs are QString; binary blobs are QByteArray; DATE, TIME, TIMESTAMP are
// QDate, QTime, QDateTime; BOOLEAN is bool.
class TDbField {
public:
    TDbField(dbdetail::FieldStore *store, int index, TDbFieldInfo info)
        : store_(store), index_(index), info_(std::move(info))
    {
    }

    // 0-based position in the row.
    int Index() const { return index_; }
    const QString &FieldName() const { return info_.name; }
    const TDbFieldInfo &Info() const { return info_; }
    int SQLType() const { return info_.sqlType; }

    // Reads of the current row. The As… readers give a neutral value for NULL
    // (empty text, 0, false, invalid date) as the user of such a component expects.
    // AsString writes dates as dd.MM.yyyy (timestamps with hh:mm:ss), booleans as True/False.
    QVariant AsVariant() const { return store_->fieldValue(index_); }
    QVariant Value() const { return AsVariant(); }
    bool IsNull() const { return AsVariant().isNull(); }
    QString AsString() const;
    int AsInteger() const;
    qint64 AsInt64() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QDate AsDate() const;
    QByteArray AsBytes() const;

    // Writes to the current row; allowed only while the dataset edits or inserts
    // (EDbError otherwise). Query fields are read-only.
    void SetValue(const QVariant &value) { store_->setFieldValue(index_, value); }
    void SetAsVariant(const QVariant &value) { SetValue(value); }
    void SetAsString(const QString &value) { SetValue(value); }
    void SetAsInteger(int value) { SetValue(value); }
    void SetAsInt64(qint64 value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsDateTime(const QDateTime &value) { SetValue(value); }
    void SetAsBytes(const QByteArray &value) { SetValue(value); }
    // Sets NULL.
    void Clear() { SetValue(QVariant()); }
    // True when the current edit changed this field.
    bool Modified() const { return store_->fieldModified(index_); }

private:
    dbdetail::FieldStore *store_;
    int index_;
    TDbFieldInfo info_;
};

// One parameter of a statement, named (`:name` or `?name`) or positional (`?`).
// The value is bound as given; text is converted to the connection character set.
class TDbParam {
public:
    explicit TDbParam(QString name = {}) : name_(std::move(name)) {}

    // Name as written in the statement, without the leading ':' or '?'; empty for a bare '?'.
    const QString &Name() const { return name_; }
    QVariant Value() const { return value_; }
    QVariant AsVariant() const { return value_; }
    QString AsString() const { return value_.toString(); }
    bool IsNull() const { return value_.isNull(); }

    void SetValue(const QVariant &value) { value_ = value; }
    void SetAsVariant(const QVariant &value) { value_ = value; }
    void SetAsString(const QString &value) { value_ = value; }
    void SetAsInteger(int value) { value_ = value; }
    void SetAsInt64(qint64 value) { value_ = value; }
    void SetAsFloat(double value) { value_ = value; }
    void SetAsDateTime(const QDateTime &value) { value_ = value; }
    // Bytes for a blob (or any binary) parameter.
    void SetAsBytes(const QByteArray &value) { value_ = value; }
    // Reads the rest of the device as the parameter's bytes (a blob value).
    void LoadFromStream(QIODevice &device);
    // Sets NULL.
    void Clear() { value_ = QVariant(); }

private:
    QString name_;
    QVariant value_;
};
