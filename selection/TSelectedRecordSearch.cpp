// TSelectedRecord: the incremental search over the search field.

#include "TSelectedRecord.h"

#include "TDataGrid.h"
#include "TDbDataSet.h"

#include "Colors.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

namespace {

// Name of the dataset condition that the SQL search adds, and of the parameter it binds the typed
// text to.
const QString kConditionName = QStringLiteral("SelrecsCondition");
const QString kConditionParam = QStringLiteral("SelrecsParam");

// The server-side search re-queries only once the buffer is this long, so that one or two
// letters do not fetch half the table.
constexpr int kRequeryFrom = 3;

} // namespace

// ---------------------------------------------------------------- properties

void TSelectedRecord::SetFieldSearchName(const QString &name)
{
    // A name that the dataset does not have, or a missing dataset, leaves the previous search
    // field in place without any error.
    TDbDataSet *ds = dataSet();
    if (ds && ds->FindField(name))
        FSearchField = name;
}

void TSelectedRecord::SetFieldAdditionalSort(const QString &name)
{
    TDbDataSet *ds = dataSet();
    if (ds && ds->FindField(name))
        FAdditionalSortField = name;
}

// Switching on adds a condition that matches rows whose field starts with the parameter, with both
// sides upper-cased so that case does not count. It stays inactive until searchRequery enables it.
// Switching off cancels the conditions, removes this one and reapplies the rest, so the query
// loses the clause. When the condition already exists, the flag is left unchanged.
void TSelectedRecord::SetUseSQLConditions(bool value)
{
    TDbDataSet *ds = dataSet();
    if (!FEnabled || value == FUseSQLConditions || !ds)
        return;
    TDbConditions &conditions = ds->Conditions();
    if (value) {
        if (conditions.FindCondition(kConditionName))
            return;
        conditions.AddCondition(kConditionName,
                                "UPPER(" + FSQLConditionsField.trimmed() + ") starting UPPER(:" + kConditionParam + ")",
                                false);
        FUseSQLConditions = true;
    } else {
        if (conditions.FindCondition(kConditionName)) {
            ds->CancelConditions();
            conditions.Remove(kConditionName);
            ds->ApplyConditions(false);
        }
        FUseSQLConditions = false;
    }
}

// ---------------------------------------------------------------- helpers

TGridColumn *TSelectedRecord::searchColumn(TDataGrid *grid) const
{
    // Null when there is no grid, no search field, or no grid column for it. Callers treat null as
    // search being off.
    return grid && !FSearchField.isEmpty() ? grid->FindFieldColumn(FSearchField) : nullptr;
}

QString TSelectedRecord::currentSearchText(TDataGrid &grid) const
{
    TDbDataSet *ds = grid.DataSet();
    // An inactive or empty dataset gives empty text, so GetSearchWord gets nothing to split.
    if (!ds || !ds->Active() || ds->RecordCount() == 0)
        return {};
    return ds->FieldByName(FSearchField).AsString();
}

void TSelectedRecord::prepareSearch(TDataGrid &grid, TGridColumn &column)
{
    TDbDataSet *ds = grid.DataSet();
    // With FSearchSortField set, the dataset is sorted by the search column unless that field is
    // already among the sorted ones. All title markers are cleared first so that only the new sort
    // is shown. When the additional sort column exists in the grid, it becomes the second key with
    // the opposite direction flag, marked up against the search column's down.
    if (FSearchSortField && ds) {
        const QString name = column.FieldName();
        if (!ds->SortedFields().contains(name, Qt::CaseInsensitive)) {
            for (const auto &each : grid.Columns())
                each->Title.SetSortMarker(smNone);
            TGridColumn *second = FAdditionalSortField.isEmpty() ? nullptr : grid.FindFieldColumn(FAdditionalSortField);
            if (second) {
                ds->DoSort({name, FAdditionalSortField}, {true, false});
                column.Title.SetSortMarker(smDown);
                second->Title.SetSortMarker(smUp);
            } else {
                ds->DoSort({name}, {true});
                column.Title.SetSortMarker(smDown);
            }
        }
    }
    if (FSearchGotoCol) {
        // Col counts the indicator column when the grid shows one, and only visible columns.
        int hidden = 0;
        // Example: search column at index 4, columns 1 and 3 hidden, indicator shown: target = 4 -
        // 2 + 1 = 3.
        for (int i = 0; i < column.Index(); ++i)
            if (!grid.Columns()[i]->Visible())
                ++hidden;
        const int target = column.Index() - hidden + (grid.ShowIndicator() ? 1 : 0);
        if (grid.Col() != target)
            grid.SetCol(target);
    }
}

// ---------------------------------------------------------------- typing

void TSelectedRecord::Search_InputChar(TDataGrid *Sender, QChar &Key)
{
    // Handles one typed character. Backspace removes the last letter. Escape, Enter and the +, -
    // and * mark keys are ignored, so they never enter the search text. The timer is stopped and
    // restarted around each key, so its interval counts from the last key. When it fires,
    // OnSearchTimer resets the buffer from the current record.
    TDataGrid *grid = Sender ? Sender : FDBGridSender.data();
    TGridColumn *column = searchColumn(grid);
    if (!FEnabled || !column || !grid->DataSet())
        return;
    const char16_t c = Key.unicode();
    if (c == 8) {
        searchBackspace(*grid);
        return;
    }
    if (c == 27 || c == 13 || c == u'+' || c == u'-' || c == u'*')
        return;
    TDbDataSet &ds = *grid->DataSet();
    prepareSearch(*grid, *column);
    // With a word position set and nothing typed yet, the buffer is first seeded from the current
    // record's text, so the new letter continues those words.
    if (FFindkey > 0 && FFindBuf.isEmpty())
        FFindBuf = GetSearchWord(currentSearchText(*grid), WordDelims(), quint8(FFindkey));
    FtimerSearch->stop();
    FFindBuf += Key;
    if (FUseSQLConditions && !FSQLConditionsField.isEmpty())
        searchRequery(ds);
    else
        searchLocate(ds, Key);
    FFindPrior = FFindBuf;
    grid->Repaint();
    FtimerSearch->start();
}

// Buffers shorter than kRequeryFrom leave the dataset alone while letters keep collecting. For
// example, "Ab" does nothing, and "Abc" reopens the dataset with only the rows whose field starts
// with ABC in any case. The condition is enabled on first use by cancelling, enabling and
// reapplying the conditions.
void TSelectedRecord::searchRequery(TDbDataSet &ds)
{
    if (FFindBuf.size() < kRequeryFrom)
        return;
    if (ds.Active())
        ds.Close();
    TDbCondition *condition = ds.Conditions().FindCondition(kConditionName);
    if (!condition)
        return;
    if (!condition->Enabled) {
        ds.CancelConditions();
        condition->Enabled = true;
        ds.ApplyConditions(false);
    }
    ds.ParamByName(kConditionParam).SetValue(FFindBuf);
    ds.Open();
}

// Tries a case-insensitive prefix Locate with the buffer. On a miss, it retries with the typed
// letter placed after a blank, a blank and a quote, a quote, or a full stop. With buffer "AcmeT",
// the attempts are "Acme T", "Acme \"T", "Acme\"T" and "Acme.T", and the first hit becomes the
// buffer. When all of them miss, the letter is dropped and the application beeps.
void TSelectedRecord::searchLocate(TDbDataSet &ds, QChar typed)
{
    const int options = loCaseInsensitive | loPartialKey;
    if (ds.Locate(FSearchField, FFindBuf, options))
        return;
    // Names often continue after a blank, a quotation mark or an abbreviating full stop:
    // the typed letter may begin the next word.
    const QString base = FFindBuf.left(FFindBuf.size() - 1);
    const QString candidates[] = {base + u' ' + typed, base + u' ' + u'"' + typed, base + u'"' + typed,
                                  base + u'.' + typed};
    for (const QString &candidate : candidates)
        if (ds.Locate(FSearchField, candidate, options)) {
            FFindBuf = candidate;
            return;
        }
    FFindBuf = base;
    QApplication::beep();
}

void TSelectedRecord::searchBackspace(TDataGrid &grid)
{
    if (FFindBuf.isEmpty())
        return;
    FtimerSearch->stop();
    FFindBuf.chop(1);
    FFindPrior = FFindBuf;
    grid.Repaint();
    FtimerSearch->start();
}

// ---------------------------------------------------------------- word stepping

void TSelectedRecord::Search_ADDWord(TDataGrid *Sender, int &Key, TShiftState Shift)
{
    TDataGrid *grid = Sender ? Sender : FDBGridSender.data();
    const bool right = Key == vk::Right;
    const bool left = Key == vk::Left && Shift == TShiftState();
    TGridColumn *column = searchColumn(grid);
    if (!FEnabled || (!right && !left) || !column)
        return;
    prepareSearch(*grid, *column);
    const int words = CountSearchWords(FFindBuf, StepDelims());
    if (right) {
        ++FFindkey;
        if (words > FFindkey)
            FFindkey = words;
        FFindBuf = GetSearchWord(currentSearchText(*grid), StepDelims(), quint8(FFindkey)).trimmed();
    } else {
        if (words > FFindkey)
            FFindkey = words;
        if (FFindkey > 0)
            --FFindkey;
        if (FFindkey > 0)
            FFindBuf = GetSearchWord(currentSearchText(*grid), StepDelims(), quint8(FFindkey)).trimmed();
        else
            FFindBuf.clear();
    }
    FFindPrior = FFindBuf;
    // Consumed, so the grid does not also move to another column.
    Key = 0;
    grid->Repaint();
}

// ---------------------------------------------------------------- timer and painting

void TSelectedRecord::OnSearchTimer(QObject *)
{
    // When the typing pause runs out, the buffer returns to the word part of the current record's
    // text for the present word position.
    if (!FEnabled)
        return;
    FFindPrior =
        FDBGridSender ? GetSearchWord(currentSearchText(*FDBGridSender), WordDelims(), quint8(FFindkey)) : QString();
    FFindBuf = FFindPrior;
    FtimerSearch->stop();
    if (FDBGridSender)
        FDBGridSender->Repaint();
}

// Redraws, in the search colour, the beginning of the search column's cell over the text the grid
// already drew. The length is that of the buffer, or the GetSearchWord part when the buffer is
// empty. The letters are taken from the cell's own text, so they show the stored case rather than
// the typed one. Cells of other columns, and the state with neither a buffer nor a word position,
// draw nothing.
void TSelectedRecord::Search_DrawText(TDataGrid *Sender, const TGridDrawCell &Cell)
{
    TDataGrid *grid = Sender ? Sender : FDBGridSender.data();
    if (!FEnabled || (FFindkey <= 0 && FFindBuf.isEmpty()) || !Cell.Canvas || !Cell.Column)
        return;
    if (Cell.Column != searchColumn(grid))
        return;
    const QString text = Cell.Row.AsString(Cell.Column->FieldName());
    const QString shown = FFindBuf.isEmpty() ? GetSearchWord(text, WordDelims(), quint8(FFindkey)).trimmed()
                                             : text.left(FFindBuf.size()).trimmed();
    // Drawn where the grid drew the cell's text, so that the matched beginning changes colour.
    // On the current row the letters get a ground of their own, the shade of the current row
    // they read on.
    const QColor colour = ColorFromBGR(quint32(FcolorSearch));
    const QRect textRect = Cell.Rect.adjusted(2, 0, -2, 0);
    if ((Cell.State & gdCurrentRow) && grid && !shown.isEmpty()) {
        const QColor ground = grid->CurrentRowGround(colour, Cell.RowColor);
        if (ground != Cell.Background) {
            const int width = Cell.Canvas->fontMetrics().horizontalAdvance(shown);
            const bool coloured =
                Cell.RowColor.isValid() && Cell.RowColor != grid->palette().color(QPalette::Active, QPalette::Base);
            // On a row with its own colour other than the palette base, the ground is inset by
            // CurrentRowBand at top and bottom. Its width is the letters plus 2, clipped to the
            // text rectangle plus 1.
            const int band = coloured ? CurrentRowBand : 0;
            const QRect letters(textRect.left() - 1, Cell.Rect.top() + band, std::min(width + 2, textRect.width() + 1),
                                Cell.Rect.height() - 2 * band);
            Cell.Canvas->fillRect(letters, ground);
        }
    }
    Cell.Canvas->setPen(colour);
    Cell.Canvas->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
