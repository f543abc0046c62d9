#pragma once

#include "ReportPropertyGrid.h"
#include "ReportTemplate.h"

// The properties the designer edits: of objects (their place and look, what applies to
// their kind) and of bands. A band's dataset row lists the report's datasets, which the
// designer fills in (kDataSetsChoices marks it), likewise a band's master band.

using TObjectProperty = TPropertyDef<TReportObject>;
using TBandProperty = TPropertyDef<TReportBand>;

const QList<TObjectProperty> &objectProperties();
const QList<TBandProperty> &bandProperties();

inline const QString kDataSetsChoices = QStringLiteral("\x01datasets");
inline const QString kFieldChoices = QStringLiteral("\x01fields");      // the fields of the object's dataset
inline const QString kBandNamesChoices = QStringLiteral("\x01bands");   // the template's band names
inline const QString kSubPagesChoices = QStringLiteral("\x01subpages"); // the template's sub-pages
