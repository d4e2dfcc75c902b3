/*
 * Drives the update in steps, each ending in one signal: check() runs a ServerProbe, then an
 * HttpDownload of the version file, keeps the file in the temporary folder, parses it and verifies
 * it into m_release. install() asks ProgramReplacer whether replacing is allowed, downloads the
 * program file capped at the release size, matches it against m_release and hands it to
 * ProgramReplacer. At most one probe or download is current, and each step starts by cancelling
 * the one before.
 */
#include "update/updater.h"

#include "core/privatefiles.h"
#include "update/httpdownload.h"
#include "update/initext.h"
#include "update/serverprobe.h"
#include "update/versionfile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>

namespace {
// The server's names for its resources, kept from the first published releases.
const QString ReachabilityPath = QStringLiteral("update/");
const QString VersionFilePath = QStringLiteral("update/configvbnk.rar");
const QString ProgramFilePath = QStringLiteral("update/qmx.exe");
} // namespace

Updater::Updater(const Config &config, QObject *parent)
    : QObject(parent), m_config(config), m_network(new QNetworkAccessManager(this))
{
}

Updater::~Updater() = default;

QUrl Updater::resourceUrl(const QUrl &baseUrl, const QString &name)
{
    QUrl base = baseUrl;
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base.resolved(QUrl(name));
}

QString Updater::programFolder() const
{
    return QFileInfo(m_config.programPath).absolutePath();
}

void Updater::check()
{
    // Cancelled first so an earlier probe or download cannot answer into this check; the fields
    // are cleared so the getters describe only this one.
    cancel();
    m_serverVersion.clear();
    m_release.reset();
    m_releaseProblem = ReleaseProblem::None;
    m_errorText.clear();
    m_probe = new ServerProbe(this);
    connect(m_probe, &ServerProbe::answered, this, &Updater::onProbeAnswered);
    m_probe->start(resourceUrl(m_config.baseUrl, ReachabilityPath), m_config.probeDeadlineMs);
}

void Updater::cancel()
{
    if (m_probe) {
        // Disconnected before being stopped, so no result arrives for it; deleteLater because
        // cancel() may be called from within that object's own signal.
        m_probe->disconnect(this);
        m_probe->deleteLater();
        m_probe = nullptr;
    }
    if (m_download) {
        m_download->disconnect(this);
        m_download->cancel();
        m_download->deleteLater();
        m_download = nullptr;
    }
}

void Updater::onProbeAnswered(bool reachable)
{
    m_probe->deleteLater();
    m_probe = nullptr;
    if (!reachable) {
        emit checked(CheckResult::Unreachable);
        return;
    }
    m_download = new HttpDownload(m_network, this);
    connect(m_download, &HttpDownload::finished, this, &Updater::onVersionFileDownloaded);
    // The version file is capped at the INI reader's own size limit.
    m_download->start(resourceUrl(m_config.baseUrl, VersionFilePath), {IniText::maxBytes, m_config.stallMs});
}

void Updater::onVersionFileDownloaded()
{
    // Detached first so it is no longer current; deleteLater keeps its body readable until this
    // handler returns.
    HttpDownload *download = m_download;
    m_download = nullptr;
    download->deleteLater();
    if (download->outcome() != HttpDownload::Outcome::Done) {
        m_errorText = download->errorText();
        emit checked(CheckResult::VersionFileFailed);
        return;
    }
    const QByteArray bytes = download->body();

    // Kept in the temporary folder, as the downloaded version file always has been.
    // The folder and the file are private like everything else the program keeps.
    const QString keptPath = QDir(m_config.tempFolder).filePath(QString::fromLatin1(VersionFileName));
    // QSaveFile writes aside and only commit() puts the file in place, so a failed write leaves
    // the kept file as it was; the file is kept before parsing, so even one readVersionFile()
    // refuses is on disk.
    QSaveFile kept(keptPath);
    if (!ensurePrivateFolder(m_config.tempFolder) || !ensurePrivateFile(keptPath) ||
        !kept.open(QIODevice::WriteOnly) || kept.write(bytes) != bytes.size() || !kept.commit() ||
        !restrictToOwner(keptPath)) {
        m_errorText = kept.errorString();
        emit checked(CheckResult::VersionFileFailed);
        return;
    }

    const auto file = readVersionFile(bytes, &m_errorText);
    if (!file) {
        emit checked(CheckResult::VersionFileInvalid);
        return;
    }
    // With no ver the running version is reported, matching the SameVersion result that follows.
    m_serverVersion = file->version.value_or(m_config.localVersion);
    if (!updateOffered(m_config.localVersion, file->version)) {
        removeTempFolder();
        emit checked(CheckResult::SameVersion);
        return;
    }
    // Only an offered version is verified; m_releaseProblem tells why a NotTrusted answer came.
    m_release = verifyRelease(*file, m_config.publicKey, &m_releaseProblem);
    emit checked(m_release ? CheckResult::UpdateOffered : CheckResult::NotTrusted);
}

void Updater::install()
{
    cancel();
    m_errorText.clear();
    // Without a verified release there is nothing to compare downloaded bytes with.
    if (!m_release) {
        m_refusal = ProgramReplacer::Refusal::None;
        emit installed(InstallResult::NotVerified);
        return;
    }
    // Asked before any download, so a refused copy fetches nothing.
    m_refusal = ProgramReplacer(m_config.programPath).refusal();
    if (m_refusal != ProgramReplacer::Refusal::None) {
        emit installed(InstallResult::Refused);
        return;
    }
    m_download = new HttpDownload(m_network, this);
    connect(m_download, &HttpDownload::started, this, &Updater::downloadStarted);
    connect(m_download, &HttpDownload::progress, this, &Updater::progress);
    connect(m_download, &HttpDownload::finished, this, &Updater::onProgramDownloaded);
    // The verified size is the download's limit, so a longer answer fails as a download.
    m_download->start(resourceUrl(m_config.baseUrl, ProgramFilePath), {m_release->size, m_config.stallMs});
}

void Updater::onProgramDownloaded()
{
    HttpDownload *download = m_download;
    m_download = nullptr;
    download->deleteLater();
    if (download->outcome() != HttpDownload::Outcome::Done) {
        m_errorText = download->errorText();
        emit installed(InstallResult::DownloadFailed);
        return;
    }
    // Length and SHA-256 must match the signed description before anything beside the program is
    // written.
    if (!matchesRelease(*m_release, download->body())) {
        emit installed(InstallResult::NotVerified);
        return;
    }
    ProgramReplacer replacer(m_config.programPath);
    const ProgramReplacer::Result result = replacer.replace(*m_release, download->body());
    m_errorText = replacer.errorText();
    switch (result) {
    case ProgramReplacer::Result::Replaced:
        emit installed(InstallResult::Installed);
        return;
    case ProgramReplacer::Result::Refused:
        m_refusal = replacer.lastRefusal();
        emit installed(InstallResult::Refused);
        return;
    case ProgramReplacer::Result::NotVerified:
        emit installed(InstallResult::NotVerified);
        return;
    case ProgramReplacer::Result::WriteFailed:
    case ProgramReplacer::Result::RenameFailed:
        emit installed(InstallResult::ReplaceFailed);
        return;
    }
}

void Updater::removeTempFolder() const
{
    // Only the folder itself: a link standing in its place is removed, not followed.
    const QFileInfo info(m_config.tempFolder);
    if (info.isSymLink())
        QFile::remove(m_config.tempFolder);
    else if (info.isDir())
        QDir(m_config.tempFolder).removeRecursively();
}
