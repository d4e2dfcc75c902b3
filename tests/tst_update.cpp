// The online update without windows: the strict version-file reader, the update rule,
// signatures, and whole checks and installs against a real HTTP server on 127.0.0.1.

#include "core/version.h"
#include "testupdate.h"
#include "update/httpdownload.h"
#include "update/programreplacer.h"
#include "update/release.h"
#include "update/serverprobe.h"
#include "update/updater.h"
#include "update/versionfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the update code through Qt Test. The reader, the update rule, Ed25519 and release
// verification get table-driven rows. HttpDownload, ServerProbe, Updater and ProgramReplacer run
// against a LocalHttpServer on loopback, whose Answer sets a status, a body, a Content-Length and
// a Behaviour such as Stall, Trickle or CloseEarly. The whole-flow tests serve a version file and
// a program, run a check and then an install through runCheck and runInstall, and assert the
// result, the exact requests the server saw, and the program file's bytes and mode. The metatype
// declarations let Answer and these enums travel in data columns and QSignalSpy arguments.
Q_DECLARE_METATYPE(LocalHttpServer::Answer)
Q_DECLARE_METATYPE(Updater::CheckResult)
Q_DECLARE_METATYPE(Updater::InstallResult)
Q_DECLARE_METATYPE(ReleaseProblem)
Q_DECLARE_METATYPE(HttpDownload::Outcome)

namespace {

using Answer = LocalHttpServer::Answer;
using Behaviour = LocalHttpServer::Behaviour;

// Runs one check and returns the CheckResult carried as the first argument of the first checked
// emission. A check that gives no answer within 10 s aborts the whole run through qFatal instead
// of failing one row.
Updater::CheckResult runCheck(Updater &updater)
{
    // The spy exists before check() is called, so an emission made during the call is recorded
    // too.
    QSignalSpy spy(&updater, &Updater::checked);
    updater.check();
    if (!spy.wait(10000))
        qFatal("the update check never answered");
    return spy.first().first().value<Updater::CheckResult>();
}

Updater::InstallResult runInstall(Updater &updater)
{
    QSignalSpy spy(&updater, &Updater::installed);
    updater.install();
    // install() may answer before it returns, and wait() only counts emissions that arrive while
    // it waits, so a spy that is already filled is taken as it is.
    if (spy.isEmpty() && !spy.wait(10000))
        qFatal("the install never answered");
    return spy.first().first().value<Updater::InstallResult>();
}

// A listening socket whose one-place queue is full: the next connection attempt is neither
// accepted nor refused, as with a server on a route that swallows packets.
class FullBacklog final
{
public:
    // Port 0 lets the system pick a free loopback port, which getsockname reads back. A backlog of
    // 0 plus the filler's connect, which is never accepted, occupies the one queue place, so a
    // later connection to port() stays pending.
    FullBacklog()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length);
    }
    // Both descriptors stay open for the object's whole life, so the port hangs exactly as long as
    // the FullBacklog exists.
    ~FullBacklog()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    // The connected client that holds the queue place; it is never read or written.
    int m_filler = -1;
    quint16 m_port = 0;
};

} // namespace

// Qt Test runs each private slot in turn. A slot named X runs once per row that X_data adds, and
// QFETCH reads that row's columns.
class TestUpdate final : public QObject
{
    Q_OBJECT

private slots:
    void versionFile_data();
    void versionFile();
    void updateRule_data();
    void updateRule();
    void ed25519Vector();
    void releaseVerification_data();
    void releaseVerification();
    void download_data();
    void download();
    void probe();
    void check_data();
    void check();
    void checkWithoutServer_data();
    void checkWithoutServer();
    void install_data();
    void install();
    void installProgressAndCancel();
    void unwritableProgramFolder();
    void replacerRefusesWhatItCannotReplace();
    void packagedCopyIsNotReplaced();
    void publishScriptRelease();
};

// The reader takes the version file's INI text and nothing looser: every refused row would
// otherwise have yielded some version.
void TestUpdate::versionFile_data()
{
    // text is the raw bytes given to readVersionFile; readable says whether a value must come
    // back.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("version"); // "-" when the file names none

    QTest::newRow("plain") << QByteArray("[newver]\nver=3.0.0.3\n") << true << "3.0.0.3";
    // Accepted noise: a UTF-8 byte order mark, CR LF endings, blank lines, lines starting with ';'
    // or '#', and spaces around the section name, the key and the value.
    QTest::newRow("CR LF, BOM, blanks, comments")
        << QByteArray("\xEF\xBB\xBF; published\r\n\r\n  [ newver ]  \r\n# note\r\n  ver =  3.0.0.3  \r\n")
        << true << "3.0.0.3";
    QTest::newRow("names in any case") << QByteArray("[NewVer]\nVER=3.0.0.3") << true << "3.0.0.3";
    QTest::newRow("other sections ignored")
        << QByteArray("[old]\nver=1.0.0.0\n[newver]\nver=3.0.0.3\n") << true << "3.0.0.3";
    // An empty file is readable and merely names no version, unlike the malformed rows below,
    // which make the read fail.
    QTest::newRow("empty file") << QByteArray() << true << "-";
    QTest::newRow("no section") << QByteArray("[other]\nver=3.0.0.3\n") << true << "-";
    QTest::newRow("no key") << QByteArray("[newver]\nversion=3.0.0.3\n") << true << "-";

    // From here on every row must be refused with an error text, even though most still hold a ver
    // line.
    QTest::newRow("key outside a section") << QByteArray("ver=3.0.0.3\n[newver]\n") << false << "";
    QTest::newRow("key given twice") << QByteArray("[newver]\nver=3.0.0.3\nver=3.0.0.4\n") << false << "";
    QTest::newRow("section given twice") << QByteArray("[newver]\nver=3.0.0.3\n[NEWVER]\n") << false << "";
    QTest::newRow("line without =") << QByteArray("[newver]\nver 3.0.0.3\n") << false << "";
    QTest::newRow("unclosed section") << QByteArray("[newver\nver=3.0.0.3\n") << false << "";
    QTest::newRow("empty key") << QByteArray("[newver]\n=3.0.0.3\n") << false << "";
    QTest::newRow("NUL byte") << QByteArray("[newver]\nver=3.0.0.3\0\n", 22) << false << "";
    QTest::newRow("stray CR") << QByteArray("[newver]\nver=3.0.0.3\rx=1\n") << false << "";
    QTest::newRow("not UTF-8") << QByteArray("[newver]\nver=3.0.0.3\n; \xff\xfe\n") << false << "";
    // The 21 bytes of a valid file plus 65536 comment characters make 65557 bytes, which is over
    // the 64 KiB cap although the content is valid.
    QTest::newRow("longer than 64 KiB")
        << QByteArray("[newver]\nver=3.0.0.3\n") + QByteArray(65536, ';') << false << "";
    // The Qt settings form for a stored object is refused, not read as text.
    QTest::newRow("serialized object")
        << QByteArray("[newver]\nver=@Variant(\\0\\0\\0\\x7f)\n") << false << "";
    // A version must be exactly four dot-separated numbers with no leading zeros and nothing else;
    // each of these three rows breaks one of those rules.
    QTest::newRow("ver of three numbers") << QByteArray("[newver]\nver=3.0.2\n") << false << "";
    QTest::newRow("ver with leading zero") << QByteArray("[newver]\nver=3.0.0.02\n") << false << "";
    QTest::newRow("ver with markup") << QByteArray("[newver]\nver=<b>3.0.0.3</b>\n") << false << "";
}

void TestUpdate::versionFile()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QFETCH(QString, version);

    QString error;
    const auto file = readVersionFile(text, &error);
    // Readability must match exactly, so an accepted malformed row fails as surely as a refused
    // valid one.
    QCOMPARE(file.has_value(), readable);
    if (!readable) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // value_or turns "no named version" into "-", the way the rows write that case.
    QCOMPARE(file->version.value_or(QStringLiteral("-")), version);
}

void TestUpdate::updateRule_data()
{
    QTest::addColumn<QString>("server"); // "-": the file names no version
    QTest::addColumn<bool>("offered");

    // Any difference from LocalVersion offers the update, an older server version included; only
    // an equal version, or no version, is not offered. The rows treat LocalVersion as 3.0.0.2.
    QTest::newRow("newer") << "3.0.0.3" << true;
    QTest::newRow("older") << "3.0.0.1" << true;
    QTest::newRow("same") << "3.0.0.2" << false;
    QTest::newRow("no version named") << "-" << false;
    QTest::newRow("much newer") << "10.0.0.0" << true;
}

void TestUpdate::updateRule()
{
    QFETCH(QString, server);
    QFETCH(bool, offered);
    // "-" becomes an empty optional, the form updateOffered takes for a file without a ver key.
    const std::optional<QString> named = server == QLatin1String("-") ? std::nullopt : std::optional(server);
    QCOMPARE(updateOffered(LocalVersion, named), offered);
}

// RFC 8032, section 7.1, test 2 (also reproduced with `openssl pkeyutl -sign -rawin`).
void TestUpdate::ed25519Vector()
{
    const QByteArray key =
        QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray message = QByteArray::fromHex("72");
    const QByteArray signature =
        QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    QVERIFY(verifyEd25519(key, message, signature));
    // releaseKey() must hold this very public key. Because Ed25519 signing is deterministic,
    // signing the message with it must give exactly the expected signature.
    QCOMPARE(releaseKey().publicKey(), key);
    QCOMPARE(releaseKey().sign(message), signature);

    QByteArray otherMessage = message;
    // Changing 0x72 to 0x73 alters one bit of the message. Each of the following checks changes a
    // single input, and each must make verification fail.
    otherMessage[0] = 0x73;
    QVERIFY(!verifyEd25519(key, otherMessage, signature));
    QByteArray bent = signature;
    // Flips the lowest bit of byte 10 of the signature.
    bent[10] = char(bent[10] ^ 1);
    QVERIFY(!verifyEd25519(key, message, bent));
    // A correct signature checked under a different public key.
    QVERIFY(!verifyEd25519(otherKey().publicKey(), message, signature));
    // A signature one byte short of the 64 bytes that Ed25519 uses.
    QVERIFY(!verifyEd25519(key, message, signature.left(63)));
}

// Only a description signed with the configured key becomes a release to install.
void TestUpdate::releaseVerification_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<ReleaseProblem>("problem");

    // The configured key is the public half of the release key in base64, the form that
    // verifyRelease and Updater::Config take.
    const QString key = releaseKey().publicKeyBase64();
    const QByteArray good = versionFileFor(QStringLiteral("3.0.0.3"), NewProgram);
    // Copies good before replacing, so every row starts from the unchanged signed text. If from
    // does not occur, replace changes nothing and the row would come out as None.
    auto changed = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    // The lower-case hex SHA-256 of NewProgram; the digest rows find it in the signed text by this
    // exact spelling.
    const QByteArray sha = QCryptographicHash::hash(NewProgram, QCryptographicHash::Sha256).toHex();

    QTest::newRow("signed") << good << key << ReleaseProblem::None;
    // The digest written in upper case still verifies, so changing the case of these hex digits
    // must leave the signature valid.
    QTest::newRow("hex digits in upper case")
        << QByteArray(good).replace(sha, sha.toUpper()) << key << ReleaseProblem::None;
    // An empty key is NoPublicKey. A key that does not decode, or decodes to something other than
    // the 32 bytes of an Ed25519 public key, is BadPublicKey.
    QTest::newRow("no key configured") << good << QString() << ReleaseProblem::NoPublicKey;
    QTest::newRow("key not base64") << good << "not a key!" << ReleaseProblem::BadPublicKey;
    QTest::newRow("key of 31 bytes") << good << QString::fromLatin1(QByteArray(31, 'k').toBase64())
                                     << ReleaseProblem::BadPublicKey;
    QTest::newRow("signed by another key")
        << versionFileFor(QStringLiteral("3.0.0.3"), NewProgram, otherKey()) << key
        << ReleaseProblem::BadSignature;
    // The signature covers the version, the size and the digest: changing any one of them after
    // signing gives BadSignature.
    QTest::newRow("version changed after signing")
        << changed("ver=3.0.0.3", "ver=3.0.0.4") << key << ReleaseProblem::BadSignature;
    QTest::newRow("size changed after signing")
        << changed("size=90000", "size=90001") << key << ReleaseProblem::BadSignature;
    QTest::newRow("hash changed after signing")
        << QByteArray(good).replace(sha,
                                    QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex())
        << key << ReleaseProblem::BadSignature;
    // From here each row lacks a field or holds one in a bad form, and is reported as
    // MissingFields rather than as a signature problem.
    QTest::newRow("no signature") << QByteArray("[newver]\nver=3.0.0.3\nsize=90000\nsha256=" + sha + "\n")
                                  << key << ReleaseProblem::MissingFields;
    QTest::newRow("no size") << changed("size=90000", "") << key << ReleaseProblem::MissingFields;
    QTest::newRow("negative size") << changed("size=90000", "size=-90000") << key
                                   << ReleaseProblem::MissingFields;
    // 999999999999 bytes is beyond the size verifyRelease allows, and counts as a missing size.
    QTest::newRow("size above the limit")
        << changed("size=90000", "size=999999999999") << key << ReleaseProblem::MissingFields;
    // 62 hex digits instead of the 64 that a SHA-256 digest needs.
    QTest::newRow("short hash") << QByteArray(good).replace(sha, sha.left(62)) << key
                                << ReleaseProblem::MissingFields;
    // A blank inside the sig value makes the field malformed.
    QTest::newRow("signature with a blank")
        << changed("sig=", "sig=A ") << key << ReleaseProblem::MissingFields;
}

void TestUpdate::releaseVerification()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, publicKey);
    QFETCH(ReleaseProblem, problem);

    const auto file = readVersionFile(text);
    QVERIFY(file);
    // Preset to a wrong value, so the None rows prove that verifyRelease also writes found on
    // success.
    ReleaseProblem found = ReleaseProblem::BadSignature;
    const auto release = verifyRelease(*file, publicKey, &found);
    QCOMPARE(found, problem);
    // A release exists exactly when no problem is reported.
    QCOMPARE(release.has_value(), problem == ReleaseProblem::None);
    if (release) {
        QCOMPARE(release->version, QStringLiteral("3.0.0.3"));
        QCOMPARE(release->size, NewProgram.size());
        // matchesRelease checks both the signed size and the digest. A copy one byte short fails,
        // and so does a copy of the same length with byte 500 changed.
        QVERIFY(matchesRelease(*release, NewProgram));
        QVERIFY(!matchesRelease(*release, NewProgram.left(NewProgram.size() - 1)));
        QByteArray tampered = NewProgram;
        tampered[500] = 'X';
        QVERIFY(!matchesRelease(*release, tampered));
    }
}

// A download keeps the whole body of a 2xx answer and nothing of any other; it stops as soon
// as the announced or received length passes the limit, and when nothing comes for a while.
void TestUpdate::download_data()
{
    // answer is what the server sends for /file, and reason is the expected errorText when it is
    // not empty.
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<HttpDownload::Outcome>("outcome");
    QTest::addColumn<QString>("reason");

    using O = HttpDownload::Outcome;
    const QByteArray body = programBytes('d', 1000);
    QTest::newRow("whole body") << Answer{200, body} << O::Done << "";
    // A body of exactly the 4096-byte limit passes, while 4097 announced bytes do not, so the
    // limit is inclusive.
    QTest::newRow("exactly the limit") << Answer{200, programBytes('d', 4096)} << O::Done << "";
    QTest::newRow("404") << Answer{404, "not found"} << O::Failed << "";
    QTest::newRow("500") << Answer{500, body} << O::Failed << "";
    // CloseEarly ends the connection partway, and that is Failed even under status 200.
    QTest::newRow("broken off") << Answer{200, body, Behaviour::CloseEarly, -1, 500} << O::Failed << "";
    QTest::newRow("announced beyond the limit")
        << Answer{200, body, Behaviour::Stall, 4097, 10} << O::TooLarge << "announced 4097 bytes";
    // 1 << 40 is 1099511627776, and the reason must show it in full, so the announced length is
    // kept as a 64-bit value.
    QTest::newRow("huge Content-Length") << Answer{200, body, Behaviour::Stall, 1LL << 40, 10} << O::TooLarge
                                         << "announced 1099511627776 bytes";
    // 5000 bytes are sent under a Content-Length of 1000. The outcome is Done, and body() holds
    // only the first 1000 bytes.
    QTest::newRow("more than announced")
        << Answer{200, programBytes('d', 5000), Behaviour::Normal, 1000} << O::Done << "";
    // The "no length" rows use -2. Only the bytes received then count against the limit, and the
    // 20000 trickled bytes passing 4096 give TooLarge.
    QTest::newRow("no length, within the limit") << Answer{200, body, Behaviour::Normal, -2} << O::Done << "";
    QTest::newRow("no length, beyond the limit")
        << Answer{200, programBytes('d', 20000), Behaviour::Trickle, -2} << O::TooLarge
        << "more than 4096 bytes";
    // No data for 300 ms stops the download as Stalled, whether the silence follows the header or
    // part of the body.
    QTest::newRow("stalls after a header")
        << Answer{200, body, Behaviour::Stall, -1, 0} << O::Stalled << "no data for 300 ms";
    QTest::newRow("stalls in the body")
        << Answer{200, body, Behaviour::Stall, -1, 600} << O::Stalled << "no data for 300 ms";
}

void TestUpdate::download()
{
    QFETCH(Answer, answer);
    QFETCH(HttpDownload::Outcome, outcome);
    QFETCH(QString, reason);

    // Each row gets a fresh loopback server, so answers and request logs never carry over between
    // rows.
    LocalHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer(QStringLiteral("/file"), answer);
    QNetworkAccessManager network;
    HttpDownload download(&network);
    QSignalSpy finished(&download, &HttpDownload::finished);
    // The options give a 4096-byte limit and a 300 ms silence time-out, the numbers the reason
    // texts repeat.
    download.start(server.baseUrl().resolved(QUrl(QStringLiteral("file"))), {4096, 300});
    QVERIFY(finished.wait(5000));
    QCOMPARE(download.outcome(), outcome);
    // Any negative announcedLength, -1 or -2, means the whole body; otherwise a Done download must
    // hold only the first announcedLength bytes, such as 1000 of the 5000 sent.
    const qint64 announced = answer.announcedLength < 0 ? answer.body.size() : answer.announcedLength;
    // Any outcome other than Done must leave body() empty, not a partial body.
    QCOMPARE(download.body(),
             outcome == HttpDownload::Outcome::Done ? answer.body.left(announced) : QByteArray());
    if (!reason.isEmpty())
        QCOMPARE(download.errorText(), reason);
    // The HTTP status is recorded even for failed, stalled or oversized downloads.
    QCOMPARE(download.httpStatus(), answer.status);
}

// Reachability answers yes for a listening server and no, by the deadline at the latest,
// when nothing listens, when a connection attempt hangs, and when there is no usable URL.
void TestUpdate::probe()
{
    LocalHttpServer server;
    QVERIFY(server.listen());
    // The inner server listens and is destroyed at the end of the block, leaving its port with
    // nothing listening.
    quint16 closedPort = 0;
    {
        LocalHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    // Kept until probe() returns, so the hanging row really hangs.
    FullBacklog hanging;

    struct Row
    {
        const char *name;
        QUrl url;
        bool reachable;
    };
    const Row rows[] = {
        {"listening", server.baseUrl(), true},
        {"nothing listening", QUrl(QStringLiteral("http://127.0.0.1:%1/update/").arg(closedPort)), false},
        {"connection hangs", QUrl(QStringLiteral("http://127.0.0.1:%1/update/").arg(hanging.port())), false},
        {"no URL configured", QUrl(), false},
        {"not HTTP", QUrl(QStringLiteral("file:///update/")), false},
    };
    // Each row gets its own probe and spy; the elapsed time is only printed, not asserted.
    for (const Row &row : rows) {
        ServerProbe probe;
        QSignalSpy spy(&probe, &ServerProbe::answered);
        QElapsedTimer clock;
        clock.start();
        // start() may answer before it returns, and the count check below accepts that; otherwise
        // the answer must come within 5 s.
        probe.start(row.url);
        // A hanging attempt would otherwise wait for the system's connect time-out (minutes).
        QVERIFY2(spy.count() == 1 || spy.wait(5000), row.name);
        QVERIFY2(spy.first().first().toBool() == row.reachable, row.name);
        qInfo("%s: answered after %lld ms", row.name, clock.elapsed());
    }
    // The server logs no request even for the reachable row, so the probe learns reachability
    // without making a request the server records.
    QVERIFY(server.requests().isEmpty());
}

// A whole check against the server: the version file's content decides, and a file that
// cannot be had (error status, stall, length beyond the limit, broken off) is a failed check.
void TestUpdate::check_data()
{
    // versionFile is served at VersionPath; serverVersion is what serverVersion() must report
    // afterwards, and it is empty when the file could not be used.
    QTest::addColumn<Answer>("versionFile");
    QTest::addColumn<Updater::CheckResult>("result");
    QTest::addColumn<QString>("serverVersion");

    using R = Updater::CheckResult;
    const QByteArray newer = versionFileFor(QStringLiteral("3.0.0.3"), NewProgram);
    QTest::newRow("newer") << Answer{200, newer} << R::UpdateOffered << "3.0.0.3";
    QTest::newRow("older") << Answer{200, versionFileFor(QStringLiteral("3.0.0.1"), NewProgram)}
                           << R::UpdateOffered << "3.0.0.1";
    // Equal versions give SameVersion whether or not they are signed, so a signature is only
    // required when an update would be offered.
    QTest::newRow("equal") << Answer{200, versionFileFor(LocalVersion, NewProgram)} << R::SameVersion
                           << LocalVersion;
    QTest::newRow("equal, unsigned") << Answer{200, "[newver]\nver=3.0.0.2\n"} << R::SameVersion
                                     << LocalVersion;
    // A file naming no version, with or without the section, counts as the same version, not as an
    // error.
    QTest::newRow("no key") << Answer{200, "[newver]\nsize=1\n"} << R::SameVersion << LocalVersion;
    QTest::newRow("no section") << Answer{200, "; nothing published yet\n"} << R::SameVersion << LocalVersion;
    // A differing version that is unsigned, or whose signature fails, is NotTrusted, yet
    // serverVersion still reports the version the file names.
    QTest::newRow("wrong signature") << Answer{200, versionFileFor(QStringLiteral("3.0.0.3"), NewProgram,
                                                                   otherKey())}
                                     << R::NotTrusted << "3.0.0.3";
    QTest::newRow("newer, unsigned") << Answer{200, "[newver]\nver=3.0.0.3\n"} << R::NotTrusted << "3.0.0.3";
    // Text that is not a valid version file is VersionFileInvalid, while any failure to fetch the
    // file is VersionFileFailed; both leave serverVersion empty.
    QTest::newRow("not INI") << Answer{200, "<html>moved</html>"} << R::VersionFileInvalid << "";
    QTest::newRow("404") << Answer{404, "not found"} << R::VersionFileFailed << "";
    QTest::newRow("stalls") << Answer{200, newer, Behaviour::Stall, -1, 20} << R::VersionFileFailed << "";
    QTest::newRow("huge Content-Length")
        << Answer{200, newer, Behaviour::Stall, 1LL << 40, 20} << R::VersionFileFailed << "";
    QTest::newRow("broken off") << Answer{200, newer, Behaviour::CloseEarly, -1, 30} << R::VersionFileFailed
                                << "";
}

void TestUpdate::check()
{
    QFETCH(Answer, versionFile);
    QFETCH(Updater::CheckResult, result);
    QFETCH(QString, serverVersion);

    // Under umask 022 new files would be readable by others, so the mode checks below show that
    // the kept folder and file get their narrow modes from the updater itself.
    umask(022);
    Installation inst;
    inst.server.setAnswer(VersionPath, versionFile);
    Updater updater(inst.config());
    QCOMPARE(runCheck(updater), result);
    QCOMPARE(updater.serverVersion(), serverVersion);
    // Exactly one request, for the version file: a check never fetches the program.
    QCOMPARE(inst.server.requests(), QStringList{VersionPath});

    // The same version leaves no temp folder behind; a differing one keeps the file read.
    const QString kept = QDir(inst.tempFolder).filePath(QStringLiteral("Config.ini"));
    if (result == Updater::CheckResult::SameVersion)
        QVERIFY(!QFileInfo::exists(inst.tempFolder));
    else if (result == Updater::CheckResult::UpdateOffered)
        QCOMPARE(fileBytes(kept), versionFile.body);
    // Under the loose umask of the run, what is kept is the user's alone.
    if (QFileInfo::exists(kept)) {
        // Mode 0700 for the folder and 0600 for the file. For the current user's own files Qt
        // reports the User bits alongside the Owner bits, which is why both sets appear.
        QCOMPARE(QFile::permissions(inst.tempFolder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadUser | QFile::WriteUser |
                                                          QFile::ExeUser);
        QCOMPARE(QFile::permissions(kept),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    // A check never touches the installed program.
    QCOMPARE(fileBytes(inst.programPath), OldProgram);
}

// Without a reachable server the check ends before any request.
void TestUpdate::checkWithoutServer_data()
{
    QTest::addColumn<QUrl>("baseUrl");
    QTest::newRow("nothing listening") << QUrl(QStringLiteral("http://127.0.0.1:9/"));
    QTest::newRow("not configured") << QUrl();
}

void TestUpdate::checkWithoutServer()
{
    QFETCH(QUrl, baseUrl);
    Installation inst;
    Updater::Config config = inst.config();
    // Only the base URL differs from the installation's config, so Unreachable comes from that
    // alone.
    config.baseUrl = baseUrl;
    Updater updater(config);
    QCOMPARE(runCheck(updater), Updater::CheckResult::Unreachable);
    QVERIFY(inst.server.requests().isEmpty());
    // A check that stops at reachability creates no temp folder.
    QVERIFY(!QFileInfo::exists(inst.tempFolder));
}

// After a check that offered 3.0.0.3, the program file is replaced only by the bytes the
// signed version file describes; in every other case it stays byte for byte as it was.
void TestUpdate::install_data()
{
    QTest::addColumn<Answer>("program");
    QTest::addColumn<Updater::InstallResult>("result");

    using R = Updater::InstallResult;
    QByteArray tampered = NewProgram;
    tampered[1234] = 'X';
    QTest::newRow("verified") << Answer{200, NewProgram} << R::Installed;
    // Tampered or truncated bytes arrive whole but fail the size and digest check, giving
    // NotVerified. A body that is longer than signed, broken off, announced as huge, stalled or
    // refused by status fails as a download.
    QTest::newRow("tampered") << Answer{200, tampered} << R::NotVerified;
    QTest::newRow("truncated") << Answer{200, NewProgram.left(60000)} << R::NotVerified;
    QTest::newRow("broken off") << Answer{200, NewProgram, Behaviour::CloseEarly, -1, 60000}
                                << R::DownloadFailed;
    QTest::newRow("longer than signed") << Answer{200, NewProgram + "more"} << R::DownloadFailed;
    QTest::newRow("huge Content-Length")
        << Answer{200, NewProgram, Behaviour::Stall, 1LL << 40, 100} << R::DownloadFailed;
    QTest::newRow("stalls") << Answer{200, NewProgram, Behaviour::Stall, -1, 30000} << R::DownloadFailed;
    QTest::newRow("404") << Answer{404, "not found"} << R::DownloadFailed;
}

void TestUpdate::install()
{
    QFETCH(Answer, program);
    QFETCH(Updater::InstallResult, result);

    Installation inst;
    // setFile serves bytes plainly, while setAnswer lets the row choose the status and behaviour.
    inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), NewProgram));
    inst.server.setAnswer(ProgramPath, program);
    Updater updater(inst.config());
    QCOMPARE(runCheck(updater), Updater::CheckResult::UpdateOffered);
    QCOMPARE(runInstall(updater), result);
    // One request each, the version file and then the program, and no retry after a failed
    // download.
    QCOMPARE(inst.server.requests(), (QStringList{VersionPath, ProgramPath}));

    const bool installed = result == Updater::InstallResult::Installed;
    // Only Installed may change the program; every other result must leave the old bytes.
    QCOMPARE(fileBytes(inst.programPath), installed ? NewProgram : OldProgram);
    QVERIFY(QFileInfo(inst.programPath).isExecutable());
    // The program's own mode is kept: executable by its group, not writable by others.
    QCOMPARE(QFileInfo(inst.programPath).permissions() & (QFile::ExeGroup | QFile::WriteOther),
             QFile::Permissions(QFile::ExeGroup));
    // strayFiles() must be empty whatever the result, so a failed or refused install leaves
    // nothing behind.
    QCOMPARE(inst.strayFiles(), QStringList());
}

// The progress runs up to the signed size while the file trickles in; a cancel in the middle
// ends the transfer, reports nothing more and writes nothing.
void TestUpdate::installProgressAndCancel()
{
    const QByteArray big = programBytes('b', 200000); // 49 pieces, one every 20 ms
    // One pass runs to completion and one is cancelled partway, each with its own Installation.
    for (bool cancel : {false, true}) {
        Installation inst;
        inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), big));
        inst.server.setAnswer(ProgramPath, Answer{200, big, Behaviour::Trickle});
        Updater updater(inst.config());
        QCOMPARE(runCheck(updater), Updater::CheckResult::UpdateOffered);

        // The spies exist before install(), so emissions during the call are recorded.
        QSignalSpy started(&updater, &Updater::downloadStarted);
        QSignalSpy progress(&updater, &Updater::progress);
        QSignalSpy installed(&updater, &Updater::installed);
        updater.install();
        if (cancel) {
            // Waits, within QTRY's default time-out, for at least three progress reports, so the
            // cancel lands in the middle of the transfer.
            QTRY_VERIFY(progress.count() >= 3);
            updater.cancel();
            // After the cancel the count must stay frozen: no more progress, no installed signal,
            // and the old program bytes.
            const qsizetype seen = progress.count();
            QTest::qWait(300); // several pieces would have come by now
            QCOMPARE(progress.count(), seen);
            QVERIFY(installed.isEmpty());
            QCOMPARE(fileBytes(inst.programPath), OldProgram);
        } else {
            QVERIFY(installed.wait(10000));
            QCOMPARE(installed.first().first().value<Updater::InstallResult>(),
                     Updater::InstallResult::Installed);
            QCOMPARE(fileBytes(inst.programPath), big);
            QCOMPARE(started.count(), 1);
            // downloadStarted carries the signed size, 200000 here, the same total that each
            // progress report carries.
            QCOMPARE(started.first().first().toLongLong(), big.size());
            QVERIFY(progress.count() >= 10);
            qint64 previous = 0;
            for (const QList<QVariant> &p : std::as_const(progress)) {
                // The received count rises strictly with every report and ends exactly at the
                // size.
                QVERIFY(p.at(0).toLongLong() > previous);
                QCOMPARE(p.at(1).toLongLong(), big.size());
                previous = p.at(0).toLongLong();
            }
            QCOMPARE(previous, big.size());
        }
        // Both passes, the cancelled one included, leave no stray file.
        QCOMPARE(inst.strayFiles(), QStringList());
    }
}

// A program folder that cannot be written refuses before the program is downloaded, and
// leaves everything as it was.
void TestUpdate::unwritableProgramFolder()
{
    Installation inst;
    inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), NewProgram));
    inst.server.setFile(ProgramPath, NewProgram);
    Updater updater(inst.config());
    QCOMPARE(runCheck(updater), Updater::CheckResult::UpdateOffered);

    // The app folder stays unwritable while locked lives; where the system cannot do this, the
    // test is skipped rather than failed.
    const UnwritableFolder locked(inst.dir.filePath(QStringLiteral("app")));
    if (!locked.ok())
        QSKIP("this system cannot make a folder unwritable for the test (chattr)");
    // Refused with FolderNotWritable while the server saw only the version request, so the folder
    // is checked before the program is fetched.
    QCOMPARE(runInstall(updater), Updater::InstallResult::Refused);
    QCOMPARE(updater.refusal(), ProgramReplacer::Refusal::FolderNotWritable);
    // programFolder() names the folder that blocked the install.
    QCOMPARE(updater.programFolder(), inst.dir.filePath(QStringLiteral("app")));
    QCOMPARE(inst.server.requests(), QStringList{VersionPath});
    QCOMPARE(fileBytes(inst.programPath), OldProgram);

    // The replacement itself refuses too, should the folder change after the download.
    const auto release =
        verifyRelease(*readVersionFile(versionFileFor(QStringLiteral("3.0.0.3"), NewProgram)),
                      releaseKey().publicKeyBase64());
    QVERIFY(release);
    // A replacer given verified bytes directly refuses the same folder, so the rule also holds at
    // replacement time.
    ProgramReplacer replacer(inst.programPath);
    QCOMPARE(replacer.replace(*release, NewProgram), ProgramReplacer::Result::Refused);
    QCOMPARE(replacer.lastRefusal(), ProgramReplacer::Refusal::FolderNotWritable);
    QCOMPARE(fileBytes(inst.programPath), OldProgram);
    QCOMPARE(inst.strayFiles(), QStringList());
}

void TestUpdate::replacerRefusesWhatItCannotReplace()
{
    Installation inst;
    const auto release =
        verifyRelease(*readVersionFile(versionFileFor(QStringLiteral("3.0.0.3"), NewProgram)),
                      releaseKey().publicKeyBase64());
    QVERIFY(release);

    // Bytes other than the release's are never written.
    ProgramReplacer replacer(inst.programPath);
    // Bytes that do not match the release are NotVerified and never reach the program file.
    QCOMPARE(replacer.replace(*release, OldProgram), ProgramReplacer::Result::NotVerified);
    QCOMPARE(fileBytes(inst.programPath), OldProgram);
    QCOMPARE(inst.strayFiles(), QStringList());

    // A link is not replaced (its target would be left behind), nor a missing file.
    const QString link = inst.dir.filePath(QStringLiteral("app/link"));
    QVERIFY(QFile::link(inst.programPath, link));
    // A symbolic link, a missing path and a relative path are all ProgramMissing, already seen
    // through refusal() at construction, with no replace call.
    QCOMPARE(ProgramReplacer(link).refusal(), ProgramReplacer::Refusal::ProgramMissing);
    QCOMPARE(ProgramReplacer(inst.dir.filePath(QStringLiteral("app/none"))).refusal(),
             ProgramReplacer::Refusal::ProgramMissing);
    QCOMPARE(ProgramReplacer(QStringLiteral("relative/tallivo")).refusal(),
             ProgramReplacer::Refusal::ProgramMissing);
    QCOMPARE(fileBytes(inst.programPath), OldProgram);
}

// A copy installed from a system package belongs to its package manager: nothing is
// downloaded for it and its file is never replaced, although its folder could be written.
void TestUpdate::packagedCopyIsNotReplaced()
{
    Installation inst;
    // From here on the installation counts as packaged, which refusal() reports at once.
    QVERIFY(inst.makePackaged());
    QCOMPARE(ProgramReplacer(inst.programPath).refusal(), ProgramReplacer::Refusal::Packaged);
    inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), NewProgram));
    inst.server.setFile(ProgramPath, NewProgram);
    Updater updater(inst.config());
    QCOMPARE(runCheck(updater), Updater::CheckResult::UpdateOffered);
    // The install is Refused after an offered check, and only the version file was fetched.
    QCOMPARE(runInstall(updater), Updater::InstallResult::Refused);
    QCOMPARE(updater.refusal(), ProgramReplacer::Refusal::Packaged);
    QCOMPARE(inst.server.requests(), QStringList{VersionPath});

    const auto release =
        verifyRelease(*readVersionFile(versionFileFor(QStringLiteral("3.0.0.3"), NewProgram)),
                      releaseKey().publicKeyBase64());
    QVERIFY(release);
    ProgramReplacer replacer(inst.programPath);
    QCOMPARE(replacer.replace(*release, NewProgram), ProgramReplacer::Result::Refused);
    QCOMPARE(replacer.lastRefusal(), ProgramReplacer::Refusal::Packaged);
    QCOMPARE(fileBytes(inst.programPath), OldProgram);
    // The program's folder holds only the program, hidden files included, so the refused replace
    // left no temporary copy there.
    QCOMPARE(QDir(inst.dir.filePath(QStringLiteral("usr/bin"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tallivo")});

    // Without the marker the same layout is an ordinary install, replaced as any other copy.
    QVERIFY(QFile::remove(inst.dir.filePath(QStringLiteral("usr/share/tallivo/packaged"))));
    QCOMPARE(ProgramReplacer(inst.programPath).refusal(), ProgramReplacer::Refusal::None);
    // The same replacer, built while the marker existed, now replaces, so the packaged test is
    // made when replace() runs and not only at construction.
    QCOMPARE(replacer.replace(*release, NewProgram), ProgramReplacer::Result::Replaced);
    QCOMPARE(fileBytes(inst.programPath), NewProgram);
}

// scripts/publish-update signs a built program with a key made by the documented openssl
// command; the folder it writes, served as it is, installs through the same checks.
void TestUpdate::publishScriptRelease()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("the openssl command is not installed (scripts/deps installs it)");
    Installation inst;
    const QString work = inst.dir.filePath(QStringLiteral("publish"));
    QVERIFY(QDir().mkpath(work));

    const QByteArray built =
        programBytes('p', 50000) + "TallivoFileVersion=3.1.0.0;" + programBytes('q', 1000);
    const QString builtPath = work + QStringLiteral("/tallivo");
    QFile f(builtPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(built);
    f.close();

    const QString script = QStringLiteral(TALLIVO_SOURCE_DIR "/scripts/publish-update");
    QProcess keygen;
    // --new-key writes the private key to the given path and prints the public key; trimmed()
    // drops the trailing newline before that key is configured below.
    keygen.start(script, {QStringLiteral("--new-key"), work + QStringLiteral("/release-key.pem")});
    QVERIFY(keygen.waitForFinished(30000));
    QCOMPARE(keygen.exitCode(), 0);
    const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();

    QProcess publish;
    publish.start(script,
                  {work + QStringLiteral("/release-key.pem"), builtPath, work + QStringLiteral("/site")});
    QVERIFY(publish.waitForFinished(30000));
    // If the script fails, its error output becomes the test message.
    QVERIFY2(publish.exitCode() == 0, publish.readAllStandardError().constData());
    // The program is published byte for byte as built.
    QCOMPARE(fileBytes(work + QStringLiteral("/site/update/qmx.exe")), built);

    // The files the script wrote are served unchanged.
    inst.server.setFile(VersionPath, fileBytes(work + QStringLiteral("/site/update/configvbnk.rar")));
    inst.server.setFile(ProgramPath, built);
    Updater::Config config = inst.config();
    // Only the freshly made public key is trusted, not the test release key.
    config.publicKey = publicKey;
    Updater updater(config);
    QCOMPARE(runCheck(updater), Updater::CheckResult::UpdateOffered);
    QCOMPARE(updater.serverVersion(), QStringLiteral("3.1.0.0"));
    QCOMPARE(runInstall(updater), Updater::InstallResult::Installed);
    QCOMPARE(fileBytes(inst.programPath), built);

    // The real build carries the version it reports.
    QProcess real;
    // The real build is published too, to check that the version it carries equals
    // currentVersionText().
    real.start(script, {work + QStringLiteral("/release-key.pem"), QStringLiteral(TALLIVO_BINARY),
                        work + QStringLiteral("/real")});
    QVERIFY(real.waitForFinished(60000));
    QCOMPARE(real.exitCode(), 0);
    const auto realFile = readVersionFile(fileBytes(work + QStringLiteral("/real/update/configvbnk.rar")));
    QVERIFY(realFile);
    QCOMPARE(realFile->version, std::optional<QString>(currentVersionText()));
    // The freshly made key also accepts the version file written for the real build.
    QVERIFY(verifyRelease(*realFile, publicKey));

    // The same folder checked with another key is not trusted.
    config.publicKey = releaseKey().publicKeyBase64();
    Updater stranger(config);
    QCOMPARE(runCheck(stranger), Updater::CheckResult::NotTrusted);
    QCOMPARE(stranger.releaseProblem(), ReleaseProblem::BadSignature);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, whose event loop the network code
// and the spies' waits need. The moc include below is required because TestUpdate declares
// Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
