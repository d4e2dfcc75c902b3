#pragma once

#include "update/updater.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "自动升级程序": compares the running version with the update server's and, when they
// differ and the user asks for it, downloads the signed new program and puts it in the place
// of the running one. It reports a completed replacement with programReplaced(); ending the
// program is its owner's decision. A copy installed from a system package is never replaced:
// the window says where to get the new package instead.
class TFrmUpdateExe final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmUpdateExe(const Updater::Config &config, QWidget *parent = nullptr);
    ~TFrmUpdateExe() override;

    // Closing in any way (the cancel button, Esc, the title bar) stops the step in progress;
    // nothing is written then.
    void reject() override;

signals:
    void programReplaced();

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void startCheck();
    void checked(Updater::CheckResult result);
    void startUpdate();
    void downloadStarted(qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void installed(Updater::InstallResult result);
    void refuse(const QString &message);
    void tellPackaged();
    void restoreCursor();

    Updater *m_updater;
    QString m_programPath;
    QUrl m_baseUrl;
    QLabel *m_localCaption = nullptr;  // Label1
    QLabel *m_local = nullptr;         // LabLocal
    QLabel *m_serverCaption = nullptr; // Label2
    QLabel *m_server = nullptr;        // LabServer
    QWidget *m_progressPanel = nullptr;
    QLabel *m_step = nullptr; // lbllazt
    QProgressBar *m_progress = nullptr;
    QLabel *m_received = nullptr; // lbl1
    QPushButton *m_update = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_start = nullptr; // tmr1
    qint64 m_totalBytes = 0;
    bool m_waitCursor = false;
};
