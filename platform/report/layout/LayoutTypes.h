#pragma once

#include "ReportExpression.h"
#include "ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class TDbDataSet;
class TReportDataSet;

// What the layout knows of a template once it is compiled: datasets, bands with their
// relations and compiled expressions.

namespace layoutdetail {

struct DataSetInfo {
    TReportDataSet *report = nullptr;
    TDbDataSet *data = nullptr;
    int row = 0;
};

struct FieldSlot {
    int dataSet = 0;
    int field = 0;
    bool single = false; // a FLOAT column: its value holds 7 significant digits, not 17
    QVariant control;    // a dialog control's property: what the user entered, fixed for the run
};

struct BandInfo;

struct ObjInfo {
    const TReportObject *object = nullptr;
    TReportTextTemplate text;
    TReportTextTemplate bookmark;
    TReportTextTemplate hyperlink;
    QImage picture; // an embedded picture, decoded once
    QString lastText;
    bool hasLast = false;
    // A sub-report: the sub-page it prints, and the data band whose row ties its master
    // bands' links and parameters (nullptr: none).
    int subPage = -1;
    BandInfo *context = nullptr;
};

struct BandInfo {
    const TReportBand *band = nullptr;
    std::vector<ObjInfo> objects;
    std::optional<TExpression> newPageIf;
    std::optional<TExpression> condition; // group header
    int dataSet = -1;
    BandInfo *owner = nullptr;
    std::vector<BandInfo *> details; // data bands below this one
    std::vector<BandInfo *> groups;  // group headers of this data band, outermost first
    BandInfo *dataHeader = nullptr;
    BandInfo *dataFooter = nullptr;
    BandInfo *child = nullptr;
    BandInfo *groupFooter = nullptr;
    std::vector<int> aggregates; // aggregates counting this data band's rows
    // A group header's state while its data band prints.
    QVariant groupValue;
    // The detail rows by the values of the linked fields, built on first use.
    QHash<QString, std::vector<int>> index;
    bool indexed = false;
    std::vector<int> linkFields, masterLinkFields;
    int subPage = -1; // the sub-page the band belongs to; -1: the main page
};

// What an aggregate (of any scope but the page's) had counted at some point.
struct Uncounted {
    int slot = 0;
    int count = 0;
    double sum = 0;
    bool integral = true;
    QVariant min, max;
};

// Where a block that must stay together began: its objects move to the next page with the
// band that does not fit.
struct Mark {
    int page = 0;
    std::size_t object = 0;
    double y = 0;
    std::size_t outline = 0;
    std::vector<std::size_t> entries; // of each aggregate
    int column = 0;
    std::vector<Uncounted> counted; // the totals before the block
};

} // namespace layoutdetail
