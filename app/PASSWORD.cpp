/*
 * Runs the login dialog that opens the data module's database connection. On show it centres
 * itself, loads the server address and alias from config.ini into the edit boxes and focuses the
 * password box. OKBtnClick builds the connection parameters from the boxes, opens the database and
 * starts both transactions. Any failure closes the connection again and reports it, while success
 * stores the address and alias and accepts the dialog. FormClose drops the ini file and calls
 * TerminateApp unless the result was Accepted, and an event filter on the password box handles
 * Enter.
 */
#include "PASSWORD.h"
#include "ui_PASSWORD.h"

#include "Dialogs.h"
#include "EDbError.h"
#include "IniFile.h"
#include "datam.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <exception>

TPasswordDlg *PasswordDlg = nullptr;

namespace {

// These are the keys of the [connect] section, read in FormShow and written after a successful
// connection. The defaults fill the boxes when the ini holds no value.
const QString iniSection = QStringLiteral("connect");
const QString iniIp = QStringLiteral("dbip");
const QString iniAlias = QStringLiteral("dbalias");
const QString defaultIp = QStringLiteral("127.0.0.1");
const QString defaultAlias = QStringLiteral("veltran");

// The picture on the left: a database drum on a blue ground, drawn here so that the
// program carries no image files.
QPixmap loginPicture()
{
    QPixmap pm(202, 301);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 301);
    ground.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    ground.setColorAt(1, QColor(0x0b, 0x1f, 0x3a));
    p.fillRect(pm.rect(), ground);

    // Three stacked segments of disk height 26, spaced 34 apart from y 92. The lowest segment (i =
    // 2, y = 160) ends with its bottom arc at 160 + 34 + 26 = 220.
    const qreal left = 46, width = 110, disk = 26, top = 92, gap = 34;
    // Painting from bottom to top lets each higher segment cover the top face of the one below it.
    for (int i = 2; i >= 0; --i) {
        const qreal y = top + i * gap;
        QPainterPath drum;
        drum.moveTo(left, y + disk / 2);
        drum.lineTo(left, y + gap + disk / 2);
        // The sweep starts at 180° and turns +180°, running along the lower half of the bottom
        // ellipse from left to right to close the side.
        drum.arcTo(left, y + gap, width, disk, 180, 180);
        drum.lineTo(left + width, y + disk / 2);
        // Sweeping -180° from 0° traces the lower half of the top ellipse back to the left, so the
        // side stops where the top face begins.
        drum.arcTo(left, y, width, disk, 0, -180);
        QLinearGradient side(left, 0, left + width, 0);
        side.setColorAt(0, QColor(0x9c, 0xc8, 0xf0));
        side.setColorAt(1, QColor(0x4a, 0x86, 0xc8));
        p.setPen(QPen(QColor(0x0b, 0x1f, 0x3a), 1.5));
        p.setBrush(side);
        p.drawPath(drum);
        p.setBrush(QColor(0xd6, 0xea, 0xfb));
        // The full ellipse drawn over the path is the segment's lighter top face.
        p.drawEllipse(QRectF(left, y, width, disk));
    }
    return pm;
}

} // namespace

TPasswordDlg::TPasswordDlg(QWidget *parent)
    : QDialog(parent), TerminateApp([] { QCoreApplication::exit(0); }), ui(std::make_unique<Ui::TPasswordDlg>())
{
    // No border icons, above the other windows; set before the controls exist, as changing a
    // window's flags re-parents it with all it holds.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    ui->setupUi(this);
    ui->Image1->setPixmap(loginPicture());
    // The filter lets eventFilter see the password box's key presses before the line edit handles
    // them.
    ui->PASSWORD->installEventFilter(this);
}

TPasswordDlg::~TPasswordDlg() = default;

void TPasswordDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // screen() can return null, hence the check. The available geometry excludes areas such as
    // taskbars.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TPasswordDlg::FormShow()
{
    // A new TIniFile is made on every show and FormClose releases it. OKBtnClick writes through
    // it, so OK must only run between a show and a close.
    config_ini = std::make_unique<TIniFile>(app_path + QStringLiteral("config.ini"));
    ui->EditIp->setEditText(config_ini->ReadString(iniSection, iniIp, defaultIp));
    ui->EditAlias->setEditText(config_ini->ReadString(iniSection, iniAlias, defaultAlias));
    FormShow2();
}

void TPasswordDlg::FormShow2()
{
    // isVisibleTo asks whether the box would be visible once the dialog is, so a hidden password
    // box is never given the focus.
    if (ui->PASSWORD->isVisibleTo(this))
        ui->PASSWORD->setFocus();
}

void TPasswordDlg::ProfileChange()
{
    // A profile change only moves the focus back to the password box.
    FormShow2();
}

void TPasswordDlg::OKBtnClick()
{
    const QString user = ui->login->currentText();
    const QString password = ui->PASSWORD->text();
    // An empty user or password does nothing at all: no message is shown and the dialog stays
    // open.
    if (user.isEmpty() || password.isEmpty())
        return;

    const QString ip = ui->EditIp->currentText();
    const QString alias = ui->EditAlias->currentText();
    TDbDatabase *db = dm->db;
    try {
        // A connection left open by an earlier attempt (a transaction that did not start)
        // must not keep its old database.
        db->Close();
        db->SetAliasName(alias);
        db->SetDBName(ip + ':' + alias);
        // The parameter list is cleared first so values from an earlier attempt do not pile up.
        db->DBParams().clear();
        db->DBParams() << QStringLiteral("user_name=") + user << QStringLiteral("password=") + password
                       << QStringLiteral("lc_ctype=WIN1251");
        db->SetSQLDialect(3);
        db->ConnectParams().RoleName = QStringLiteral("RDB$ADMIN");

        db->Open();
        dm->SelectTrans->StartTransaction();
        dm->WriteTrans->StartTransaction();

        if (QWidget *owner = parentWidget())
            owner->window()->setWindowTitle(QStringLiteral("Solvarn - [") + ip + QStringLiteral("]:[") + alias + ']');
    } catch (const std::exception &e) {
        // Database errors carry the server's text in Message(). Any other std::exception falls
        // back to what(), read as UTF-8.
        const auto *dbError = dynamic_cast<const EDbError *>(&e);
        const QString message = dbError ? dbError->Message() : QString::fromUtf8(e.what());
        QString text;
        // The server's words for a user or password it does not accept hold "login".
        if (message.contains(QLatin1String("login"), Qt::CaseSensitive)) {
            text = QStringLiteral("Неверный логин или пароль!");
            // Selecting the whole password lets the user retype it at once.
            ui->PASSWORD->selectAll();
            ui->PASSWORD->setFocus();
        } else {
            text = QStringLiteral("Ошибка соединения с базой!") + '\n' + message;
        }
        // A half-made connection (attached, but a transaction failed) is not kept.
        db->Close();
        TDialogs::Current().ShowMessage(mtCustom, QStringLiteral("Ошибка!"), text);
        return;
    }
    // The connection is up; settings that cannot be stored (a read-only program folder or
    // file) cost only the next login's defaults, never this connection.
    try {
        config_ini->WriteString(iniSection, iniIp, ip);
        config_ini->WriteString(iniSection, iniAlias, alias);
    } catch (const std::exception &e) {
        TDialogs::Current().ShowMessage(mtWarning, QString(),
                                        QStringLiteral("Настройки соединения не сохранены в config.ini:\n") +
                                            QString::fromUtf8(e.what()));
    }
    // Reached only with the connection and both transactions up, even when saving the settings
    // failed.
    accept();
}

void TPasswordDlg::FormClose(int result)
{
    // The ini object is dropped on every close; the next show makes a new one.
    config_ini.reset();
    // An emptied TerminateApp lets a rejected dialog simply close.
    if (result != QDialog::Accepted && TerminateApp)
        TerminateApp();
}

bool TPasswordDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->PASSWORD && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        int key = keyEvent->key();
        // Masking out KeypadModifier lets the keypad's Enter match Shift == NoModifier just like
        // the main Enter key.
        passwordKeyDown(key, keyEvent->modifiers() & ~Qt::KeypadModifier);
        // passwordKeyDown sets key to 0 when it took the Enter key, and returning true keeps the
        // line edit from seeing it.
        if (key == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPasswordDlg::passwordKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    Key = 0;
    // A widget that is disabled, hidden or refuses focus is skipped.
    auto canFocus = [](QWidget *w) { return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus; };
    if (Shift == Qt::NoModifier) {
        // With OK disabled, Enter moves to Cancel instead. Other combinations such as Ctrl+Enter
        // are consumed with no action.
        if (ui->OKBtn->isEnabled())
            ui->OKBtn->click();
        else if (canFocus(ui->CancelBtn))
            ui->CancelBtn->setFocus();
    } else if (Shift == Qt::ShiftModifier) {
        if (canFocus(ui->login))
            ui->login->setFocus();
    }
}
