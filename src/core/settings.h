#pragma once

#include <QString>

// tallivo.ini in the data root (mode 0600). The program's secrets live here with their
// long-standing default values; they are never logged or shown.
class AppSettings final
{
public:
    static QString filePath();

    static QString databasePassword();
    static QString userPassKeyText();
    static QString backupPassKeyText();
    static QString defaultAccountPassword();
    static QString adminName();

    // Seams for running headless: whether a written export is opened with the associated
    // program, and a PDF file that printing writes to instead of the default printer.
    static bool openExportedFiles();
    static QString printToPdfFile();

    // The update server's base URL (the folder that holds "update/") and the Ed25519 public
    // key, as base64 of its 32 bytes, that a published program file must be signed with.
    // Both are empty until set: the update check then reports that it cannot reach a server.
    static QString updateBaseUrl();
    static QString updatePublicKey();

    // Writes the defaults of every key that the file does not hold yet.
    static void ensureFile();

    static QString value(const QString &key, const QString &defaultValue);
    static void setValue(const QString &key, const QString &value);
};
