// Tallivo: start-up. Connects to the ledger behind a splash, then the main window runs the login.

#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "ledger/session.h"
#include "ledger/startup.h"
#include "report/recordreport.h"
#include "storage/datamodule.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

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

    // For scripted runs (the start-up tests): messages go to standard error, answered "OK".
    if (qEnvironmentVariableIsSet("TALLIVO_SCRIPTED_MESSAGES")) {
        setMessageHook([](const MessageRecord &m) {
            fprintf(stderr, "message %d [%s] %s\n", int(m.kind), qPrintable(m.title),
                    qPrintable(QString(m.text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
            return 1;
        });
    }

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

    const QString ConnectionString = ledgerFilePath();
    QString upgradeError;
    if (!ConnectDatabase(DM1.con_DB, ConnectionString, &upgradeError)) {
        delete splash;
        ShowError(QStringLiteral("\r\r连接数据库失败!"));
        return 1;
    }
    if (!upgradeError.isEmpty())
        ShowUnhandledError(upgradeError);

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
