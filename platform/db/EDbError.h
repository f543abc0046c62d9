#pragma once

#include <QString>

#include <stdexcept>

// A database error in the server's own words.
// what() is the server's formatted message (UTF-8), never holding a password.
class EDbError : public std::runtime_error {
public:
    // message: the text shown to the user; sqlCode: the SQLCODE (0 when the error did not
    // come from the server); gdsCode: the Firebird error code (isc_… number, 0 likewise).
    explicit EDbError(const QString &message, int sqlCode = 0, long gdsCode = 0);

    // The server's SQLCODE, e.g. -803 for a duplicate key; 0 for errors of this layer.
    int SQLCode() const { return sqlCode_; }
    // The Firebird error code of the first error of the status vector (isc_… value).
    long GDSCode() const { return gdsCode_; }
    // The formatted message as text (same as what()).
    QString Message() const { return QString::fromUtf8(what()); }
    // True when the error means the attachment is gone (network failure, shutdown, killed).
    bool IsConnectionLost() const;
    // The connection's lost-connection question has told the user of the loss this error
    // came with: the error display does not show it again. Set by the connection layer.
    bool Reported() const { return reported_; }
    void MarkReported() const { reported_ = true; }

private:
    int sqlCode_;
    long gdsCode_;
    mutable bool reported_ = false;
};
