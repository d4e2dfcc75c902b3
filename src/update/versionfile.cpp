/*
 * Reads the update server's INI version file into a VersionFile and decides whether it offers an
 * update, by a plain text comparison that the strict version form makes exact.
 */
#include "update/versionfile.h"

#include "update/initext.h"

#include <QRegularExpression>

bool isVersionText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]{0,4})(\\.(0|[1-9][0-9]{0,4})){3}$"));
    return form.match(text).hasMatch();
}

bool updateOffered(const QString &localVersion, const std::optional<QString> &serverVersion)
{
    return serverVersion && *serverVersion != localVersion;
}

std::optional<VersionFile> readVersionFile(const QByteArray &bytes, QString *error)
{
    const auto ini = IniText::parse(bytes, error);
    if (!ini)
        return std::nullopt;
    const QString section = QStringLiteral("newver");
    VersionFile file;
    file.version = ini->value(section, QStringLiteral("ver"));
    if (file.version && !isVersionText(*file.version)) {
        if (error)
            *error = QStringLiteral("\"ver\" is not a version number");
        return std::nullopt;
    }
    // Missing keys become empty text, which verifyRelease() refuses as MissingFields.
    file.size = ini->value(section, QStringLiteral("size")).value_or(QString());
    file.sha256 = ini->value(section, QStringLiteral("sha256")).value_or(QString());
    file.signature = ini->value(section, QStringLiteral("sig")).value_or(QString());
    return file;
}
