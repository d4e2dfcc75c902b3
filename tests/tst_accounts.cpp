// Accounts and passwords without any window: creating and deleting accounts, the names that
// may stand as backup folders, removing a folder tree, checking and changing a password.

#include "core/foldertree.h"
#include "core/gbk.h"
#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/backup.h"
#include "ledgercheck.h"
#include "testledger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

// Writes `bytes` (one "x" by default) to `path`, creating or truncating the file. A file that
// cannot be opened ends the whole run, because every later step of the caller relies on the file
// being there. The QFile closes when it goes out of scope, so the bytes are on disk by the time
// the function returns.
void writeFile(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Makes a file that nobody can delete, root included (the immutable flag), or, without root,
// a file in a folder that cannot be written. Undone by the destructor.
class UndeletableFile final
{
public:
    explicit UndeletableFile(const QString &path) : m_path(path)
    {
        writeFile(path);
        // Root bypasses permission bits, so for root only the immutable flag set by chattr stops
        // the deletion; made() is then true only when chattr exits with 0. Without root, taking
        // the write bit off the parent folder is enough, because removing an entry needs write
        // access to its folder.
        if (geteuid() == 0)
            m_made = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        else
            m_made =
                QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
    }
    // Makes the file deletable again so that the temporary home can be removed after the test. It
    // branches on geteuid() again rather than on m_made, so the undo step runs even when the setup
    // step failed.
    ~UndeletableFile()
    {
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(QFileInfo(m_path).absolutePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool made() const { return m_made; }

private:
    QString m_path;
    // Stays false when neither chattr nor the permission change worked; the test that uses this
    // class then skips instead of failing.
    bool m_made = false;
};

} // namespace

// init gives every test function a fresh temporary setup and cleanup drops it, so no rows, files
// or settings carry over from one test to the next.
class TestAccounts final : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }
    // Derived from the ledger's temporary home, so it can only be called while m_ledger is set;
    // that excludes the two password-check tests.
    QString backupRoot() const { return backupRootFolder(m_ledger->home()); }
    // Shorthand for scalarInt on the current ledger: the first column of the first row, or -1 when
    // the query yields no row.
    qint64 count(const QString &sql, const QVariantList &values = {}) { return scalarInt(db(), sql, values); }

    // init sets exactly one of these two members for each test function; the other stays null.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<TempHome> m_home;

private slots:
    void init()
    {
        // The checks of typed passwords need settings only, not a ledger.
        const QByteArray test = QTest::currentTestFunction();
        // These two functions run with settings only, so m_ledger stays null for them; db(),
        // backupRoot() and count() must not be used in them.
        if (test == "currentPassword" || test == "newPasswordProblems")
            m_home = std::make_unique<TempHome>();
        else
            m_ledger = std::make_unique<TestLedger>();
    }
    void cleanup()
    {
        // Both members are reset unconditionally, so the temporary folders of this test are gone
        // before the next test's init runs.
        m_ledger.reset();
        m_home.reset();
    }

    void newAccount();
    void newAccountWithoutTemplateItems();
    void accountNames_data();
    void accountNames();
    void deleteAccountRows();
    void deleteAccountIsOneTransaction();
    void deleteKeepsSharedBackupFolder();
    void deleteNeverLeavesBackupFolder_data();
    void deleteNeverLeavesBackupFolder();
    void deleteDirTree();
    void deleteDirTreeRefuses_data();
    void deleteDirTreeRefuses();
    void deleteDirTreeStopsAtFailure();
    void currentPassword_data();
    void currentPassword();
    void newPasswordProblems_data();
    void newPasswordProblems();
    void changePasswordStoredForm_data();
    void changePasswordStoredForm();
};

// The new account: trimmed name, the default password's stored form as OpenSSL makes it,
// twelve empty thresholds, and account 1's items under fresh identifiers above every item ID,
// numbered in the order of the originals whatever their own IDs and newIDs.
void TestAccounts::newAccount()
{
    // An ordinary account made first gives a second owner, whose item can then hold the largest ID
    // in the table.
    const int other = m_ledger->addAccount(QStringLiteral("旧帐户"), QStringLiteral("1"));
    // Account 1's items are not in newID order, and another account holds the largest ID.
    db().exec("update srzc_t set newID=100-ID where loginid=1");
    const Item high = addItem(db(), EntryKind::Expense, QStringLiteral("别人的"), other);
    const qint64 maxId = count("select max(ID) from srzc_t");
    // The other account's item was added last, so it holds the largest ID. This means maxId does
    // not belong to account 1, and the copied IDs must lie above an ID owned by someone else.
    QCOMPARE(maxId, qint64(high.id));
    // Names and kinds in ID order, compared later row for row with the items copied into the new
    // account.
    const QByteArray templateItems =
        queryDigest(db(), "select Sname, typeID from srzc_t where loginid=1 order by ID");
    const qint64 templateCount = count("select count(*) from srzc_t where loginid=1");

    // The name carries blanks and a tab at both ends. The expected name loses only those, so the
    // blank inside it is kept.
    const NewAccount a =
        createAccount(db(), QStringLiteral("  小 李 \t"), AppSettings::defaultAccountPassword());
    QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
    QCOMPARE(a.name, QStringLiteral("小 李"));

    Statement row(db(), "select uname, upass, qx from log_T where ID=?");
    row.bind(1, a.id);
    QVERIFY(row.next());
    QCOMPARE(row.text(0), QStringLiteral("小 李"));
    // Compares with the stored form of "888", so this check also pins the default password from
    // the settings to 888.
    QCOMPARE(row.text(1), opensslStoredForm("888", "quintavo3817264", 32));
    QVERIFY(row.int64(2) != 0);

    // The right-hand query builds rows 1 to 12, each with a null second column. The digests are
    // equal only when every month has exactly one threshold row and each of those thresholds is
    // null.
    QCOMPARE(queryDigest(db(), "select yf, bjz from set_1 where loginid=? order by yf", {a.id}),
             queryDigest(db(),
                         "select value, null from (select 1 as value union select 2 union select 3"
                         " union select 4 union select 5 union select 6 union select 7 union select 8"
                         " union select 9 union select 10 union select 11 union select 12) order by value"));

    QCOMPARE(queryDigest(db(), "select Sname, typeID from srzc_t where loginid=? order by ID", {a.id}),
             templateItems);
    // Walks the copies in ID order. The k-th copy must get newID maxId+k and an ID above maxId.
    // For example, with maxId 40 and three template items, the newIDs are 41, 42 and 43.
    Statement items(db(), "select newID, ID from srzc_t where loginid=? order by ID");
    items.bind(1, a.id);
    qint64 k = 0;
    while (items.next()) {
        ++k;
        QCOMPARE(items.int64(0), maxId + k);
        QVERIFY(items.int64(1) > maxId);
    }
    // Matching the template count shows that no template item was skipped or copied twice.
    QCOMPARE(k, templateCount);

    // Listed at the end, after the older ordinary account; the administrator never is.
    const QVector<AccountName> listed = listOrdinaryAccounts(db());
    // Exactly two lines, the older ordinary account first, because the administrator never appears
    // in this list.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].id, other);
    QCOMPARE(listed[1].id, a.id);
    QCOMPARE(listed[1].name, QStringLiteral("小 李"));

    // The same name again is allowed: a second account.
    const NewAccount twin = createAccount(db(), QStringLiteral("小 李"), QStringLiteral("888"));
    QVERIFY(twin.id > a.id);
    QCOMPARE(count("select count(*) from log_T where uname=?", {QStringLiteral("小 李")}), 2);
}

void TestAccounts::newAccountWithoutTemplateItems()
{
    // Removes every item, the administrator's templates included, so the new account has nothing
    // to copy. It must still be created, with its twelve thresholds and no items.
    db().exec("delete from srzc_t");
    const NewAccount a = createAccount(db(), QStringLiteral("空"), QStringLiteral("888"));
    QVERIFY(a.id > 1);
    QCOMPARE(count("select count(*) from srzc_t"), 0);
    QCOMPARE(count("select count(*) from set_1 where loginid=?", {a.id}), 12);
}

void TestAccounts::accountNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks only") << QStringLiteral(" \t ") << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    // Blanks around ".." are trimmed before the dot check, so this row is refused just like plain
    // "..".
    QTest::newRow("dot dot in blanks") << QStringLiteral(" .. ") << false;
    QTest::newRow("slash") << QStringLiteral("../etc") << false;
    QTest::newRow("root") << QStringLiteral("/") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << false;
    QTest::newRow("tab inside") << QStringLiteral("a\tb") << false;
    QTest::newRow("line break inside") << QStringLiteral("a\nb") << false;
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << false;
    // U+4E2D takes 3 bytes in UTF-8, so 86 of them make 258 bytes. That is over the 255-byte file
    // name limit of common Linux file systems, while the 85 characters of the last row make
    // exactly 255 bytes and are accepted.
    QTest::newRow("longer than a file name") << QString(86, QChar(0x4E2D)) << false; // 258 UTF-8 bytes
    QTest::newRow("Chinese") << QStringLiteral("小王") << true;
    // Dots are refused only when the whole name is "." or ".."; "a..b" and "..." are ordinary
    // folder names.
    QTest::newRow("dots inside") << QStringLiteral("a..b") << true;
    QTest::newRow("leading dots") << QStringLiteral("...") << true;
    QTest::newRow("85 Chinese characters") << QString(85, QChar(0x4E2D)) << true;
}

// A refused name writes nothing and says why; an accepted one makes a folder that stays inside
// backup/ when the account is backed up.
void TestAccounts::accountNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const qint64 accountsBefore = count("select count(*) from log_T");
    const qint64 itemsBefore = count("select count(*) from srzc_t");

    // For every row, acceptance must mean the same three things: a nonzero ID, an empty error, and
    // an empty answer from accountNameProblem, which keeps the name check and the creation step in
    // agreement.
    const NewAccount a = createAccount(db(), name, QStringLiteral("888"));
    QCOMPARE(a.id != 0, accepted);
    QCOMPARE(a.error.isEmpty(), accepted);
    QCOMPARE(accountNameProblem(name).isEmpty(), accepted);
    if (!accepted) {
        // Every refusal text starts with two carriage returns. A name that is empty after trimming
        // gets the empty-name text in particular; the other refusals only have their prefix
        // checked.
        QVERIFY(a.error.startsWith(QStringLiteral("\r\r")));
        if (name.trimmed().isEmpty())
            QCOMPARE(a.error, QStringLiteral("\r\r帐户名称不能为空!"));
        // A refused name must leave no account row and no copied items behind.
        QCOMPARE(count("select count(*) from log_T"), accountsBefore);
        QCOMPARE(count("select count(*) from srzc_t"), itemsBefore);
        return;
    }
    // For an accepted name a folder path must exist. PruneBackups then runs as a backup would, and
    // afterwards that folder must be a real directory.
    const std::optional<QString> folder = accountBackupFolder(backupRoot(), a.name);
    QVERIFY(folder);
    PruneBackups(backupRoot(), a.name);
    QVERIFY(QFileInfo(*folder).isDir());
    // The folder's parent, with links resolved, must be the backup root itself, so the name cannot
    // place the folder anywhere else.
    QCOMPARE(QFileInfo(QFileInfo(*folder).absolutePath()).canonicalFilePath(),
             QFileInfo(backupRoot()).canonicalFilePath());
}

// The account's entries, items and thresholds go; its alerts and diary stay; other accounts
// and their folders are untouched.
void TestAccounts::deleteAccountRows()
{
    const NewAccount gone = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888"));
    const NewAccount kept = createAccount(db(), QStringLiteral("小李"), QStringLiteral("888"));
    // Each of the three accounts gets one entry, one alert row (bj) and one diary note (note_tab),
    // so the test can show which rows go with the deleted account and which stay.
    for (int user : {gone.id, kept.id, 1}) {
        addTestEntry(db(), EntryKind::Expense, listItems(db(), EntryKind::Expense, user).first().newId,
                     QDate(2024, 5, 1), yuan("3"), user);
        db().execute(
            "insert into bj (nf, yf, rq, ysz, czz, oid) values (2024, 5, '2024-05-01 10:00:00', 1, 2, ?)",
            {user});
        db().execute("insert into note_tab (logid, noteT, noteDate) values (?, 't', '2024-05-01 10:00:00')",
                     {user});
    }
    PruneBackups(backupRoot(), gone.name);
    PruneBackups(backupRoot(), kept.name);
    // A file plus nested folders inside the doomed account's folder, so removing that folder has
    // to be recursive.
    writeFile(backupRoot() + "/小王/202401011200.bk(userSet)");
    QDir().mkpath(backupRoot() + "/小王/nested/deeper");
    writeFile(backupRoot() + "/小王/nested/deeper/file");
    writeFile(backupRoot() + "/小李/202401011200.bk(userSet)");
    // Snapshot of the kept account's rows, compared after the deletion to show that nothing of it
    // changed.
    const QByteArray keptRows = accountDigest(db(), kept.id);

    const DeletedAccount result = deleteAccount(db(), gone.id, backupRoot());
    QVERIFY(result.deleted);
    QVERIFY(result.folderRemoved);
    QCOMPARE(count("select count(*) from log_T where ID=?", {gone.id}), 0);
    QCOMPARE(count("select count(*) from main_t where oID=?", {gone.id}), 0);
    QCOMPARE(count("select count(*) from srzc_t where loginid=?", {gone.id}), 0);
    QCOMPARE(count("select count(*) from set_1 where loginid=?", {gone.id}), 0);
    // The deleted account's alert and diary rows are expected to survive, one each, as the comment
    // above the function states.
    QCOMPARE(count("select count(*) from bj where oid=?", {gone.id}), 1);
    QCOMPARE(count("select count(*) from note_tab where logid=?", {gone.id}), 1);
    QVERIFY(!QFileInfo::exists(backupRoot() + "/小王"));

    QCOMPARE(accountDigest(db(), kept.id), keptRows);
    QCOMPARE(count("select count(*) from set_1 where loginid=?", {kept.id}), 12);
    QVERIFY(QFileInfo::exists(backupRoot() + "/小李/202401011200.bk(userSet)"));

    // The administrator is never deleted, nor is an account that is gone already.
    QVERIFY(!deleteAccount(db(), 1, backupRoot()).deleted);
    QCOMPARE(count("select count(*) from log_T where ID=1"), 1);
    // Deleting an ID that is already gone reports not-deleted rather than throwing.
    QVERIFY(!deleteAccount(db(), gone.id, backupRoot()).deleted);
}

// A failure part way through the deletion leaves every row of the account in place.
void TestAccounts::deleteAccountIsOneTransaction()
{
    const NewAccount a = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888"));
    addTestEntry(db(), EntryKind::Expense, listItems(db(), EntryKind::Expense, a.id).first().newId,
                 QDate(2024, 5, 1), yuan("3"), a.id);
    PruneBackups(backupRoot(), a.name);
    const QByteArray before = accountDigest(db(), a.id) + otherDataDigest(db(), a.id);
    // The trigger aborts any delete on srzc_t. Any rows of other tables removed earlier in the
    // same call would have to be rolled back for the digest comparison below to hold.
    db().exec("create trigger refuse before delete on srzc_t begin select raise(abort, 'refused'); end");

    // The abort surfaces as a DbError thrown to the caller, not as a false result.
    QVERIFY_THROWS_EXCEPTION(DbError, deleteAccount(db(), a.id, backupRoot()));
    QCOMPARE(accountDigest(db(), a.id) + otherDataDigest(db(), a.id), before);
    QCOMPARE(count("select count(*) from set_1 where loginid=?", {a.id}), 12);
    // The backup folder survives the failed deletion as well.
    QVERIFY(QFileInfo(backupRoot() + "/小王").isDir());
}

// Two accounts of one name share a backup folder: it goes with the last of them.
void TestAccounts::deleteKeepsSharedBackupFolder()
{
    const NewAccount first = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888"));
    const NewAccount second = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888"));
    PruneBackups(backupRoot(), first.name);
    writeFile(backupRoot() + "/小王/202401011200.bk(userSet)");

    // While a second account still uses the name, the rows of the first one go but folderRemoved
    // is false and the shared backup files stay.
    DeletedAccount result = deleteAccount(db(), first.id, backupRoot());
    QVERIFY(result.deleted);
    QVERIFY(!result.folderRemoved);
    QVERIFY(QFileInfo::exists(backupRoot() + "/小王/202401011200.bk(userSet)"));

    result = deleteAccount(db(), second.id, backupRoot());
    QVERIFY(result.deleted);
    QVERIFY(result.folderRemoved);
    QVERIFY(!QFileInfo::exists(backupRoot() + "/小王"));
}

void TestAccounts::deleteNeverLeavesBackupFolder_data()
{
    QTest::addColumn<QString>("name");
    // Names an older ledger may hold, which no account made here can have.
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
    QTest::newRow("climbing") << QStringLiteral("../db");
    QTest::newRow("absolute") << QStringLiteral("<data root>db");
    // A folder that is a link to a folder outside: the link goes, not what it points to.
    QTest::newRow("link to outside") << QStringLiteral("链接");
}

void TestAccounts::deleteNeverLeavesBackupFolder()
{
    QFETCH(QString, name);
    // Turns the "absolute" row into a path inside this test's own home, which is only known at run
    // time.
    name.replace(QStringLiteral("<data root>"), m_ledger->home());
    // The row is written directly, bypassing createAccount's name check, so names that
    // createAccount would refuse can still be tested here.
    db().execute("insert into log_T (uname, upass, qx) values (?, '', 1)", {name});
    const int id = int(db().lastInsertId());
    QDir().mkpath(backupRoot());
    const QString outside = m_ledger->home() + "outside";
    QDir().mkpath(outside);
    writeFile(outside + "/keep");
    // For this row, backup/链接 is a symbolic link to the folder outside the backup root.
    if (name == QStringLiteral("链接"))
        QVERIFY(QFile::link(outside, backupRoot() + "/链接"));
    // Every file below the home, used to show that deleting an account with an unusable name
    // changes nothing on disk.
    const QStringList before = filesBelow(m_ledger->home());

    const DeletedAccount result = deleteAccount(db(), id, backupRoot());
    QVERIFY(result.deleted);
    QVERIFY(QFileInfo::exists(outside + "/keep"));
    // The ledger file is what the climbing and absolute names point towards; it must survive.
    QVERIFY(QFileInfo::exists(m_ledger->home() + "db/data_1"));
    QVERIFY(QFileInfo(backupRoot()).isDir());
    // Only the link row removes anything: the link itself goes, its target stays. Every other name
    // leaves the file tree exactly as it was and reports folderRemoved false.
    if (name == QStringLiteral("链接")) {
        QVERIFY(result.folderRemoved);
        QVERIFY(!QFileInfo(backupRoot() + "/链接").isSymLink());
    } else {
        QVERIFY(!result.folderRemoved);
        QCOMPARE(filesBelow(m_ledger->home()), before);
    }
}

// Read-only files and folders, hidden files and nested folders all go; a link inside is removed
// without entering what it points to.
void TestAccounts::deleteDirTree()
{
    const QString root = backupRoot();
    const QString tree = root + "/树";
    QDir().mkpath(tree + "/a/b/c");
    writeFile(tree + "/.hidden");
    writeFile(tree + "/a/b/c/deep");
    writeFile(tree + "/a/readonly");
    // The read-only file and the a/b folder without a write bit make the tree harder to delete,
    // yet the whole tree is expected to go.
    QFile::setPermissions(tree + "/a/readonly", QFile::ReadOwner);
    QFile::setPermissions(tree + "/a/b", QFile::ReadOwner | QFile::ExeOwner);
    const QString outside = m_ledger->home() + "outside";
    QDir().mkpath(outside);
    writeFile(outside + "/keep");
    // One link to a folder and one to a file, both pointing outside; only the links may be
    // removed, never what they point to.
    QVERIFY(QFile::link(outside, tree + "/a/link"));
    QVERIFY(QFile::link(outside + "/keep", tree + "/filelink"));

    // The second argument is the folder that the tree must lie inside; the root folder itself must
    // remain.
    QVERIFY(DeleteDirTree(tree, root));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFileInfo(root).isDir());
    QVERIFY(QFileInfo::exists(outside + "/keep"));
}

void TestAccounts::deleteDirTreeRefuses_data()
{
    QTest::addColumn<QString>("target"); // relative to the data root
    QTest::newRow("the backup folder itself") << QStringLiteral("backup");
    QTest::newRow("the backup folder with a slash") << QStringLiteral("backup/");
    // Resolves to the data root itself, two levels above x.
    QTest::newRow("climbing out") << QStringLiteral("backup/x/../..");
    // Starts inside backup but resolves to the db folder next to it.
    QTest::newRow("climbing into a sibling") << QStringLiteral("backup/../db");
    QTest::newRow("a sibling") << QStringLiteral("db");
    QTest::newRow("the data root") << QString();
    // An existing file, not a folder.
    QTest::newRow("a file inside") << QStringLiteral("backup/file");
    QTest::newRow("missing") << QStringLiteral("backup/none");
}

void TestAccounts::deleteDirTreeRefuses()
{
    QFETCH(QString, target);
    QDir().mkpath(backupRoot() + "/x");
    writeFile(backupRoot() + "/file");
    writeFile(backupRoot() + "/x/keep");
    const QStringList before = filesBelow(m_ledger->home());

    // Each of these targets is refused, and the file listing taken before must come out unchanged.
    QVERIFY(!DeleteDirTree(m_ledger->home() + target, backupRoot()));
    QCOMPARE(filesBelow(m_ledger->home()), before);
    QVERIFY(QFileInfo(backupRoot() + "/x").isDir());
}

// An entry that cannot be removed stops the walk: the folder stays and the result is false.
void TestAccounts::deleteDirTreeStopsAtFailure()
{
    const QString tree = backupRoot() + "/树";
    QDir().mkpath(tree + "/stuck");
    UndeletableFile stuck(tree + "/stuck/file");
    // Neither the immutable flag nor the folder permission could be set, so there is no entry that
    // is sure to resist deletion.
    if (!stuck.made())
        QSKIP("this file system cannot make a file that root cannot delete");

    // The walk stops at the stuck file: the call returns false, and both the file and the tree's
    // top folder are still there.
    QVERIFY(!DeleteDirTree(tree, backupRoot()));
    QVERIFY(QFileInfo(tree + "/stuck/file").exists());
    QVERIFY(QFileInfo(tree).isDir());
}

void TestAccounts::currentPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << "Abc"
                           << "Abc" << true;
    // Blanks at the ends of the typed text are ignored. The comparison is otherwise exact: case
    // counts, an inner blank counts, and a prefix does not match.
    QTest::newRow("blanks at the ends") << "  Abc \t"
                                        << "Abc" << true;
    QTest::newRow("other case") << "abc"
                                << "Abc" << false;
    QTest::newRow("blank inside") << "A bc"
                                  << "Abc" << false;
    QTest::newRow("Chinese") << " 密码 "
                             << "密码" << true;
    QTest::newRow("prefix") << "Ab"
                            << "Abc" << false;
}

void TestAccounts::currentPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QFETCH(bool, matches);
    QCOMPARE(isCurrentPassword(typed, current), matches);
}

void TestAccounts::newPasswordProblems_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<QString>("problem");
    const QString mismatch = QStringLiteral("\r\r两次密码输入不一致!");
    const QString unstorable = QStringLiteral("\r\r密码中含有不能保存的字符,请换一个密码!");
    QTest::newRow("same") << "new1"
                          << "new1" << QString();
    QTest::newRow("different") << "new1"
                               << "new2" << mismatch;
    QTest::newRow("different case") << "New1"
                                    << "new1" << mismatch;
    // The two entries are compared before any trimming, so a leading blank in only one of them
    // counts as a mismatch.
    QTest::newRow("same but blank ends differ") << " new1"
                                                << "new1" << mismatch;
    // An empty or blank-only password gets the mismatch text, not a separate message.
    QTest::newRow("empty") << ""
                           << "" << mismatch;
    QTest::newRow("blanks only") << "  "
                                 << "  " << mismatch;
    QTest::newRow("Chinese with blanks") << " 新密码 "
                                         << " 新密码 " << QString();
    QTest::newRow("100 characters") << QString(100, QChar(0x5BC6)) << QString(100, QChar(0x5BC6))
                                    << QString();
    // GBK has no emoji: the stored form would give back '?', a password nobody can type.
    QTest::newRow("emoji") << QStringLiteral("a😀") << QStringLiteral("a😀") << unstorable;
    // A control character is expected to be reported as unstorable, the same as the emoji.
    QTest::newRow("control character at the end") << "abc\x01"
                                                  << "abc\x01" << unstorable;
}

void TestAccounts::newPasswordProblems()
{
    QFETCH(QString, typed);
    QFETCH(QString, retyped);
    QFETCH(QString, problem);
    QCOMPARE(newPasswordProblem(typed, retyped), problem);
}

void TestAccounts::changePasswordStoredForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // what the next login must accept
    QTest::newRow("ASCII") << "Secret9"
                           << "Secret9";
    QTest::newRow("Chinese with blanks at the ends") << "  我的密码 "
                                                     << "我的密码";
    // GBK stores each of the 50 Chinese characters in 2 bytes, so this password is 150 bytes long,
    // while the typed text is 100 characters.
    QTest::newRow("100 characters") << QString(50, QChar(0x5BC6)) + QString(50, QLatin1Char('a'))
                                    << QString(50, QChar(0x5BC6)) + QString(50, QLatin1Char('a'));
    QTest::newRow("blank inside") << "a b"
                                  << "a b";
}

// The new stored form is what OpenSSL makes of the trimmed password's GBK bytes under the
// account key, and the login list reads the password back at once.
void TestAccounts::changePasswordStoredForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const int id = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("888"));
    // Stored forms of all the other accounts, so the test can show that only this account's row
    // changes.
    const QByteArray otherBefore = queryDigest(db(), "select upass from log_T where ID<>? order by ID", {id});
    // Precondition: the value is one the password window would accept.
    QVERIFY(newPasswordProblem(typed, typed).isEmpty());

    changePassword(db(), id, typed);
    // GBK bytes of the trimmed password. An empty result would mean the conversion failed, so it
    // is checked before the comparison.
    const QByteArray gbk = iconvGbk(stored);
    QVERIFY(!gbk.isEmpty());
    Statement upass(db(), "select upass from log_T where ID=?");
    upass.bind(1, id);
    QVERIFY(upass.next());
    QCOMPARE(upass.text(0), opensslStoredForm(gbk, "quintavo3817264", 32));
    QCOMPARE(queryDigest(db(), "select upass from log_T where ID<>? order by ID", {id}), otherBefore);
    // LoadUsers must read the new stored form back as the trimmed password.
    for (const AccountRecord &a : LoadUsers(db())) {
        if (a.id == id)
            QCOMPARE(a.password, stored);
    }
    QVERIFY(isCurrentPassword(typed, stored));

    // There is no account 999; changePassword throws instead of silently updating nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, changePassword(db(), 999, QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
