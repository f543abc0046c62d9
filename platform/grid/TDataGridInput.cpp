// TDataGrid: keys, double clicks, incremental search, the find dialog and edit actions.

#include "DataGridParts.h"
#include "TDataGrid.h"

#include "TDbDataSet.h"

#include "Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace {

// A pause longer than this starts a new incremental search.
constexpr qint64 searchPauseMs = 2000;

// The character a key press types, as the platform's key-press event gives it: printable
// characters, and Backspace, Tab, Enter and Esc as control characters; nothing while Ctrl or
// Alt is held.
QChar typedChar(const QKeyEvent &event)
{
    // Holding Ctrl or Alt gives no character, so shortcuts such as Ctrl+F never reach KeyPress or
    // the incremental search.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    switch (event.key()) {
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QChar(9);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    default:
        break;
    }
    const QString text = event.text();
    // Only the first character of the event's text counts; a non-printable one gives the null
    // character, which callers treat as nothing typed.
    return !text.isEmpty() && text[0].isPrint() ? text[0] : QChar();
}

// The keypad's operator keys are commands in grids that hang marking on them, never text.
bool keypadOperator(const QKeyEvent &event)
{
    // The keypad modifier is required, so + - * / typed on the main keyboard still count as text.
    if (!(event.modifiers() & Qt::KeypadModifier))
        return false;
    const int k = event.key();
    return k == Qt::Key_Plus || k == Qt::Key_Minus || k == Qt::Key_Asterisk || k == Qt::Key_Slash;
}

// Converts key-list text to the field's SQL type; when parsing fails the text itself is returned.
// For example, "12" for a Long field gives 12, "x" gives the string "x", and for Boolean "1" or
// "TRUE" gives true and anything else false.
QVariant valueForField(const TDbField &field, const QString &text)
{
    bool ok = false;
    QVariant value;
    switch (field.SQLType()) {
    case DbSqlType::Short:
    case DbSqlType::Long:
        value = text.toInt(&ok);
        break;
    case DbSqlType::Int64:
        value = text.toLongLong(&ok);
        break;
    case DbSqlType::Float:
    case DbSqlType::Double:
        value = text.toDouble(&ok);
        break;
    case DbSqlType::Boolean:
        ok = true;
        value = text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        break;
    default:
        break;
    }
    return ok ? value : QVariant(text);
}

} // namespace

// ---------------------------------------------------------------- events

void TDataGrid::GetCellParams(TGridColumn *column, TGridCellParams &params)
{
    emit OnGetCellParams(column, params);
}
void TDataGrid::DrawColumnCell(const TGridDrawCell &cell)
{
    emit OnDrawColumnCell(cell);
}
void TDataGrid::KeyDown(int &key, TShiftState shift)
{
    emit OnKeyDown(key, shift);
}
void TDataGrid::KeyPress(QChar &key)
{
    emit OnKeyPress(key);
}
void TDataGrid::DblClick()
{
    emit OnDblClick();
}

// stepImageColumn reads text, value, useText and handled back after this call, so the values a
// handler leaves in them decide what gets written.
void TDataGrid::UpdateData(TGridColumn *column, QString &text, QVariant &value, bool &useText, bool &handled)
{
    emit OnColumnUpdateData(column, text, value, useText, handled);
}

// ---------------------------------------------------------------- keys

bool TDataGrid::event(QEvent *event)
{
    // Tab would move the focus before the key handlers saw it.
    if (event->type() == QEvent::KeyPress) {
        // Tab is sent straight to keyPressEvent and reported as handled, so QWidget::event never
        // moves the focus on it by itself.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    const bool result = QTableView::event(event);
    // Rows as high as the grid's own font needs, with room for a coloured current row's bands.
    if (event->type() == QEvent::FontChange && indicator_)
        indicator_->fitHeight();
    return result;
}

void TDataGrid::keyPressEvent(QKeyEvent *event)
{
    // The copy keys (Ctrl+C, Ctrl+Insert) copy the current cell, unless a key-down handler
    // put a text of its own on the clipboard for them (a marking component copies the marked
    // records): that text stays.
    const bool copyKey = event->matches(QKeySequence::Copy);
    bool clipboardTaken = false;
    // A code of 0 means the key has no virtual-key number, so no OnKeyDown is sent for it.
    const int code = VirtualKeyFromQt(event->key(), event->modifiers());
    if (code != 0) {
        int key = code;
        // The clipboard is watched only while KeyDown runs, so only a handler's own clipboard
        // write counts as taking the copy key.
        QMetaObject::Connection watch;
        if (copyKey)
            watch = connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
                            [&clipboardTaken] { clipboardTaken = true; });
        KeyDown(key, ShiftStateFromQt(event->modifiers()));
        disconnect(watch);
        if (key == 0)
            return event->accept();
    }
    if (copyKey) {
        const QModelIndex current = currentIndex();
        if (!clipboardTaken && current.isValid())
            QApplication::clipboard()->setText(cellText(current.row(), current.column()));
        return event->accept();
    }
    // Key handling runs in this order: key-down handlers, then the copy keys, then key-press
    // handlers, then the grid's own keys, then the incremental search, and finally the base view.
    QChar typed = typedChar(*event);
    if (!typed.isNull()) {
        KeyPress(typed);
        if (typed.isNull())
            return event->accept();
    }

    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With tab navigation the base view moves between cells. Otherwise the focus moves to
        // another widget: Tab goes forward, while Shift+Tab and Backtab go back.
        if (tabKeyNavigation())
            return QTableView::keyPressEvent(event); // the next or previous cell
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return event->accept();
    case Qt::Key_Escape:
        searchText_.clear();
        return event->ignore(); // Esc belongs to the window (it closes dialogs)
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (enterToNextCell_)
            enterToNextCell();
        return event->accept();
    case Qt::Key_Backspace:
        // Backspace shortens the search text and restarts the pause clock. With no search text it
        // falls through to the base view, because its character (8) is below 32.
        if (!searchText_.isEmpty()) {
            searchText_.chop(1);
            searchClock_.start();
            return event->accept();
        }
        break;
    case Qt::Key_F:
        // Only Ctrl alone counts, so Ctrl+Shift+F does not open the dialog.
        if (findDialog_ && event->modifiers() == Qt::ControlModifier) {
            ExecuteFindDialog();
            return event->accept();
        }
        break;
    default:
        break;
    }
    // Control characters below 32 are never search text. The search declines only when there is no
    // current column or no rows, and the key is then ignored below.
    if (incrementalSearch_ && !typed.isNull() && typed.unicode() >= 32 && !keypadOperator(*event) &&
        incrementalSearchKey(QString(typed)))
        return event->accept();
    if (!typed.isNull() && typed.unicode() >= 32)
        return event->ignore(); // typing does nothing else in a grid
    QTableView::keyPressEvent(event);
}

// Left empty so the base view's own type-ahead never moves the cursor.
void TDataGrid::keyboardSearch(const QString &) {}

void TDataGrid::focusOutEvent(QFocusEvent *event)
{
    // Leaving the grid ends any search. The repaint is needed because the current cell draws
    // differently with and without focus (gdFocused).
    searchText_.clear();
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TDataGrid::enterToNextCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Looks for the next visible column to the right in the same row. After the last one it goes
    // to the next row's first visible column, and on the last row it does nothing.
    for (int c = current.column() + 1; c < columns_.Count(); ++c)
        if (columns_[c]->Visible())
            return moveTo(current.row(), c);
    if (current.row() + 1 < model_->rowCount())
        moveTo(current.row() + 1, firstVisibleColumn());
}

// ---------------------------------------------------------------- incremental search

void TDataGrid::SetIncrementalSearch(bool on)
{
    incrementalSearch_ = on;
    searchText_.clear();
}

QString TDataGrid::cellText(int row, int column) const
{
    return model_->CellText(row, column);
}

int TDataGrid::findRow(int from, int column, const QString &prefix) const
{
    const int rows = model_->rowCount();
    for (int i = 0; i < rows; ++i) {
        // Wraps from `from`, and a negative `from` counts as 0. For example, with rows=5 and
        // from=3 the rows checked are 3, 4, 0, 1, 2. With no rows the loop never runs and the
        // result is -1.
        const int row = (std::max(0, from) + i) % rows;
        if (cellText(row, column).startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

bool TDataGrid::incrementalSearchKey(const QString &text)
{
    const int column = SelectedIndex();
    if (column < 0 || model_->rowCount() == 0)
        return false;
    // After more than searchPauseMs (2000 ms) since the last key, the old text is dropped and the
    // new key starts a fresh search.
    if (searchClock_.isValid() && searchClock_.elapsed() > searchPauseMs)
        searchText_.clear();
    const QString candidate = searchText_ + text;
    // From the current row on, so a longer text keeps a row that still matches.
    const int row = findRow(currentIndex().row(), column, candidate);
    searchClock_.start();
    // No match still consumes the key: it beeps, restarts the clock and keeps the earlier text.
    if (row < 0) {
        QApplication::beep();
        return true;
    }
    searchText_ = candidate;
    // searching_ is true only during this move, marking it as the search's own; the rollback
    // restores the old value on return.
    QScopedValueRollback guard(searching_, true);
    moveTo(row, column);
    return true;
}

// ---------------------------------------------------------------- find dialog

void TDataGrid::ExecuteFindDialog()
{
    // The last searched text is offered again. Cancel or an empty text does nothing, and the text
    // is remembered even when it is not found.
    QString text = findText_;
    if (!InputQuery(tr("Find"), tr("Text to find:"), text) || text.isEmpty())
        return;
    findText_ = text;
    if (!FindText(text))
        TDialogs::Current().ShowMessage(mtInformation, tr("Find"), tr("\"%1\" was not found.").arg(text));
}

bool TDataGrid::FindText(const QString &text)
{
    std::vector<int> shown;
    for (int c = 0; c < columns_.Count(); ++c)
        if (columns_[c]->Visible())
            shown.push_back(c);
    const int rows = model_->rowCount();
    if (shown.empty() || rows == 0 || text.isEmpty())
        return false;
    const QModelIndex current = currentIndex();
    const int startRow = current.isValid() ? current.row() : 0;
    // A hidden or missing current column starts the search from the first shown column.
    int startCol = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (current.isValid() && shown[i] == current.column())
            startCol = int(i);
    // Visible cells are numbered row by row. The search starts at the cell after the current one
    // and wraps, so the current cell is checked last. For example, with 3 rows and 2 shown columns
    // and the current cell at row 1, shown column 1, start=3 and the order is 4,5,0,1,2,3. qint64
    // keeps rows times columns from overflowing.
    const qint64 cells = qint64(rows) * qint64(shown.size());
    const qint64 start = qint64(startRow) * qint64(shown.size()) + startCol;
    for (qint64 step = 1; step <= cells; ++step) {
        const qint64 cell = (start + step) % cells;
        const int row = int(cell / qint64(shown.size()));
        const int column = shown[std::size_t(cell % qint64(shown.size()))];
        if (cellText(row, column).contains(text, Qt::CaseInsensitive)) {
            moveTo(row, column);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- double click

void TDataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // Moves to the clicked cell first, because stepImageColumn only acts on the dataset's
        // current row.
        if (index != currentIndex()) // a double click that did not come with its first press
            moveTo(index.row(), index.column());
        stepImageColumn(index);
    }
    event->accept();
    // DblClick is emitted for every double click, including other buttons and clicks outside any
    // cell.
    DblClick();
}

bool TDataGrid::stepImageColumn(const QModelIndex &index)
{
    TGridColumn *column = columns_[index.column()];
    if (!column->IsImageColumn() || readOnly_ || column->ReadOnly() || !dataSet_ || !dataSet_->Active() ||
        index.row() != dataSet_->CurrentRow())
        return false;
    TDbField *field = fieldOf(*column);
    if (!field)
        return false;
    const QStringList &keys = column->KeyList();
    // Steps to the next key after the field's value, wrapping round; a value missing from the list
    // gives indexOf -1 and so the first key. For example, with keys "0","1" and value "1" the
    // result is "0".
    QString text = keys[(keys.indexOf(field->AsString()) + 1) % keys.size()];
    QVariant value = valueForField(*field, text);
    bool useText = false;
    bool handled = false;
    UpdateData(column, text, value, useText, handled);
    // A handler that sets handled means the grid writes nothing, but it still repaints and reports
    // the step as taken.
    if (!handled) {
        // Edit is called only from browse state, so a record already being edited or inserted
        // stays in that state.
        if (dataSet_->State() == dsBrowse)
            dataSet_->Edit();
        // The field is looked up again after Edit, and nothing is written when none is found.
        if (TDbField *target = fieldOf(*column))
            useText ? target->SetAsString(text) : target->SetValue(value);
    }
    viewport()->update();
    return true;
}

// ---------------------------------------------------------------- edit actions

bool TDataGrid::CanEditAction(TGridEditAction action) const
{
    const int column = SelectedIndex();
    // Every action needs to be enabled in editActions_, a current column, and an active dataset
    // with rows.
    if (!(editActions_ & action) || column < 0 || !dataSet_ || !dataSet_->Active() || dataSet_->RowCount() == 0)
        return false;
    switch (action) {
    case geaCopy:
        return true;
    case geaSelectAll:
        return false; // one cell is selected at a time
    default:
        // Cut, Paste and Delete also need a grid and column that are not read-only, and a field
        // behind the current column.
        return !readOnly_ && !columns_[column]->ReadOnly() && SelectedField();
    }
}

void TDataGrid::ExecuteEditAction(TGridEditAction action)
{
    if (!CanEditAction(action))
        return;
    const QModelIndex current = currentIndex();
    // Cut copies the cell text first and then clears the field, the same way Delete does.
    if (action == geaCopy || action == geaCut)
        QApplication::clipboard()->setText(cellText(current.row(), current.column()));
    if (action == geaCopy || action == geaSelectAll)
        return;
    if (dataSet_->State() == dsBrowse)
        dataSet_->Edit();
    TDbField *field = SelectedField();
    if (action == geaPaste)
        field->SetValue(valueForField(*field, QApplication::clipboard()->text()));
    else
        field->Clear();
}
