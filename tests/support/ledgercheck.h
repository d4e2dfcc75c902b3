#pragma once

// Checks of stored data made from outside the code under test: stored password forms computed
// with the OpenSSL and iconv command lines, and digests of an account's rows read with SQL.

#include "storage/database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

// `text` as GBK bytes, converted by iconv; empty when iconv refuses it.
inline QByteArray iconvGbk(const QString &text)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("GBK")});
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(30000) || iconv.exitCode() != 0)
        return {};
    return iconv.readAllStandardOutput();
}

// The stored form of `plain` under `keyText` cut or zero-filled to `keyBytes`, enciphered by
// `openssl enc -aes-<bits>-ecb -nopad` after zero-filling the last block by hand, with the
// 8-byte little-endian length in front, as upper-case hex. Empty when openssl fails.
inline QString opensslStoredForm(const QByteArray &plain, const QByteArray &keyText, int keyBytes)
{
    QByteArray key = keyText.left(keyBytes);
    key.append(QByteArray(keyBytes - key.size(), '\0'));
    QByteArray padded = plain;
    if (padded.size() % 16 != 0)
        padded.append(QByteArray(16 - padded.size() % 16, '\0'));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-%1-ecb").arg(keyBytes * 8),
                   QStringLiteral("-nopad"), QStringLiteral("-K"), QString::fromLatin1(key.toHex())});
    openssl.write(padded);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return {};
    QByteArray prefix(8, '\0');
    qToLittleEndian<quint64>(quint64(plain.size()), prefix.data());
    return QString::fromLatin1((prefix + openssl.readAllStandardOutput()).toHex().toUpper());
}

// A digest of what a query returns, row by row; row keys must not be among the columns when
// they may differ between two copies of the same data.
inline QByteArray queryDigest(Database &db, const QString &sql, const QVariantList &values = {})
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Statement s(db, sql);
    s.bindAll(values);
    qint64 rows = 0;
    while (s.next()) {
        ++rows;
        for (int i = 0; i < s.columnCount(); ++i) {
            const QVariant v = s.value(i);
            hash.addData(v.isNull() ? QByteArray("\x01NULL") : v.toString().toUtf8());
            hash.addData(QByteArray(1, '\0'));
        }
        hash.addData(QByteArray("\n"));
    }
    return QByteArray::number(rows) + ':' + hash.result().toHex();
}

// An account's entries and items as a restore must bring them back: every column but the
// row keys, in a fixed order.
inline QByteArray accountDigest(Database &db, int userId)
{
    return queryDigest(db,
                       QStringLiteral("select type, xmID, xmname, je, mdate, bz, y, m, d, oID from main_t"
                                      " where oID=? order by mdate, type, xmID, je, bz, xmname, ID"),
                       {userId}) +
           '|' +
           queryDigest(db,
                       QStringLiteral("select Sname, typeID, loginid, newID from srzc_t where loginid=?"
                                      " order by newID, Sname, ID"),
                       {userId});
}

// Everything outside one account's entries and items, which a restore must leave alone.
inline QByteArray otherDataDigest(Database &db, int userId)
{
    return queryDigest(db, QStringLiteral("select * from main_t where oID is not ? order by ID"), {userId}) +
           queryDigest(db, QStringLiteral("select * from srzc_t where loginid is not ? order by ID"),
                       {userId}) +
           queryDigest(db, QStringLiteral("select * from log_T order by ID")) +
           queryDigest(db, QStringLiteral("select * from set_1 order by rowid")) +
           queryDigest(db, QStringLiteral("select * from bj order by id")) +
           queryDigest(db, QStringLiteral("select * from note_tab order by noteID")) +
           queryDigest(db, QStringLiteral("select * from r order by rowid"));
}
