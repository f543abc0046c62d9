#pragma once

// The text of a script file as the runner reads it: one string per line.

#include <QByteArray>
#include <QStringList>

// The lines of a script file's bytes: UTF-8 (a leading byte order mark dropped, an incomplete
// sequence at the very end left out), or Windows-1251 when the bytes are no valid UTF-8 (as
// script files written on Windows are). Lines end at LF; one CR before it is dropped; a last
// empty line after a final LF is not counted, so an empty file has one empty line.
QStringList ScriptFileLines(const QByteArray &bytes);
