// The hex decoder and the password cipher on any text: no crash, no read past a buffer, and the
// properties the stored password forms rely on.

#include "core/passwordcipher.h"
#include "require.h"

#include <cstddef>
#include <cstdint>

namespace {

QByteArray trimmedLowBytes(QByteArray bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && quint8(bytes[start]) <= 0x20)
        ++start;
    while (end > start && quint8(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.mid(start, end - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString hex = QString::fromLatin1(raw);

    // A text of hex pairs decodes, and its bytes read back as the same digits.
    const std::optional<QByteArray> bytes = HexToBytes(hex);
    if (bytes && size % 2 == 0)
        require(BytesToHex(*bytes) == hex.toUpper());

    // Any stored form deciphers or fails cleanly, with either key size in use.
    DecryptFromHex(hex, QByteArray("quintavo3817264"), KeySize256);
    DecryptFromHex(hex, QByteArray("lorimathz"), KeySize128);
    DecryptFromHex(hex, QStringLiteral("lorimathz"), KeySize192);

    // Any bytes enciphered come back, without the low bytes at either end.
    const QString stored = EncryptToHex(raw, QByteArray("quintavo3817264"), KeySize256);
    const std::optional<QByteArray> back = DecryptFromHex(stored, QByteArray("quintavo3817264"), KeySize256);
    require(back.has_value() && *back == trimmedLowBytes(raw));
    return 0;
}
