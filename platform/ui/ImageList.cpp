/*
 * Holds indexed icons for windows, either given up front or made on demand by a source function
 * and cached in icons_ on first use. Icon fills the cache slot for an index, and Pixmap renders
 * that icon at the list's size. Standard16 builds one lazily filled list whose source maps an
 * index through imageNames to a theme icon, with a Qt standard icon as fallback.
 */
#include "ImageList.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// One named image; index is its position in Standard16 and is found by a linear scan.
struct ImageName {
    int index;
    const char *themeName;           // freedesktop icon naming
    QStyle::StandardPixmap fallback; // when the theme has no such icon
};

// The images the program's windows ask for by index. The pictures come from the desktop's
// theme; only the meaning of each index is ours.
constexpr std::array<ImageName, 18> imageNames{{
    {0, "document-save", QStyle::SP_DialogSaveButton},
    {1, "document-new", QStyle::SP_FileIcon},
    {13, "document-properties", QStyle::SP_FileDialogDetailedView},
    {14, "document-print", QStyle::SP_FileDialogListView},
    {15, "document-open", QStyle::SP_DialogOpenButton},
    {19, "document-save-as", QStyle::SP_DialogSaveButton},
    {61, "document-print-preview", QStyle::SP_FileDialogContentsView},
    {75, "process-stop", QStyle::SP_DialogCancelButton},
    {94, "edit-delete", QStyle::SP_TrashIcon},
    {101, "document-edit", QStyle::SP_FileDialogDetailedView},
    {109, "process-stop", QStyle::SP_DialogCancelButton},
    {170, "media-playback-start", QStyle::SP_MediaPlay},
    {182, "edit-copy", QStyle::SP_FileLinkIcon},
    {194, "document-print", QStyle::SP_FileDialogListView},
    {208, "edit-clear", QStyle::SP_DialogResetButton},
    {217, "edit-select-all", QStyle::SP_DialogApplyButton},
    {240, "x-office-spreadsheet", QStyle::SP_FileIcon},
    {241, "x-office-document", QStyle::SP_FileIcon},
}};

QIcon themed(const char *name, QStyle::StandardPixmap fallback)
{
    const QString themeName = QString::fromLatin1(name);
    // The theme icon is used only when the current theme has it; otherwise the application style's
    // standard icon is used.
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return QApplication::style()->standardIcon(fallback);
}

} // namespace

// Every slot is filled at once, so source_ stays empty and is never consulted.
TImageList::TImageList(QList<QIcon> icons, QSize size) : icons_(icons.begin(), icons.end()), size_(size) {}

TImageList::TImageList(int count, std::function<QIcon(int)> source, QSize size)
    : icons_(std::size_t(std::max(0, count))), source_(std::move(source)), size_(size)
{
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    std::optional<QIcon> &icon = icons_[std::size_t(index)];
    // An empty slot is filled once; without a source, the slot holds a null icon.
    if (!icon)
        icon = source_ ? source_(index) : QIcon();
    return *icon;
}

QPixmap TImageList::Pixmap(int index) const
{
    return Icon(index).pixmap(size_);
}

const TImageList &TImageList::Standard16()
{
    // A function-local static: built on the first call and returned as the same object afterwards.
    static const TImageList list(Standard16Count, [](int index) {
        for (const ImageName &n : imageNames)
            if (n.index == index)
                return themed(n.themeName, n.fallback);
        // Indexes without an entry share one generic icon, looked up in the theme only once.
        static const QIcon generic = themed("image-x-generic", QStyle::SP_FileIcon);
        return generic;
    });
    return list;
}
