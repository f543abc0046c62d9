#pragma once

#include "TScripter.h"

#include <vector>

// The operands of one directive: the tokens after its keyword, up to the statement's end,
// found and read with the parser's token operations only. Operands are numbered from 1;
// positions are found on demand, so a malformed token after the ones a directive needs
// is never read.
class TScripter::Operands {
public:
    Operands(const TScriptParser &parser, const QStringList &lines, const TStatementDesc &desc)
        : parser_(parser), lines_(lines), desc_(desc)
    {
    }

    // Position of operand n; X = 0 when the statement has no such operand.
    TStmtCoord Pos(int n) const;
    bool Has(int n) const { return Pos(n).X != 0; }
    // Operand n unquoted; empty when missing.
    QString Text(int n) const;
    // Operand n is the keyword `word` (any case).
    bool Is(int n, const char *word) const;
    // The statement's text from operand n to its end (empty when operand n is missing).
    QStringList TextFrom(int n) const;

private:
    const TScriptParser &parser_;
    const QStringList &lines_;
    const TStatementDesc &desc_;
    mutable std::vector<TStmtCoord> found_;
    mutable bool exhausted_ = false;
};
