/*
 * The property grid. SetRows builds one editor per row with makeEditor, or keeps the existing ones
 * when captions, types and choices match. It then loads the values with the editors' signals
 * blocked and `filling_` set, so only the user's edits emit valueEdited(row, value). The value's
 * QVariant type depends on the row type: a string, double, int, bool, choice index, QColor, font
 * family or invalid for an action. watchWheel and eventFilter send the wheel over an editor
 * without focus to the list's scroll bar instead.
 */
#include "ReportPropertyGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

namespace {

// An uppercase "#RRGGBB", or "нет" for an invalid colour.
QString colorText(const QColor &c)
{
    return c.isValid() ? c.name().toUpper() : QString("нет");
}

void showColor(QPushButton *button, const QColor &c)
{
    button->setText(colorText(c));
    // A 14×14 swatch, transparent when there is no colour.
    QPixmap swatch(14, 14);
    swatch.fill(c.isValid() ? c : QColor(Qt::transparent));
    button->setIcon(QIcon(swatch));
    // The colour is kept as a dynamic property so that the click handler opens the colour dialog
    // at the current colour.
    button->setProperty("color", c);
}

} // namespace

TReportPropertyGrid::TReportPropertyGrid(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({"Свойство", "Значение"});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
}

int TReportPropertyGrid::RowOf(const QString &caption) const
{
    // The first row with that caption, or -1 when there is none.
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].caption == caption)
            return i;
    return -1;
}

QWidget *TReportPropertyGrid::Editor(int row) const
{
    // Null for a row outside the list.
    return row >= 0 && row < topLevelItemCount() ? itemWidget(topLevelItem(row), 1) : nullptr;
}

void TReportPropertyGrid::SetRows(const QList<TPropertyRow> &rows)
{
    // The QSignalBlocker below silences only an editor's own signals. `filling_` also mutes
    // signals from inner widgets, such as an editable combo box's line edit.
    filling_ = true;
    // The same rows again (another object of the same kind): the editors stay and show the
    // new values, so that the one being used keeps the focus.
    bool same = rows.size() == rows_.size();
    // Only caption, type and choices are compared, so rows that differ only in range, decimals or
    // hint reuse the old editors.
    for (int i = 0; same && i < rows.size(); ++i)
        same =
            rows[i].caption == rows_[i].caption && rows[i].type == rows_[i].type && rows[i].choices == rows_[i].choices;
    if (!same) {
        // clear() deletes the items together with the editor widgets set on them.
        clear();
        rows_ = rows;
        for (int i = 0; i < rows.size(); ++i) {
            auto *item = new QTreeWidgetItem(this, {rows[i].caption});
            item->setToolTip(0, rows[i].hint.isEmpty() ? rows[i].caption : rows[i].hint);
            QWidget *editor = makeEditor(i, rows[i]);
            watchWheel(editor);
            setItemWidget(item, 1, editor);
        }
    }
    // Stored in both cases, so that rows_ holds the current values and hints.
    rows_ = rows;
    for (int i = 0; i < rows.size(); ++i) {
        QWidget *editor = Editor(i);
        const QVariant &v = rows[i].value;
        const QSignalBlocker block(editor);
        switch (rows[i].type) {
        case TPropertyType::Text:
            static_cast<QLineEdit *>(editor)->setText(v.toString());
            break;
        case TPropertyType::Number:
            // For an invalid value the spin box goes to its minimum and shows the special text "
            // ", which Qt displays at the minimum. It therefore looks empty until a value is set.
            static_cast<QDoubleSpinBox *>(editor)->setValue(v.isValid() ? v.toDouble() : rows[i].minimum);
            static_cast<QDoubleSpinBox *>(editor)->setSpecialValueText(v.isValid() ? QString() : QString(" "));
            break;
        case TPropertyType::Integer:
            static_cast<QSpinBox *>(editor)->setValue(v.isValid() ? v.toInt() : int(rows[i].minimum));
            static_cast<QSpinBox *>(editor)->setSpecialValueText(v.isValid() ? QString() : QString(" "));
            break;
        case TPropertyType::Bool:
            // An invalid value, where the objects differ, shows as partially checked.
            static_cast<QCheckBox *>(editor)->setCheckState(!v.isValid() ? Qt::PartiallyChecked
                                                            : v.toBool() ? Qt::Checked
                                                                         : Qt::Unchecked);
            break;
        case TPropertyType::Choice:
            // Index -1 leaves the combo box with nothing selected.
            static_cast<QComboBox *>(editor)->setCurrentIndex(v.isValid() ? v.toInt() : -1);
            break;
        case TPropertyType::EditChoice:
            static_cast<QComboBox *>(editor)->setCurrentText(v.toString());
            break;
        case TPropertyType::Color:
            showColor(static_cast<QPushButton *>(editor), v.value<QColor>());
            break;
        case TPropertyType::Action:
            // An action row shows its value only as the button's tooltip.
            editor->setToolTip(v.toString());
            break;
        case TPropertyType::FontFamily:
            if (v.isValid())
                static_cast<QFontComboBox *>(editor)->setCurrentFont(QFont(v.toString()));
            else
                static_cast<QFontComboBox *>(editor)->setCurrentIndex(-1);
            break;
        }
    }
    filling_ = false;
}

void TReportPropertyGrid::watchWheel(QWidget *editor)
{
    // The wheel alone never gives an editor the focus.
    QList<QWidget *> widgets = editor->findChildren<QWidget *>();
    // The editor and all its children, such as a spin box's line edit, are watched, since the
    // wheel event goes to whichever widget is under the pointer.
    widgets.prepend(editor);
    for (QWidget *w : widgets) {
        // WheelFocus would let the wheel take the focus; StrongFocus keeps click and tab focus
        // only.
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(this);
    }
}

bool TReportPropertyGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const QWidget *focus = QApplication::focusWidget();
        // The editor counts as focused when the focus widget is this widget, lies inside it, or
        // contains it.
        const bool focused = focus && (focus == widget || widget->isAncestorOf(focus) || focus->isAncestorOf(widget));
        if (!focused) {
            // The list scrolls as its own wheel scrolls it.
            const QWheelEvent *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = verticalScrollBar();
            // angleDelta is 120 per wheel notch, so one notch scrolls by wheelScrollLines() single
            // steps, up for a positive delta.
            bar->setValue(bar->value() -
                          wheel->angleDelta().y() * QApplication::wheelScrollLines() * bar->singleStep() / 120);
            // The event is consumed, so the editor's value does not change.
            return true;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

QWidget *TReportPropertyGrid::makeEditor(int row, const TPropertyRow &def)
{
    // Each editor reports through its own row index. Edits made while SetRows loads values are
    // dropped.
    const auto edited = [this, row](const QVariant &value) {
        if (!filling_)
            emit valueEdited(row, value);
    };
    switch (def.type) {
    case TPropertyType::Text: {
        auto *e = new QLineEdit;
        connect(e, &QLineEdit::editingFinished, this, [e, edited] {
            // isModified is set only by typing. Resetting it means a focus loss after Enter does
            // not report the same text twice, and finishing without a change reports nothing.
            if (e->isModified()) {
                e->setModified(false);
                edited(e->text());
            }
        });
        return e;
    }
    case TPropertyType::Number: {
        auto *e = new QDoubleSpinBox;
        e->setRange(def.minimum, def.maximum);
        e->setDecimals(def.decimals);
        // With decimals the arrows step by 0.5, otherwise by 1.
        e->setSingleStep(def.decimals > 0 ? 0.5 : 1);
        // Without keyboard tracking, typed digits are reported only on Enter or focus loss, not at
        // each keystroke.
        e->setKeyboardTracking(false);
        connect(e, &QDoubleSpinBox::valueChanged, this, [edited](double v) { edited(v); });
        return e;
    }
    case TPropertyType::Integer: {
        auto *e = new QSpinBox;
        e->setRange(int(def.minimum), int(def.maximum));
        e->setKeyboardTracking(false);
        connect(e, &QSpinBox::valueChanged, this, [edited](int v) { edited(v); });
        return e;
    }
    case TPropertyType::Bool: {
        auto *e = new QCheckBox;
        // clicked fires only for the user's click and carries the new state.
        connect(e, &QCheckBox::clicked, this, [edited](bool on) { edited(on); });
        return e;
    }
    case TPropertyType::Choice: {
        auto *e = new QComboBox;
        e->addItems(def.choices);
        // activated fires only for the user's choice and reports the index.
        connect(e, &QComboBox::activated, this, [edited](int index) { edited(index); });
        return e;
    }
    case TPropertyType::EditChoice: {
        auto *e = new QComboBox;
        e->setEditable(true);
        // Typed text never becomes a new item in the list.
        e->setInsertPolicy(QComboBox::NoInsert);
        e->addItems(def.choices);
        connect(e, &QComboBox::textActivated, this, [edited](const QString &text) { edited(text); });
        // Typed text is reported when editing finishes, and only if it changed. A choice picked
        // from the list comes through textActivated instead.
        connect(e->lineEdit(), &QLineEdit::editingFinished, this, [e, edited] {
            if (e->lineEdit()->isModified()) {
                e->lineEdit()->setModified(false);
                edited(e->currentText());
            }
        });
        return e;
    }
    case TPropertyType::Color: {
        auto *e = new QPushButton;
        e->setToolTip("Выбрать цвет; «нет» — без цвета");
        connect(e, &QPushButton::clicked, this, [this, e, edited] {
            const QColor start = e->property("color").value<QColor>();
            // The dialog starts at white when there is no colour. Cancelling returns an invalid
            // colour, so nothing is reported.
            const QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::white), this, "Цвет",
                                                    QColorDialog::DontUseNativeDialog);
            if (c.isValid())
                edited(c);
        });
        // The right-click menu offers "Без цвета", which reports an invalid colour.
        e->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *none = new QAction("Без цвета", e);
        connect(none, &QAction::triggered, this, [edited] { edited(QColor()); });
        e->addAction(none);
        return e;
    }
    case TPropertyType::Action: {
        // Captioned with the first choice; the caption is empty when there are no choices.
        auto *e = new QPushButton(def.choices.value(0));
        connect(e, &QPushButton::clicked, this, [edited] { edited(QVariant()); });
        return e;
    }
    case TPropertyType::FontFamily: {
        auto *e = new QFontComboBox;
        // currentFontChanged also fires when the font is changed in code, but during SetRows the
        // signal blocker and `filling_` mute it.
        connect(e, &QFontComboBox::currentFontChanged, this, [edited](const QFont &f) { edited(f.family()); });
        return e;
    }
    }
    // A plain empty widget for any type the switch does not handle.
    return new QWidget;
}
