#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The version text of a build: four decimal numbers joined by dots ("3.0.0.2"), each without
// leading zeros, so that two texts are equal exactly when the versions are.
bool isVersionText(const QString &text);

// The update rule: offered whenever the server names a version and it is not the running
// one. An older build on the server counts too (that is how a faulty release is withdrawn);
// a version file without the version reads as "the same version".
bool updateOffered(const QString &localVersion, const std::optional<QString> &serverVersion);

// The update server's version file: INI text with the section "newver" holding "ver" (the
// newest build's version), "size" (its program file's length in bytes), "sha256" (that file's
// SHA-256 as hex) and "sig" (base64 of an Ed25519 signature over releaseSigningText()).
struct VersionFile
{
    // Missing when the section or the key is missing: that reads as "the same version".
    std::optional<QString> version;
    // As written; verifyRelease() checks them.
    QString size;
    QString sha256;
    QString signature;
};

// Reads the version file strictly: text that is not well-formed INI, or a "ver" that is not
// a version text, is refused (error in *error).
std::optional<VersionFile> readVersionFile(const QByteArray &bytes, QString *error = nullptr);
