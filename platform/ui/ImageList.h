#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

// A list of small images addressed by index from 0. An index outside the list gives a null
// icon (nothing drawn). A list made from a source makes each image on its first use: a
// window pays only for the images it shows.
class TImageList {
public:
    TImageList() = default;
    explicit TImageList(QList<QIcon> icons, QSize size = QSize(16, 16));
    TImageList(int count, std::function<QIcon(int)> source, QSize size = QSize(16, 16));

    int Count() const { return static_cast<int>(icons_.size()); }
    QSize Size() const { return size_; }
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;
    void Add(const QIcon &icon) { icons_.emplace_back(icon); }

    // The shared 16 x 16 list of the program's tool bars and buttons: 246 images (0..245),
    // each from the desktop's icon theme by a name of ours, falling back to Qt's standard
    // icons; indexes without a name of their own give a generic icon.
    // Needs a QGuiApplication. The same object on every call; each image is looked up in
    // the theme when it is first asked for.
    static const TImageList &Standard16();
    static constexpr int Standard16Count = 246;

private:
    // Only the user-interface thread asks for images, so the cache needs no lock.
    mutable std::vector<std::optional<QIcon>> icons_;
    std::function<QIcon(int)> source_;
    QSize size_{16, 16};
};
