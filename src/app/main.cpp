// Tallivo: start-up. Connects to the ledger behind a splash, then the main window runs the login.

#include "core/paths.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "core/version.h"
#include "ledger/ledgercheck.h"
#include "ledger/session.h"
#include "ledger/startup.h"
#include "report/recordreport.h"
#include "storage/datamodule.h"
#include "ui/loginwindow.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>

namespace {

// In a scripted run each window that appears is reported on standard error. Nobody can log
// in to a scripted run, so the login window is answered "取消" at once, which ends it.
class ScriptedWindows final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow()) {
                fprintf(stderr, "window %s [%s]\n", qPrintable(window->objectName()),
                        qPrintable(window->windowTitle()));
                if (auto *login = qobject_cast<TForm_Login *>(window))
                    QMetaObject::invokeMethod(login, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A new data root gets a fresh ledger, and its user is told once how to log in.
bool prepareFirstRun()
{
    if (!isFirstRun())
        return true;
    QString error;
    if (!createFirstRunLedger(&error)) {
        ShowError(QStringLiteral("\r\r无法创建新的帐本:\r") + error);
        return false;
    }
    installReportTemplates(GetAppDir() + QStringLiteral("db/report"));
    ShowSuccess(QStringLiteral("\r\r已创建新的帐本。\r管理员帐户: %1\r初始密码: %2\r请登录后修改密码。")
                    .arg(AppSettings::adminName(), AppSettings::defaultAccountPassword()));
    return true;
}

// Keeps the splash on screen for about two and a half seconds while it stays painted.
void holdSplash(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallivo"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry and the icon theme know the program as "tallivo".
    QGuiApplication::setDesktopFileName(QStringLiteral("tallivo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tallivo.svg")));

    // For scripted runs (the start-up tests): messages go to standard error, answered "OK";
    // windows are reported there too, and the run ends at the login window.
    if (qEnvironmentVariableIsSet("TALLIVO_SCRIPTED_MESSAGES")) {
        app.installEventFilter(new ScriptedWindows(&app));
        setMessageHook([](const MessageRecord &m) {
            fprintf(stderr, "message %d [%s] %s\n", int(m.kind), qPrintable(m.title),
                    qPrintable(QString(m.text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
            return 1;
        });
    }

    // Whatever the program or a library creates is private from its first byte; an install made
    // before that (or under a loose umask) is tightened before anything is read.
    umask(077);
    tightenDataRoot(GetAppDir());
    AppSettings::ensureFile();
    if (!prepareFirstRun())
        return 1;

    TDM1 DM1;
    Session session;

    auto *splash = new TForm_flash;
    splash->setStatus(QStringLiteral("连接数据库..."));
    splash->setVersionText(GetFileVersionText(QCoreApplication::applicationFilePath()));
    splash->show();
    QApplication::processEvents();

    // While another instance or a backup holds the ledger's lock, the user sees why nothing moves.
    DM1.con_DB.setWaitObserver([](bool waiting) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // For scripted runs: how long a lock of another program is waited for (60 s otherwise).
    if (qEnvironmentVariableIntValue("TALLIVO_LOCK_WAIT_MS") > 0)
        DM1.con_DB.setLockWaitLimit(qEnvironmentVariableIntValue("TALLIVO_LOCK_WAIT_MS"));
    const QString ConnectionString = ledgerFilePath();
    QString upgradeError;
    if (!ConnectDatabase(DM1.con_DB, ConnectionString, &upgradeError)) {
        delete splash;
        ShowError(QStringLiteral("\r\r连接数据库失败!"));
        return 1;
    }
    if (!upgradeError.isEmpty())
        ShowUnhandledError(upgradeError);
    // Damage is looked for in the background while the program starts; once found, the user is
    // told and the ledger takes no more writes in this run.
    LedgerCheck damageCheck(DM1.con_DB, AppSettings::databasePassword());
    QObject::connect(&damageCheck, &LedgerCheck::finished, [](bool damaged, const QString &message) {
        if (damaged)
            ShowError(QStringLiteral("\r\r") + message);
    });
    damageCheck.start();

    int exitCode = 0;
    {
        TForm_main mainWindow(DM1.con_DB, session);
        holdSplash(qEnvironmentVariableIntValue("TALLIVO_SPLASH_MS") > 0
                       ? qEnvironmentVariableIntValue("TALLIVO_SPLASH_MS")
                       : 2500);
        splash->setStatus(QStringLiteral("检测系统..."));
        delete splash;
        if (mainWindow.startSession()) {
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            QApplication::setQuitOnLastWindowClosed(true);
            exitCode = app.exec();
        } else {
            exitCode = 0;
        }
    }
    DM1.con_DB.close();
    return exitCode;
}
