/*
 * Helpers shared by the print-form windows: buttons get icons from an image list, child widgets
 * route key presses through their window so a handler can consume them, a dataset is put into
 * insert state for a new bd_smart_print row, and a designed report template is copied into a
 * dataset row through a temporary file. The key preview needs InstallKeyPreview first, and then
 * the window's own event filtering must call PreviewKey.
 */
#include "PrintFormWindows.h"

#include "EReportError.h"
#include "ImageList.h"
#include "TDbDataSet.h"
#include "TReport.h"
#include "datam.h"

#include <QAbstractButton>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

void ShowButtonImages(QWidget *window)
{
    const TImageList &img16 = dm && dm->Img16 ? *dm->Img16 : TImageList::Standard16();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // Buttons without the imageIndex property are left with whatever icon they already have.
        const QVariant index = button->property("imageIndex");
        if (index.isValid())
            button->setIcon(img16.Icon(index.toInt()));
    }
}

void InstallKeyPreview(QWidget *window)
{
    // The list is taken once, so widgets created after this call get no filter.
    for (QWidget *child : window->findChildren<QWidget *>())
        child->installEventFilter(window);
}

bool PreviewKey(QEvent *event, const std::function<void(int &Key, TShiftState Shift)> &handler)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // A key with no virtual-key equivalent (0) is not shown to the handler and goes on as usual.
    int key = VirtualKeyFromQt(keyEvent->key(), keyEvent->modifiers());
    if (key == 0)
        return false;
    handler(key, ShiftStateFromQt(keyEvent->modifiers()));
    // True makes the filter swallow the event: a handler that sets Key to 0, say for Escape, stops
    // the press, and any other value lets it through.
    return key == 0;
}

void InsertPrintFormRow(TDbDataSet &row, TDbDatabase &db, qint64 key)
{
    row.SetDatabase(&db);
    row.SetSelectSQL({QStringLiteral("select * from BD_SMART_PRINT where field_key=") + QString::number(key)});
    row.SetAutoCommit(true);
    // These options let the dataset write BD_SMART_PRINT rows keyed by field_key without
    // hand-written insert or update SQL.
    TDbAutoUpdateOptions &au = row.AutoUpdateOptions();
    au.UpdateTableName = QStringLiteral("BD_SMART_PRINT");
    au.KeyFields = QStringLiteral("field_key");
    au.AutoReWriteSqls = true;
    au.CanChangeSQLs = true;
    au.AutoParamsToFields = true;
    row.Open();
    row.Insert();
    // The key is set after Insert because the inserted record starts empty.
    row.FieldByName(QStringLiteral("field_key")).SetAsInt64(key);
}

QString ReportTemplateFile()
{
    return temp_path + QStringLiteral("report.tmp");
}

void StoreDesignedTemplate(TReport &report, TDbDataSet &form)
{
    const QString fileName = ReportTemplateFile();
    report.SaveToFile(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    // A row still in insert state, such as one from InsertPrintFormRow, is posted as an insert
    // rather than switched to edit.
    if (form.State() != dsEdit && form.State() != dsInsert)
        form.Edit();
    form.FieldByName(QStringLiteral("report")).SetAsString(QString::fromUtf8(file.readAll()));
    form.Post();
}
