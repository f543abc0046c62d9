#pragma once

#include "TDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

// Data-aware controls: plain Qt widgets bound to a field of a data source's dataset.
//
// A bound control shows the field of the current record and follows every change of it:
// cursor moves, open and close, post and cancel, values set by code or by another control.
// NULL (and no record at all) shows as empty text, an unchecked box, no radio button and no
// lookup item. When the user changes the control, the dataset goes into edit state
// (TDataSource::Edit) and the control's value is written into the field: at once for check
// boxes, radio groups, combo box picks, lookups and spin box steps; for typed text when the
// control loses the focus or Return is pressed (TDataSource::UpdateRecord writes it earlier).
// A read-only binding never writes: the control shows the field again. Without an open
// dataset the controls cannot be changed. Errors of a write (a text that is no value of the
// field, a dataset that refuses the edit) go to the standard error display of the dialogs
// seam; the field keeps its value.
//
// A window declares its bindings in one of two ways.
// - In code, one call per control, after setupUi:
//       Bind(ui->edName, dsface, "NAME");
//       Bind(ui->cbNews, dswork, "INTO_NEWS_FLAG");               // 1 / 0
//       BindLookup(ui->cbDeveloper, dswork, "FK_DEVELOPER", dsproger, "FIELD_KEY", "NAME");
// - In the .ui, by dynamic properties of the controls, then one call for the window, once
//   its data sources exist (as its children, named by objectName) and before its datasets
//   open:
//       BindChildren(this, dswork);
//   Properties (strings unless said otherwise):
//     dataField      the field; a control without it is left alone
//     dataSource     objectName of the TDataSource to bind to, among the window's
//                    descendants; empty: the one BindChildren is called with
//     dataReadOnly   bool: a read-only binding (a line edit, memo or spin box that is
//                    readOnly in the .ui is one as well; a QLabel always is)
//     valueChecked, valueUnchecked   a check box's stored values ("1" and "0" when absent)
//     listSource, keyField, listField   a QComboBox with listSource is a lookup combo: its
//                    items are the rows of that TDataSource's dataset (found among the
//                    window's children by objectName), showing listField, storing keyField
//     dataValue      on each QRadioButton inside a container (e.g. a QGroupBox) that
//                    carries dataField: the value the button stores (its text when absent)
//   Widgets bound by the property: QLineEdit, QPlainTextEdit, QComboBox, QCheckBox,
//   QSpinBox, QDoubleSpinBox, QLabel, and any other widget as a radio group.

// The binding of one control: a child of the control (of the button group for radio
// groups), so it goes with it.
class TFieldBinding : public QObject {
    Q_OBJECT
public:
    ~TFieldBinding() override;

    TDataSource *DataSource() const { return source_; }
    const QString &FieldName() const { return fieldName_; }
    // The field in the open dataset; nullptr when closed or when it has no such field.
    TDbField *Field() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    // Writes an edit the control still holds (typed text) into the record; nothing when
    // there is none. EConvertError when the text is no value of the field.
    virtual void UpdateRecord() {}

protected:
    TFieldBinding(QObject *owner, TDataSource *source, const QString &fieldName);
    // Starts following the source; a subclass calls it at the end of its constructor.
    void start();
    // The field's value in the current record; NULL when there is none.
    QVariant value() const;
    // Shows the field's value in the control.
    virtual void showValue() = 0;
    // Makes the control accept input or not (read-only, or no open dataset).
    virtual void showEditable(bool editable) { (void)editable; }
    // Whether the control may change the record now.
    bool editable() const;
    // The user begins a change: puts the dataset into edit state. False (the control shows
    // the field again) when the binding is read-only or the dataset cannot be edited.
    bool beginChange();
    // The user's value goes into the field (converted to its type). False when it could not.
    bool write(const QVariant &userValue);
    // Like write, with errors shown by the standard error display.
    void writeShowingErrors(const QVariant &userValue);
    // Drops an edit the control holds: the next showValue replaces it.
    virtual void dropPending() {}

    // Set while the binding fills the control, so that the control's change signals are
    // not taken for the user's.
    bool filling_ = false;

private:
    void dataChange(TDbField *field);
    void refreshEditable();

    QPointer<TDataSource> source_;
    QString fieldName_;
    bool readOnly_ = false;
    bool ownChange_ = false; // the binding's own Edit/Insert: the control keeps what it holds
};

// The stored values of a bound check box.
struct TCheckValues {
    QString checked = QStringLiteral("1");
    QString unchecked = QStringLiteral("0");
};

// Text controls: the field as text (TDbField::AsString), written back converted to the
// field's type when the control loses the focus or Return is pressed.
TFieldBinding *Bind(QLineEdit *edit, TDataSource *source, const QString &fieldName);
TFieldBinding *Bind(QPlainTextEdit *memo, TDataSource *source, const QString &fieldName);
// A combo box of texts: the field's text selects the item (none when no item has it; an
// editable combo box shows the text itself). Picking an item writes its text at once;
// text typed into an editable combo box is written as in a line edit and is not added to
// the items (the binding sets QComboBox::NoInsert).
TFieldBinding *Bind(QComboBox *combo, TDataSource *source, const QString &fieldName);
// A lookup combo box: its items are the rows of listSource's dataset in their order, showing
// listField; the item whose keyField equals the field is shown; picking one writes its key.
// The items follow the list dataset (open, close, rows added, changed or removed).
TFieldBinding *BindLookup(QComboBox *combo, TDataSource *source, const QString &fieldName, TDataSource *listSource,
                          const QString &keyField, const QString &listField);
// Checked when the field equals values.checked; unchecked for anything else, NULL included.
TFieldBinding *Bind(QCheckBox *box, TDataSource *source, const QString &fieldName, const TCheckValues &values = {});
// A radio group: values[i] is the value of the group's i-th button (group->buttons()
// order); a button without one stores its dataValue property, else its text. The button
// whose value equals the field is checked; none when no button has it.
TFieldBinding *Bind(QButtonGroup *group, TDataSource *source, const QString &fieldName, const QStringList &values = {});
// Spin boxes write on every step and when typing ends (keyboard tracking is switched off).
TFieldBinding *Bind(QSpinBox *spin, TDataSource *source, const QString &fieldName);
TFieldBinding *Bind(QDoubleSpinBox *spin, TDataSource *source, const QString &fieldName);
// A label shows the field as text; it is always read-only.
TFieldBinding *Bind(QLabel *label, TDataSource *source, const QString &fieldName);

// Binds every descendant of root that carries the dataField property (see above) to
// source, or to the TDataSource its dataSource property names. Controls bound already are
// left as they are. Returns the number bound.
// std::invalid_argument when a named data source is not among root's descendants or a
// lookup combo lacks keyField or listField.
int BindChildren(QWidget *root, TDataSource *source);

// The binding of a control (a radio group: of its container or button group); nullptr when
// it is not bound.
TFieldBinding *FindBinding(QObject *control);
