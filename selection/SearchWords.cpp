/*
 * Builds two fixed delimiter sets once each, on first use, and splits a text into words by them.
 * GetSearchWord picks a word by its number, counting single delimiters, while NextSearchWord and
 * CountSearchWords skip whole runs of delimiters.
 */
#include "SearchWords.h"

#include <algorithm>

namespace {

TSearchDelims makeDelims(const char *chars)
{
    TSearchDelims set;
    for (const char *c = chars; *c; ++c)
        set.set(static_cast<unsigned char>(*c));
    return set;
}

} // namespace

const TSearchDelims &WordDelims()
{
    static const TSearchDelims set = makeDelims(" (,-.");
    return set;
}

const TSearchDelims &StepDelims()
{
    static const TSearchDelims set = makeDelims(" (,-.\"");
    return set;
}

bool IsSearchDelim(QChar c, const TSearchDelims &delims)
{
    return c.unicode() < 256 && delims.test(c.unicode());
}

QString UiText(const QString &text)
{
    return text;
}

QString GetSearchWord(const QString &S, const TSearchDelims &delims, quint8 N)
{
    QString result;
    int counter = 1;
    int start = 0; // 1-based position of the delimiter before the word, 0 = from the beginning
    for (int i = 1; i <= S.size(); ++i) {
        if (IsSearchDelim(S[i - 1], delims))
            ++counter;
        // Start is the 1-based index of the delimiter that opens word N; for N = 1 it is set at i
        // = 1 and reset below. Example: S = "ab,cd,e" and N = 2 give start 3, and the delimiter at
        // i = 6 returns mid(3, 2) = "cd".
        if (counter == N && start == 0)
            start = i;
        if (counter > N) {
            if (start == 1)
                start = 0;
            return S.mid(start, i - start - 1);
        }
        result = S;
    }
    return result;
}

bool NextSearchWord(const QString &S, int &Pos, int &Len, const TSearchDelims &delims)
{
    Len = 0;
    // A Pos below 1 starts the scan at the first character.
    int scan = std::max(Pos, 1);
    Pos = 0;
    while (scan <= S.size() && IsSearchDelim(S[scan - 1], delims))
        ++scan;
    if (scan <= S.size()) {
        Pos = scan;
        while (scan <= S.size() && !IsSearchDelim(S[scan - 1], delims)) {
            ++Len;
            ++scan;
        }
    }
    return Len != 0;
}

int CountSearchWords(const QString &S, const TSearchDelims &delims)
{
    int count = 0;
    int pos = 1;
    int len = 0;
    while (NextSearchWord(S, pos, len, delims)) {
        ++count;
        pos += len;
    }
    return count;
}
