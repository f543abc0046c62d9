#pragma once

#include <QString>

#include <stdexcept>

// A failure of a cipher or hash object: used before its key set-up, a key of a length the
// cipher cannot take, or a key set-up that could not finish. what() is the message (UTF-8).
class ECipherError : public std::runtime_error {
public:
    explicit ECipherError(const char *message) : std::runtime_error(message) {}
    QString Message() const { return QString::fromUtf8(what()); }
};
