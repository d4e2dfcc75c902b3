/*
 * Finds the program's folders and builds file names from user text. GetAppDir picks the data root
 * from an environment variable, from a portable "db" folder, or from the per-user data location.
 * installedDataDir and isPackagedCopy judge where the program file sits; their no-argument forms
 * pass the running program's path and answer empty or false when no QCoreApplication exists.
 * isSafePathComponent guards childPath, which rejects unsafe names, while safeFileName rewrites
 * text into a usable name instead.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString withSlash(QString path)
{
    // Every folder path returned here ends with '/', so callers append file names directly.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString GetAppDir()
{
    const QString home = qEnvironmentVariable("TALLIVO_HOME");
    if (!home.isEmpty())
        return withSlash(QDir(home).absolutePath());
    // The program's folder can only be asked for once an application object exists; without one,
    // the per-user location is used.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QDir(exeDir).exists(QStringLiteral("db")))
            return withSlash(exeDir);
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Returned whether or not the folder exists yet; the writers create it.
    return withSlash(data + QStringLiteral("/Tallivo"));
}

QString installedDataDir(const QString &programPath)
{
    if (programPath.isEmpty())
        return QString();
    // The build passes the program's folder in the install layout (bin) and the path from it to
    // the data folder (../share/tallivo). A program elsewhere is not installed, whatever lies
    // beside its folder.
    const QString programDir = QDir::cleanPath(QFileInfo(programPath).absolutePath());
    // Compared after cleanPath, so "bin/./" and "bin/" both match.
    if (!programDir.endsWith(QStringLiteral("/" TALLIVO_INSTALLED_BIN_DIR)))
        return QString();
    const QString data = QDir::cleanPath(programDir + QStringLiteral("/" TALLIVO_INSTALLED_DATA_RELATIVE));
    if (!QFileInfo(data).isDir())
        return QString();
    return withSlash(data);
}

QString installedDataDir()
{
    return QCoreApplication::instance() ? installedDataDir(QCoreApplication::applicationFilePath())
                                        : QString();
}

bool isPackagedCopy(const QString &programPath)
{
    const QString data = installedDataDir(programPath);
    // Needs both the install layout and the marker file; a marker in any other folder is ignored.
    return !data.isEmpty() && QFileInfo(data + QLatin1String(PackageMarkerName)).isFile();
}

bool isPackagedCopy()
{
    return QCoreApplication::instance() && isPackagedCopy(QCoreApplication::applicationFilePath());
}

bool isSafePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // Measured in the local 8-bit encoding, so a name well under 255 characters can still fail
    // when its characters take several bytes.
    return QFile::encodeName(name).size() <= 255;
}

std::optional<QString> childPath(const QString &parent, const QString &name)
{
    if (!isSafePathComponent(name))
        return std::nullopt;
    QString base = parent;
    // Trailing slashes are dropped so that "a//" and "a" both give "a/name". A lone "/" is kept as
    // it is.
    while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
        base.chop(1);
    return base + QLatin1Char('/') + name;
}

QString safeFileName(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c) ? QLatin1Char('_') : c);
    // These names would not be usable as file names, so they become a single "_".
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("_");
    return out;
}
