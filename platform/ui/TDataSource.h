#pragma once

#include "TDbDataSet.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <vector>

class TFieldBinding;

// The link between a dataset and the controls that show and edit its current record.
//
// OnDataChange(field) tells of a change of the current record's data: `field` is the one
// field whose value changed while the record is edited (by a control or by code), nullptr
// when the record as a whole is another or was read again (open, close, cursor move, post,
// cancel, refresh, sort, filter, EnableControls). A change that sets several fields at once
// is told once per changed field. A value set to what it was already is no change.
// OnStateChange follows the dataset's state. rowsChanged tells lookup lists that any row
// may differ (open, close, reset, a row inserted, removed or changed).
//
// Nothing is told while the dataset's controls are disabled; EnableControls then tells
// OnDataChange(nullptr).
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    explicit TDataSource(TDbDataSet *dataSet, QObject *parent = nullptr);
    ~TDataSource() override;

    // Switching the dataset tells OnStateChange and OnDataChange(nullptr).
    void SetDataSet(TDbDataSet *dataSet);
    TDbDataSet *DataSet() const { return dataSet_; }
    // dsInactive without a dataset.
    TDataSetState State() const;
    // Whether controls may change the record: there is an open dataset.
    bool CanModify() const;

    // Puts the dataset into edit state for a control's change: nothing when it is editing or
    // inserting already; a new record (Insert) when it holds none, as such controls do.
    // False when there is no open dataset. EDbError as Edit/Insert throw it.
    bool Edit();

    // Writes into the record every edit that a bound control still holds (the text being
    // typed in a line edit or memo is written when the control loses the focus or Return is
    // pressed). Call it before Post when the control typed in may still have the focus, e.g.
    // when a key or menu command that takes no focus saves the record.
    // EConvertError (the control keeps its text and the focus) when a text is no value of
    // its field.
    void UpdateRecord();

signals:
    void OnDataChange(TDbField *field);
    void OnStateChange(TDataSetState state);
    void rowsChanged();

private:
    friend class TFieldBinding;
    void attach(TFieldBinding *binding);
    void connectDataSet();
    void recordChanged();
    void rowChanged(int row);
    void stateChanged(int state);
    void snapshot();

    QPointer<TDbDataSet> dataSet_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<QPointer<TFieldBinding>> bindings_;
    // The edited record's values as last told, to find which fields a change touched.
    // Taken only while the record is edited, so browsing never reads blobs of its own.
    QVariantList shown_;
};
