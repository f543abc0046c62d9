#pragma once

#include <QString>

// The cipher of the long text fields of the print-form exchange file (SQL text, report
// template, check query). Every call keys a new Blowfish object from the built-in pass phrase,
// so a given text gives the same cipher text in every field of every file, and files written
// by one installation are read by any other.

// The printable cipher text of text: standard Base64, 4 * ceil(2n / 3) characters for n
// UTF-16 code units; the empty text gives the empty text.
QString EncryptExchangeField(const QString &text);

// The text whose cipher text cipherText is. Never fails: one to three characters after the
// last whole group of four are ignored, and a value that is no cipher text gives
// meaningless text.
QString DecryptExchangeField(const QString &cipherText);
