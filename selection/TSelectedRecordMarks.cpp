// TSelectedRecord over all marks: stepping, inversion, sum, clipboard copy and the keys.

#include "TSelectedRecord.h"

#include "SelRecsWalk.h"

#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TDbQuery.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

void TSelectedRecord::SelNext()
{
    // Steps forward to the nearest marked record after the current one; nothing moves when there
    // is none.
    selWalk(true);
}

void TSelectedRecord::SelPrior()
{
    selWalk(false);
}

// Moves one record at a time until the current record's key is found in the marks buffer, or the
// dataset reaches its end (forward) or beginning (backward). With no marked record in that
// direction, the cursor returns to the record number it started on. Controls stay disabled for the
// whole walk so the grid does not repaint at each step, and the finally object re-enables them
// even if a step throws.
void TSelectedRecord::selWalk(bool forward)
{
    if (!FEnabled || !hasRecords() || FSelectedBuf.isEmpty())
        return;
    TDbDataSet *ds = dataSet();
    ds->DisableControls();
    const SelRecsFinally enable([ds] { ds->EnableControls(); });
    const int recNo = ds->RecNo();
    bool found = false;
    // The record is tested only after the move, so the starting record never counts, even when it
    // is marked.
    do {
        forward ? ds->Next() : ds->Prior();
        found = keyIndex(currentKey()) >= 0;
    } while (!found && !(forward ? ds->Eof() : ds->Bof()));
    if (!found)
        ds->SetRecNo(recNo);
}

// Toggles the mark of every record by running SelectCurRec over the dataset from the first record.
// The cursor position, the controls and the grid are restored by the finally object when the walk
// ends or throws.
void TSelectedRecord::SelectInverse()
{
    if (!FEnabled || !dataSet()->Active())
        return;
    TDbDataSet *ds = dataSet();
    ds->DisableControls();
    FCustomQuery->Close();
    const int recNo = ds->RecNo();
    const SelRecsFinally restore([&] {
        ds->EnableControls();
        ds->SetRecNo(recNo);
        FDBGridSender->Repaint();
    });
    ds->First();
    while (!ds->Eof()) {
        SelectCurRec();
        // The loop advances only when FNextRec is false. When it is true, SelectCurRec must move
        // to the next record itself, otherwise records would be skipped or the loop would not end.
        if (!FNextRec)
            ds->Next();
    }
}

// Sums one field over the marked records and returns a default TCurrency when there is no dataset,
// no such field, no records or no marks, or when selection is disabled. The position is remembered
// by the FName key value rather than the record number and is found again with Locate.
TCurrency TSelectedRecord::GetSumma(const QString &AFieldName)
{
    TCurrency sum;
    TDbDataSet *ds = dataSet();
    if (!ds || !ds->FindField(AFieldName) || !FEnabled || !hasRecords() || FSelectedBuf.isEmpty())
        return sum;
    const QVariant remembered = ds->FieldByName(FName).Value();
    ds->DisableControls();
    const SelRecsFinally restore([&] {
        ds->Locate(FName, remembered);
        ds->EnableControls();
    });
    ds->First();
    int seen = 0;
    while (!ds->Eof()) {
        // Only records whose key is in the buffer are summed. The scan stops once as many matches
        // as there are keys have been seen: with 3 marks among 1000 records, the third found at
        // record 10 ends the scan there.
        if (keyIndex(currentKey()) >= 0) {
            const TDbField &field = ds->FieldByName(AFieldName);
            const QVariant value = field.Value();
            // A number is added as the data layer writes it (a NUMERIC with its scale's
            // decimals), digit by digit; a text is read as the user's locale writes amounts.
            const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
                                value.typeId() == QMetaType::LongLong;
            const auto amount =
                number ? TCurrency::FromDecimalText(field.AsString()) : TCurrency::FromText(field.AsString());
            // A value that does not parse adds nothing, but its record still counts toward seen.
            if (amount)
                sum += *amount;
            if (++seen == FSelectedBuf.size())
                break;
        }
        ds->Next();
    }
    return sum;
}

void TSelectedRecord::GetAnalizPanel(QObject *Sender)
{
    auto *grid = qobject_cast<TDataGrid *>(Sender);
    if (!FEnabled || !grid || !grid->DataSet() || !grid->DataSet()->FindField(FKeyTovarField))
        return;
    // Toggles the analysis panel. Opening it needs at least one mark, while hiding it does not.
    const bool shown = FpanelAnliz && !FpanelAnliz->isHidden();
    if (!shown && FSelectedBuf.isEmpty()) {
        ShowStatusPanel(UiText(QStringLiteral("Не отмечено ни одной записи!")));
        return;
    }
    if (!FpanelAnliz)
        return;
    FpanelAnliz->setVisible(!shown);
}

QString TSelectedRecord::deleteAllSelRecord(const QString &, const QString &, bool, bool)
{
    return {};
}

// Puts the marked records on the clipboard as tab-separated text. The first line holds the
// captions of the visible columns, and each following line holds one key, in buffer order. Every
// cell ends with a tab and every line ends with a carriage return. With visible columns Name and
// Qty and two keys, the result is "Name\tQty\t\rA\t1\t\rB\t2\t\r".
void TSelectedRecord::CopyToClipboard()
{
    TDbDataSet *ds = dataSet();
    if (FSelectedBuf.isEmpty() || !ds || ds->RecordCount() == 0)
        return;
    ds->DisableControls();
    const SelRecsFinally enable([ds] { ds->EnableControls(); });
    const QString remembered = currentKey();
    // Finally objects are destroyed in reverse order, so this Locate back to the remembered key
    // runs while controls are still disabled, and EnableControls comes after it.
    const SelRecsFinally back([&] { ds->Locate(FName, remembered); });

    const TGridColumns &columns = FDBGridSender->Columns();
    QString header;
    for (const auto &column : columns)
        if (column->Visible())
            header += column->Title.Caption() + u'\t';
    QString body;
    for (const QString &key : std::as_const(FSelectedBuf)) {
        // A key no longer found still adds a line, which is then empty.
        if (ds->Locate(FName, key))
            for (const auto &column : columns)
                if (column->Visible())
                    body += ds->FieldByName(column->FieldName()).AsString() + u'\t';
        body += u'\r';
    }
    QGuiApplication::clipboard()->setText(header + u'\r' + body);
    ShowStatusPanel(UiText(QStringLiteral("Копируем в буфер")));
}

// Handles the selection keys. Key is set to 0 where this handler consumes the key, so the grid
// does not act on it too. End, Home and the Insert/C copy keys leave Key unchanged. Left/Right go
// to the word stepping, which zeroes Key itself when it acts.
void TSelectedRecord::KeyDown(int &Key, TShiftState Shift)
{
    if (!FEnabled)
        return;
    TDbDataSet *ds = dataSet();
    switch (Key) {
    case vk::End:
        ds->Last();
        break;
    case vk::Home:
        ds->First();
        break;
    case vk::Left:
    case vk::Right:
        Search_ADDWord(FDBGridSender, Key, Shift);
        break;
    case vk::Up:
        // Only Alt+Up and Alt+Down step between marks. Plain arrows stay with the grid.
        if (Shift & ssAlt) {
            Key = 0;
            SelPrior();
        }
        break;
    case vk::Down:
        if (Shift & ssAlt) {
            Key = 0;
            SelNext();
        }
        break;
    case vk::Insert:
        // Insert marks or unmarks the current record with any modifiers. Ctrl+Insert is also
        // the platform's other copy key: the grid copies after us, so the marked records are
        // put on the clipboard here, and the grid then leaves them there.
        SelectCurRec();
        if (Shift & ssCtrl)
            CopyToClipboard();
        break;
    case 'C':
        if (Shift & ssCtrl)
            CopyToClipboard();
        break;
    case vk::Multiply:
        SelectInverse();
        Key = 0;
        break;
    case vk::Add:
        // The shift state is compared exactly, so plus with Shift or Alt selects nothing, yet Key
        // is still zeroed.
        if (Shift == TShiftState())
            SelectAllRec();
        else if (Shift == TShiftState(ssCtrl))
            RestoreRec();
        Key = 0;
        break;
    case vk::Subtract:
        UnselAllRecord();
        Key = 0;
        break;
    default:
        break;
    }
}
