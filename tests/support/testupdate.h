#pragma once

#include "localhttpserver.h"
#include "update/release.h"
#include "update/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <unistd.h>

// What the tests of the online update share: signing keys, signed version files, a running
// program file in a folder of its own with a data root and a local update server.

inline const QString VersionPath = QStringLiteral("/update/configvbnk.rar");
inline const QString ProgramPath = QStringLiteral("/update/qmx.exe");
inline const QString LocalVersion = QStringLiteral("3.0.0.2");

// An Ed25519 key made from a fixed 32-byte seed, so every run signs the same way.
class TestKey final
{
public:
    explicit TestKey(const QByteArray &seedHex)
    {
        const QByteArray seed = QByteArray::fromHex(seedHex);
        m_key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char *>(seed.constData()), 32);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QByteArray publicKey() const
    {
        QByteArray key(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(key.data()), &length);
        return key;
    }
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }

private:
    EVP_PKEY *m_key = nullptr;
};

inline const TestKey &releaseKey()
{
    static const TestKey key("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    return key;
}

inline const TestKey &otherKey()
{
    static const TestKey key("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    return key;
}

// A version file describing `program` as `version`, signed by `key`.
inline QByteArray versionFileFor(const QString &version, const QByteArray &program,
                                 const TestKey &key = releaseKey())
{
    const QByteArray sha = QCryptographicHash::hash(program, QCryptographicHash::Sha256);
    const QByteArray signature = key.sign(releaseSigningText(version, program.size(), sha));
    return "[newver]\r\nver=" + version.toLatin1() + "\r\nsize=" + QByteArray::number(program.size()) +
           "\r\nsha256=" + sha.toHex() + "\r\nsig=" + signature.toBase64() + "\r\n";
}

inline QByteArray programBytes(char fill, int size)
{
    QByteArray bytes(size, fill);
    bytes.prepend("\x7f"
                  "ELF program ");
    bytes.resize(size);
    return bytes;
}

inline const QByteArray OldProgram = programBytes('o', 70000);
inline const QByteArray NewProgram = programBytes('n', 90000);

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A running program file in a folder of its own, a data root with its temp folder, and the
// update server.
// Copies the program file at programPath into the layout of a system package beside its
// folder: ../usr/bin/tallivo with the marker the package adds, ../usr/share/tallivo/packaged.
// The folders stay writable: only the marker says the package manager owns the file. Returns
// the copy's path, empty when it cannot be made.
inline QString packagedCopyOf(const QString &programPath)
{
    const QDir root = QFileInfo(programPath).absoluteDir().filePath(QStringLiteral(".."));
    const QString bin = QDir::cleanPath(root.filePath(QStringLiteral("usr/bin")));
    const QString data = QDir::cleanPath(root.filePath(QStringLiteral("usr/share/tallivo")));
    if (!QDir().mkpath(bin) || !QDir().mkpath(data))
        return QString();
    QFile marker(data + QStringLiteral("/packaged"));
    if (!marker.open(QIODevice::WriteOnly) || marker.write("deb\n") != 4)
        return QString();
    const QString packaged = bin + QStringLiteral("/tallivo");
    return QFile::copy(programPath, packaged) ? packaged : QString();
}

struct Installation
{
    QTemporaryDir dir;
    LocalHttpServer server;
    QString programPath;
    QString tempFolder;

    Installation()
    {
        QDir(dir.path()).mkpath(QStringLiteral("app"));
        programPath = dir.filePath(QStringLiteral("app/tallivo"));
        tempFolder = dir.filePath(QStringLiteral("home/temp"));
        QFile f(programPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(OldProgram);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::ExeGroup);
        server.listen();
    }

    Updater::Config config() const
    {
        Updater::Config c;
        c.baseUrl = server.baseUrl();
        c.publicKey = releaseKey().publicKeyBase64();
        c.localVersion = LocalVersion;
        c.programPath = programPath;
        c.tempFolder = tempFolder;
        c.stallMs = 400;
        return c;
    }

    // Puts a copy of the program in the layout of a system package (see packagedCopyOf) and
    // makes programPath name it.
    bool makePackaged()
    {
        const QString packaged = packagedCopyOf(programPath);
        if (packaged.isEmpty())
            return false;
        programPath = packaged;
        return true;
    }

    // Files other than the program in its folder: a replacement must leave none behind.
    QStringList strayFiles() const
    {
        QStringList names =
            QDir(dir.filePath(QStringLiteral("app"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("tallivo"));
        return names;
    }
};

// Makes a folder unwritable for this process, root included, for as long as it lives.
class UnwritableFolder final
{
public:
    explicit UnwritableFolder(const QString &path) : m_path(path)
    {
        if (::geteuid() == 0)
            m_ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        else
            m_ok = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~UnwritableFolder()
    {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
};
