#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

// A property list: a caption and an editor on each row. The rows are given with their
// values; an invalid value shows the editor empty (the selected objects differ). Every edit
// the user makes is reported as the row's new value. The wheel over an editor that does not
// have the focus scrolls the list; it changes only the value being edited.

enum class TPropertyType {
    Text,   // a line of text (reported when editing is finished)
    Number, // a number with `decimals` decimals between minimum and maximum
    Integer,
    Bool,
    Choice,     // one of `choices`, reported by its index
    EditChoice, // a text that may also be one of `choices`
    Color,      // a QColor; an invalid colour is "none"
    FontFamily,
    Action, // a button captioned choices[0]; a click is reported with an invalid value
};

struct TPropertyRow {
    QString caption;
    TPropertyType type = TPropertyType::Text;
    QStringList choices;
    double minimum = 0;
    double maximum = 10000;
    int decimals = 1;
    QString hint;
    QVariant value;
};

class TReportPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit TReportPropertyGrid(QWidget *parent = nullptr);

    void SetRows(const QList<TPropertyRow> &rows);
    int RowCount() const { return int(rows_.size()); }
    int RowOf(const QString &caption) const;
    QWidget *Editor(int row) const;

signals:
    void valueEdited(int row, const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The editor's wheel goes to the list unless the editor has the focus.
    void watchWheel(QWidget *editor);
    QWidget *makeEditor(int row, const TPropertyRow &def);

    QList<TPropertyRow> rows_;
    bool filling_ = false;
};

// A property of the objects or bands of a template: its row, and how it reads and writes
// the value of one object.
template <class T> struct TPropertyDef {
    TPropertyRow row;
    std::function<bool(const T &)> applies;
    std::function<QVariant(const T &)> get;
    std::function<void(T &, const QVariant &)> set;
};

// A property that applies to the items whose kind is one of `kinds`.
template <class T, class Kind> std::function<bool(const T &)> appliesToKinds(std::initializer_list<Kind> kinds)
{
    const std::vector<Kind> list(kinds);
    return [list](const T &item) { return std::find(list.begin(), list.end(), item.kind) != list.end(); };
}

// The value of a property that all the items share, or an invalid one when they differ (the
// row then shows its editor empty).
template <class T, class Get> QVariant commonValue(const QList<const T *> &items, Get get)
{
    QVariant value;
    for (int i = 0; i < items.size(); ++i) {
        const QVariant v = get(*items[i]);
        if (i == 0)
            value = v;
        else if (v != value)
            return {};
    }
    return value;
}

// The rows of a property panel: the properties that apply to every one of the items, each
// with the value they share (invalid where they differ) and its choices as `choices` gives
// them for the row's own (the markers of lists the panel fills in). `shown` gets the index
// of each row's property. No items, no rows.
template <class T>
QList<TPropertyRow> propertyRows(const QList<TPropertyDef<T>> &defs, const QList<const T *> &items,
                                 const std::function<QStringList(const QStringList &)> &choices, QList<int> &shown)
{
    QList<TPropertyRow> rows;
    shown.clear();
    for (int i = 0; i < defs.size() && !items.isEmpty(); ++i) {
        if (!std::all_of(items.begin(), items.end(), [&](const T *item) { return defs[i].applies(*item); }))
            continue;
        TPropertyRow row = defs[i].row;
        if (choices)
            row.choices = choices(row.choices);
        row.value = commonValue(items, defs[i].get);
        rows.append(row);
        shown.append(i);
    }
    return rows;
}
