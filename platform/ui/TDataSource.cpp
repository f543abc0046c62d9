/*
 * Relays a dataset's signals to the controls bound to it. SetDataSet drops the old connections and
 * connectDataSet links the new dataset. Opening, closing, reset, insert and remove emit
 * rowsChanged and then OnDataChange(nullptr). A changed row that is current and being edited is
 * compared with shown_, so OnDataChange names each field that changed; any other change is told as
 * nullptr. shown_ holds values only in dsEdit or dsInsert, and it is kept in step by stateChanged,
 * recordChanged and rowChanged.
 */
#include "TDataSource.h"

#include "DataBindings.h"
#include "FieldValues.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

TDataSource::TDataSource(TDbDataSet *dataSet, QObject *parent) : QObject(parent)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    for (const auto &c : connections_)
        disconnect(c);
}

void TDataSource::SetDataSet(TDbDataSet *dataSet)
{
    // Setting the same dataset again keeps the connections and emits nothing.
    if (dataSet_ == dataSet)
        return;
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    // The snapshot belongs to the old dataset's record; it is taken again below only when the new
    // dataset is already editing.
    shown_.clear();
    connectDataSet();
    if (State() == dsEdit || State() == dsInsert)
        snapshot();
    emit OnStateChange(State());
    emit rowsChanged();
    emit OnDataChange(nullptr);
}

void TDataSource::connectDataSet()
{
    if (!dataSet_)
        return;
    TDbDataSet *ds = dataSet_;
    // Each of these signals may change every row and the current record, so lookup lists and
    // controls are both told.
    auto whole = [this] {
        emit rowsChanged();
        recordChanged();
    };
    connections_ = {
        connect(ds, &TDbDataSet::opened, this, whole),
        connect(ds, &TDbDataSet::closed, this, whole),
        connect(ds, &TDbDataSet::dataReset, this, whole),
        connect(ds, &TDbDataSet::rowInserted, this, whole),
        connect(ds, &TDbDataSet::rowRemoved, this, whole),
        connect(ds, &TDbDataSet::currentRowChanged, this, [this] { recordChanged(); }),
        connect(ds, &TDbDataSet::rowChanged, this, &TDataSource::rowChanged),
        connect(ds, &TDbDataSet::stateChanged, this, &TDataSource::stateChanged),
    };
}

TDataSetState TDataSource::State() const
{
    return dataSet_ ? dataSet_->State() : dsInactive;
}

bool TDataSource::CanModify() const
{
    return dataSet_ && dataSet_->Active();
}

bool TDataSource::Edit()
{
    if (!CanModify())
        return false;
    const TDataSetState s = dataSet_->State();
    if (s == dsEdit || s == dsInsert)
        return true;
    // An empty dataset has no record to edit, so a control's change starts a new one.
    if (dataSet_->IsEmpty())
        dataSet_->Insert();
    else
        dataSet_->Edit();
    return true;
}

void TDataSource::UpdateRecord()
{
    // A copy: a binding's write may bind or free controls through the notifications.
    const auto bindings = bindings_;
    for (const auto &b : bindings)
        if (b)
            b->UpdateRecord();
}

void TDataSource::attach(TFieldBinding *binding)
{
    // Bindings that were destroyed are dropped on each attach, so the list does not keep growing
    // with null entries.
    std::erase_if(bindings_, [](const QPointer<TFieldBinding> &b) { return b.isNull(); });
    bindings_.emplace_back(binding);
}

void TDataSource::snapshot()
{
    // dataSet_ is a QPointer and is null once the dataset is deleted; the snapshot is then empty.
    shown_ = dataSet_ ? dataSet_->RowValues(dataSet_->CurrentRow()) : QVariantList();
}

void TDataSource::recordChanged()
{
    const TDataSetState s = State();
    if (s == dsEdit || s == dsInsert)
        snapshot();
    else
        shown_.clear();
    emit OnDataChange(nullptr);
}

void TDataSource::rowChanged(int row)
{
    emit rowsChanged();
    // rowsChanged goes out for every row, but field-level news only for the current row.
    if (!dataSet_ || row != dataSet_->CurrentRow())
        return;
    const TDataSetState s = dataSet_->State();
    // When the dataset is not editing, or the snapshot's length differs from the field count (for
    // example, taken before the fields changed), the whole record is told instead of a per-field
    // diff.
    if ((s != dsEdit && s != dsInsert) || shown_.size() != dataSet_->FieldCount()) {
        recordChanged();
        return;
    }
    const QVariantList now = dataSet_->RowValues(row);
    std::vector<int> changed;
    // A field counts as changed when fieldvalues::Same rejects the pair or the two variants' types
    // differ; either test alone is enough.
    for (int i = 0; i < now.size(); ++i)
        if (!fieldvalues::Same(now[i], shown_[i]) || now[i].typeId() != shown_[i].typeId())
            changed.push_back(i);
    // Taken before telling: a handler that sets another field is told against this state.
    shown_ = now;
    for (int i : changed) {
        // A handler may delete the dataset or change its fields, so the loop stops once the
        // pointer is null or the index is out of range.
        if (!dataSet_ || i >= dataSet_->FieldCount())
            break;
        emit OnDataChange(&dataSet_->Fields(i));
    }
}

void TDataSource::stateChanged(int state)
{
    // The snapshot is taken on entering edit or insert, so the first rowChanged diffs against the
    // values shown at that moment.
    if (state == dsEdit || state == dsInsert)
        snapshot();
    else
        shown_.clear();
    emit OnStateChange(TDataSetState(state));
}
