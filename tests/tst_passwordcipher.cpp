#include "core/gbk.h"
#include "core/passwordcipher.h"

#include <QTest>

// The expected stored forms come from outside this code: the FIPS-197 appendix C vectors,
// and forms made with the OpenSSL command line when the test was written. For "888" under the
// account key text (its 15 bytes and 17 zero bytes):
//   printf '888' | xxd -p        -> 383838, zero-filled to one block by hand
//   echo 38383800000000000000000000000000 | xxd -r -p |
//     openssl enc -aes-256-ecb -nopad -K 7175696e7461766f333831373236340000000000000000000000000000000000 |
//     xxd -p                     -> 6d28873f713de7c95de33164c1be376c
// then the length 3 as 8 little-endian bytes (0300000000000000) written in front, all upper case.
// GBK bytes were made with `iconv -t GBK`.

Q_DECLARE_METATYPE(TKeySize)

namespace {

const QByteArray UserKey = QByteArrayLiteral("quintavo3817264");
const QByteArray BackupKey = QByteArrayLiteral("lorimathz");

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits); // only ever given well-formed constants here
}

} // namespace

class TestPasswordCipher final : public QObject
{
    Q_OBJECT

private slots:
    void fipsVectors_data();
    void fipsVectors();
    void storedForms_data();
    void storedForms();
    void decryptEdgeCases_data();
    void decryptEdgeCases();
    void decryptErrors_data();
    void decryptErrors();
    void hexToBytes_data();
    void hexToBytes();
    void keyTextCutAndZeroFilled();
    void wrongKeyIsNotDetected();
    void gbkTexts();
    void gbkConversion_data();
    void gbkConversion();
    void gbkUnconvertible();
};

// A single-block text under the FIPS-197 keys: after the 16-digit length prefix the form must
// be the published ciphertext. Deciphering takes the two leading bytes 0x00 and 0x11 away,
// as they are control bytes at the start of the text.
void TestPasswordCipher::fipsVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<TKeySize>("keySize");
    QTest::addColumn<QString>("cipherText");

    QTest::newRow("AES-128") << hex("000102030405060708090a0b0c0d0e0f") << KeySize128
                             << QStringLiteral("69C4E0D86A7B0430D8CDB78070B4C55A");
    QTest::newRow("AES-192") << hex("000102030405060708090a0b0c0d0e0f1011121314151617") << KeySize192
                             << QStringLiteral("DDA97CA4864CDFE06EAF70A0EC0D7191");
    QTest::newRow("AES-256") << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                             << KeySize256 << QStringLiteral("8EA2B7CA516745BFEAFC49904B496089");
}

void TestPasswordCipher::fipsVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(TKeySize, keySize);
    QFETCH(QString, cipherText);
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");

    const QString form = EncryptToHex(plain, key, keySize);
    QCOMPARE(form, QStringLiteral("1000000000000000") + cipherText);

    QString error;
    QCOMPARE(DecryptFromHex(form, key, keySize, &error), std::optional<QByteArray>(plain.mid(2)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPasswordCipher::storedForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<TKeySize>("keySize");
    QTest::addColumn<QString>("form");

    QTest::newRow("empty") << QByteArray() << UserKey << KeySize256 << QStringLiteral("0000000000000000");
    QTest::newRow("888") << QByteArrayLiteral("888") << UserKey << KeySize256
                         << QStringLiteral("03000000000000006D28873F713DE7C95DE33164C1BE376C");
    QTest::newRow("abc") << QByteArrayLiteral("abc") << UserKey << KeySize256
                         << QStringLiteral("03000000000000000710237B17868B2B8FD051B9B16E1E44");
    // 16 bytes fill one block exactly: no extra block, 48 digits.
    QTest::newRow("16 bytes") << QByteArrayLiteral("0123456789abcdef") << UserKey << KeySize256
                              << QStringLiteral("10000000000000009C58136F637886C70AABA9063AAD564B");
    // 17 bytes: the same first block, then one byte and 15 zero bytes; 80 digits.
    QTest::newRow("17 bytes") << QByteArrayLiteral("0123456789abcdefg") << UserKey << KeySize256
                              << QStringLiteral("11000000000000009C58136F637886C70AABA9063AAD564B"
                                                "C8D4CEEE3BBB90F7FEC98D9F9F117D0A");
    // "密码" as its GBK bytes C3DC C2EB.
    QTest::newRow("Chinese as GBK") << hex("c3dcc2eb") << UserKey << KeySize256
                                    << QStringLiteral("04000000000000007ABB8405920DA518D830BBB252131F04");
    QTest::newRow("backup key 128") << QByteArrayLiteral("abc") << BackupKey << KeySize128
                                    << QStringLiteral("0300000000000000F3B44DFEACC2A1B048FF38D294CFE3C3");
}

void TestPasswordCipher::storedForms()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(TKeySize, keySize);
    QFETCH(QString, form);

    QCOMPARE(EncryptToHex(text, key, keySize), form);
    QString error;
    QCOMPARE(DecryptFromHex(form, key, keySize, &error), std::optional<QByteArray>(text));
    QCOMPARE(DecryptFromHex(form.toLower(), key, keySize, &error), std::optional<QByteArray>(text));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPasswordCipher::decryptEdgeCases_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("text");

    // The prefix is not trusted: all blocks are deciphered whatever it says.
    QTest::newRow("prefix says 255") << QStringLiteral("FF000000000000000710237B17868B2B8FD051B9B16E1E44")
                                     << QByteArrayLiteral("abc");
    QTest::newRow("prefix says 0 before two blocks")
        << QStringLiteral("00000000000000009C58136F637886C70AABA9063AAD564B"
                          "C8D4CEEE3BBB90F7FEC98D9F9F117D0A")
        << QByteArrayLiteral("0123456789abcdefg");
    QTest::newRow("mixed case digits")
        << QStringLiteral("03000000000000006d28873f713DE7C95DE33164c1be376c") << QByteArrayLiteral("888");
    // 15 digits: the last single digit is a byte of its own, so the prefix is complete.
    QTest::newRow("prefix from 15 digits") << QStringLiteral("030000000000000") << QByteArray();
}

void TestPasswordCipher::decryptEdgeCases()
{
    QFETCH(QString, form);
    QFETCH(QByteArray, text);
    QString error;
    QCOMPARE(DecryptFromHex(form, UserKey, KeySize256, &error), std::optional<QByteArray>(text));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPasswordCipher::decryptErrors_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("message");

    QTest::newRow("not hex") << QStringLiteral("zz") << QStringLiteral("'0xzz' is not a valid integer value");
    QTest::newRow("bad pair after good ones")
        << QStringLiteral("03000000000000000710237B17868B2B8FD051B9B16E1E4G")
        << QStringLiteral("'0x4G' is not a valid integer value");
    QTest::newRow("bad single last digit")
        << QStringLiteral("0000000000000000z") << QStringLiteral("'0xz' is not a valid integer value");
    QTest::newRow("blank inside a pair")
        << QStringLiteral("0300000000000000 1") << QStringLiteral("'0x 1' is not a valid integer value");
    QTest::newRow("sign inside a pair")
        << QStringLiteral("+1") << QStringLiteral("'0x+1' is not a valid integer value");
    QTest::newRow("empty") << QString() << QStringLiteral("Stream read error");
    QTest::newRow("14 digits") << QStringLiteral("03000000000000") << QStringLiteral("Stream read error");
    QTest::newRow("one byte after prefix")
        << QStringLiteral("000000000000000001") << QStringLiteral("Invalid buffer size for decryption");
    QTest::newRow("15 bytes after prefix") << QStringLiteral("03000000000000000710237B17868B2B8FD051B9B16E1E")
                                           << QStringLiteral("Invalid buffer size for decryption");
    QTest::newRow("17 bytes after prefix")
        << QStringLiteral("03000000000000000710237B17868B2B8FD051B9B16E1E4400")
        << QStringLiteral("Invalid buffer size for decryption");
}

void TestPasswordCipher::decryptErrors()
{
    QFETCH(QString, form);
    QFETCH(QString, message);
    QString error;
    QCOMPARE(DecryptFromHex(form, UserKey, KeySize256, &error), std::nullopt);
    QCOMPARE(error, message);

    QString textError;
    QCOMPARE(DecryptFromHex(form, QString::fromLatin1(UserKey), KeySize256, &textError), std::nullopt);
    QCOMPARE(textError, message);
}

void TestPasswordCipher::hexToBytes_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("both cases") << QStringLiteral("aBcD0f") << hex("abcd0f");
    QTest::newRow("trailing single digit") << QStringLiteral("ABC") << QByteArrayLiteral("\xAB\x0C");
    QTest::newRow("single digit") << QStringLiteral("f") << QByteArrayLiteral("\x0F");
}

void TestPasswordCipher::hexToBytes()
{
    QFETCH(QString, digits);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexToBytes(digits), std::optional<QByteArray>(bytes));
    // Whole bytes come back as upper-case pairs.
    if (digits.size() % 2 == 0)
        QCOMPARE(BytesToHex(bytes), digits.toUpper());
}

void TestPasswordCipher::keyTextCutAndZeroFilled()
{
    const QString userForm = QStringLiteral("03000000000000000710237B17868B2B8FD051B9B16E1E44");
    // Zero bytes after the key text change nothing; anything past the key size is cut off.
    QByteArray longKey = UserKey + QByteArray(17, '\0') + QByteArrayLiteral("ignored tail");
    QCOMPARE(EncryptToHex(QByteArrayLiteral("abc"), longKey, KeySize256), userForm);
    QCOMPARE(EncryptToHex(QByteArrayLiteral("abc"), UserKey + QByteArray(3, '\0'), KeySize256), userForm);

    const QString backupForm = QStringLiteral("0300000000000000F3B44DFEACC2A1B048FF38D294CFE3C3");
    QCOMPARE(EncryptToHex(QByteArrayLiteral("abc"), BackupKey + QByteArray(7, '\0') + "x", KeySize128),
             backupForm);
    // A key byte inside the key size does count.
    QVERIFY(EncryptToHex(QByteArrayLiteral("abc"), BackupKey + QByteArray(6, '\0') + "x", KeySize128) !=
            backupForm);
}

void TestPasswordCipher::wrongKeyIsNotDetected()
{
    const QString form = EncryptToHex(QByteArrayLiteral("888"), UserKey, KeySize256);
    QString error;
    const std::optional<QByteArray> text = DecryptFromHex(form, BackupKey, KeySize256, &error);
    QVERIFY(text.has_value());
    QVERIFY(*text != "888");
    QVERIFY(error.isEmpty());
}

void TestPasswordCipher::gbkTexts()
{
    const QString userKey = QString::fromLatin1(UserKey);
    const QString form = QStringLiteral("04000000000000007ABB8405920DA518D830BBB252131F04");
    QCOMPARE(EncryptToHex(QStringLiteral("密码"), userKey, KeySize256), form);
    QCOMPARE(DecryptFromHex(form, userKey, KeySize256), std::optional<QString>(QStringLiteral("密码")));

    // Spaces and control characters at either end are lost; those inside are kept.
    const QString padded = EncryptToHex(QStringLiteral(" \t新 密码\r\n\x01 "), userKey, KeySize256);
    QCOMPARE(padded.size(), 48);
    QCOMPARE(DecryptFromHex(padded, userKey, KeySize256), std::optional<QString>(QStringLiteral("新 密码")));
    const QString blanks = EncryptToHex(QStringLiteral("     "), userKey, KeySize256);
    QCOMPARE(DecryptFromHex(blanks, userKey, KeySize256), std::optional<QString>(QString()));
}

void TestPasswordCipher::gbkConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");

    QTest::newRow("ascii") << QStringLiteral("abc 123") << QByteArrayLiteral("abc 123");
    QTest::newRow("Chinese") << QStringLiteral("密码") << hex("c3dcc2eb");
    QTest::newRow("mixed") << QStringLiteral("a密b") << hex("61c3dc62");
    QTest::newRow("euro sign") << QStringLiteral("€") << hex("80");
}

void TestPasswordCipher::gbkConversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(toGbk(text), gbk);
    QCOMPARE(fromGbk(gbk), text);
}

// What GBK cannot hold is replaced, one mark per character, rather than failing.
void TestPasswordCipher::gbkUnconvertible()
{
    // An emoji (a surrogate pair in UTF-16) has no GBK code: it becomes one '?'.
    QCOMPARE(toGbk(QStringLiteral("a\U0001F600b")), QByteArrayLiteral("a?b"));
    QCOMPARE(toGbk(QStringLiteral("\u0E01")), QByteArrayLiteral("?")); // a Thai letter
    // Bytes that are no GBK character: 0xFF is no lead byte, 0x81 0x20 is no pair, and a
    // lead byte cut off at the end has no second byte. Each becomes U+FFFD for one byte.
    QCOMPARE(fromGbk(QByteArrayLiteral("a\xFF"
                                       "b")),
             QStringLiteral("a\uFFFDb"));
    QCOMPARE(fromGbk(QByteArrayLiteral("\x81 x")), QStringLiteral("\uFFFD x"));
    QCOMPARE(fromGbk(QByteArrayLiteral("\xC3\xDC\xC2")), QStringLiteral("密\uFFFD"));
}

QTEST_GUILESS_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
