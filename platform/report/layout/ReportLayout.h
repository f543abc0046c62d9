#pragma once

#include "PreparedReport.h"
#include "ReportExpression.h"
#include "ReportTemplate.h"

#include <QList>

#include <vector>

class TReportDataSet;

// Lays the template's bands out on pages: the report title once, the page header at the
// top and the page footer at the bottom of every page, each master-data band once per row
// of its dataset (a new page when the next band would reach the footer). Datasets are
// opened when first read. EReportError and EDbError pass through.
TPreparedReport layoutReport(const TReportTemplate &templ, const TDataSetLookup &lookup);

// The template an empty template stands for: each dataset as a table, its user name above,
// a row of field names, then one framed row per record.
TReportTemplate tableTemplate(const QList<TReportDataSet *> &dataSets, const TReportPage &page = {});
