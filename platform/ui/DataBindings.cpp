/*
 * Holds the logic all control bindings share, and binds a window by its controls' dynamic
 * properties. A binding attaches to its TDataSource in start(), then refills the control on
 * OnDataChange (showValue) and switches its editability on OnStateChange. A user change passes
 * through beginChange, which puts the dataset into edit state, then write, which converts the
 * value to the field's type and sets it. BindChildren walks the window's descendants, picks the
 * named or the given source, and bindByProperties picks the binding by the widget's Qt class.
 * FindBinding looks for a binding among the control's direct children and its button groups, which
 * keeps BindChildren from binding a control twice.
 */
#include "DataBindings.h"

#include "Dialogs.h"
#include "FieldValues.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <stdexcept>

// ---------------------------------------------------------------- TFieldBinding

TFieldBinding::TFieldBinding(QObject *owner, TDataSource *source, const QString &fieldName)
    : QObject(owner), source_(source), fieldName_(fieldName)
{
    if (!source)
        throw std::invalid_argument("A control is bound to field " + fieldName.toStdString() +
                                    " without a data source");
}

TFieldBinding::~TFieldBinding() = default;

// Subclasses call this last because showValue is virtual and needs their members. The connections
// come before the first fill so that no change is missed, and dataChange(nullptr) fills the
// control whatever the field.
void TFieldBinding::start()
{
    source_->attach(this);
    connect(source_, &TDataSource::OnDataChange, this, &TFieldBinding::dataChange);
    connect(source_, &TDataSource::OnStateChange, this, &TFieldBinding::refreshEditable);
    refreshEditable();
    dataChange(nullptr);
}

TDbField *TFieldBinding::Field() const
{
    // source_ is a QPointer, so it reads as null once the data source is destroyed; then there is
    // no field, as with a closed dataset.
    TDbDataSet *ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return nullptr;
    return ds->FindField(fieldName_);
}

void TFieldBinding::SetReadOnly(bool on)
{
    readOnly_ = on;
    refreshEditable();
}

QVariant TFieldBinding::value() const
{
    const TDbField *f = Field();
    return f ? f->AsVariant() : QVariant();
}

bool TFieldBinding::editable() const
{
    return !readOnly_ && source_ && source_->CanModify() && Field();
}

void TFieldBinding::refreshEditable()
{
    showEditable(editable());
}

void TFieldBinding::dataChange(TDbField *field)
{
    // Edit started by the binding itself reports changes; refilling then would replace what the
    // user has just typed with the stored value.
    if (ownChange_)
        return;
    // A null field means the whole record changed. A named field is matched case-insensitively, so
    // "name" refreshes a control bound to "NAME" and "CODE" does not.
    if (field && field->FieldName().compare(fieldName_, Qt::CaseInsensitive) != 0)
        return;
    dropPending();
    filling_ = true;
    showValue();
    filling_ = false;
    const TDbDataSet *ds = source_ ? source_->DataSet() : nullptr;
    if (!field && ds && ds->Active() && ds->FieldIndex(fieldName_) < 0)
        qWarning("A control is bound to field %s, which its dataset lacks", qPrintable(fieldName_));
}

bool TFieldBinding::beginChange()
{
    if (!editable()) {
        dataChange(nullptr);
        return false;
    }
    // If Edit throws, the flag is cleared and the control refilled before the exception goes on to
    // the caller.
    ownChange_ = true;
    try {
        source_->Edit();
    } catch (...) {
        ownChange_ = false;
        dataChange(nullptr);
        throw;
    }
    ownChange_ = false;
    return true;
}

bool TFieldBinding::write(const QVariant &userValue)
{
    if (!beginChange())
        return false;
    TDbField *f = Field();
    if (!f)
        return false;
    // FromValue runs before dropPending, so a value that does not convert throws with the pending
    // edit kept, and the invalid text stays in the control.
    const QVariant v = fieldvalues::FromValue(f->Info(), userValue);
    dropPending();
    f->SetValue(v);
    return true;
}

void TFieldBinding::writeShowingErrors(const QVariant &userValue)
{
    try {
        write(userValue);
    } catch (const std::exception &) {
        dataChange(nullptr);
        HandleException();
    }
}

// ---------------------------------------------------------------- binding by properties

namespace {

QString stringProperty(const QObject *o, const char *name)
{
    return o->property(name).toString();
}

TDataSource *namedSource(QWidget *root, const QString &name, const QWidget *control)
{
    auto *s = root->findChild<TDataSource *>(name);
    if (!s)
        throw std::invalid_argument(
            QStringLiteral("Control %1: no data source named %2").arg(control->objectName(), name).toStdString());
    return s;
}

TFieldBinding *bindByProperties(QWidget *root, QWidget *w, TDataSource *source, const QString &field)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return Bind(label, source, field);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return Bind(edit, source, field);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return Bind(memo, source, field);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const QString list = stringProperty(w, "listSource");
        if (list.isEmpty())
            return Bind(combo, source, field);
        const QString key = stringProperty(w, "keyField"), shown = stringProperty(w, "listField");
        if (key.isEmpty() || shown.isEmpty())
            throw std::invalid_argument(
                QStringLiteral("Lookup combo box %1 needs keyField and listField").arg(w->objectName()).toStdString());
        return BindLookup(combo, source, field, namedSource(root, list, w), key, shown);
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        TCheckValues values;
        if (w->property("valueChecked").isValid())
            values.checked = stringProperty(w, "valueChecked");
        if (w->property("valueUnchecked").isValid())
            values.unchecked = stringProperty(w, "valueUnchecked");
        return Bind(box, source, field, values);
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(w))
        return Bind(spin, source, field);
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return Bind(spin, source, field);
    // Any other widget is taken as a radio group's container: a new QButtonGroup, a child of the
    // widget, collects its direct QRadioButton children, and FindBinding later finds the binding
    // through that group.
    auto *group = new QButtonGroup(w);
    for (QRadioButton *b : w->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly))
        group->addButton(b);
    return Bind(group, source, field);
}

} // namespace

int BindChildren(QWidget *root, TDataSource *source)
{
    int count = 0;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const QString field = stringProperty(w, "dataField");
        if (field.isEmpty() || FindBinding(w))
            continue;
        const QString sourceName = stringProperty(w, "dataSource");
        // A missing named source throws for this control, while the controls bound before it stay
        // bound.
        TDataSource *target = sourceName.isEmpty() ? source : namedSource(root, sourceName, w);
        TFieldBinding *b = bindByProperties(root, w, target, field);
        if (w->property("dataReadOnly").toBool())
            b->SetReadOnly(true);
        ++count;
    }
    return count;
}

TFieldBinding *FindBinding(QObject *control)
{
    if (!control)
        return nullptr;
    if (auto *b = control->findChild<TFieldBinding *>(QString(), Qt::FindDirectChildrenOnly))
        return b;
    for (auto *g : control->findChildren<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *b = g->findChild<TFieldBinding *>(QString(), Qt::FindDirectChildrenOnly))
            return b;
    return nullptr;
}
