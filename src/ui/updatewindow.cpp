/*
 * Drives the update dialog in two stages while an Updater does the network and file work. A
 * half-second timer calls check(). Its checked() result either closes the window with a message or
 * shows the update button. That button calls install(), whose downloadStarted, progress and
 * installed signals fill the progress panel. Every path that closes the window goes through
 * accept() or reject(). reject() also stops the timer, cancels the Updater and restores the wait
 * cursor, so the cursor pushed in startUpdate() is popped at most once however the window ends.
 */
#include "ui/updatewindow.h"

#include "ui/messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The Updater is parented to the dialog, so it is deleted with the window; programPath and baseUrl
// are kept for the package check and for the package hint in tellPackaged().
TFrmUpdateExe::TFrmUpdateExe(const Updater::Config &config, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_updater(new Updater(config, this)), m_programPath(config.programPath), m_baseUrl(config.baseUrl)
{
    setObjectName(QStringLiteral("FrmUpdateExe"));
    setWindowTitle(QStringLiteral("自动升级程序"));
    createControls();
    layOutControls();
    connectControls();
    // The local version is shown before any check; m_server keeps its placeholder until checked()
    // receives a result that carries the server's version.
    m_local->setText(config.localVersion);
    // The check starts half a second after the window is made, so it is on screen first.
    m_start->start();
}

TFrmUpdateExe::~TFrmUpdateExe()
{
    // Goes through the flag, so a window closed before any update never pops an override cursor it
    // did not push.
    restoreCursor();
}

void TFrmUpdateExe::createControls()
{
    // Every label uses plain text format, so a version string from the server is shown literally
    // and never read as rich text.
    auto label = [this](const char *name, const QString &text, bool bold = false) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    m_localCaption = label("Label1", QStringLiteral("您当前软件版本"));
    m_local = label("LabLocal", QString(), true);
    m_serverCaption = label("Label2", QStringLiteral("最新软件版本"));
    m_server = label("LabServer", QStringLiteral("正在检测..."), true);

    // The panel stays hidden until startUpdate(); downloadProgress() checks its visibility and
    // drops any progress that comes before then.
    m_progressPanel = new QWidget(this);
    m_progressPanel->setObjectName(QStringLiteral("PaneUp"));
    m_progressPanel->hide();
    m_step = new QLabel(QStringLiteral("准备更新..."), m_progressPanel);
    m_step->setObjectName(QStringLiteral("lbllazt"));
    m_progress = new QProgressBar(m_progressPanel);
    m_progress->setObjectName(QStringLiteral("PB1"));
    m_progress->setTextVisible(false);
    // A 0..0 range draws a busy bar with no position until downloadStarted() sets the announced
    // total.
    m_progress->setRange(0, 0);
    m_received = new QLabel(QStringLiteral("更新数据大小(byte)"), m_progressPanel);
    m_received->setObjectName(QStringLiteral("lbl1"));

    m_update = new QPushButton(QStringLiteral("更新"), this);
    m_update->setObjectName(QStringLiteral("btn_Update"));
    m_update->setToolTip(QStringLiteral("开始更新"));
    // Once shown, the update button takes Enter; cancel is not auto-default, so focusing it does
    // not take Enter away.
    m_update->setDefault(true);
    m_update->hide();
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btn_Cancle"));
    m_cancel->setToolTip(QStringLiteral("取消退出"));
    m_cancel->setAutoDefault(false);

    m_start = new QTimer(this);
    m_start->setObjectName(QStringLiteral("tmr1"));
    // The timer repeats; startCheck() stops it at the first timeout, so check() runs once.
    m_start->setInterval(500);
}

void TFrmUpdateExe::layOutControls()
{
    auto *versions = new QGridLayout;
    versions->addWidget(m_localCaption, 0, 0);
    versions->addWidget(m_local, 0, 1);
    versions->addWidget(m_serverCaption, 1, 0);
    versions->addWidget(m_server, 1, 1);
    // Only the value column stretches, so the captions keep their width and the versions take the
    // spare room.
    versions->setColumnStretch(1, 1);
    versions->setHorizontalSpacing(16);

    auto *panel = new QVBoxLayout(m_progressPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(m_step);
    panel->addWidget(m_progress);
    panel->addWidget(m_received);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_update);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(m_progressPanel);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void TFrmUpdateExe::connectControls()
{
    connect(m_start, &QTimer::timeout, this, &TFrmUpdateExe::startCheck);
    connect(m_update, &QPushButton::clicked, this, &TFrmUpdateExe::startUpdate);
    connect(m_cancel, &QPushButton::clicked, this, &TFrmUpdateExe::reject);
    // The Updater reports each step by a signal, and each signal maps to one slot below.
    connect(m_updater, &Updater::checked, this, &TFrmUpdateExe::checked);
    connect(m_updater, &Updater::downloadStarted, this, &TFrmUpdateExe::downloadStarted);
    connect(m_updater, &Updater::progress, this, &TFrmUpdateExe::downloadProgress);
    connect(m_updater, &Updater::installed, this, &TFrmUpdateExe::installed);
}

void TFrmUpdateExe::startCheck()
{
    // Stopped before check(), or the repeating timer would start another check every 500 ms.
    m_start->stop();
    m_updater->check();
}

void TFrmUpdateExe::checked(Updater::CheckResult result)
{
    using R = Updater::CheckResult;
    // Every result except UpdateOffered closes the window. The three failures go through refuse()
    // with an error, and SameVersion closes with a warning.
    switch (result) {
    case R::Unreachable:
        refuse(QStringLiteral("\r\r连接服务器失败,不能更新!"));
        return;
    case R::VersionFileFailed:
        refuse(QStringLiteral("\r\r下载文件失败!"));
        return;
    case R::VersionFileInvalid:
        refuse(QStringLiteral("\r\r版本文件无效,不能更新!"));
        return;
    case R::SameVersion:
        m_server->setText(m_updater->serverVersion());
        ShowWarning(QStringLiteral("当前版本:") + m_local->text() + QStringLiteral("\r最新版本:") +
                    m_server->text() + QStringLiteral("\r您的版本是最新的,不用更新!"));
        reject();
        return;
    case R::NotTrusted:
        m_server->setText(m_updater->serverVersion());
        refuse(m_updater->releaseProblem() == ReleaseProblem::NoPublicKey
                   ? QStringLiteral("\r\r没有设置升级签名公钥,不能更新!")
                   : QStringLiteral("\r\r版本文件的签名无效,不能更新!"));
        return;
    case R::UpdateOffered:
        m_server->setText(m_updater->serverVersion());
        // A copy installed from a package cannot be replaced, so it gets the package hint here and
        // the update button is never offered.
        if (ProgramReplacer(m_programPath).refusal() == ProgramReplacer::Refusal::Packaged) {
            tellPackaged();
            return;
        }
        // Nothing closes here; the window waits for the user to press update or cancel.
        m_update->show();
        return;
    }
}

void TFrmUpdateExe::startUpdate()
{
    // Disabling the button keeps a second click from starting a second install.
    m_update->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The flag pairs this push with the single pop in restoreCursor().
    m_waitCursor = true;
    m_progressPanel->show();
    m_updater->install();
}

void TFrmUpdateExe::downloadStarted(qint64 total)
{
    m_totalBytes = total;
    // No announced length (-1) is clamped to 0, giving 0..0, which keeps the bar busy. A total of
    // 5000 gives a range of 0..5000.
    m_progress->setRange(0, int(qMax<qint64>(total, 0)));
    m_progress->setValue(0);
    m_step->setText(QStringLiteral("获取文件信息..."));
}

void TFrmUpdateExe::downloadProgress(qint64 received, qint64)
{
    if (!m_progressPanel->isVisible())
        return;
    m_step->setText(QStringLiteral("正在下载文件..."));
    m_progress->setValue(int(received));
    // m_totalBytes is whatever downloadStarted() received, so it reads -1 when the server gave no
    // length.
    m_received->setText(QStringLiteral("当前已下载:%1Bytes 共:%2Bytes").arg(received).arg(m_totalBytes));
}

void TFrmUpdateExe::installed(Updater::InstallResult result)
{
    // The cursor is restored first, so each message box below shows the normal cursor.
    restoreCursor();
    using R = Updater::InstallResult;
    switch (result) {
    case R::Installed:
        m_step->setText(QStringLiteral("更新下载完成!"));
        m_local->setText(m_server->text());
        ShowWarning(QStringLiteral("\r\r更新成功;请重新运行程序!"));
        // Emitted before accept(), while the dialog still exists; what follows a replacement is
        // decided by whoever connects to it.
        emit programReplaced();
        accept();
        return;
    case R::DownloadFailed:
        // As a cancelled download: the window closes without a word, the program unchanged.
        reject();
        return;
    case R::NotVerified:
        refuse(QStringLiteral("\r\r下载的程序文件与签名不符,程序没有改变!"));
        return;
    case R::Refused:
        // A packaged copy refused at install time gets the same hint as one found during the
        // check.
        if (m_updater->refusal() == ProgramReplacer::Refusal::Packaged) {
            tellPackaged();
            return;
        }
        // The folder message includes the folder's path; any other refusal is reported as a
        // missing program file.
        refuse(m_updater->refusal() == ProgramReplacer::Refusal::FolderNotWritable
                   ? QStringLiteral("\r\r程序所在的文件夹不能写入,程序没有改变:\r") +
                         m_updater->programFolder()
                   : QStringLiteral("\r\r找不到正在运行的程序文件,程序没有改变!"));
        return;
    case R::ReplaceFailed:
        refuse(QStringLiteral("\r\r写入新的程序文件失败,程序没有改变:\r") + m_updater->errorText());
        return;
    }
}

void TFrmUpdateExe::refuse(const QString &message)
{
    // Closes through reject(), so the Updater is cancelled and the cursor restored after the error
    // is shown.
    ShowError(message);
    reject();
}

// The package manager owns a packaged program file: the new version comes as a new package,
// published beside the program file on the update server.
void TFrmUpdateExe::tellPackaged()
{
    // m_server holds the version set in checked(), so the package pattern names the version that
    // was offered.
    const QString version = m_server->text();
    const QString package = QStringLiteral("tallivo_%1_*.deb").arg(version);
    ShowWarning(
        QStringLiteral("\r\r此程序是由系统软件包安装的,只能用软件包管理器更新,程序没有改变。"
                       "\r请从更新服务器下载新版本 %1 的软件包 %2:\r%3"
                       "\r然后运行 sudo apt-get install ./%2 安装。")
            .arg(version, package, Updater::resourceUrl(m_baseUrl, QStringLiteral("update/")).toString()));
    reject();
}

void TFrmUpdateExe::reject()
{
    // Stopping the timer first keeps a check from starting after the window closes. This also runs
    // for refuse(), tellPackaged() and Esc.
    m_start->stop();
    m_updater->cancel();
    restoreCursor();
    QDialog::reject();
}

void TFrmUpdateExe::restoreCursor()
{
    // The pop happens only if this dialog pushed a cursor, and clearing the flag makes later calls
    // harmless.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    m_waitCursor = false;
}
