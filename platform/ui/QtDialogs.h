#pragma once

#include "Dialogs.h"

class QFileDialog;

// The dialogs seam on Qt's standard dialogs (QMessageBox, QInputDialog, QFileDialog), owned
// by the application's active window.
class TQtDialogs : public TDialogs {
public:
    void ShowMessage(TMsgDlgType type, const QString &caption, const QString &text) override;
    int Ask(const TQuestion &question) override;
    std::optional<QString> InputQuery(const QString &caption, const QString &prompt, const QString &value,
                                      int maxLength = 255) override;
    std::optional<QString> OpenFileName(const TFileDialogOptions &options) override;
    std::optional<QString> SaveFileName(const TFileDialogOptions &options) override;
    void ShowError(const QString &text) override;

    // Sets up a file dialog as the open and save dialogs show it: Qt's own, its side bar wide
    // enough for every place it lists.
    static void PrepareFileDialog(QFileDialog &dialog);
    // Room a title bar takes beside its caption: the window's icon and its buttons.
    static constexpr int TitleBarReserve = 140;
    // "Описание|*.a;*.b|Все|*.*" -> "Описание (*.a *.b);;Все (*.*)".
    static QString QtFilter(const QString &filter);
};
