#pragma once

#include "ECipherError.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

inline std::string ToHex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper().toStdString();
}

inline std::string ToHex(const void *data, std::size_t size)
{
    return ToHex(QByteArray(static_cast<const char *>(data), static_cast<qsizetype>(size)));
}

// Runs action and returns the message of the ECipherError it raises, or "" when it raises none.
inline std::string CipherErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ECipherError &e) {
        return e.what();
    }
    return {};
}
