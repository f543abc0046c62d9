#pragma once

#include "ReportStyle.h"

#include <QDate>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <vector>

// Dialog pages of a report: forms that ask the user for values before the report is
// prepared. Each page is shown as a modal window built from its controls; what the user
// enters is read by the report's expressions by the control's name and a property:
// [Edit1.Text], [CheckBox1.Checked], [ComboBox1.ItemIndex], [DateEdit1.Date].
//
// Geometry is in pixels, relative to the window's client area. A control lying wholly
// inside a group box belongs to that box (its radio buttons make one choice).

enum class TDialogControlKind {
    Label,
    Edit,
    Memo,
    CheckBox,
    RadioButton,
    ComboBox,
    ListBox,
    DateEdit,
    Button,
    GroupBox
};

// What a button does to its dialog: nothing, accept it (the report goes on) or cancel it
// (the report is not prepared).
enum class TDialogButtonResult { None, Ok, Cancel };

struct TDialogControl {
    TDialogControlKind kind = TDialogControlKind::Edit;
    QString name;
    QRect rect;
    TReportFont font = dialogFont();
    // Label, CheckBox, RadioButton, Button, GroupBox: the caption.
    QString caption;
    // Edit, Memo: the text (a memo's lines separated by line feeds).
    QString text;
    // CheckBox, RadioButton.
    bool checked = false;
    // ComboBox, ListBox: fixed items, or the values of a dataset's field (filled when the
    // dialog runs, in the dataset's order), and the selected one (-1: none).
    QStringList items;
    QString dataSet;
    QString field;
    int itemIndex = -1;
    // DateEdit: the date shown first; a null date is today.
    QDate date;
    // Button.
    TDialogButtonResult result = TDialogButtonResult::None;

    // The font controls take unless told otherwise.
    static TReportFont dialogFont();
    bool hasCaption() const;
    bool hasItems() const { return kind == TDialogControlKind::ComboBox || kind == TDialogControlKind::ListBox; }
    bool operator==(const TDialogControl &) const = default;
};

struct TDialogPage {
    QString name;
    QString caption;
    int width = 320; // client area, pixels
    int height = 200;
    std::vector<TDialogControl> controls;

    // The control of that name (compared without regard to case); nullptr when none.
    const TDialogControl *findControl(const QString &name) const;
    bool operator==(const TDialogPage &) const = default;
};

// The value of a control's property as expressions read it; an invalid QVariant when the
// control has no such property (names compared without regard to case):
//   Text      Edit, Memo: the text; ComboBox, ListBox: the selected item ('' for none);
//             DateEdit: the date as dd.MM.yyyy; captioned controls: the caption
//   Caption   Label, CheckBox, RadioButton, Button, GroupBox
//   Checked   CheckBox, RadioButton
//   ItemIndex ComboBox, ListBox (-1: none selected)
//   Count     ComboBox, ListBox: the number of items
//   Date      DateEdit
QVariant dialogControlValue(const TDialogControl &control, const QString &property);
// The properties that give what the user entered in a control of a kind (none for labels,
// buttons and group boxes), as the designer offers them.
QStringList dialogControlValueProperties(TDialogControlKind kind);

// The names used in the template's XML.
QString dialogControlKindName(TDialogControlKind kind);
// The Russian name of a control kind, as the designer shows it.
QString dialogControlKindCaption(TDialogControlKind kind);
QList<TDialogControlKind> dialogControlKinds();
