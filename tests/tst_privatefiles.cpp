// The data root is the user's alone: folders 0700, every written file 0600, whatever the umask;
// an older install is tightened at start.

#include "core/settings.h"
#include "ledger/backup.h"
#include "ledger/startup.h"
#include "report/recordreport.h"
#include "report/spreadsheetwriter.h"
#include "storage/database.h"
#include "testledger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the permission bits of the path itself (lstat does not follow a link), including the
// setuid, setgid and sticky bits, or -1 if the path cannot be examined.
int modeOf(const QString &path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The mode is set with chmod after writing, so the file gets exactly the given mode whatever the
// umask.
void makeFile(const QString &path, int mode, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// mkpath succeeds on an existing folder, so this also resets the mode of a folder that makeFile
// already created under the umask.
void makeFolder(const QString &path, int mode)
{
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// A data root that does not exist yet (so that nothing but the program makes it), in a
// temporary folder, set as TALLIVO_HOME for the test.
class NewHome final
{
public:
    // m_dir is declared before m_root, so it is built first and its path is ready here. The
    // trailing slash lets root() + "db" form a path. The variable is set in this process, so a
    // program started from here inherits it.
    NewHome() : m_root(m_dir.path() + QStringLiteral("/data/")) { qputenv("TALLIVO_HOME", m_root.toUtf8()); }
    // The destructor body runs before the members are destroyed, so the variable is cleared before
    // the temporary folder is removed.
    ~NewHome() { qunsetenv("TALLIVO_HOME"); }
    QString root() const { return m_root; }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    // The loose umask of most desktops, under which the files used to be readable by everyone.
    void init() { m_umask = umask(022); }
    // Restores the umask saved by init, so the loose 022 does not outlast the test.
    void cleanup() { umask(m_umask); }

    void newLedgerIsPrivate();
    void exportIsPrivate();
    void backupIsPrivate();
    void startTightensAnOlderInstall();

private:
    mode_t m_umask = 022;
};

void TestPrivateFiles::newLedgerIsPrivate()
{
    NewHome home;
    QString error;
    // Runs under the 022 umask set in init, so a mode tighter than 0755 or 0644 can only come from
    // the program itself.
    QVERIFY2(createFirstRunLedger(&error), qPrintable(error));
    QVERIFY(installReportTemplates(home.root() + "db/report"));
    AppSettings::setValue("desktop/printToPdfFile", "");

    // An empty QString checks the data root itself, because root() ends with a slash.
    for (const QString &folder : {QString(), QStringLiteral("db"), QStringLiteral("db/report")})
        QCOMPARE(modeOf(home.root() + folder), 0700);
    for (const QString &file : {"db/data_1", "tallivo.ini", "db/report/rep1.xml", "db/report/rep2.xml"})
        QCOMPARE(modeOf(home.root() + file), 0600);

    // The rollback journal takes the ledger's mode while a write is under way.
    Database db;
    // The journal check sits between the insert and the commit, because the rollback journal
    // exists only while the write transaction is open.
    QVERIFY(db.open(ledgerFilePath(), AppSettings::databasePassword()));
    Transaction tx(db);
    db.execute("insert into r (isp) values ('journal')");
    QVERIFY(QFile::exists(ledgerFilePath() + "-journal"));
    QCOMPARE(modeOf(ledgerFilePath() + "-journal"), 0600);
    tx.commit();

    // A second write of the templates keeps them private.
    QVERIFY(installReportTemplates(home.root() + "db/report"));
    QCOMPARE(modeOf(home.root() + "db/report/rep1.xml"), 0600);
}

void TestPrivateFiles::exportIsPrivate()
{
    NewHome home;
    QVERIFY(QDir().mkpath(home.root() + "export"));
    SpreadsheetTable table;
    table.captions = {"日期", "金额"};
    table.rows << QStringList{"2024-1-2 ", "12.50"};
    QString error;
    // Written into a folder that mkpath made under the 022 umask, so 0600 must come from the
    // writer. The name is not ASCII, so the path also goes through file name encoding.
    const QString path = home.root() + "export/2024年1月份的.xlsx";
    QVERIFY2(writeSpreadsheet(path, table, &error), qPrintable(error));
    QCOMPARE(modeOf(path), 0600);
    // Written again over an older, readable copy.
    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0644), 0);
    QVERIFY2(writeSpreadsheet(path, table, &error), qPrintable(error));
    QCOMPARE(modeOf(path), 0600);
}

void TestPrivateFiles::backupIsPrivate()
{
    TestLedger ledger;
    BackupRequest request;
    request.userId = 1;
    request.userName = QStringLiteral("管理员");
    request.password = request.loginPassword = QStringLiteral("888");
    request.when = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
    const QString root = backupRootFolder(ledger.home());
    const BackupResult backup = BackupUserData(ledger.db(), AppSettings::databasePassword(), root, request);
    QVERIFY2(backup.ok, qPrintable(backup.error));
    // The backup root, the per-user folder named after userName, and the backup file are all
    // created by BackupUserData.
    QCOMPARE(modeOf(root), 0700);
    QCOMPARE(modeOf(root + QStringLiteral("/管理员")), 0700);
    QCOMPARE(modeOf(backup.path), 0600);
}

void TestPrivateFiles::startTightensAnOlderInstall()
{
    // A folder outside the data root holds the target of a link placed inside it. If tightening
    // followed links, the target's 0644 would change.
    QTemporaryDir outside;
    NewHome home;
    const QString root = home.root();
    makeFolder(root, 0755);
    makeFile(root + "db/data_1", 0644, "not a ledger, so the start stops after tightening");
    makeFile(root + "db/report/rep1.xml", 0664);
    makeFile(root + "backup/张三/202401011200.bk(userSet)", 0644);
    makeFile(root + "export/2024年.xlsx", 0755);
    makeFile(root + "temp/Config.ini", 0666);
    makeFile(root + "tallivo.ini", 0644);
    // Set after the files, because makeFile's mkpath created these folders under the umask. backup
    // gets 0777 so the loosest mode is covered too.
    for (const QString &folder : {"db", "db/report", "backup", "backup/张三", "export", "temp"})
        makeFolder(root + folder, folder == QLatin1String("backup") ? 0777 : 0755);
    // Not the program's own: the portable install's program, a file of the user, a link's target.
    makeFile(root + "tallivo", 0755);
    makeFile(root + "readme.txt", 0644);
    makeFile(outside.path() + "/shared.txt", 0644);
    QVERIFY(QFile::link(outside.path() + "/shared.txt", root + "export/link.txt"));
    // Only root can chown a file to another owner. A file not owned by the user must keep its
    // mode, so that case is checked only when running as root.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        makeFile(root + "export/other-user.xlsx", 0644);
        QCOMPARE(chown(QFile::encodeName(root + "export/other-user.xlsx").constData(), 65534, 65534), 0);
    }

    // data_1 is not a valid ledger, so the program must exit with an error, but only after the
    // tightening that is checked below.
    const ScriptedRun program = runScripted(TALLIVO_BINARY, root);
    QVERIFY2(program.finished, qPrintable(program.messages));
    QVERIFY(program.exitCode != 0);

    for (const QString &folder : {"", "db", "db/report", "backup", "backup/张三", "export", "temp"})
        QCOMPARE(modeOf(root + folder), 0700);
    for (const QString &file : {"db/data_1", "db/report/rep1.xml", "backup/张三/202401011200.bk(userSet)",
                                "export/2024年.xlsx", "temp/Config.ini", "tallivo.ini"})
        QCOMPARE(modeOf(root + file), 0600);
    // The program file, a user file, and a link's target are not the program's own, so they keep
    // their modes.
    QCOMPARE(modeOf(root + "tallivo"), 0755);
    QCOMPARE(modeOf(root + "readme.txt"), 0644);
    QCOMPARE(modeOf(outside.path() + "/shared.txt"), 0644);
    if (asRoot)
        QCOMPARE(modeOf(root + "export/other-user.xlsx"), 0644);
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
