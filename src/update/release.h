#pragma once

#include "update/versionfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A program file that the update server offers, as its signed version file describes it.
// Only verifyRelease() makes one, so holding one means the description is authentic.
struct VerifiedRelease
{
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

// The largest program file an update may bring.
constexpr qint64 MaxProgramBytes = 512LL * 1024 * 1024;

enum class ReleaseProblem {
    None,
    NoPublicKey,   // tallivo.ini names no key
    BadPublicKey,  // the configured key is not base64 of 32 bytes
    MissingFields, // "size", "sha256" or "sig" missing or malformed
    BadSignature   // the signature does not verify with the configured key
};

// The exact bytes the signature covers, e.g. "tallivo-update 1\nver=3.0.0.3\nsize=1024\n
// sha256=<64 lower-case hex digits>\n". scripts/publish-update writes the same.
QByteArray releaseSigningText(const QString &version, qint64 size, const QByteArray &sha256);

// Checks the version file's description of the new program against its signature and the
// public key (base64 of the 32 raw bytes).
std::optional<VerifiedRelease> verifyRelease(const VersionFile &file, const QString &publicKeyBase64,
                                             ReleaseProblem *problem = nullptr);

// Whether `bytes` are the program file the release describes: its length and its SHA-256.
bool matchesRelease(const VerifiedRelease &release, const QByteArray &bytes);

QByteArray sha256Of(const QByteArray &bytes);

// Ed25519 (RFC 8032) verification of a 64-byte signature under a 32-byte public key.
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
