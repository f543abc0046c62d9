/*
 * Shows the program's message boxes, questions, text prompts and file dialogs with Qt widgets,
 * each parented to the active modal widget or window and run modally. Results use the platform's
 * mr values: Ask maps each requested result to a standard or custom button, then maps the pressed
 * button back to its result. File dialogs take platform-style options, which QtFilter and
 * startPath convert. PrepareFileDialog then fixes their size and layout, and they return nullopt
 * when cancelled.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace {

QWidget *owner()
{
    // An open modal dialog comes first, so that a message shown from within it stays above it.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    // mtCustom and any other value get no icon.
    return QMessageBox::NoIcon;
}

QString standardCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QApplication::translate("TQtDialogs", "Warning");
    case mtError:
        return QApplication::translate("TQtDialogs", "Error");
    case mtInformation:
        return QApplication::translate("TQtDialogs", "Information");
    case mtConfirmation:
        return QApplication::translate("TQtDialogs", "Confirm");
    case mtCustom:
        break;
    }
    // mtCustom falls back to the application's display name.
    return QApplication::applicationDisplayName();
}

QMessageBox::StandardButton standardButton(int result)
{
    switch (result) {
    case mrOk:
        return QMessageBox::Ok;
    case mrCancel:
        return QMessageBox::Cancel;
    case mrAbort:
        return QMessageBox::Abort;
    case mrRetry:
        return QMessageBox::Retry;
    case mrIgnore:
        return QMessageBox::Ignore;
    case mrYes:
        return QMessageBox::Yes;
    case mrNo:
        return QMessageBox::No;
    case mrAll:
        return QMessageBox::YesToAll; // stands in for "All"; captioned below
    case mrNoToAll:
        return QMessageBox::NoToAll;
    case mrYesToAll:
        return QMessageBox::YesToAll;
    case mrClose:
        return QMessageBox::Close;
    default:
        // Results without a standard button get a plain button with a caption, and Ask handles
        // mrAll the same way.
        return QMessageBox::NoButton;
    }
}

QString buttonCaption(int result)
{
    switch (result) {
    case mrAll:
        return QApplication::translate("TQtDialogs", "&All");
    default:
        // Only mrAll has a caption of its own here; other nonstandard results get an empty caption
        // unless question.captions supplies one.
        return {};
    }
}

QString withDefaultExt(QString path, const QString &defaultExt)
{
    QString ext = defaultExt;
    if (ext.startsWith(QLatin1String("*.")))
        ext.remove(0, 2);
    else if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // The extension is added only when the chosen name has none: with "*.xls", "report" becomes
    // "report.xls" and "report.txt" stays as it is; an empty path or extension leaves the path
    // unchanged.
    if (!path.isEmpty() && !ext.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + ext;
    return path;
}

QString startPath(const TFileDialogOptions &o)
{
    QString name = o.fileName;
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        name.clear(); // a pattern belongs to the filter, not to the name box
    if (o.folder.isEmpty())
        return name;
    // The folder and the name are joined with '/'; either may be empty.
    return name.isEmpty() ? o.folder : o.folder + QLatin1Char('/') + name;
}

} // namespace

QString TQtDialogs::QtFilter(const QString &filter)
{
    if (filter.isEmpty())
        return {};
    // The platform filter alternates names and patterns: "Text|*.txt;*.csv|All|*.*" gives "Text
    // (*.txt *.csv);;All (*.*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    // With an odd count, the last part has no pattern and is passed through as an entry of its
    // own.
    if (parts.size() % 2 == 1) // a lone name without a pattern
        out << parts.last();
    return out.join(QLatin1String(";;"));
}

void TQtDialogs::ShowMessage(TMsgDlgType type, const QString &caption, const QString &text)
{
    QMessageBox box(iconOf(type), caption.isEmpty() ? standardCaption(type) : caption, text, QMessageBox::Ok, owner());
    // Plain text, so that '<' and '&' in messages are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int TQtDialogs::Ask(const TQuestion &question)
{
    QMessageBox box(iconOf(question.type),
                    question.caption.isEmpty() ? standardCaption(question.type) : question.caption, question.text,
                    QMessageBox::NoButton, owner());
    box.setTextFormat(Qt::PlainText);
    // An empty button list means a single OK.
    const std::vector<int> results = question.buttons.empty() ? std::vector<int>{mrOk} : question.buttons;
    std::map<QAbstractButton *, int> resultOf;
    QAbstractButton *cancelButton = nullptr;
    for (int result : results) {
        QPushButton *button = nullptr;
        const QMessageBox::StandardButton standard = standardButton(result);
        // mrAll shares YesToAll with mrYesToAll, so it always gets a custom button that keeps the
        // two apart.
        if (standard != QMessageBox::NoButton && result != mrAll)
            button = box.addButton(standard);
        else
            button = box.addButton(buttonCaption(result), QMessageBox::AcceptRole);
        const auto custom = question.captions.find(result);
        // A caption from question.captions replaces the standard or generated text.
        if (custom != question.captions.end())
            button->setText(custom->second);
        // resultOf maps each button back to its result once the box closes.
        resultOf[button] = result;
        // The default is defaultButton, or the first button when it is mrNone; if defaultButton is
        // not among the buttons, no default is set here.
        if (result == (question.defaultButton == mrNone ? results.front() : question.defaultButton))
            box.setDefaultButton(button);
        if (result == mrCancel)
            cancelButton = button;
    }
    if (cancelButton)
        box.setEscapeButton(cancelButton);
    box.exec();
    const auto pressed = resultOf.find(box.clickedButton());
    // A null or unknown clicked button gives mrCancel.
    return pressed == resultOf.end() ? int(mrCancel) : pressed->second;
}

std::optional<QString> TQtDialogs::InputQuery(const QString &caption, const QString &prompt, const QString &value,
                                              int maxLength)
{
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    // Wide enough for its caption ("Фильтр по " and a column's title) beside the title bar's
    // icon and buttons: the dialog's layout sizes it by its controls, so the edit is given
    // that width.
    const int needed = dialog.fontMetrics().horizontalAdvance(caption) + TitleBarReserve;
    dialog.setLabelText(prompt);
    if (QLabel *label = dialog.findChild<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(value);
    if (QLineEdit *edit = dialog.findChild<QLineEdit *>()) {
        // A zero or negative maxLength leaves the edit's default limit.
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        // The layout's side margins are taken off so that the whole dialog, not the edit alone,
        // reaches the needed width; the edit never gets narrower than it was.
        edit->setMinimumWidth(std::max(edit->minimumWidth(), needed - margins.left() - margins.right()));
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Qt's own names of file types that its Russian texts lack: listed here so that they are
// translated with the platform's texts.
[[maybe_unused]] const struct {
    // source is the text to translate and comment is its disambiguation, both under the context
    // given to QT_TRANSLATE_NOOP3; the array only marks the strings for extraction.
    const char *source;
    const char *comment;
} fileTypeNames[] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Shortcut", "Mac OS X Finder"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Unknown", ""),
};

void TQtDialogs::PrepareFileDialog(QFileDialog &dialog)
{
    // Qt's own file dialog, the same on every machine: the side bar is made as wide as its
    // widest place needs, so that no name there is cut.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Room for the file list's four columns: sizes, types and dates as wide as they are,
    // names take the rest.
    dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 440));
    // Finds Qt's own file list by its object name; if no such child exists, the columns are left
    // as they are.
    if (auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    auto *sideBar = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    // Without the side bar or the splitter, the layout is kept as it is.
    if (!sideBar || !splitter || splitter->count() < 2)
        return;
    // The widest entry plus both frame edges, a scroll bar's width and a small margin.
    const int needed = sideBar->sizeHintForColumn(0) + 2 * sideBar->frameWidth() +
                       sideBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    const QList<int> sizes = splitter->sizes();
    // Example: with sizes 90 and 500, a dialog 760 wide and needed 150, total is 760 and the sizes
    // become 150 and 610. The list side never gets less than needed.
    const int total = std::max(sizes.value(0) + sizes.value(1), dialog.width());
    // A side bar that is already wide enough is left as it is.
    if (sizes.value(0) < needed)
        splitter->setSizes({needed, std::max(total - needed, needed)});
}

namespace {

std::optional<QString> runFileDialog(QFileDialog &dialog)
{
    TQtDialogs::PrepareFileDialog(dialog);
    // Cancelling or an empty selection gives nullopt; only the first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> TQtDialogs::OpenFileName(const TFileDialogOptions &options)
{
    QFileDialog dialog(owner(), options.caption, startPath(options), QtFilter(options.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile lets only one existing file be picked.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

std::optional<QString> TQtDialogs::SaveFileName(const TFileDialogOptions &options)
{
    // Replacing an existing file is the caller's decision, as with the platform's dialog
    // without its overwrite prompt.
    QFileDialog dialog(owner(), options.caption, startPath(options), QtFilter(options.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The default extension is added after the dialog closes, so the caller gets the full name.
    const std::optional<QString> path = runFileDialog(dialog);
    if (!path)
        return std::nullopt;
    return withDefaultExt(*path, options.defaultExt);
}

void TQtDialogs::ShowError(const QString &text)
{
    // Unlike ShowMessage, the caption is always the application's display name.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
