/*
 * Turns the version file's text fields into a VerifiedRelease only when an Ed25519 signature over
 * a rebuilt signing text checks out under the configured key, and later compares downloaded bytes
 * with that release. verifyRelease() parses the key, size, digest and signature strictly, rebuilds
 * the exact text with releaseSigningText() and hands it to verifyEd25519(), which uses OpenSSL.
 * Each failure is reported through the optional ReleaseProblem.
 */
#include "update/release.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <memory>
#include <openssl/evp.h>

namespace {

// Deleters for std::unique_ptr, so the OpenSSL key and context are freed on every return path of
// verifyEd25519().
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

// Base64 with padding and nothing else: no blanks, no line breaks, no stray characters.
std::optional<QByteArray> strictBase64(const QString &text, qsizetype expectedBytes)
{
    // Re-encoding the decoded bytes and comparing them with the input refuses anything but the
    // canonical form: 32 bytes are exactly 44 characters ending in one '=', and 64 bytes are 88
    // characters ending in two.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedBytes || decoded.decoded.toBase64() != text.toLatin1())
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> sha256FromHex(const QString &text)
{
    // Upper or lower case is accepted; the signing text re-encodes the 32 bytes in lower case, so
    // the case written in the file does not change what is verified.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1()); // every character checked above
}

std::optional<qint64> programSize(const QString &text)
{
    // One to ten digits with no leading zero, so zero, signs and blanks are refused, and
    // QByteArray::number() later gives back exactly the text that was written; ten digits fit
    // qint64 before the MaxProgramBytes bound applies.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 size = text.toLongLong();
    if (size > MaxProgramBytes)
        return std::nullopt;
    return size;
}

std::optional<VerifiedRelease> refuse(ReleaseProblem *problem, ReleaseProblem why)
{
    if (problem)
        *problem = why;
    return std::nullopt;
}

} // namespace

QByteArray releaseSigningText(const QString &version, qint64 size, const QByteArray &sha256)
{
    return QByteArrayLiteral("tallivo-update 1\n") + "ver=" + version.toLatin1() + "\n" +
           "size=" + QByteArray::number(size) + "\n" + "sha256=" + sha256.toHex() + "\n";
}

std::optional<VerifiedRelease> verifyRelease(const VersionFile &file, const QString &publicKeyBase64,
                                             ReleaseProblem *problem)
{
    // Reset first, so the caller never keeps a value from an earlier call.
    if (problem)
        *problem = ReleaseProblem::None;
    if (publicKeyBase64.trimmed().isEmpty())
        return refuse(problem, ReleaseProblem::NoPublicKey);
    const auto key = strictBase64(publicKeyBase64.trimmed(), 32);
    if (!key)
        return refuse(problem, ReleaseProblem::BadPublicKey);

    const auto size = programSize(file.size);
    const auto sha256 = sha256FromHex(file.sha256);
    const auto signature = strictBase64(file.signature, 64);
    if (!file.version || !size || !sha256 || !signature)
        return refuse(problem, ReleaseProblem::MissingFields);
    // The signed text is rebuilt from the parsed values, not taken from the file, so only the
    // canonical forms checked above can verify.
    if (!verifyEd25519(*key, releaseSigningText(*file.version, *size, *sha256), *signature))
        return refuse(problem, ReleaseProblem::BadSignature);
    return VerifiedRelease{*file.version, *size, *sha256};
}

bool matchesRelease(const VerifiedRelease &release, const QByteArray &bytes)
{
    return bytes.size() == release.size && sha256Of(bytes) == release.sha256;
}

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), 32));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null digest type and the one-shot
    // EVP_DigestVerify(); any return other than 1, mismatch or error alike, counts as not
    // verified.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}
