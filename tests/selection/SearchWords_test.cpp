/*
 * Tests the word helpers behind the incremental search, UiText, and reading a TCurrency amount
 * from text under two locales. WordDelims splits at blanks, commas, hyphens, full stops and
 * parentheses but not at double quotation marks; StepDelims splits at those marks too.
 * GetSearchWord numbers words from 1 and returns the whole text when the word asked for has no
 * delimiter after it. CountSearchWords counts only words that are not empty, and NextSearchWord
 * walks a text word by word with 1-based positions.
 */
#include "SearchWords.h"
#include "TCurrency.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct WordCase {
    const char *name;
    QString text;
    int n;
    QString expected;
};

TEST(SearchWords, GetSearchWordTakesTheNthWordOrTheWholeTextWhenNoDelimiterFollowsIt)
{
    const WordCase cases[] = {
        {"first word ends at the first blank", "Склад номер один", 1, "Склад"},
        {"second word lies between the first and second blank", "Склад номер один", 2, "номер"},
        {"last word gives the whole text", "Склад номер один", 3, "Склад номер один"},
        {"a word past the last gives the whole text", "Склад номер один", 7, "Склад номер один"},
        {"word 0 is always empty", "Склад номер один", 0, ""},
        {"word 0 of a text without delimiters is empty", "Север", 0, ""},
        {"a leading parenthesis makes the first word empty", "(Склад) номер", 1, ""},
        {"a leading delimiter stays in a later word", "(ab cd", 2, "(ab"},
        {"two blanks in a row enclose an empty word", "ab  cd", 2, ""},
        {"the word after two blanks is the whole text", "ab  cd", 3, "ab  cd"},
        {"comma, hyphen and full stop separate words", "a,b-c.d", 3, "c"},
        {"a double quotation mark is no word delimiter", "ООО \"Ромашка\" x", 2, "\"Ромашка\""},
        {"the empty text gives the empty text", "", 1, ""},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The word number is passed as an 8-bit unsigned value.
        EXPECT_EQ(GetSearchWord(c.text, WordDelims(), quint8(c.n)), c.expected);
    }
}

TEST(SearchWords, SteppingDelimitersAlsoSplitAtDoubleQuotationMarks)
{
    // With StepDelims the delimiters are the blank, the opening mark, the closing mark and the
    // last blank, so word 2 is the empty text between the first two and word 3 is the name inside
    // the marks.
    EXPECT_EQ(GetSearchWord("ООО \"Ромашка\" x", StepDelims(), 3), "Ромашка");
    EXPECT_EQ(CountSearchWords("ООО \"Ромашка\" x", StepDelims()), 3);
    // The empty word between the blank and the mark is not counted, so both sets give 3.
    EXPECT_EQ(CountSearchWords("ООО \"Ромашка\" x", WordDelims()), 3);
}

TEST(SearchWords, CountSearchWordsCountsOnlyNonEmptyWords)
{
    const struct {
        const char *name;
        QString text;
        int expected;
    } cases[] = {
        {"two words with two blanks between", "ab  cd", 2},
        {"leading and trailing delimiters", " (ab, cd). ", 2},
        {"one word", "Север", 1},
        {"only delimiters", " ,.-(", 0},
        {"the empty text", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountSearchWords(c.text, WordDelims()), c.expected);
    }
}

TEST(SearchWords, NextSearchWordSkipsDelimitersAndReportsStartAndLength)
{
    // Positions count from 1.
    int pos = 1;
    int len = -1;
    // Skips the two leading blanks: "ab" starts at 3 and is 2 long.
    EXPECT_TRUE(NextSearchWord("  ab, cde", pos, len, WordDelims()));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(len, 2);
    pos += len;
    // From 5 the comma and the blank are skipped: "cde" starts at 7 and is 3 long.
    EXPECT_TRUE(NextSearchWord("  ab, cde", pos, len, WordDelims()));
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(len, 3);
    pos += len;
    // Position 10 is past the end; the call returns false and sets both values to 0.
    EXPECT_FALSE(NextSearchWord("  ab, cde", pos, len, WordDelims()));
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 0);
}

TEST(SearchWords, CyrillicLettersAreNeverDelimiters)
{
    // Covers both cases and the letter ё, checked against the wider StepDelims set.
    for (QChar c : QString("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАЯЁ"))
        EXPECT_FALSE(IsSearchDelim(c, StepDelims())) << QString(c).toStdString();
    EXPECT_TRUE(IsSearchDelim(u'"', StepDelims()));
    EXPECT_FALSE(IsSearchDelim(u'"', WordDelims()));
}

TEST(SearchWords, UiTextGivesTheTextUnchanged)
{
    EXPECT_EQ(UiText("Отмечено:"), "Отмечено:");
    EXPECT_EQ(UiText(""), "");
}

TEST(Currency, TextIsReadAsTheCurrentLocaleWritesAmounts)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Amounts are held in units of one ten-thousandth, so 10,25 is 102500; blanks around the text
    // are ignored.
    EXPECT_EQ(TCurrency::FromText("10,25"), TCurrency::FromUnits(102500));
    EXPECT_EQ(TCurrency::FromText(" 3 "), TCurrency::FromUnits(30000));
    // Text that is no amount, and empty text, give a value that tests false.
    EXPECT_FALSE(TCurrency::FromText("abc"));
    EXPECT_FALSE(TCurrency::FromText(""));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TCurrency::FromText("10.25"), TCurrency::FromUnits(102500));
    EXPECT_FALSE(TCurrency::FromText("1,000.5")) << "group separators are no part of an amount";
    // 0.00006 is 0.6 units, which rounds to 1.
    EXPECT_EQ(TCurrency::FromText("0.00006"), TCurrency::FromUnits(1)) << "rounded to four places";
    // Puts the default locale back so later tests do not read amounts with it.
    QLocale::setDefault(before);
}

} // namespace
