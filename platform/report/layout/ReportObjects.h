#pragma once

#include "PreparedReport.h"
#include "ReportTemplate.h"

#include <vector>

class TDbDataSet;

// The objects a layout builds from a whole dataset.

// A cross table's cells as framed text objects, placed from (0, 0) (the caller moves them
// to the object's place). EReportError naming the object for a field the dataset lacks.
std::vector<TPreparedObject> expandCrossTab(const TReportObject &object, TDbDataSet &dataSet);

// A chart drawn for the object's rectangle (see TPreparedObject::drawing for the units).
QPicture drawChart(const TReportObject &object, TDbDataSet &dataSet);
