#pragma once

#include "ReportExpression.h"

#include <QVariant>

#include <utility>
#include <vector>

// The totals of a report (SUM, AVG, MIN, MAX, COUNT): what one aggregate counts and how its
// value comes out. The layout counts a data band's row in every aggregate of the band in one
// place, before the band's texts are built, so a band's own texts include its row.

namespace layoutdetail {

struct BandInfo;

enum class Scope { Report, Group, Page, Data, SubReport };

struct Aggregate {
    QString function;
    const TExprNode *argument = nullptr;
    Scope scope = Scope::Report;
    BandInfo *scopeBand = nullptr;
    int subPage = -1; // scope SubReport: each printing of that sub-page
    int count = 0;
    double sum = 0;
    bool integral = true;
    QVariant min, max;
    std::vector<std::pair<int, QVariant>> entries; // page scope: the page of each value
    // A total printed before its rows (in a group or data header, in the title): the value
    // of each occurrence of its scope, recorded when the scope ends, is printed by the
    // second pass.
    bool ahead = false;
    int occurrence = 0;
    std::vector<QVariant> finals;

    void reset()
    {
        count = 0;
        sum = 0;
        integral = true;
        min = max = QVariant();
    }
};

// The page of a value counted by a band not yet placed: it counts on no page until then.
constexpr int kPagePending = -1;

// Counts one value (NULL counts only in COUNT() without an argument).
void add(Aggregate &a, const QVariant &v);
// The aggregate's value as a text prints it.
QVariant valueOf(const Aggregate &a);

} // namespace layoutdetail
