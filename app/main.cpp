#include "main.h"
#include "ui_main.h"

#include "PASSWORD.h"
#include "datam.h"

#include <QCoreApplication>
#include <QShowEvent>

Tfrmmain *frmmain = nullptr;

Tfrmmain::Tfrmmain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::Tfrmmain>())
{
    ui->setupUi(this);
    FormCreate();
}

Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::FormCreate()
{
    temp_path = QCoreApplication::applicationDirPath() + '/';
    app_path = QCoreApplication::applicationDirPath() + '/';
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    // Queued so that the login runs inside the program's event loop: its Cancel must be able
    // to end that loop.
    QMetaObject::invokeMethod(this, &Tfrmmain::FormShow, Qt::QueuedConnection);
}

void Tfrmmain::FormShow()
{
    if (PasswordDlg)
        PasswordDlg->exec();
}
