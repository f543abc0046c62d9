#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

// A list of small images addressed by index from 0. An index outside the list gives a null
// icon (nothing drawn).
class TImageList {
public:
    TImageList() = default;
    explicit TImageList(QList<QIcon> icons, QSize size = QSize(16, 16));

    int Count() const { return static_cast<int>(icons_.size()); }
    QSize Size() const { return size_; }
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;
    void Add(const QIcon &icon) { icons_.append(icon); }

    // The shared 16 x 16 list of the program's tool bars and buttons: 246 images (0..245),
    // each from the desktop's icon theme by a name of ours, falling back to Qt's standard
    // icons; indexes without a name of their own give a generic icon.
    // Needs a QGuiApplication. Built once; the same object on every call.
    static const TImageList &Standard16();
    static constexpr int Standard16Count = 246;

private:
    QList<QIcon> icons_;
    QSize size_{16, 16};
};
