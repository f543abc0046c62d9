#pragma once

#include "ReportDialog.h"

#include <functional>

class QXmlStreamReader;
class QXmlStreamWriter;

// A dialog page in the template's XML: <dialog name caption width height> with one element
// per control, named by its kind. The writer leaves out what holds its default.
void writeDialogPage(QXmlStreamWriter &w, const TDialogPage &page);
// Reads the <dialog> element the reader stands on, to its end. `fail` throws the template
// reader's error for what is wrong.
TDialogPage readDialogPage(QXmlStreamReader &r, const std::function<void(const QString &what)> &fail);
