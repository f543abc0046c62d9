#pragma once

// Lines that share one text buffer instead of taking an allocation each: every line is a slice
// of the buffer with a NUL written right after it, so it reads as any other string (utf16()
// included). Each line holds the buffer through QString's own implicit sharing (a copy of the
// buffer's data pointer, counted by Qt), narrowed to its characters; writing to a line copies
// it first while other lines still share the buffer, and the buffer goes when its last line
// does.

#include <QString>
#include <QStringList>

class SharedLines {
public:
    // `buffer` is taken over; its characters may be overwritten where a line ends.
    explicit SharedLines(QString &&buffer) : buffer_(std::move(buffer)), chars_(writable(buffer_)) {}

    // Room for `count` lines.
    void reserve(qsizetype count) { lines_.reserve(count); }
    // The buffer's characters, to be filled before the lines are cut out of them.
    char16_t *chars() { return chars_; }
    // A line of `length` characters from `start`; the character after it becomes a NUL (the
    // buffer must hold one more character there, its own terminator at the very end counts).
    // An empty line shares nothing.
    void add(qsizetype start, qsizetype length)
    {
        if (length == 0) {
            lines_.append(emptyLine());
            return;
        }
        chars_[start + length] = u'\0';
        QString::DataPointer line = buffer_.data_ptr();
        line.setBegin(chars_ + start);
        line.size = length;
        lines_.append(QString(std::move(line)));
    }
    // The lines; the buffer now lives on in them alone.
    QStringList take() &&
    {
        buffer_ = QString();
        chars_ = nullptr;
        return std::move(lines_);
    }

    SharedLines(const SharedLines &) = delete;
    SharedLines &operator=(const SharedLines &) = delete;

private:
    // An empty buffer has no room of its own (and no line that would write to it).
    static char16_t *writable(QString &s) { return s.isEmpty() ? nullptr : reinterpret_cast<char16_t *>(s.data()); }
    static const QString &emptyLine()
    {
        static const QString empty = QString::fromLatin1("", 0);
        return empty;
    }

    QString buffer_;
    char16_t *chars_;
    QStringList lines_;
};
