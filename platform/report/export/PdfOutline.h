#pragma once

#include <QString>

#include <vector>

struct TOutlineItem;

// Adds a report's outline to a finished PDF file as the document's bookmarks.
//
// The file is left as it was written and an incremental update is appended to it: the
// bookmark items, the outline dictionary, a new version of the catalog that names them (and
// opens the outline pane), a cross-reference section for these objects and a trailer
// pointing back at the previous section. Each entry becomes an item under the last entry of
// the level above it, as the preview's outline tree shows them; it opens its page at the
// entry's height. The outermost items are shown open, the deeper ones closed.
//
// The file must use cross-reference tables (not streams) and carry no encryption, as the
// PDF writer of Qt produces it. An empty outline leaves the file untouched. EReportError
// when the file cannot be read, understood or written.
void appendPdfOutline(const QString &fileName, const std::vector<TOutlineItem> &outline);

// Writes the document's author into its information dictionary (a new version of it, in an
// incremental update as above; Qt's PDF writer names a creator and a title only). An empty
// author leaves the file untouched. EReportError as above.
void appendPdfAuthor(const QString &fileName, const QString &author);
