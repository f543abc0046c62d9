#pragma once

#include <QString>

#include <stdexcept>

// An error of the report engine: a template that cannot be read or written, an expression
// naming a dataset or field the report does not know, an export that cannot write its file.
// what() is the message in UTF-8, as the standard error display shows it.
class EReportError : public std::runtime_error {
public:
    explicit EReportError(const QString &message);
    QString Message() const { return message_; }

private:
    QString message_;
};
