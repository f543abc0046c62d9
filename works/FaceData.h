#pragma once

#include <QStringList>

class QObject;
class QWidget;
class TDbDataSet;

// What the persons list and the person editor share.

// A dataset over bd_face on dm's connection: it reads in dm->SelectTrans and writes in
// dm->WriteTrans, keeps its changes cached until applied, writes BD_FACE by FIELD_KEY and
// gives a new record the next value of GEN_BD_FACE_ID. Owned by owner.
TDbDataSet *NewFaceDataSet(QObject *owner, const QString &name, const QStringList &select);

// Gives every button of a window that carries the imageIndex property its image of the
// shared 16 x 16 list.
void SetButtonImages(QWidget *window);
