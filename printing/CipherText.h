#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Byte-level helpers shared by the hash and cipher objects.

// The text's UTF-16 code units as bytes, low byte first: 2n bytes for n code units, no
// terminator, no byte-order mark. The same on every host, so files written on one machine
// decipher on another.
QByteArray Utf16LeBytes(const QString &text);

// The text whose code units are the first floor(size / 2) little-endian byte pairs of data;
// an odd last byte is dropped. Unpaired surrogates are kept as they are.
QString FromUtf16LeBytes(const QByteArray &data);

// Base64 decoding that never fails: the text is read in whole groups of four characters and
// one to three characters after the last whole group are ignored. A group whose third
// character is "=" gives one byte, else one whose fourth character is "=" gives two, else
// three; decoding goes on with the next group after a padded one. A character outside the
// standard alphabet (a misplaced "=" included) counts as the digit 0.
QByteArray Base64DecodeGroups(const QString &text);

// Overwrites key material so that it does not linger in freed memory; unlike memset it is
// not removed by the optimiser when the buffer is about to die.
void WipeBytes(void *data, std::size_t size, std::uint8_t fill);
