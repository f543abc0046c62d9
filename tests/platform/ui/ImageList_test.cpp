#include "ImageList.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A list made from a source makes each image when it is first asked for, once: a window
// pays only for the images it shows.
TEST(ImageList, ImagesAreMadeOnTheirFirstUseOnly)
{
    std::vector<int> made;
    const TImageList list(246, [&](int index) {
        made.push_back(index);
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(index, 0, 0));
        return QIcon(pixmap);
    });
    EXPECT_EQ(list.Count(), 246);
    EXPECT_TRUE(made.empty()) << "nothing is made with the list";
    EXPECT_EQ(list.Pixmap(15).toImage().pixelColor(0, 0), QColor(15, 0, 0));
    list.Icon(15);
    list.Icon(94);
    EXPECT_EQ(made, (std::vector<int>{15, 94}));
    EXPECT_TRUE(list.Icon(246).isNull());
    EXPECT_TRUE(list.Icon(-1).isNull());
    EXPECT_EQ(made.size(), 2u) << "an index outside the list makes nothing";
}

TEST(ImageList, TheStandardListGivesAnImageForEveryIndex)
{
    const TImageList &standard = TImageList::Standard16();
    EXPECT_EQ(standard.Count(), TImageList::Standard16Count);
    for (int index : {0, 15, 94, 170, 208, 217, 245})
        EXPECT_FALSE(standard.Icon(index).isNull()) << index;
    EXPECT_EQ(&standard, &TImageList::Standard16());
}

} // namespace
