/*
 * Builds the bd_face dataset that the persons list and the person editor share, and gives window
 * buttons their icons. Both functions keep working when the data module dm does not exist yet.
 */
#include "FaceData.h"

#include "TDbDataSet.h"
#include "datam.h"

#include <QAbstractButton>
#include <QWidget>

TDbDataSet *NewFaceDataSet(QObject *owner, const QString &name, const QStringList &select)
{
    auto *data = new TDbDataSet(owner);
    data->setObjectName(name);
    // Without dm the dataset gets only its select and update settings, and no database or
    // transactions.
    if (dm) {
        data->SetDatabase(dm->db);
        data->SetTransaction(dm->SelectTrans);
        data->SetUpdateTransaction(dm->WriteTrans);
    }
    data->SetSelectSQL(select);
    data->SetCachedUpdates(true);
    TDbAutoUpdateOptions &au = data->AutoUpdateOptions();
    au.UpdateTableName = QStringLiteral("BD_FACE");
    au.KeyFields = QStringLiteral("FIELD_KEY");
    au.AutoReWriteSqls = true;
    au.GeneratorName = QStringLiteral("GEN_BD_FACE_ID");
    au.WhenGetGenID = wgOnNewRecord;
    return data;
}

void SetButtonImages(QWidget *window)
{
    // Falls back to the standard 16 x 16 list when dm or its Img16 is missing. Buttons without the
    // property keep their icon.
    const TImageList &img16 = dm && dm->Img16 ? *dm->Img16 : TImageList::Standard16();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QVariant index = button->property("imageIndex");
        if (index.isValid())
            button->setIcon(img16.Icon(index.toInt()));
    }
}
