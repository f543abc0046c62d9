#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDataGrid;
class TDbField;
class TGridColumn;
class TImageList;

// Sort marker of a column title. smDown means ascending, smUp descending.
enum TSortMarker { smNone, smDown, smUp };

// The title of a column: its caption, hint, whether it is a button, and its sort marker.
// Marked titles are numbered in the order they were marked (SortIndex 1, 2, …; 0 when
// unmarked): the grid sorts by the first marked title first.
class TGridColumnTitle {
public:
    explicit TGridColumnTitle(TGridColumn &column) : column_(column) {}

    const QString &Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    const QString &Hint() const { return hint_; }
    void SetHint(const QString &hint) { hint_ = hint; }
    // A title button can be clicked: with the grid's AutoSortMarking it sets sort markers.
    bool TitleButton() const { return titleButton_; }
    void SetTitleButton(bool on);
    TSortMarker SortMarker() const { return marker_; }
    // Marking an unmarked title puts it last in the sort order; smNone takes it out and
    // closes the gap. Setting markers from code never sorts the dataset.
    void SetSortMarker(TSortMarker marker);
    int SortIndex() const { return sortIndex_; }

private:
    friend class TGridColumns;
    friend class TDataGrid;
    TGridColumn &column_;
    QString caption_;
    QString hint_;
    bool titleButton_ = true;
    TSortMarker marker_ = smNone;
    int sortIndex_ = 0;
};

// One column of a data grid: which field it shows and how.
// An image column (an image list and a key list) shows, for a value found at position i of
// the key list, image i of the list; a double click steps an editable image column to the
// next value of its key list. With a key list and a pick list, a value found at position i
// of the key list is shown as the pick-list text at position i.
class TGridColumn {
public:
    explicit TGridColumn(class TGridColumns &owner);
    TGridColumn(const TGridColumn &) = delete;
    TGridColumn &operator=(const TGridColumn &) = delete;

    TGridColumnTitle Title{*this};

    const QString &FieldName() const { return fieldName_; }
    void SetFieldName(const QString &name);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    // The column's width as laid out; with AutoFitColWidths the grid shares its width out
    // among the visible columns in proportion to these widths. 0 means the default width.
    int Width() const { return width_; }
    void SetWidth(int width);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int width);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }

    const TImageList *ImageList() const { return imageList_; }
    void SetImageList(const TImageList *list);
    // Name of the image list the column declaration asks for; TDataGrid::SetImageList binds it.
    const QString &ImageListName() const { return imageListName_; }
    void SetImageListName(const QString &name) { imageListName_ = name; }
    const QStringList &KeyList() const { return keyList_; }
    void SetKeyList(const QStringList &keys);
    const QStringList &PickList() const { return pickList_; }
    void SetPickList(const QStringList &picks);
    bool IsImageColumn() const { return imageList_ && !keyList_.isEmpty(); }

    // Position in the grid's column collection (0-based); setting it moves the column.
    int Index() const;
    void SetIndex(int index);
    TDataGrid *Grid() const;
    // The dataset's field this column shows, on the current record; nullptr when the grid
    // has no open dataset or the dataset has no such field.
    TDbField *Field() const;

private:
    friend class TGridColumnTitle;
    friend class TDataGrid;
    void changed(bool layout);
    TGridColumns &owner_;
    QString fieldName_;
    bool visible_ = true;
    int width_ = 0;
    int minWidth_ = 0;
    bool readOnly_ = false;
    const TImageList *imageList_ = nullptr;
    QString imageListName_;
    QStringList keyList_;
    QStringList pickList_;
};

// The column collection of a grid, in display order.
class TGridColumns {
public:
    explicit TGridColumns(TDataGrid *grid) : grid_(grid) {}
    TGridColumns(const TGridColumns &) = delete;
    TGridColumns &operator=(const TGridColumns &) = delete;

    int Count() const { return int(items_.size()); }
    TGridColumn *Items(int index) const { return items_.at(std::size_t(index)).get(); }
    TGridColumn *operator[](int index) const { return Items(index); }
    TGridColumn *Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TGridColumn *column) const;
    void Move(int from, int to);
    // Columns built from the dataset's fields (the grid had no columns of its own) are
    // rebuilt whenever the dataset opens.
    bool DefaultColumns() const { return defaultColumns_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    TDataGrid *Grid() const { return grid_; }

private:
    friend class TGridColumn;
    friend class TGridColumnTitle;
    friend class TDataGrid;
    void markersChanged(TGridColumn *column, TSortMarker old);
    void changed(bool layout);

    TDataGrid *grid_;
    std::vector<std::unique_ptr<TGridColumn>> items_;
    bool defaultColumns_ = false;
};

// One column of a grid's column-list text (see ParseGridColumnList).
struct TGridColumnDecl {
    QString fieldName;
    QString caption;
    int width = 0;
    int minWidth = 0;
    bool visible = true;
    bool readOnly = false;
    bool titleButton = true;
    QString hint;
    QString imageList;
    QStringList keys;
    QStringList picks;
};

// Reads the column list a window declares for its grid (the grid's `columnList` property in
// its .ui file). One column per line, its parts separated by '|':
//
//     field | title | width | options
//
// The title, the width and the options may be left out; an empty width is the default.
// Options, separated by blanks: `hidden`, `readonly`, `nobutton` (the title is no button),
// `min=N` (minimum width), `images=NAME` (image list bound by TDataGrid::SetImageList),
// `keys=a,b,…` (key list), `picks=a,b,…` (pick list), `hint=text` (title hint, up to the next
// blank). Blank lines and lines starting with '#' are skipped. A title cannot hold '|'.
// Throws std::invalid_argument naming the line on anything it cannot read.
std::vector<TGridColumnDecl> ParseGridColumnList(const QString &text);
