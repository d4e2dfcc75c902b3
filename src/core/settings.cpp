/*
 * Reads and writes keys of one INI file in the data root through QSettings, opening a fresh
 * QSettings for each call so every read sees the file as last written. Writers first make the root
 * folder and the file private, let QSettings write inside an inner scope so it flushes when
 * destroyed, then restrict the file to its owner again. The named getters fall back to the
 * built-in table through defaultOf when the file lacks a key.
 */
#include "core/settings.h"

#include "core/paths.h"
#include "core/privatefiles.h"

#include <QSettings>

namespace {
// One built-in setting: its INI key and its UTF-8 value.
struct Default
{
    const char *key;
    const char *value;
};

// The built-in values of the old program, kept so that existing data stays readable.
const Default kDefaults[] = {
    {"database/password", "K~20481736QWRTP"},
    {"keys/UserPassKeyText", "quintavo3817264"},
    {"keys/BackupPassKeyText", "lorimathz"},
    {"accounts/defaultPassword", "888"},
    {"accounts/adminName", "管理员"},
    {"desktop/openExportedFiles", "true"},
    {"desktop/printToPdfFile", ""},
    {"update/baseUrl", ""},
    {"update/publicKey", ""},
};

QString defaultOf(const QString &key)
{
    // A linear search of the table. A key not in the table gives an empty text.
    for (const Default &d : kDefaults) {
        if (key == QLatin1String(d.key))
            return QString::fromUtf8(d.value);
    }
    return QString();
}
} // namespace

QString AppSettings::filePath()
{
    // GetAppDir ends with '/', so the name is appended directly.
    return GetAppDir() + QStringLiteral("tallivo.ini");
}

QString AppSettings::value(const QString &key, const QString &defaultValue)
{
    QSettings s(filePath(), QSettings::IniFormat);
    // The default applies only when the key is absent; a key present with an empty value returns
    // empty.
    return s.value(key, defaultValue).toString();
}

void AppSettings::setValue(const QString &key, const QString &value)
{
    // The file exists as 0600 before QSettings writes it, so its replacement keeps that mode.
    ensurePrivateFolder(GetAppDir());
    ensurePrivateFile(filePath());
    {
        QSettings s(filePath(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    // Runs again after the write in case QSettings replaced the file.
    restrictToOwner(filePath());
}

void AppSettings::ensureFile()
{
    ensurePrivateFolder(GetAppDir());
    ensurePrivateFile(filePath());
    {
        QSettings s(filePath(), QSettings::IniFormat);
        for (const Default &d : kDefaults) {
            // Values already in the file are never overwritten; only missing keys are added.
            if (!s.contains(QLatin1String(d.key)))
                s.setValue(QLatin1String(d.key), QString::fromUtf8(d.value));
        }
    }
    restrictToOwner(filePath());
}

QString AppSettings::databasePassword()
{
    return value("database/password", defaultOf("database/password"));
}
QString AppSettings::userPassKeyText()
{
    return value("keys/UserPassKeyText", defaultOf("keys/UserPassKeyText"));
}
QString AppSettings::backupPassKeyText()
{
    return value("keys/BackupPassKeyText", defaultOf("keys/BackupPassKeyText"));
}
QString AppSettings::defaultAccountPassword()
{
    return value("accounts/defaultPassword", defaultOf("accounts/defaultPassword"));
}
QString AppSettings::adminName()
{
    return value("accounts/adminName", defaultOf("accounts/adminName"));
}

bool AppSettings::openExportedFiles()
{
    // Only the exact text "false" turns this off; "0" or "no" read as true.
    return value("desktop/openExportedFiles", defaultOf("desktop/openExportedFiles")) !=
           QLatin1String("false");
}

QString AppSettings::printToPdfFile()
{
    // The empty fallback equals the table's value for this key.
    return value("desktop/printToPdfFile", QString());
}

QString AppSettings::updateBaseUrl()
{
    return value("update/baseUrl", QString());
}

QString AppSettings::updatePublicKey()
{
    return value("update/publicKey", QString());
}
