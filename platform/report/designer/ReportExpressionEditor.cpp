/*
 * A dialog for editing an object's text, with a tree of dataset fields on one tab and a tree of
 * snippets on the other. The snippet tree holds variables, totals, functions and, optionally, the
 * values of dialog controls. Every insertion goes through Insert, which puts the text in at the
 * cursor and leaves the cursor at the text's "|" marker. Snippet items show their text without the
 * marker and keep the marked text in Qt::UserRole. SetDataBands stores the bands that total
 * snippets and dropped fields use to name a band, and renames the COUNT snippet.
 */
#include "ReportExpressionEditor.h"
#include "ui_ReportExpressionEditor.h"

#include "ReportDialog.h"

#include <QRegularExpression>

namespace {

// One entry of the snippet tree: its UTF-8 text and the tooltip shown for it.
struct TSnippet {
    const char *text; // put into the text; "|" marks the cursor
    const char *hint;
};

struct TSnippetGroup {
    const char *caption;
    std::vector<TSnippet> items;
};

// Built once; the constructor turns each group into an expanded top-level item.
const std::vector<TSnippetGroup> &snippets()
{
    static const std::vector<TSnippetGroup> groups = {
        {"Переменные",
         {{"[Page#]", "Номер страницы"},
          {"[TotalPages#]", "Число страниц отчёта"},
          {"[Line#]", "Номер строки данных"},
          {"[Date]", "Сегодняшняя дата"},
          {"[Time]", "Текущее время"},
          {"[Now]", "Дата и время"}}},
        {"Итоги",
         {{"[SUM(|)]", "Сумма по набору данных бэнда"},
          {"[COUNT(|)]", "Число строк"},
          {"[AVG(|)]", "Среднее"},
          {"[MIN(|)]", "Наименьшее"},
          {"[MAX(|)]", "Наибольшее"}}},
        {"Функции",
         {{"[IIF(|, , )]", "Если условие, то первое значение, иначе второе"},
          {"[UpperCase(|)]", "Прописными буквами"},
          {"[LowerCase(|)]", "Строчными буквами"},
          {"[Trim(|)]", "Без пробелов по краям"},
          {"[Copy(|, 1, 10)]", "Часть строки: с позиции, длина"},
          {"[Length(|)]", "Длина строки"},
          {"[Pos(|, )]", "Позиция подстроки"},
          {"[FormatFloat('# ##0.00', |)]", "Число по образцу"},
          {"[FormatDateTime('dd.MM.yyyy', |)]", "Дата по образцу"}}},
    };
    return groups;
}

} // namespace

TReportExpressionEditor::TReportExpressionEditor(const QList<TReportDataSet *> &dataSets, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportExpressionEditor>())
{
    ui->setupUi(this);
    // The splitter divides its space between its two parts in a 3:2 ratio.
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 2);
    ui->treeFields->Fill(dataSets);
    for (const auto &group : snippets()) {
        // Group items carry no UserRole data, so double-clicking a group inserts nothing, because
        // Insert returns on empty text.
        auto *top = new QTreeWidgetItem(ui->treeFunctions, {QString::fromUtf8(group.caption)});
        for (const auto &s : group.items) {
            const QString text = QString::fromUtf8(s.text);
            // The display drops the marker ("[SUM(|)]" shows as "[SUM()]"), while the UserRole
            // data keeps it for Insert.
            auto *item = new QTreeWidgetItem(top, {QString(text).remove('|')});
            item->setData(0, Qt::UserRole, text);
            item->setToolTip(0, QString::fromUtf8(s.hint));
        }
        top->setExpanded(true);
    }
    ui->edtText->setFocus();
}

TReportExpressionEditor::~TReportExpressionEditor() = default;

void TReportExpressionEditor::SetText(const QString &text)
{
    ui->edtText->setPlainText(text);
    ui->edtText->moveCursor(QTextCursor::End);
}

QString TReportExpressionEditor::Text() const
{
    return ui->edtText->toPlainText();
}

void TReportExpressionEditor::Insert(const QString &snippet)
{
    if (snippet.isEmpty())
        return;
    // The marker's offset inside the snippet, for example 5 for "[SUM(|)]"; the result is -1 when
    // there is no marker.
    const int mark = int(snippet.indexOf('|'));
    QTextCursor cursor = ui->edtText->textCursor();
    // insertText replaces any selection, so the inserted text starts at the selection's start and
    // the marker offset counts from there.
    const int start = cursor.selectionStart();
    cursor.insertText(QString(snippet).remove('|'));
    // With start at 10, "[SUM(|)]" leaves the cursor at 15, between the parentheses. Without a
    // marker the cursor stays after the inserted text.
    if (mark >= 0)
        cursor.setPosition(start + mark);
    ui->edtText->setTextCursor(cursor);
    ui->edtText->setFocus();
}

void TReportExpressionEditor::AddDialogControls(const std::vector<TDialogPage> &dialogs)
{
    // The group is created only when the first value property turns up, so controls without value
    // properties add no empty group.
    QTreeWidgetItem *top = nullptr;
    for (const TDialogPage &page : dialogs)
        for (const TDialogControl &c : page.controls)
            for (const QString &property : dialogControlValueProperties(c.kind)) {
                if (!top) {
                    top = new QTreeWidgetItem(ui->treeFunctions, {QString("Элементы диалогов")});
                    top->setExpanded(true);
                }
                // For example "[Edit1.Text]", used both as the display text and as the inserted
                // text.
                const QString text = QString("[%1.%2]").arg(c.name, property);
                auto *item = new QTreeWidgetItem(top, {text});
                item->setData(0, Qt::UserRole, text);
                item->setToolTip(0, QString("%1 диалога %2").arg(dialogControlKindCaption(c.kind), page.name));
            }
}

void TReportExpressionEditor::SetDataBands(const std::vector<TDataBand> &bands, const QString &current)
{
    dataBands_ = bands;
    currentBand_ = current;
    // The bands are still stored for totals; only the COUNT snippet is left as it is.
    if (current.isEmpty())
        return;
    // Finds the COUNT snippet by its displayed text and turns it into "[COUNT(DataBand1)]", with
    // no marker. After that the text no longer matches "[COUNT()]", so a later call leaves it as
    // it is.
    for (auto *item : ui->treeFunctions->findItems("[COUNT()]", Qt::MatchExactly | Qt::MatchRecursive)) {
        const QString text = QString("[COUNT(%1)]").arg(current);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, text);
    }
}

void TReportExpressionEditor::treeFieldsItemDoubleClicked(QTreeWidgetItem *item)
{
    // Empty for a dataset's item; Insert then adds nothing.
    QString expression = TReportFieldTree::Expression(item);
    // Inside an expression's brackets (a function's argument) the field goes in without its own.
    const QString before = ui->edtText->toPlainText().left(ui->edtText->textCursor().selectionStart());
    // The cursor sits inside an expression when the last '[' before it comes after the last ']'.
    // For example, with "[SUM(" before the cursor, a field expression `[Orders."Total"]` is
    // inserted as `Orders."Total"`.
    if (before.lastIndexOf('[') > before.lastIndexOf(']') && expression.startsWith('[') && expression.endsWith(']'))
        expression = expression.mid(1, expression.size() - 2);
    // The first argument of a total just opened: the band printing the field's dataset is
    // named after it (the object's own band when it prints it).
    static const QRegularExpression total("(SUM|AVG|MIN|MAX)\\(\\s*$", QRegularExpression::CaseInsensitiveOption);
    const QString after = ui->edtText->toPlainText().mid(ui->edtText->textCursor().selectionEnd());
    // Applies only when a ')' follows the cursor, as it does right after one of the total snippets
    // is inserted.
    if (total.match(before).hasMatch() && after.startsWith(')')) {
        // The dataset is the part before the first '.', with any '[' left from an expression that
        // kept its brackets removed. For example, `Orders."Total"` gives "Orders".
        const QString dataSet = expression.section('.', 0, 0).remove('[');
        QString band;
        for (const TDataBand &b : dataBands_)
            if (b.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0 && (band.isEmpty() || b.name == currentBand_))
                band = b.name;
        if (!band.isEmpty())
            expression += ", " + band;
    }
    Insert(expression);
}

void TReportExpressionEditor::treeFunctionsItemDoubleClicked(QTreeWidgetItem *item)
{
    // The item is null when btnInsertClick runs with nothing selected in the tree.
    if (item)
        Insert(item->data(0, Qt::UserRole).toString());
}

void TReportExpressionEditor::btnInsertClick()
{
    // Inserts the current item of whichever tab is visible, the same way a double click does.
    if (ui->tabsInsert->currentWidget() == ui->tabFields)
        treeFieldsItemDoubleClicked(ui->treeFields->currentItem());
    else
        treeFunctionsItemDoubleClicked(ui->treeFunctions->currentItem());
}
