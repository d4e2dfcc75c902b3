#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The reversible form in which account passwords (log_T.upass) and backup-set passwords
// (r.isp) are stored: an 8-byte little-endian length, then the text enciphered with AES in
// ECB mode with a zero-filled last block, all as upper-case hex digits. Stored databases and
// backup sets depend on every byte of it. All functions are pure.

enum TKeySize : quint8 { KeySize128 = 0, KeySize192 = 1, KeySize256 = 2 };

// Every byte as two upper-case hex digits, high digit first, no separators.
QString BytesToHex(const QByteArray &bytes);

// Reads pairs of hex digits (either case) from the start; a single digit left at the end is
// a byte of its own value. A pair that is not hex fails with "'0x<pair>' is not a valid
// integer value" in *error (when given).
std::optional<QByteArray> HexToBytes(const QString &hex, QString *error = nullptr);

// Enciphers `text` with the key made from `keyText`: cut at the key size, or zero-filled to it.
QString EncryptToHex(const QByteArray &text, const QByteArray &keyText, TKeySize keySize);

// Deciphers a stored form. The length prefix is read but not trusted: every block is
// deciphered, and every leading and trailing byte of 0x20 or less is removed (that takes
// away the zero fill). A wrong key is not detected; it gives other bytes. Fails, with the
// message in *error, on a pair that is not hex, on fewer than 8 bytes ("Stream read error")
// and on blocks that are not a multiple of 16 bytes ("Invalid buffer size for decryption").
std::optional<QByteArray> DecryptFromHex(const QString &hex, const QByteArray &keyText, TKeySize keySize,
                                         QString *error = nullptr);

// The same for texts the program holds as QString: text and key text are enciphered as
// their GBK bytes, and the deciphered bytes are read back as GBK.
QString EncryptToHex(const QString &text, const QString &keyText, TKeySize keySize);
std::optional<QString> DecryptFromHex(const QString &hex, const QString &keyText, TKeySize keySize,
                                      QString *error = nullptr);
