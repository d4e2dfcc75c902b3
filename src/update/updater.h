#pragma once

#include "update/programreplacer.h"
#include "update/release.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class HttpDownload;
class QNetworkAccessManager;
class ServerProbe;

// The update of the running program, step by step, without a window: check() reaches the
// server, reads its version file and compares it with the running version; install()
// downloads the program file the signed version file describes, checks it and puts it in
// the place of the running program. Each step answers with a signal; nothing blocks.
class Updater final : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        QUrl baseUrl;         // the server folder that holds "update/"
        QString publicKey;    // base64 of the 32-byte Ed25519 key releases are signed with
        QString localVersion; // the running program's version text
        QString programPath;  // the running program file
        QString tempFolder;   // where the version file is kept ("<data root>/temp")
        int probeDeadlineMs = 900;
        int stallMs = 20000;
    };

    enum class CheckResult {
        Unreachable,        // no connection to the server
        VersionFileFailed,  // the version file could not be downloaded or kept
        VersionFileInvalid, // it is not well-formed, or its "ver" is not a version
        SameVersion,        // same version, or no "newver"/"ver" in it
        NotTrusted,         // a different version whose description does not verify
        UpdateOffered       // a different version, signed with the configured key
    };

    enum class InstallResult {
        Installed,      // the program file has been replaced by the verified new one
        Refused,        // this copy may not replace its file (see refusal())
        DownloadFailed, // no complete answer: error status, broken, stalled or too large
        NotVerified,    // the bytes are not those the signed version file describes
        ReplaceFailed   // writing or renaming beside the program failed; nothing changed
    };

    static constexpr const char *VersionFileName = "Config.ini";

    explicit Updater(const Config &config, QObject *parent = nullptr);
    ~Updater() override;

    void check();
    void install();
    // Stops the step in progress; no result comes for it and nothing is written.
    void cancel();

    // The version read from the server; the running version when the file names none.
    QString serverVersion() const { return m_serverVersion; }
    ReleaseProblem releaseProblem() const { return m_releaseProblem; }
    ProgramReplacer::Refusal refusal() const { return m_refusal; }
    QString programFolder() const;
    // The reason of the last failure, for the user (system error, HTTP status).
    QString errorText() const { return m_errorText; }

    static QUrl resourceUrl(const QUrl &baseUrl, const QString &name);

signals:
    void checked(Updater::CheckResult result);
    void downloadStarted(qint64 total);
    void progress(qint64 received, qint64 total);
    void installed(Updater::InstallResult result);

private:
    void onProbeAnswered(bool reachable);
    void onVersionFileDownloaded();
    void onProgramDownloaded();
    void removeTempFolder() const;

    Config m_config;
    QNetworkAccessManager *m_network;
    ServerProbe *m_probe = nullptr;
    HttpDownload *m_download = nullptr;
    std::optional<VerifiedRelease> m_release;
    QString m_serverVersion;
    ReleaseProblem m_releaseProblem = ReleaseProblem::None;
    ProgramReplacer::Refusal m_refusal = ProgramReplacer::Refusal::None;
    QString m_errorText;
};
