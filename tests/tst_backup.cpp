// Backup sets and restore without any window: what a set holds, its name and password, the
// five kept, failures that leave nothing behind, files that are no sets, and kills of a child
// process in the middle of a backup or a restore.
//
// The kill trials run 24 times each; for more, set TALLIVO_KILL_TRIALS, e.g.
//   TALLIVO_KILL_TRIALS=200 build/tests/tst_backup killDuringBackup killDuringRestore

#include "core/passwordcipher.h"
#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/backup.h"
#include "ledger/entries.h"
#include "ledgercheck.h"
#include "storage/schema.h"
#include "testledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

const QDateTime SetTime(QDate(2024, 5, 3), QTime(14, 5, 9));

QString key()
{
    return AppSettings::databasePassword();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Entries of every kind of content: items by newID, remarks, copied names, all dates of a year.
void addEntries(Database &db, int userId, int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    const QVector<Item> income = listItems(db, EntryKind::Income, userId);
    const QVector<Item> expense = listItems(db, EntryKind::Expense, userId);
    Transaction tx(db);
    for (int i = 0; i < count; ++i) {
        const bool isIncome = rng.bounded(5) == 0;
        const QVector<Item> &items = isIncome ? income : expense;
        Entry e;
        e.kind = isIncome ? EntryKind::Income : EntryKind::Expense;
        const Item &item = items.at(int(rng.bounded(quint32(items.size()))));
        e.xmId = item.newId;
        if (rng.bounded(4) == 0)
            e.xmname = item.name;
        e.je = Money::fromCents(1 + rng.bounded(500000));
        e.date = QDate(2020, 1, 1).addDays(rng.bounded(1500));
        if (rng.bounded(3) == 0)
            e.bz = QStringLiteral("备注 %1\n第二行").arg(i);
        e.userId = userId;
        addEntry(db, e);
    }
    tx.commit();
}

QStringList attachedDatabases(Database &db)
{
    QStringList names;
    Statement s(db, QStringLiteral("PRAGMA database_list"));
    while (s.next())
        names << s.text(1);
    return names;
}

QString quickCheck(Database &db)
{
    Statement s(db, QStringLiteral("PRAGMA quick_check"));
    return s.next() ? s.text(0) : QString();
}

// One run of the test program in child mode, killed `killAfterUs` microseconds after it says
// it starts the work (never when negative).
struct ChildRun
{
    bool started = false;
    bool completed = false; // said "done"
    qint64 elapsedUs = 0;   // from "go" to its end
    QString output;
};

ChildRun runChild(const QStringList &arguments, qint64 killAfterUs)
{
    ChildRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--kill-child")} + arguments);
    QByteArray out;
    while (!out.contains("go\n") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    run.started = out.contains("go\n");
    QElapsedTimer timer;
    timer.start();
    if (run.started && killAfterUs >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        child.kill();
    }
    child.waitForFinished(120000);
    run.elapsedUs = timer.nsecsElapsed() / 1000;
    out += child.readAllStandardOutput();
    run.output = QString::fromUtf8(out + child.readAllStandardError());
    run.completed = out.contains("done\n");
    return run;
}

// Caps the size of files this process writes while it lives; a write past it fails with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_previous;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

int killTrials()
{
    const int wanted = qEnvironmentVariableIntValue("TALLIVO_KILL_TRIALS");
    return wanted > 0 ? wanted : 24;
}

// The kill points: spread evenly from the start to nearly twice the unkilled run's length (runs
// vary with the machine's load), so that some children finish before the kill.
qint64 killPoint(int trial, int trials, qint64 fullUs)
{
    return fullUs * 9 * (2 * trial + 1) / (10 * trials);
}

// The length the kill points are spread over: the shortest unkilled run so far. A first run
// slowed by a cold cache or a busy machine would otherwise put most points after the end.
void learnRunLength(const ChildRun &run, qint64 *fullUs)
{
    if (run.completed)
        *fullUs = std::min(*fullUs, run.elapsedUs);
}

// The child's side: opens the ledger, says "go", does the work, says "done" when it succeeded.
int childMain(const QStringList &args)
{
    Database db;
    QString error;
    if (!db.open(args.value(1), key(), &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open the ledger: %s\n", qPrintable(error));
        return 3;
    }
    std::fputs("go\n", stdout);
    std::fflush(stdout);
    bool ok = false;
    if (args.value(0) == QLatin1String("backup")) {
        BackupRequest request;
        request.userId = args.value(3).toInt();
        request.userName = args.value(4);
        request.password = args.value(5);
        request.loginPassword = args.value(6);
        request.when = QDateTime::fromString(args.value(7), Qt::ISODate);
        const BackupResult r = BackupUserData(db, key(), args.value(2), request);
        ok = r.ok;
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
    } else if (args.value(0) == QLatin1String("restore")) {
        const RestoreResult r = restoreBackupSet(db, key(), args.value(2), args.value(3).toInt());
        ok = r.ok;
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
    }
    std::fputs(ok ? "done\n" : "failed\n", stdout);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestBackup final : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }
    QString root() const { return backupRootFolder(m_ledger->home()); }
    QString folder() const { return root() + QStringLiteral("/小王"); }

    BackupRequest request(const QString &password, const QDateTime &when = SetTime) const
    {
        BackupRequest r;
        r.userId = m_wang;
        r.userName = QStringLiteral("小王");
        r.password = password;
        r.loginPassword = QStringLiteral("wang 1");
        r.when = when;
        return r;
    }

    QString backup(const QString &password = QStringLiteral("wang 1"), const QDateTime &when = SetTime)
    {
        const BackupResult r = BackupUserData(db(), key(), root(), request(password, when));
        if (!r.ok)
            qWarning("%s", qPrintable(r.error));
        return r.ok ? r.path : QString();
    }

    // Live data that a restore of account 2 must keep as it is.
    QByteArray untouched() { return otherDataDigest(db(), m_wang); }

    std::unique_ptr<TestLedger> m_ledger;
    int m_wang = 0;
    int m_li = 0;

private slots:
    void init();
    void cleanup() { m_ledger.reset(); }

    void setContent();
    void setNameAndPassword_data();
    void setNameAndPassword();
    void accountWithoutRows();
    void sameMinuteReplaces();
    void pruneKeepsFiveNewest();
    void failedBackupLeavesNothing_data();
    void failedBackupLeavesNothing();
    void restoreReplacesAccount();
    void foreignFilesRefused_data();
    void foreignFilesRefused();
    void restoreFailureChangesNothing();
    void restoreKeepsRecordingOrder_data();
    void restoreKeepsRecordingOrder();
    void restoreWaitsForWriter();
    void killDuringBackup();
    void killDuringRestore();
};

void TestBackup::init()
{
    m_ledger = std::make_unique<TestLedger>();
    m_wang = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888")).id;
    m_li = createAccount(db(), QStringLiteral("小李"), QStringLiteral("888")).id;
    changePassword(db(), m_wang, QStringLiteral("wang 1"));
    addEntries(db(), 1, 40, 1);
    addEntries(db(), m_wang, 60, 2);
    addEntries(db(), m_li, 30, 3);
    for (int user : {1, m_wang, m_li}) {
        db().execute("update set_1 set bjz=? where loginid=? and yf=5", {100000 * user, user});
        db().execute(
            "insert into bj (nf, yf, rq, ysz, czz, oid) values (2024, 5, '2024-05-01 10:00:00', 1, 2, ?)",
            {user});
        db().execute(
            "insert into note_tab (logid, noteT, noteType, noteDate) values (?, ?, ?, '2024-05-01 10:00:00')",
            {user, QStringLiteral("日记"), QByteArray("{\\rtf1 x}")});
    }
}

// A set is the ledger's layout under the ledger's key: this account's entries and items (newID
// as in the ledger), no alerts, everything else as it was, checked intact.
void TestBackup::setContent()
{
    const QString path = backup(QStringLiteral("备份 密码"));
    QCOMPARE(path, folder() + "/202405031405.bk(userSet)");
    QCOMPARE(attachedDatabases(db()), QStringList{"main"});
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"202405031405.bk(userSet)"});

    Database set;
    QString error;
    QVERIFY2(set.open(path, key(), &error, ledgerLayout(), Database::Mode::ReadOnly), qPrintable(error));
    QCOMPARE(quickCheck(set), QStringLiteral("ok"));
    QCOMPARE(accountDigest(set, m_wang), accountDigest(db(), m_wang));
    QCOMPARE(scalarInt(set, "select count(*) from main_t where oID<>?", {m_wang}), 0);
    QCOMPARE(scalarInt(set, "select count(*) from srzc_t where loginid<>?", {m_wang}), 0);
    QCOMPARE(scalarInt(set, "select count(*) from bj"), 0);
    // Every entry still finds its item in the set.
    QCOMPARE(scalarInt(set, "select count(*) from main_t where xmID not in (select newID from srzc_t)"), 0);
    for (const char *table : {"log_T", "set_1", "note_tab"}) {
        const QString sql = QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(table));
        QCOMPARE(queryDigest(set, sql), queryDigest(db(), sql));
    }
    const QString schema =
        QStringLiteral("select name, sql from sqlite_master where type='table' and name not like 'sqlite%'"
                       " order by name");
    QCOMPARE(queryDigest(set, schema), queryDigest(db(), schema));
    QCOMPARE(scalarInt(set, "PRAGMA user_version"), scalarInt(db(), "PRAGMA user_version"));

    Statement isp(set, "select isp from r");
    QVERIFY(isp.next());
    QCOMPARE(isp.text(0), opensslStoredForm(iconvGbk(QStringLiteral("备份 密码")), "lorimathz", 16));
    QVERIFY(!isp.next());
}

void TestBackup::setNameAndPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::newRow("the login password") << "wang 1"
                                        << "202405031405.bk(loginPass)";
    QTest::newRow("the login password in other case") << "WANG 1"
                                                      << "202405031405.bk(userSet)";
    QTest::newRow("Chinese") << "我的备份"
                             << "202405031405.bk(userSet)";
    QTest::newRow("100 characters") << QString(99, QChar(0x5BC6)) + "x"
                                    << "202405031405.bk(userSet)";
}

// The suffix tells where the password came from; the set gives back exactly that password.
void TestBackup::setNameAndPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, name);
    const QString path = backup(password);
    QCOMPARE(QFileInfo(path).fileName(), name);
    const BackupSetInfo info = readBackupSet(path, key(), m_wang);
    QCOMPARE(info.status, BackupSetInfo::Readable);
    QCOMPARE(info.password, password);
    QCOMPARE(info.entries, 60);
}

void TestBackup::accountWithoutRows()
{
    db().execute("delete from main_t where oID=?", {m_wang});
    db().execute("delete from srzc_t where loginid=?", {m_wang});
    const QString path = backup();
    QVERIFY(!path.isEmpty());
    Database set;
    QVERIFY(set.open(path, key(), nullptr, ledgerLayout(), Database::Mode::ReadOnly));
    QCOMPARE(scalarInt(set, "select count(*) from main_t"), 0);
    QCOMPARE(scalarInt(set, "select count(*) from srzc_t"), 0);
    QCOMPARE(readBackupSet(path, key(), m_wang).status, BackupSetInfo::Readable);
}

// A second backup of the same minute and suffix takes the first one's place, whole.
void TestBackup::sameMinuteReplaces()
{
    const QString first = backup(QStringLiteral("一"));
    addEntries(db(), m_wang, 5, 9);
    const QString second = backup(QStringLiteral("二"), SetTime.addSecs(40));
    QCOMPARE(second, first);
    QCOMPARE(listBackupSets(folder()), QStringList{"202405031405.bk(userSet)"});
    const BackupSetInfo info = readBackupSet(second, key(), m_wang);
    QCOMPARE(info.password, QStringLiteral("二"));
    QCOMPARE(info.entries, 65);
}

// Five newest sets stay, by name without regard to case; other files are no sets and stay.
void TestBackup::pruneKeepsFiveNewest()
{
    QDir().mkpath(folder() + "/202001010000.bk(userSet).d"); // a folder, not a set
    const QStringList sets = {"202301010000.bk(userSet)",   "202302010000.BK(USERSET)",
                              "202303010000.bk(loginPass)", "202304010000.bk(LOGINPASS)",
                              "202305010000.bk(userSet)",   "202306010000.bk(userset)",
                              "202307010000.bk(loginPass)", "202308010000.bk(userSet)"};
    const QStringList others = {"notes.txt", "202001010000.bk(userSet).old", "202001010000.bk", ".backup-x"};
    for (const QString &name : sets + others)
        writeBytes(folder() + "/" + name, "x");

    PruneBackups(root(), QStringLiteral("小王"));
    QCOMPARE(listBackupSets(folder()), sets.mid(3));
    for (const QString &name : others)
        QVERIFY2(QFileInfo::exists(folder() + "/" + name), qPrintable(name));
    QVERIFY(QFileInfo(folder() + "/202001010000.bk(userSet).d").isDir());

    // A backup is the sixth set: the oldest goes.
    backup(QStringLiteral("wang 1"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    QCOMPARE(listBackupSets(folder()), sets.mid(4) + QStringList{"202401010800.bk(loginPass)"});

    // Another account's folder is never touched.
    QDir().mkpath(root() + "/小李");
    for (const QString &name : sets)
        writeBytes(root() + "/小李/" + name, "x");
    PruneBackups(root(), QStringLiteral("小王"));
    QCOMPARE(listBackupSets(root() + "/小李").size(), sets.size());
}

void TestBackup::failedBackupLeavesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("backup folder cannot be made") << "root is a file";
    QTest::newRow("final name taken by a folder") << "name taken";
    QTest::newRow("account name cannot be a folder") << "bad name";
    QTest::newRow("password GBK cannot hold") << "emoji";
    QTest::newRow("set cannot be written") << "file size limit";
}

// A failed backup says why, leaves no set and no leftover, and the ledger's connection is as
// before: nothing attached, no transaction, the next backup works.
void TestBackup::failedBackupLeavesNothing()
{
    QFETCH(QString, fault);
    QString backupRoot = root();
    BackupRequest r = request(QStringLiteral("wang 1"));
    if (fault == "root is a file") {
        writeBytes(m_ledger->home() + "plain-file", "x");
        backupRoot = m_ledger->home() + "plain-file/backup";
    } else if (fault == "name taken") {
        QDir().mkpath(folder() + "/202405031405.bk(loginPass)/inside");
    } else if (fault == "bad name") {
        r.userName = QStringLiteral("..");
    } else if (fault == "emoji") {
        r.password = QStringLiteral("密码😀");
    }
    const QStringList before = filesBelow(m_ledger->home());
    const QByteArray live = accountDigest(db(), m_wang) + untouched();

    BackupResult result;
    if (fault == "file size limit") {
        // No file of this process may grow past 4 KB while the backup runs: writing the set
        // fails part way, a fault that root cannot bypass either. The ledger is only read.
        FileSizeLimit limit(4 * 1024);
        result = BackupUserData(db(), key(), backupRoot, r);
    } else {
        result = BackupUserData(db(), key(), backupRoot, r);
    }
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(QStringLiteral("\r\r数据备份失败!\r")), qPrintable(result.error));
    QVERIFY(result.error.size() > 12);
    QCOMPARE(attachedDatabases(db()), QStringList{"main"});
    QCOMPARE(accountDigest(db(), m_wang) + untouched(), live);
    QStringList after = filesBelow(m_ledger->home());
    QCOMPARE(after, before);

    // The connection is fine: the same account backs up at once.
    QVERIFY(!backup(QStringLiteral("wang 1"), SetTime.addSecs(120)).isEmpty());
}

// The account's entries and items become the set's; everything else stays as it is now.
void TestBackup::restoreReplacesAccount()
{
    const QString path = backup(QStringLiteral("恢复"));
    const QByteArray atBackup = accountDigest(db(), m_wang);
    const qint64 maxItemId = scalarInt(db(), "select max(ID) from srzc_t");

    addEntries(db(), m_wang, 7, 11);
    db().execute("delete from main_t where ID in (select ID from main_t where oID=? limit 3)", {m_wang});
    db().execute("update srzc_t set Sname='改名' where loginid=? and typeID=2", {m_wang});
    addItem(db(), EntryKind::Income, QStringLiteral("新项目"), m_wang);
    addEntries(db(), m_li, 4, 12);
    db().execute("update set_1 set bjz=77 where loginid=?", {m_wang});
    db().execute(
        "insert into bj (nf, yf, rq, ysz, czz, oid) values (2025, 1, '2025-01-01 09:00:00', 1, 2, ?)",
        {m_wang});
    QVERIFY(accountDigest(db(), m_wang) != atBackup);
    const QByteArray others = untouched();

    const BackupSetInfo info = readBackupSet(path, key(), m_wang);
    QCOMPARE(info.status, BackupSetInfo::Readable);
    QCOMPARE(info.password, QStringLiteral("恢复"));
    const RestoreResult result = restoreBackupSet(db(), key(), path, m_wang);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.entries, 60);
    QCOMPARE(accountDigest(db(), m_wang), atBackup);
    // In the order they were recorded, as the day editor and the report's ties show them.
    const QString recorded =
        QStringLiteral("select type, xmID, xmname, je, mdate, bz from main_t where oID=? order by ID");
    Database set;
    QVERIFY(set.open(path, key(), nullptr, ledgerLayout(), Database::Mode::ReadOnly));
    QCOMPARE(queryDigest(db(), recorded, {m_wang}), queryDigest(set, recorded, {m_wang}));
    QCOMPARE(untouched(), others);
    QCOMPARE(attachedDatabases(db()), QStringList{"main"});
    // Items come back under new IDs with their old newID, so entries find them.
    QCOMPARE(scalarInt(db(), "select count(*) from srzc_t where loginid=? and ID<=?", {m_wang, maxItemId}),
             0);
    QCOMPARE(scalarInt(db(),
                       "select count(*) from main_t where oID=? and xmID not in"
                       " (select newID from srzc_t where loginid=?)",
                       {m_wang, m_wang}),
             0);
    QCOMPARE(quickCheck(db()), QStringLiteral("ok"));
}

void TestBackup::foreignFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status"); // -1: any refusal
    QTest::newRow("zero bytes") << "empty" << int(BackupSetInfo::NotASet);
    QTest::newRow("text") << "text" << int(BackupSetInfo::NotASet);
    QTest::newRow("plain SQLite ledger") << "plain" << int(BackupSetInfo::NotASet);
    QTest::newRow("another database key") << "other key" << int(BackupSetInfo::NotASet);
    QTest::newRow("no entry table") << "no main_t" << int(BackupSetInfo::NotASet);
    QTest::newRow("first half of a set") << "truncated" << -1;
    QTest::newRow("bytes changed near the end") << "flipped" << -1;
    QTest::newRow("another account's set") << "other account" << int(BackupSetInfo::OtherAccount);
    QTest::newRow("one entry of another account") << "mixed" << int(BackupSetInfo::OtherAccount);
    QTest::newRow("isp not hex") << "isp not hex" << int(BackupSetInfo::PasswordUnreadable);
    QTest::newRow("isp cut short") << "isp short" << int(BackupSetInfo::PasswordUnreadable);
    QTest::newRow("no r row") << "no r row" << int(BackupSetInfo::PasswordUnreadable);
}

// A file in the list that is no set of this account is refused with a warning; neither the
// ledger nor the file changes, and the connection is left as it was.
void TestBackup::foreignFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QDir().mkpath(folder());
    const QString path = folder() + "/202401010000.bk(userSet)";
    auto editSet = [&](const char *sql) {
        QVERIFY(QFile::rename(backup(), path));
        Database set;
        QVERIFY(set.open(path, key()));
        set.exec(QString::fromLatin1(sql));
    };
    if (kind == "empty") {
        writeBytes(path, QByteArray());
    } else if (kind == "text") {
        writeBytes(path, "这不是备份集\n");
    } else if (kind == "plain" || kind == "other key") {
        Database other;
        QVERIFY(other.create(path, kind == "plain" ? QString() : QStringLiteral("another key")));
        createLedgerSchema(other);
    } else if (kind == "no main_t") {
        editSet("drop table main_t");
    } else if (kind == "truncated" || kind == "flipped") {
        const QByteArray whole = fileBytes(backup());
        QByteArray bytes = kind == "truncated" ? whole.left(whole.size() / 2) : whole;
        if (kind == "flipped") {
            for (qsizetype i = bytes.size() - 700; i < bytes.size() - 600; ++i)
                bytes[i] = char(bytes[i] ^ 0x5A);
        }
        writeBytes(path, bytes);
    } else if (kind == "other account") {
        BackupRequest r = request(QStringLiteral("888"));
        r.userId = m_li;
        const BackupResult made = BackupUserData(db(), key(), root(), r);
        QVERIFY(made.ok);
        QVERIFY(QFile::rename(made.path, path));
    } else if (kind == "mixed") {
        editSet("update main_t set oID=oID+1 where ID=(select max(ID) from main_t)");
    } else if (kind == "isp not hex") {
        editSet("update r set isp='03000000000000006D28873F713DE7C95DE33164C1BE37ZZ'");
    } else if (kind == "isp short") {
        editSet("update r set isp='0300000000000000ABCD'");
    } else if (kind == "no r row") {
        editSet("delete from r");
    }
    const QByteArray fileBefore = fileBytes(path);
    const QByteArray live = accountDigest(db(), m_wang) + untouched();

    const BackupSetInfo info = readBackupSet(path, key(), m_wang);
    QVERIFY(info.status != BackupSetInfo::Readable);
    if (status >= 0)
        QCOMPARE(int(info.status), status);
    QVERIFY(info.message.startsWith(QStringLiteral("\r\r")));
    QVERIFY(info.message.contains(QStringLiteral("不能恢复")));

    // Even when asked to restore it, nothing changes.
    const RestoreResult result = restoreBackupSet(db(), key(), path, m_wang);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(accountDigest(db(), m_wang) + untouched(), live);
    QCOMPARE(attachedDatabases(db()), QStringList{"main"});
    QCOMPARE(fileBytes(path), fileBefore);
    QCOMPARE(quickCheck(db()), QStringLiteral("ok"));
}

// A failure after the account's rows were deleted and part of the set copied still leaves the
// account exactly as it was.
void TestBackup::restoreFailureChangesNothing()
{
    const Item boom = addItem(db(), EntryKind::Expense, QStringLiteral("boom"), m_wang);
    const QString path = backup();
    db().execute("delete from srzc_t where ID=?", {boom.id});
    addEntries(db(), m_wang, 3, 21);
    db().exec("create trigger refuse_boom before insert on srzc_t when new.Sname='boom'"
              " begin select raise(abort, 'refused'); end");
    const QByteArray live = accountDigest(db(), m_wang) + untouched();

    const RestoreResult result = restoreBackupSet(db(), key(), path, m_wang);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("refused")), qPrintable(result.error));
    QCOMPARE(accountDigest(db(), m_wang) + untouched(), live);
    QCOMPARE(attachedDatabases(db()), QStringList{"main"});
}

void TestBackup::restoreKeepsRecordingOrder_data()
{
    QTest::addColumn<QString>("change"); // made to the account after the backup
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("entries added") << "added";
    QTest::newRow("first entry deleted") << "first deleted";
    QTest::newRow("an entry in the middle edited") << "middle edited";
    QTest::newRow("last entry deleted") << "last deleted";
    QTest::newRow("all entries cleared") << "cleared";
    QTest::newRow("set without entries") << "empty set";
}

// Whatever changed since the backup, the account's entries afterwards are the set's, in the
// set's order of recording, and other accounts' rows stay where they were.
void TestBackup::restoreKeepsRecordingOrder()
{
    QFETCH(QString, change);
    if (change == "empty set")
        db().execute("delete from main_t where oID=?", {m_wang});
    const QString path = backup();
    addEntries(db(), m_li, 3, 51); // rows of others between the account's
    const auto firstOrLast = [&](const char *order) {
        return scalarInt(db(),
                         QStringLiteral("select ID from main_t where oID=? order by ID %1 limit 1")
                             .arg(QLatin1String(order)),
                         {m_wang});
    };
    if (change == "added" || change == "empty set") {
        addEntries(db(), m_wang, 4, 52);
    } else if (change == "first deleted") {
        db().execute("delete from main_t where ID=?", {firstOrLast("asc")});
    } else if (change == "middle edited") {
        db().execute("update main_t set bz='改过' where ID=(select ID from main_t where oID=? order by ID"
                     " limit 1 offset 30)",
                     {m_wang});
    } else if (change == "last deleted") {
        db().execute("delete from main_t where ID=?", {firstOrLast("desc")});
    } else if (change == "cleared") {
        clearEntries(db(), m_wang);
    }
    const QByteArray others = untouched();
    const QByteArray otherIds = queryDigest(db(), "select ID from main_t where oID<>? order by ID", {m_wang});

    const RestoreResult result = restoreBackupSet(db(), key(), path, m_wang);
    QVERIFY2(result.ok, qPrintable(result.error));
    Database set;
    QVERIFY(set.open(path, key(), nullptr, ledgerLayout(), Database::Mode::ReadOnly));
    const QString recorded = QStringLiteral("select %1 from main_t where oID=? order by ID")
                                 .arg(QStringLiteral("type, xmID, xmname, je, mdate, bz, y, m, d, oID"));
    QCOMPARE(queryDigest(db(), recorded, {m_wang}), queryDigest(set, recorded, {m_wang}));
    QCOMPARE(result.entries, int(scalarInt(set, "select count(*) from main_t")));
    QCOMPARE(untouched(), others);
    QCOMPARE(queryDigest(db(), "select ID from main_t where oID<>? order by ID", {m_wang}), otherIds);
}

// Another writer holding the ledger for a moment makes a restore wait, not fail.
void TestBackup::restoreWaitsForWriter()
{
    const QString path = backup();
    addEntries(db(), m_wang, 2, 61);
    Database writer;
    QVERIFY(writer.open(db().path(), key()));
    writer.exec("BEGIN IMMEDIATE");
    writer.execute(
        "insert into bj (nf, yf, rq, ysz, czz, oid) values (2030, 1, '2030-01-01 00:00:00', 1, 1, ?)",
        {m_li});
    std::thread release([&writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        writer.exec("COMMIT");
    });
    const RestoreResult result = restoreBackupSet(db(), key(), path, m_wang);
    release.join();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.entries, 60);
    QCOMPARE(scalarInt(db(), "select count(*) from bj where nf=2030"), 1);
}

// Kills at points spread over a backup that replaces a set of the same minute: the ledger is
// intact and unchanged, and the set's name holds the old set or the new one, whole.
void TestBackup::killDuringBackup()
{
    addEntries(db(), m_wang, 6000, 31);
    const QString path = backup(QStringLiteral("wang 1"));
    const QByteArray oldSet = fileBytes(path);
    const QByteArray oldRows = accountDigest(db(), m_wang);
    addEntries(db(), m_wang, 50, 32);
    const QByteArray newRows = accountDigest(db(), m_wang);
    const QByteArray live = newRows + untouched();
    const QString ledger = db().path();
    const QStringList arguments = {QStringLiteral("backup"),
                                   ledger,
                                   root(),
                                   QString::number(m_wang),
                                   QStringLiteral("小王"),
                                   QStringLiteral("wang 1"),
                                   QStringLiteral("wang 1"),
                                   SetTime.toString(Qt::ISODate)};

    const ChildRun full = runChild(arguments, -1);
    QVERIFY2(full.completed, qPrintable(full.output));
    const int trials = killTrials();
    qint64 runLength = full.elapsedUs;
    int killedMidway = 0;
    int oldKept = 0;
    for (int trial = 0; trial < trials; ++trial) {
        writeBytes(path + ".tmp", oldSet);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".tmp", path));
        const ChildRun run = runChild(arguments, killPoint(trial, trials, runLength));
        QVERIFY2(run.started, qPrintable(run.output));
        killedMidway += run.completed ? 0 : 1;
        learnRunLength(run, &runLength);

        QCOMPARE(quickCheck(db()), QStringLiteral("ok"));
        QCOMPARE(accountDigest(db(), m_wang) + untouched(), live);
        QCOMPARE(listBackupSets(folder()), QStringList{QFileInfo(path).fileName()});
        Database set;
        QVERIFY(set.open(path, key(), nullptr, ledgerLayout(), Database::Mode::ReadOnly));
        QCOMPARE(quickCheck(set), QStringLiteral("ok"));
        const QByteArray rows = accountDigest(set, m_wang);
        QVERIFY2(rows == oldRows || rows == newRows, qPrintable(QStringLiteral("trial %1").arg(trial)));
        oldKept += rows == oldRows ? 1 : 0;
        if (run.completed)
            QCOMPARE(rows, newRows);
    }
    qInfo("backup: %d trials over %lld us, %d killed before the end, %d left the old set", trials, runLength,
          killedMidway, oldKept);
    QVERIFY(killedMidway >= trials / 3);
}

// Kills at points spread over a restore: the ledger is intact and the account is exactly as
// before or exactly as in the set; nothing else changes.
void TestBackup::killDuringRestore()
{
    addEntries(db(), m_wang, 6000, 41);
    const QString path = backup(QStringLiteral("wang 1"));
    const QByteArray setRows = accountDigest(db(), m_wang);
    db().execute("delete from main_t where oID=? and m in (1, 2, 3)", {m_wang});
    addEntries(db(), m_wang, 1000, 42);
    db().execute("update srzc_t set Sname=Sname||'*' where loginid=?", {m_wang});
    const QByteArray liveRows = accountDigest(db(), m_wang);
    const QByteArray others = untouched();
    const QString pristine = m_ledger->home() + "pristine";
    QVERIFY(QFile::copy(db().path(), pristine));
    const QString trialLedger = m_ledger->home() + "trial";
    const QStringList arguments = {QStringLiteral("restore"), trialLedger, path, QString::number(m_wang)};
    auto freshTrialLedger = [&] {
        QFile::remove(trialLedger);
        QFile::remove(trialLedger + "-journal");
        return QFile::copy(pristine, trialLedger);
    };

    QVERIFY(freshTrialLedger());
    const ChildRun full = runChild(arguments, -1);
    QVERIFY2(full.completed, qPrintable(full.output));
    {
        Database after;
        QVERIFY(after.open(trialLedger, key(), nullptr, ledgerLayout()));
        QCOMPARE(accountDigest(after, m_wang), setRows);
        QCOMPARE(otherDataDigest(after, m_wang), others);
    }
    const int trials = killTrials();
    qint64 runLength = full.elapsedUs;
    int killedMidway = 0;
    int restored = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QVERIFY(freshTrialLedger());
        const ChildRun run = runChild(arguments, killPoint(trial, trials, runLength));
        QVERIFY2(run.started, qPrintable(run.output));
        killedMidway += run.completed ? 0 : 1;
        learnRunLength(run, &runLength);

        Database after; // rolls a hot journal back on its first read
        QVERIFY(after.open(trialLedger, key(), nullptr, ledgerLayout()));
        QCOMPARE(quickCheck(after), QStringLiteral("ok"));
        const QByteArray rows = accountDigest(after, m_wang);
        QVERIFY2(rows == liveRows || rows == setRows, qPrintable(QStringLiteral("trial %1").arg(trial)));
        restored += rows == setRows ? 1 : 0;
        if (run.completed)
            QCOMPARE(rows, setRows);
        QCOMPARE(otherDataDigest(after, m_wang), others);
    }
    qInfo("restore: %d trials over %lld us, %d killed before the end, %d restored", trials, runLength,
          killedMidway, restored);
    QVERIFY(killedMidway >= trials / 3);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--kill-child"))
        return childMain(args.mid(2));
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
