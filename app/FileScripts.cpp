/*
 * Maps each known column of the update file's script rows to a window title, width and visibility
 * through a fixed table that `findColumn` searches by field name, ignoring letter case. The
 * model's `headerData` takes horizontal titles from it, and `LayOutFileScripts` uses it to hide,
 * reorder and size the view's sections.
 */
#include "FileScripts.h"

#include <QHeaderView>
#include <QTableView>

#include <array>

namespace {

struct FileColumn {
    const char *field;
    const char *title;
    int width; // 0: the view's default
    bool visible;
};

// The table's order is the visual order `LayOutFileScripts` gives the columns; a width of 0 falls
// back to the header's default section size.
const std::array<FileColumn, 7> fileColumns{{
    {"field_key", "Ключ скрипта", 0, true},
    {"version_name", "Релиз", 0, true},
    {"number_in_update", "Порядок", 61, true},
    {"name", "Название", 161, true},
    {"prim", "Описание", 221, true},
    {"fk_version", "Ключ релиза", 0, true},
    {"sql", "SQL", 0, false},
}};

const FileColumn *findColumn(const QString &name)
{
    for (const FileColumn &c : fileColumns)
        if (name.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

QVariant TFileScriptsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < Result().ColumnCount())
        if (const FileColumn *c = findColumn(Result().Columns().at(section)))
            return QString::fromUtf8(c->title);
    return TSqliteResultModel::headerData(section, orientation, role);
}

void LayOutFileScripts(QTableView &view, const TSqliteResult &result)
{
    QHeaderView &header = *view.horizontalHeader();
    for (int i = 0; i < result.ColumnCount(); ++i) {
        const FileColumn *c = findColumn(result.Columns().at(i));
        // A column missing from the table is hidden as well as one marked invisible.
        header.setSectionHidden(i, !c || !c->visible);
    }
    // `visual` advances only for fields the result holds, so with `version_name` absent,
    // `number_in_update` lands at visual position 1.
    int visual = 0;
    for (const FileColumn &c : fileColumns) {
        const int logical = result.ColumnIndex(QString::fromLatin1(c.field));
        if (logical < 0)
            continue;
        // The section is found by its current visual index because each earlier move shifts the
        // visual positions.
        header.moveSection(header.visualIndex(logical), visual++);
        header.resizeSection(logical, c.width > 0 ? c.width : header.defaultSectionSize());
    }
}
