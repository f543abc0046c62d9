#pragma once

#include "ReportDesignProperties.h"

// The properties the designer edits on dialog pages and their controls. A control's dataset
// and field rows list the report's datasets and the fields of the control's dataset, which
// the dialog editor fills in (kDataSetsChoices, kFieldChoices mark them).

using TControlProperty = TPropertyDef<TDialogControl>;
using TDialogPageProperty = TPropertyDef<TDialogPage>;

const QList<TControlProperty> &controlProperties();
const QList<TDialogPageProperty> &dialogPageProperties();
