/*
 * Turns texts into the stored hex form and back. EncryptToHex writes an 8-byte little-endian
 * length, zero-fills the text to whole 16-byte blocks, enciphers them with runEcb and hex-encodes
 * the result with BytesToHex. DecryptFromHex reverses those steps with HexToBytes and runEcb, then
 * strips low bytes from both ends. Keys come from keyFromText, which fits the key text to the
 * length that cipherFor's cipher asks for. The QString overloads only convert to and from GBK
 * around the byte versions, and every failure goes through fail, which fills the optional error
 * text and returns nullopt.
 */
#include "core/passwordcipher.h"

#include "core/gbk.h"
#include "core/hexdigit.h"

#include <QtEndian>
#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace {

// The AES block length: every enciphered buffer is a whole number of these.
constexpr qsizetype BlockSize = 16;
// Bytes of the length prefix written in front of the blocks.
constexpr qsizetype PrefixSize = 8;

// Any value other than KeySize128 or KeySize192, including one outside the enum, falls through to
// AES-256.
const EVP_CIPHER *cipherFor(TKeySize keySize)
{
    switch (keySize) {
    case KeySize128:
        return EVP_aes_128_ecb();
    case KeySize192:
        return EVP_aes_192_ecb();
    case KeySize256:
        break;
    }
    return EVP_aes_256_ecb();
}

// No hashing or stretching: the key text itself, cut or zero-filled to the key size.
QByteArray keyFromText(const QByteArray &keyText, TKeySize keySize)
{
    // The key is 16, 24 or 32 bytes as the cipher asks. For example, a 10-byte key text under
    // KeySize256 gives those 10 bytes followed by 22 zero bytes.
    QByteArray key(EVP_CIPHER_key_length(cipherFor(keySize)), '\0');
    const qsizetype copied = qMin(key.size(), keyText.size());
    std::copy_n(keyText.constData(), copied, key.data());
    return key;
}

// Enciphers or deciphers whole 16-byte blocks, each on its own (ECB, no padding).
std::optional<QByteArray> runEcb(const QByteArray &blocks, const QByteArray &keyText, TKeySize keySize,
                                 bool encrypt)
{
    // Callers must pass whole blocks. Empty input returns an empty array without creating a cipher
    // context.
    Q_ASSERT(blocks.size() % BlockSize == 0);
    if (blocks.isEmpty())
        return QByteArray();
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const QByteArray key = keyFromText(keyText, keySize);
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // Padding is turned off because callers already fill to whole blocks. With padding on,
    // enciphering would add a block and deciphering would reject blocks that end without valid
    // padding. No IV is passed because ECB uses none.
    if (EVP_CipherInit_ex(ctx.get(), cipherFor(keySize), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return std::nullopt;

    QByteArray out(blocks.size(), '\0');
    int written = 0;
    // One update call is enough: with padding off and whole blocks nothing is held back, so no
    // final call is made. A written count that differs from the input size is treated as failure.
    const bool ok = EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                                     reinterpret_cast<const unsigned char *>(blocks.constData()),
                                     int(blocks.size())) == 1;
    if (!ok || written != blocks.size())
        return std::nullopt;
    return out;
}

bool isTrimmed(char c)
{
    // Covers NUL, control bytes and the blank. That removes the zero fill, but it also removes
    // blanks at either end of the text itself.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Sets *error only when a pointer is given; the result is always nullopt.
template <typename T> std::optional<T> fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

} // namespace

QString BytesToHex(const QByteArray &bytes)
{
    // Upper case, because the stored form uses upper-case digits.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

std::optional<QByteArray> HexToBytes(const QString &hex, QString *error)
{
    QByteArray bytes;
    // Rounds up for an odd digit count.
    bytes.reserve((hex.size() + 1) / 2);
    // The last step of an odd-length string sees a single digit, which becomes a byte of its own
    // value. For example, "ABC" gives 0xAB, 0x0C.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const QString pair = hex.mid(i, 2);
        int value = 0;
        for (const QChar c : pair) {
            const int digit = hexDigitValue(c.unicode());
            if (digit < 0)
                return fail<QByteArray>(error,
                                        QStringLiteral("'0x%1' is not a valid integer value").arg(pair));
            // Two digits give at most 255, so the char cast never loses bits.
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

QString EncryptToHex(const QByteArray &text, const QByteArray &keyText, TKeySize keySize)
{
    QByteArray prefix(PrefixSize, '\0');
    // Counts the bytes of the text before the fill. For example, a 5-byte text gives the prefix 05
    // 00 00 00 00 00 00 00.
    qToLittleEndian<quint64>(quint64(text.size()), prefix.data());

    // The last block is zero-filled; a text of a whole number of blocks gets no extra block.
    QByteArray blocks = text;
    // A 5-byte text gets 11 zero bytes, making one block. A 16-byte text gets (16 - 0) % 16 = 0
    // bytes, so no extra block is added.
    blocks.append((BlockSize - text.size() % BlockSize) % BlockSize, '\0');
    const std::optional<QByteArray> enciphered = runEcb(blocks, keyText, keySize, true);
    if (!enciphered)
        return QString(); // only when libcrypto cannot allocate a cipher context
    // The result has 16 hex digits for the prefix plus 32 per block.
    return BytesToHex(prefix + *enciphered);
}

std::optional<QByteArray> DecryptFromHex(const QString &hex, const QByteArray &keyText, TKeySize keySize,
                                         QString *error)
{
    const std::optional<QByteArray> bytes = HexToBytes(hex, error);
    if (!bytes)
        return std::nullopt;
    // A valid prefix is required, but only its length is checked, not its value.
    if (bytes->size() < PrefixSize)
        return fail<QByteArray>(error, QStringLiteral("Stream read error"));
    // The length prefix is not used: whatever the blocks hold is the text.
    const QByteArray blocks = bytes->mid(PrefixSize);
    // Exactly 8 bytes leaves no blocks; runEcb then returns empty and the result is an empty text.
    if (blocks.size() % BlockSize != 0)
        return fail<QByteArray>(error, QStringLiteral("Invalid buffer size for decryption"));
    const std::optional<QByteArray> plain = runEcb(blocks, keyText, keySize, false);
    if (!plain)
        return fail<QByteArray>(error, QStringLiteral("AES cipher unavailable"));

    // The trim walks inward from both ends, so the bytes inside the text are kept as they are.
    qsizetype begin = 0;
    qsizetype end = plain->size();
    while (begin < end && isTrimmed(plain->at(begin)))
        ++begin;
    while (end > begin && isTrimmed(plain->at(end - 1)))
        --end;
    return plain->sliced(begin, end - begin);
}

QString EncryptToHex(const QString &text, const QString &keyText, TKeySize keySize)
{
    // Both text and key text become GBK bytes, so the stored form matches what the byte version
    // would produce for those bytes.
    return EncryptToHex(toGbk(text), toGbk(keyText), keySize);
}

std::optional<QString> DecryptFromHex(const QString &hex, const QString &keyText, TKeySize keySize,
                                      QString *error)
{
    const std::optional<QByteArray> bytes = DecryptFromHex(hex, toGbk(keyText), keySize, error);
    if (!bytes)
        return std::nullopt;
    // Deciphered bytes are read as GBK. With a wrong key, they read as whatever those bytes mean
    // in GBK.
    return fromGbk(*bytes);
}
