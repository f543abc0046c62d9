#pragma once

#include <QString>

#include <bitset>

// Words of a text as the marking component's incremental search sees them.
//
// A delimiter set holds 8-bit character codes: a character of code 256 or more (any Cyrillic
// letter) is never a delimiter.
using TSearchDelims = std::bitset<256>;

// Space, left parenthesis, comma, hyphen-minus, full stop: typing, the search timer, painting.
const TSearchDelims &WordDelims();
// The word delimiters and the double quotation mark: word stepping with Left and Right.
const TSearchDelims &StepDelims();

bool IsSearchDelim(QChar c, const TSearchDelims &delims);

// The text shown to the user, as given; every status text of the marking component passes
// through it.
QString UiText(const QString &text);

// The N-th word of S, words being separated by single delimiters. N = 0 gives the empty text;
// two delimiters in a row enclose an empty word; when no delimiter follows the N-th word (it
// is the last one, or S has fewer words) the whole of S is returned, not the last word; for
// N >= 2 a leading delimiter stays part of the result.
QString GetSearchWord(const QString &S, const TSearchDelims &delims, quint8 N);

// Finds the next non-empty word at or after Pos (1-based). On return Pos is the word's start
// (0 when none) and Len its length; true when a word was found.
bool NextSearchWord(const QString &S, int &Pos, int &Len, const TSearchDelims &delims);

// The number of non-empty words of S (runs of delimiters separate one pair of words).
int CountSearchWords(const QString &S, const TSearchDelims &delims);
