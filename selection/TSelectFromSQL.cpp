/*
 * Drops a read-only data grid under an owner control on the same window, listing the rows of a
 * query. The user picks a row by key, list field, double click or Escape, and OnSelect reports the
 * choice. Each grid is named after its owner, so the class operations find the grids of a window
 * among its direct children. A TSelectedRecord marking component gets the grid's keys, typed
 * characters and painting. ShowForSelect prepares the query and openRows fills, sizes and focuses
 * the grid.
 */
#include "TSelectFromSQL.h"

#include "Colors.h"
#include "TDbDataSet.h"
#include "TSelectedRecord.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QRegularExpression>

namespace {

constexpr int kRowHeight = 16;
// Added once to the rows' height: 5 rows fit in 5 * 16 + 21 = 101 pixels.
constexpr int kTitlesAndFrame = 21;
constexpr int kEmptyHeight = 40;
constexpr int kGapBelowOwner = 2;
// FitHeight opens the list upward when less than this would remain below it.
constexpr int kRoomAboveBottom = 60;
constexpr int kRightMargin = 10;
constexpr qint32 kSearchColor = 255;

const char *const kNamePrefix = "SelBy";
const char *const kWarehousesSql = "select field_key from BD_FIRM where sklad=1";
// listsFirms matches this text exactly apart from case, so other spacing between the words does
// not match.
const char *const kFirmTableMark = "from BD_FIRM";

// The grid's object name: an owner "edFirm" gives "SelByedFirm".
QString gridNameFor(const QWidget *ownerControl)
{
    return QLatin1String(kNamePrefix) + ownerControl->objectName();
}

} // namespace

// ---------------------------------------------------------------- creation

QWidget *TSelectFromSQL::windowFor(QWidget *ownerControl)
{
    // Runs in the initializer list, before the base grid is built, so a refusal leaves no widget
    // behind. The duplicate check covers every direct child of the window, compared without regard
    // to case.
    if (!ownerControl)
        throw EPickGridError("A picking grid needs an owner control");
    if (ownerControl->isWindow() || !ownerControl->parentWidget())
        throw EPickGridError("The control " + ownerControl->objectName().toStdString() +
                             " sits on no window to hold its picking grid");
    QWidget *form = ownerControl->window();
    const QString name = gridNameFor(ownerControl);
    for (const QObject *child : form->children())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            throw EPickGridError("A component named " + name.toStdString() + " already exists");
    return form;
}

QString TSelectFromSQL::readWarehouses(TDbDatabase *db)
{
    TDbDataSet firms;
    firms.SetDatabase(db);
    firms.SetSelectSQL({QString::fromLatin1(kWarehousesSql)});
    firms.Open();
    // Keys are kept as "~k1~k2~", so GetCellParams matches whole keys by searching for "~key~";
    // with no rows the list is just "~".
    QString list = QStringLiteral("~");
    for (firms.First(); !firms.Eof(); firms.Next())
        list += firms.Fields(0).AsString() + QLatin1Char('~');
    firms.Close();
    return list;
}

TSelectFromSQL::TSelectFromSQL(QWidget *AOwnerControl, TDbDatabase *ADatabase, const QString &AKeyField,
                               const QString &AListField, int AHeight, int ATop, int ALeft, int AWidth)
    : TDataGrid(windowFor(AOwnerControl))
{
    QWidget *form = ownerWindow();
    setObjectName(gridNameFor(AOwnerControl));
    setToolTip(QStringLiteral("kzkzk"));
    fownercontrol = AOwnerControl;
    hide();
    // The height fitted to the rows counts 16 pixels a row.
    verticalHeader()->setDefaultSectionSize(kRowHeight);

    SetPosition(ATop, ALeft);
    int width = AWidth != 0 ? AWidth : AOwnerControl->width();
    // Keeps kRightMargin pixels free at the window's right edge: with a window 800 wide and x at
    // 700, the width is at most 90.
    width = std::min(width, form->width() - x() - kRightMargin);
    // A positive height also caps every later FitHeight.
    if (AHeight > 0)
        setMaximumHeight(AHeight);
    resize(width, AHeight);

    FDataset = new TDbDataSet(this);
    FDataset->SetDatabase(ADatabase);
    // Cached updates keep the inserted " <Все>" row in the dataset's cache.
    FDataset->SetCachedUpdates(true);
    // The " <Все>" row is inserted into the cache only; nothing is ever written.
    FDataset->InsertSQL() = QStringList{QStringLiteral("--")};
    SetDataSet(FDataset);
    fkeyfield = AKeyField;
    flistfield = AListField;

    // Read before the marking component exists, so that a failing query leaves nothing
    // behind on the window.
    fsklad_list = readWarehouses(ADatabase);
    fselrecs = new TSelectedRecord(form, this, AKeyField, AListField, kSearchColor);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetShowIndicator(false);
    SetAutoFitColWidths(true);
    SetAutoSortMarking(true);
    setFrameShape(QFrame::Box);
    SetReadOnly(true);
}

TSelectFromSQL::~TSelectFromSQL()
{
    // The marking component goes first, and the dataset is detached from the grid before it is
    // deleted.
    delete fselrecs.data();
    SetDataSet(nullptr);
    delete FDataset;
}

// ---------------------------------------------------------------- placing

void TSelectFromSQL::SetPosition(int top, int left)
{
    QWidget *owner = fownercontrol;
    int offsetTop = 0;
    int offsetLeft = 0;
    // Adds up the positions of the parents between the owner and the window, so the grid is placed
    // in window coordinates.
    for (QWidget *p = owner ? owner->parentWidget() : nullptr; p && p != ownerWindow(); p = p->parentWidget()) {
        offsetTop += p->y();
        offsetLeft += p->x();
    }
    // Zero means automatic: just below the owner, kGapBelowOwner pixels down, and aligned with its
    // left edge.
    if (top == 0 && owner)
        top = offsetTop + owner->y() + owner->height() + kGapBelowOwner;
    if (left == 0 && owner)
        left = offsetLeft + owner->x();
    move(left, top);
    // FitHeight starts from this remembered top every time.
    fplacedTop = top;
}

void TSelectFromSQL::FitHeight()
{
    const int rows = FDataset->Active() ? FDataset->RowCount() : 0;
    resize(width(), rows > 0 ? rows * kRowHeight + kTitlesAndFrame : kEmptyHeight);
    // Every fit starts from the place below the owner control, so that a list that opened
    // upward once neither floats above nor covers the owner control when it opens again
    // with another number of rows.
    int top = fplacedTop;
    // Example: a top of 500, a height of 101 and a window 600 high give 600 < 661, so with an
    // owner 20 high the top becomes 500 - 123 = 377, and the grid's bottom meets the owner's top.
    if (ownerWindow()->height() < height() + top + kRoomAboveBottom)
        top -= height() + (fownercontrol ? fownercontrol->height() : 0) + kGapBelowOwner;
    move(x(), top);
}

// ---------------------------------------------------------------- class operations

QList<TSelectFromSQL *> TSelectFromSQL::gridsOf(QWidget *form)
{
    QList<TSelectFromSQL *> grids;
    if (!form)
        return grids;
    for (QObject *child : form->children())
        if (child->metaObject() == &TSelectFromSQL::staticMetaObject)
            grids << static_cast<TSelectFromSQL *>(child);
    return grids;
}

bool TSelectFromSQL::exists_opened(QWidget *form)
{
    for (const TSelectFromSQL *grid : gridsOf(form))
        if (grid->hasFocus())
            return true;
    return false;
}

TSelectFromSQL *TSelectFromSQL::FindByOwner(QWidget *ownerControl)
{
    if (!ownerControl || ownerControl->isWindow())
        return nullptr;
    const QString name = gridNameFor(ownerControl);
    for (TSelectFromSQL *grid : gridsOf(ownerControl->window()))
        if (grid->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return grid;
    return nullptr;
}

void TSelectFromSQL::HideAll(QWidget *form)
{
    for (TSelectFromSQL *grid : gridsOf(form))
        grid->hide();
}

void TSelectFromSQL::RepositionAll(QWidget *form)
{
    for (TSelectFromSQL *grid : gridsOf(form))
        grid->SetPosition(0, 0);
}

// ---------------------------------------------------------------- showing

void TSelectFromSQL::ShowForSelect(const QString &newsql, bool addvalueall)
{
    // Calling it on a shown grid only hides it, which makes it a toggle.
    if (!isHidden()) {
        hide();
        return;
    }
    HideAll(ownerWindow());
    // An empty text keeps the previous statement; other text is split into lines at any form of
    // line break.
    if (!newsql.trimmed().isEmpty())
        Fsql = newsql.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    FDataset->Close();
    FDataset->SetSelectSQL(Fsql);
    FDataset->Prepare();
    openRows(addvalueall);
}

bool TSelectFromSQL::openRows(bool addvalueall)
{
    try {
        FDataset->Open();
        for (const auto &column : Columns()) {
            if (column->FieldName().compare(fkeyfield, Qt::CaseInsensitive) == 0)
                column->SetVisible(false);
            else
                column->Title.SetTitleButton(true);
        }
        // Puts a row with key -1 and the text " <Все>" ahead of the first row.
        if (addvalueall) {
            FDataset->First();
            FDataset->Insert();
            FDataset->FieldByName(fkeyfield).SetAsString(QStringLiteral("-1"));
            FDataset->FieldByName(flistfield).SetAsString(QStringLiteral(" <Все>"));
            FDataset->Post();
        }
        // Moves the cursor back to the row last picked.
        if (!Flastvalue.isEmpty())
            FDataset->Locate(fkeyfield, Flastvalue);
        FitHeight();
        show();
        raise();
        setFocus();
        return true;
    } catch (const std::exception &) {
        // The list simply does not appear; the next show starts from a closed dataset.
        if (FDataset->State() == dsInsert)
            FDataset->Cancel();
        return false;
    }
}

void TSelectFromSQL::ReShow()
{
    HideAll(ownerWindow());
    show();
    raise();
    setFocus();
}

// ---------------------------------------------------------------- pick and cancel

void TSelectFromSQL::PickCurrent()
{
    // With no rows, or a closed dataset, the previous pick stays and is reported again when it is
    // not empty.
    if (FDataset->Active() && FDataset->RowCount() > 0) {
        Flastvalue = FDataset->FieldByName(fkeyfield).AsString();
        Flastvaluetext = FDataset->FieldByName(flistfield).AsString();
    }
    hide();
    if (!Flastvalue.isEmpty())
        emit OnSelect(this);
}

void TSelectFromSQL::CancelPick()
{
    // A cancel always signals OnSelect with an empty pick and gives focus back to the owner when
    // the owner can take it.
    Flastvalue.clear();
    Flastvaluetext.clear();
    hide();
    emit OnSelect(this);
    if (fownercontrol && fownercontrol->isEnabled() && fownercontrol->isVisible())
        fownercontrol->setFocus();
}

// ---------------------------------------------------------------- the grid's own events

void TSelectFromSQL::KeyDown(int &key, TShiftState shift)
{
    // The marking component sees each key before Return and Escape are acted on.
    if (fselrecs)
        fselrecs->KeyDown(key, shift);
    if (key == vk::Return) {
        key = 0;
        PickCurrent();
    } else if (key == vk::Escape) {
        key = 0;
        CancelPick();
    }
}

void TSelectFromSQL::KeyPress(QChar &key)
{
    if (fselrecs)
        fselrecs->Search_InputChar(this, key);
}

void TSelectFromSQL::DblClick()
{
    PickCurrent();
}

void TSelectFromSQL::focusOutEvent(QFocusEvent *event)
{
    TDataGrid::focusOutEvent(event);
    // The list closes when focus moves elsewhere in the window, but not when the window is
    // deactivated or a popup takes the focus.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason && !isHidden())
        hide();
}

void TSelectFromSQL::DrawColumnCell(const TGridDrawCell &cell)
{
    if (fselrecs)
        fselrecs->Search_DrawText(this, cell);
}

bool TSelectFromSQL::listsFirms() const
{
    return FDataset->SelectSQL().join(QLatin1Char('\n')).contains(QLatin1String(kFirmTableMark), Qt::CaseInsensitive);
}

void TSelectFromSQL::GetCellParams(TGridColumn *, TGridCellParams &params)
{
    // The warehouse color applies only while the query reads from BD_FIRM and the row's field_key
    // is in the list read at construction.
    if (listsFirms() &&
        fsklad_list.contains(QLatin1Char('~') + params.Row.AsString(QStringLiteral("field_key")) + QLatin1Char('~')))
        params.Background = ColorFromBGR(WarehouseRowColor);
    // Called after the warehouse color is set, so the marking component sees it and may change it.
    if (fselrecs)
        fselrecs->PaintMarkedRow(params);
}
