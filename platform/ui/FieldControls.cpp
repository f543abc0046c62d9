// The bindings of each kind of control (declared in DataBindings.h).
#include "DataBindings.h"

#include "Dialogs.h"
#include "FieldValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// No field (a closed dataset, or no field of that name) shows as empty text.
QString shownText(const TDbField *f)
{
    return f ? f->AsString() : QString();
}

// A control the user types into: the dataset goes into edit state at the first change, the
// text is written when typing ends (TFieldBinding::UpdateRecord).
class TTextBinding : public TFieldBinding {
public:
    void UpdateRecord() override
    {
        // Nothing is written unless edited() started a change. When the field has gone, the
        // pending mark is dropped so that a later focus-out does not try again.
        if (!pending_)
            return;
        const TDbField *f = Field();
        if (!f) {
            pending_ = false;
            return;
        }
        // The text is parsed by the field's type before write converts it again; a text that does
        // not parse throws out of here with pending_ still set.
        write(fieldvalues::FromText(f->Info(), text()));
    }

protected:
    using TFieldBinding::TFieldBinding;
    virtual QString text() const = 0;

    // The user changed the text.
    void edited()
    {
        // Only the first change of a typing session starts the edit: pending_ stays set until the
        // text is written or a refill drops it, and changes made while filling belong to the
        // binding.
        if (filling_ || pending_)
            return;
        try {
            // beginChange returns false for a read-only binding after refilling the control, so
            // pending_ stays false and nothing is written later.
            pending_ = beginChange();
        } catch (const std::exception &) {
            HandleException();
        }
    }
    // Typing ended: an invalid text stays in the control for the user to mend.
    void finished()
    {
        // Errors are shown, but pending_ remains, so the next focus-out or Return tries the text
        // again.
        try {
            UpdateRecord();
        } catch (const std::exception &) {
            HandleException();
        }
    }
    void dropPending() override { pending_ = false; }

private:
    bool pending_ = false;
};

class TLineEditBinding : public TTextBinding {
public:
    TLineEditBinding(QLineEdit *edit, TDataSource *source, const QString &field)
        : TTextBinding(edit, source, field), edit_(edit)
    {
        // The .ui's readOnly flag is read before start(), because from then on showEditable
        // overwrites the control's flag.
        SetReadOnly(edit->isReadOnly());
        // textEdited, unlike textChanged, fires only for the user's changes, so setText in
        // showValue does not start an edit.
        connect(edit, &QLineEdit::textEdited, this, &TLineEditBinding::edited);
        connect(edit, &QLineEdit::editingFinished, this, &TLineEditBinding::finished);
        start();
    }

protected:
    QString text() const override { return edit_->text(); }
    void showValue() override { edit_->setText(shownText(Field())); }
    void showEditable(bool editable) override { edit_->setReadOnly(!editable); }

private:
    QLineEdit *edit_;
};

// A memo writes when it loses the focus.
class TMemoBinding : public TTextBinding {
public:
    TMemoBinding(QPlainTextEdit *memo, TDataSource *source, const QString &field)
        : TTextBinding(memo, source, field), memo_(memo)
    {
        SetReadOnly(memo->isReadOnly());
        // textChanged also fires for setPlainText, so edited() tells the binding's own refills
        // apart by filling_.
        connect(memo, &QPlainTextEdit::textChanged, this, &TMemoBinding::edited);
        // QPlainTextEdit has no editingFinished, so focus-out is caught by this filter, which
        // never consumes the event.
        memo->installEventFilter(this);
        start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == memo_ && event->type() == QEvent::FocusOut)
            finished();
        return false;
    }
    QString text() const override { return memo_->toPlainText(); }
    void showValue() override
    {
        const QString t = shownText(Field());
        if (t != memo_->toPlainText()) // keeps the cursor and scroll position otherwise
            memo_->setPlainText(t);
    }
    void showEditable(bool editable) override { memo_->setReadOnly(!editable); }

private:
    QPlainTextEdit *memo_;
};

// A combo box of texts; an editable one is typed into like a line edit.
class TComboBinding : public TTextBinding {
public:
    TComboBinding(QComboBox *combo, TDataSource *source, const QString &field)
        : TTextBinding(combo, source, field), combo_(combo)
    {
        // Only an editable combo box has a line edit; a non-editable one changes only through
        // activated.
        if (QLineEdit *e = combo->lineEdit()) {
            connect(e, &QLineEdit::textEdited, this, &TComboBinding::edited);
            connect(e, &QLineEdit::editingFinished, this, &TComboBinding::finished);
        }
        // Typed text is written to the field, never added to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // activated fires for the user's picks: an editable combo writes its current text, a
        // non-editable one writes the picked item's text.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            writeShowingErrors(combo_->isEditable() ? combo_->currentText() : combo_->itemText(index));
        });
        start();
    }

protected:
    QString text() const override { return combo_->currentText(); }
    void showValue() override
    {
        const QString t = shownText(Field());
        // findText gives -1 for a text no item has, which clears the selection; an editable combo
        // then still shows the text itself.
        combo_->setCurrentIndex(combo_->findText(t));
        if (combo_->isEditable())
            combo_->setEditText(t);
    }
    void showEditable(bool editable) override
    {
        if (QLineEdit *e = combo_->lineEdit())
            e->setReadOnly(!editable);
    }

private:
    QComboBox *combo_;
};

class TLookupBinding : public TFieldBinding {
public:
    TLookupBinding(QComboBox *combo, TDataSource *source, const QString &field, TDataSource *list,
                   const QString &keyField, const QString &listField)
        : TFieldBinding(combo, source, field), combo_(combo), list_(list), keyField_(keyField), listField_(listField)
    {
        // The bound source was already checked by TFieldBinding; this one checks the list source.
        if (!list)
            throw std::invalid_argument("Lookup combo box " + combo->objectName().toStdString() +
                                        " has no list data source");
        // Any change to the list's rows rebuilds the items and selects the field's key again.
        connect(list, &TDataSource::rowsChanged, this, &TLookupBinding::refill);
        // Each item's data holds its key, so a pick writes the key, not the text shown.
        connect(combo, &QComboBox::activated, this, [this](int index) { writeShowingErrors(combo_->itemData(index)); });
        fill();
        start();
    }

protected:
    void showValue() override
    {
        const QVariant v = value();
        int index = -1;
        // A NULL field selects nothing; otherwise the first item whose key is the same wins, e.g.
        // key 7 among keys 3, 7, 9 gives index 1.
        for (int i = 0; !v.isNull() && i < combo_->count() && index < 0; ++i)
            if (fieldvalues::Same(combo_->itemData(i), v))
                index = i;
        combo_->setCurrentIndex(index);
    }

private:
    void fill()
    {
        combo_->clear();
        TDbDataSet *ds = list_ ? list_->DataSet() : nullptr;
        if (!ds || !ds->Active())
            return;
        // A list dataset without either field leaves the combo empty rather than failing.
        const int key = ds->FieldIndex(keyField_), shown = ds->FieldIndex(listField_);
        if (key < 0 || shown < 0)
            return;
        // Items follow the dataset's row order: row (FIELD_KEY 7, NAME "North") gives item "North"
        // with data 7.
        for (int r = 0; r < ds->RowCount(); ++r)
            combo_->addItem(ds->Value(r, shown).toString(), ds->Value(r, key));
    }
    void refill()
    {
        // filling_ is set around the rebuild, as in dataChange, so the combo's signals from clear
        // and setCurrentIndex count as the binding's own.
        filling_ = true;
        fill();
        showValue();
        filling_ = false;
    }

    QComboBox *combo_;
    QPointer<TDataSource> list_;
    QString keyField_, listField_;
};

class TCheckBinding : public TFieldBinding {
public:
    TCheckBinding(QCheckBox *box, TDataSource *source, const QString &field, TCheckValues values)
        : TFieldBinding(box, source, field), box_(box), values_(std::move(values))
    {
        // clicked fires only on the user's clicks, not on setChecked in showValue, so this needs
        // no filling_ check.
        connect(box, &QCheckBox::clicked, this,
                [this](bool on) { writeShowingErrors(on ? values_.checked : values_.unchecked); });
        start();
    }

protected:
    void showValue() override
    {
        const TDbField *f = Field();
        bool on = false;
        // NULL and no field leave the box unchecked. Otherwise the checked value is compared in
        // the field's type, e.g. "1" against integer 1; when it does not convert, the raw text is
        // compared.
        if (f && !f->IsNull()) {
            try {
                on = fieldvalues::Same(f->AsVariant(), fieldvalues::FromText(f->Info(), values_.checked));
            } catch (const EConvertError &) {
                on = fieldvalues::Same(f->AsVariant(), values_.checked);
            }
        }
        box_->setChecked(on);
    }

private:
    QCheckBox *box_;
    TCheckValues values_;
};

class TRadioBinding : public TFieldBinding {
public:
    TRadioBinding(QButtonGroup *group, TDataSource *source, const QString &field, const QStringList &values)
        : TFieldBinding(group, source, field), group_(group)
    {
        const QList<QAbstractButton *> buttons = group->buttons();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            // A button's value is values[i] when given; past the list it is its dataValue
            // property, and without one its text with the mnemonic '&' removed, e.g. "&Yes" stores
            // "Yes".
            QString v = i < values.size() ? values[i] : buttons[i]->property("dataValue").toString();
            if (i >= values.size() && !buttons[i]->property("dataValue").isValid())
                v = buttons[i]->text().remove(QLatin1Char('&'));
            values_.append(v);
        }
        connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
            // A button's position in the group is its index into values_; a button added to the
            // group after construction has no value and writes nothing.
            const qsizetype i = group_->buttons().indexOf(b);
            if (i >= 0 && i < values_.size())
                writeShowingErrors(values_[i]);
        });
        start();
    }

protected:
    void showValue() override
    {
        const TDbField *f = Field();
        const QList<QAbstractButton *> buttons = group_->buttons();
        QAbstractButton *on = nullptr;
        // The first button whose value matches wins; each value is compared in the field's type
        // when it converts, and as text when it does not.
        for (qsizetype i = 0; f && !f->IsNull() && !on && i < buttons.size() && i < values_.size(); ++i) {
            QVariant v = values_[i];
            try {
                v = fieldvalues::FromText(f->Info(), values_[i]);
            } catch (const EConvertError &) {
            }
            if (fieldvalues::Same(f->AsVariant(), v))
                on = buttons[i];
        }
        // An exclusive group cannot show no button at all.
        const bool exclusive = group_->exclusive();
        // Exclusivity is off only while the buttons are set and is restored right after, so the
        // user's clicks stay exclusive.
        group_->setExclusive(false);
        for (QAbstractButton *b : buttons)
            b->setChecked(b == on);
        group_->setExclusive(exclusive);
    }

private:
    QButtonGroup *group_;
    QStringList values_;
};

template <class Spin, class Value> class TSpinBinding : public TFieldBinding {
public:
    TSpinBinding(Spin *spin, TDataSource *source, const QString &field)
        : TFieldBinding(spin, source, field), spin_(spin)
    {
        SetReadOnly(spin->isReadOnly());
        // With keyboard tracking off, valueChanged fires on steps and when typing ends, not on
        // each typed digit, so a typed number is written once.
        spin->setKeyboardTracking(false);
        connect(spin, &Spin::valueChanged, this, [this](Value v) {
            // setValue in showValue also emits valueChanged; filling_ keeps it from being written
            // back.
            if (!filling_)
                writeShowingErrors(v);
        });
        start();
    }

protected:
    void showValue() override
    {
        const QVariant v = value();
        // NULL shows as 0 clamped into the range, e.g. 1 for a range of 1 to 10, and the text is
        // then cleared below.
        spin_->setValue(v.isNull() ? qBound(spin_->minimum(), Value(0), spin_->maximum()) : v.value<Value>());
        // The spin box must not take the cleared text for the user's: it would refuse to
        // step from it and write on leaving.
        if (v.isNull())
            if (auto *edit = spin_->template findChild<QLineEdit *>()) {
                const QSignalBlocker quiet(edit);
                edit->clear();
            }
    }
    void showEditable(bool editable) override { spin_->setReadOnly(!editable); }

private:
    Spin *spin_;
};

class TLabelBinding : public TFieldBinding {
public:
    TLabelBinding(QLabel *label, TDataSource *source, const QString &field)
        : TFieldBinding(label, source, field), label_(label)
    {
        // Set before start(), so the first refreshEditable already sees the binding as read-only.
        SetReadOnly(true);
        start();
    }

protected:
    void showValue() override { label_->setText(shownText(Field())); }

private:
    QLabel *label_;
};

} // namespace

TFieldBinding *Bind(QLineEdit *edit, TDataSource *source, const QString &fieldName)
{
    // Each Bind allocates a binding parented to its control (a radio group's binding to the
    // QButtonGroup), so the Qt object tree deletes it with the control.
    return new TLineEditBinding(edit, source, fieldName);
}

TFieldBinding *Bind(QPlainTextEdit *memo, TDataSource *source, const QString &fieldName)
{
    return new TMemoBinding(memo, source, fieldName);
}

TFieldBinding *Bind(QComboBox *combo, TDataSource *source, const QString &fieldName)
{
    return new TComboBinding(combo, source, fieldName);
}

TFieldBinding *BindLookup(QComboBox *combo, TDataSource *source, const QString &fieldName, TDataSource *listSource,
                          const QString &keyField, const QString &listField)
{
    return new TLookupBinding(combo, source, fieldName, listSource, keyField, listField);
}

TFieldBinding *Bind(QCheckBox *box, TDataSource *source, const QString &fieldName, const TCheckValues &values)
{
    return new TCheckBinding(box, source, fieldName, values);
}

TFieldBinding *Bind(QButtonGroup *group, TDataSource *source, const QString &fieldName, const QStringList &values)
{
    return new TRadioBinding(group, source, fieldName, values);
}

TFieldBinding *Bind(QSpinBox *spin, TDataSource *source, const QString &fieldName)
{
    // QSpinBox is bound with int and QDoubleSpinBox with double, the types their valueChanged
    // signals carry.
    return new TSpinBinding<QSpinBox, int>(spin, source, fieldName);
}

TFieldBinding *Bind(QDoubleSpinBox *spin, TDataSource *source, const QString &fieldName)
{
    return new TSpinBinding<QDoubleSpinBox, double>(spin, source, fieldName);
}

TFieldBinding *Bind(QLabel *label, TDataSource *source, const QString &fieldName)
{
    return new TLabelBinding(label, source, fieldName);
}
