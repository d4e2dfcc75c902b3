// The encrypted ledger file: opening and refusing files, upgrades of older layouts, bound values.

#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/items.h"
#include "ledger/startup.h"
#include "storage/datamodule.h"
#include "storage/schema.h"
#include "testledger.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A failed QVERIFY here only returns from the helper, but the test is already marked as failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file closes when f leaves scope, so the bytes are on disk before the caller hashes or
    // opens the file.
    f.write(bytes);
}

// An old ledger: items without newID and loginid, thresholds without loginid.
void createOldLayout(Database &db)
{
    db.exec("create table log_T (ID integer primary key autoincrement, uname text, upass text, qx integer "
            "default 1)");
    db.exec("create table srzc_t (ID integer primary key autoincrement, Sname text, typeID integer)");
    db.exec(
        "create table main_t (ID integer primary key autoincrement, type integer, xmID integer, xmname text,"
        " je integer, mdate text, bz text, y integer, m integer, d integer, oID integer)");
    db.exec("create table set_1 (yf integer, bjz integer)");
    db.exec("create table bj (id integer primary key autoincrement, nf integer, yf integer, rq text,"
            " ysz integer, czz integer, oid integer)");
    db.exec("create table r (isp text)");
    // Accounts 1, 2 and 5 are created, with rights 0 for account 1 only. Later checks expect
    // twelve months for exactly ids 2 and 5, despite the gaps in the ids.
    for (int id : {1, 2, 5})
        db.execute("insert into log_T (ID, uname, upass, qx) values (?, ?, '', ?)",
                   {id, QString::number(id), id == 1 ? 0 : 1});
    db.execute(
        "insert into srzc_t (ID, Sname, typeID) values (3, '工资', 1), (7, '餐饮', 2), (9, '交通', 2)");
    // Twelve monthly thresholds with no loginid column. Only May has a value (150000); the other
    // months are null.
    for (int m = 1; m <= 12; ++m)
        db.execute("insert into set_1 (yf, bjz) values (?, ?)", {m, m == 5 ? QVariant(150000) : QVariant()});
}

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void firstRunLedger();
    void refusesBadLedgerFiles_data();
    void refusesBadLedgerFiles();
    void upgradesOldLayout();
    void connectUpgradesAnOldLedger();
    void upgradesRunOncePerVersion();
    void upgradesLeaveCurrentLayoutAlone();
    void versionOneGetsCoveringIndexes();
    void diaryTableCreatedOnce();
    void columnsFoundWhateverTheCase();
    void valuesAreBoundNotPasted_data();
    void valuesAreBoundNotPasted();
    void transactionRollsBackUnlessCommitted();
    void periodQueriesUseIndexes();
};

void TestStorage::firstRunLedger()
{
    TestLedger ledger;
    Database &db = ledger.db();
    const QVector<AccountRecord> users = LoadUsers(db);
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].id, 1);
    QCOMPARE(users[0].rights, 0);
    QCOMPARE(users[0].name, AppSettings::adminName());
    QCOMPARE(users[0].password, QStringLiteral("888"));

    // sum(newID<>ID) counts items whose newID differs from ID, and sum(loginid<>1) counts items
    // not owned by account 1. Both must be zero in a new ledger.
    Statement items(db, "select count(*), sum(newID<>ID), sum(loginid<>1) from srzc_t");
    QVERIFY(items.next());
    QVERIFY(items.int64(0) > 5);
    QCOMPARE(items.int64(1), 0);
    QCOMPARE(items.int64(2), 0);
    Statement months(db, "select count(*), min(yf), max(yf), count(bjz) from set_1 where loginid=1");
    QVERIFY(months.next());
    QCOMPARE(months.int64(0), 12);
    QCOMPARE(months.int64(1), 1);
    QCOMPARE(months.int64(2), 12);
    // count(bjz) counts only non-null thresholds, so a new ledger has twelve months with none set.
    QCOMPARE(months.int64(3), 0);
    Statement r(db, "select count(*) from r");
    QVERIFY(r.next());
    QCOMPARE(r.int64(0), 1);

    // The settings file keeps the secrets from other users of the machine.
    QCOMPARE(QFile::permissions(AppSettings::filePath()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestStorage::refusesBadLedgerFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("zero bytes") << "empty";
    QTest::newRow("wrong password") << "wrongkey";
    QTest::newRow("text file") << "text";
    QTest::newRow("plain SQLite") << "plain";
    QTest::newRow("locked") << "locked";
    // The right key and table names, other columns: nothing may be written into it.
    QTest::newRow("other columns") << "othercolumns";
    QTest::newRow("items without names") << "nonames";
    QTest::newRow("diary of another layout") << "otherdiary";
}

void TestStorage::refusesBadLedgerFiles()
{
    QFETCH(QString, kind);
    TempHome home;
    QDir().mkpath(home.path() + "db");
    AppSettings::ensureFile();
    const QString path = home.path() + "db/data_1";
    // holder builds the bad file in each case. In the locked case it also keeps a write lock while
    // the program runs.
    Database holder;
    if (kind == "empty") {
        writeBytes(path, QByteArray());
    } else if (kind == "wrongkey") {
        QVERIFY(holder.create(path, "not the password"));
        createLedgerSchema(holder);
        holder.close();
    } else if (kind == "text") {
        writeBytes(path, "Tallivo ledger? No, just words.\n");
    } else if (kind == "plain") {
        QVERIFY(holder.create(path, QString()));
        createLedgerSchema(holder);
        holder.close();
    } else if (kind == "locked") {
        // The file itself is valid in this case; only the lock taken after hashing makes the
        // program fail.
        QVERIFY(holder.create(path, AppSettings::databasePassword()));
        createLedgerSchema(holder);
        holder.close();
    } else if (kind == "othercolumns" || kind == "nonames" || kind == "otherdiary") {
        QVERIFY(holder.create(path, AppSettings::databasePassword()));
        createLedgerSchema(holder);
        if (kind == "othercolumns") {
            holder.exec("drop table log_T");
            holder.exec(
                "create table log_T (ID integer primary key, name text, secret text, rights integer)");
        } else if (kind == "nonames") {
            // Without newID too: the upgrade would add it, were the file not refused first.
            holder.exec("drop table srzc_t");
            holder.exec("create table srzc_t (ID integer primary key, typeID integer)");
        } else {
            holder.exec("drop table note_tab");
            holder.exec("create table note_tab (id integer primary key, body text)");
        }
        holder.close();
    }
    // Hashing before the run lets the test prove that the program wrote nothing into a file it
    // refused.
    const QByteArray before = fileHash(path);
    if (kind == "locked") {
        // Taken after the hash: closing any handle of a file drops this process's locks on it.
        QVERIFY(holder.open(path, AppSettings::databasePassword()));
        // An exclusive transaction with an uncommitted insert keeps the database locked against
        // the program.
        holder.exec("BEGIN EXCLUSIVE");
        holder.exec("insert into r (isp) values ('x')");
    }

    // A lock is waited for (60 s in use); here the program gives up after two seconds.
    const ScriptedRun program = runScripted(TALLIVO_BINARY, home.path(), {"TALLIVO_LOCK_WAIT_MS=2000"});
    QVERIFY2(program.finished, qPrintable(program.messages));
    QVERIFY2(program.messages.contains(QStringLiteral("连接数据库失败!")), qPrintable(program.messages));
    // Every refusal must end with a non-zero exit code as well as the message.
    QVERIFY(program.exitCode != 0);
    if (kind == "locked")
        holder.close();
    QCOMPARE(fileHash(path), before);
    // A journal file would mean the program began writing. Only in the locked case may one remain,
    // from holder's own transaction.
    QVERIFY(!QFile::exists(path + "-journal") || kind == "locked");
}

void TestStorage::upgradesOldLayout()
{
    TempHome home;
    Database db;
    QVERIFY(db.create(home.path() + "old", "k"));
    createOldLayout(db);

    // UpgradeItemIds fills newID from ID for each of the three old items.
    QVERIFY(UpgradeItemIds(db));
    Statement ids(db, "select ID, newID from srzc_t order by ID");
    int rows = 0;
    while (ids.next()) {
        QCOMPARE(ids.int64(1), ids.int64(0));
        ++rows;
    }
    QCOMPARE(rows, 3);

    // After UpgradeOwners, the old items and thresholds belong to account 1, and each other
    // account gets its own twelve empty months.
    QVERIFY(UpgradeOwners(db));
    Statement owners(db, "select count(*) from srzc_t where loginid=1");
    QVERIFY(owners.next());
    QCOMPARE(owners.int64(0), 3);
    Statement admin(db, "select count(*), sum(bjz) from set_1 where loginid=1");
    QVERIFY(admin.next());
    QCOMPARE(admin.int64(0), 12);
    // May's 150000 stays with account 1, the only threshold that carries a value.
    QCOMPARE(admin.int64(1), 150000);
    for (int id : {2, 5}) {
        Statement months(
            db,
            "select count(*), min(yf), max(yf), count(bjz), count(distinct yf) from set_1 where loginid=?");
        months.bind(1, id);
        QVERIFY(months.next());
        QCOMPARE(months.int64(0), 12);
        QCOMPARE(months.int64(1), 1);
        QCOMPARE(months.int64(2), 12);
        QCOMPARE(months.int64(3), 0);
        // count(distinct yf) of 12 means one row per month, with no duplicates.
        QCOMPARE(months.int64(4), 12);
    }
}

// Start-up's connection brings an old ledger up to date before any window uses it.
void TestStorage::connectUpgradesAnOldLedger()
{
    TempHome home;
    AppSettings::ensureFile();
    const QString path = home.path() + "old";
    {
        Database old;
        QVERIFY(old.create(path, AppSettings::databasePassword()));
        createOldLayout(old);
    }
    Database db;
    QString upgradeError;
    QVERIFY(ConnectDatabase(db, path, &upgradeError));
    QCOMPARE(upgradeError, QString());
    QCOMPARE(scalarInt(db, "select count(*) from srzc_t where newID=ID and loginid=1"), 3);
    QCOMPARE(scalarInt(db, "select count(*) from set_1 where loginid=5"), 12);
    QVERIFY(db.tableNames().contains("note_tab"));
    // The owner index belongs to the current layout, so its presence shows that the index upgrades
    // ran as well.
    QCOMPARE(scalarInt(db, "select count(*) from sqlite_master where type='index' and name='ix_items_owner'"),
             1);
    QCOMPARE(schemaVersion(db), LedgerSchemaVersion);
}

// A ledger at the current version is not probed again; one without the version (made before
// versions were kept) is brought up to date and then carries it.
void TestStorage::upgradesRunOncePerVersion()
{
    TestLedger ledger;
    Database &db = ledger.db();
    QCOMPARE(schemaVersion(db), LedgerSchemaVersion);
    const QString indexCount =
        "select count(*) from sqlite_master where type='index' and name='ix_items_owner'";
    // The index is dropped while the stored version is current. Connecting must not recreate it,
    // because the version says no upgrade is due.
    db.exec("drop index ix_items_owner");
    QVERIFY(ConnectDatabase(db, ledgerFilePath()));
    QCOMPARE(scalarInt(db, indexCount), 0);

    // user_version 0 marks a ledger older than versioning. Connecting then runs the upgrades,
    // restores the index and stores the current version.
    db.exec("PRAGMA user_version = 0");
    QVERIFY(ConnectDatabase(db, ledgerFilePath()));
    QCOMPARE(scalarInt(db, indexCount), 1);
    QCOMPARE(schemaVersion(db), LedgerSchemaVersion);
}

// A ledger of version 1 has the narrower indexes of the views; connecting replaces them.
void TestStorage::versionOneGetsCoveringIndexes()
{
    TestLedger ledger;
    Database &db = ledger.db();
    // The current indexes are swapped for the narrower ones of a version 1 ledger, and the version
    // is set back to 1.
    db.exec("drop index ix_main_period");
    db.exec("drop index ix_main_date_sums");
    db.exec("create index ix_main_ymd on main_t (oID, type, y, m, mdate, d, je)");
    db.exec("create index ix_main_dates on main_t (oID, type, mdate, je)");
    db.exec("PRAGMA user_version = 1");
    QVERIFY(ConnectDatabase(db, ledgerFilePath()));
    QStringList indexes;
    Statement names(db,
                    "select name from sqlite_master where type='index' and tbl_name='main_t' order by name");
    while (names.next())
        indexes << names.text(0);
    // The old ix_main_ymd and ix_main_dates are gone after connecting, and ix_main_item_dates has
    // been added.
    QCOMPARE(indexes, (QStringList{"ix_main_date_sums", "ix_main_item_dates", "ix_main_period"}));
    QCOMPARE(schemaVersion(db), 2);
}

void TestStorage::upgradesLeaveCurrentLayoutAlone()
{
    TestLedger ledger;
    const int second = ledger.addAccount("张三", "123");
    QVERIFY(second > 1);
    Statement before(ledger.db(), "select count(*), total(newID), total(loginid) from srzc_t");
    QVERIFY(before.next());
    // Joining the three texts gives one string to compare, so any change in the count or either
    // total shows up.
    const QString snapshot = before.text(0) + before.text(1) + before.text(2);
    // Running both upgrades again on a current ledger must change nothing.
    UpgradeItemIds(ledger.db());
    UpgradeOwners(ledger.db());
    Statement after(ledger.db(), "select count(*), total(newID), total(loginid) from srzc_t");
    QVERIFY(after.next());
    QCOMPARE(after.text(0) + after.text(1) + after.text(2), snapshot);
    Statement months(ledger.db(), "select count(*) from set_1");
    QVERIFY(months.next());
    // There are 24 months, twelve for each of the two accounts; the second run added none.
    QCOMPARE(months.int64(0), 24);
}

void TestStorage::diaryTableCreatedOnce()
{
    TempHome home;
    Database db;
    QVERIFY(db.create(home.path() + "d", "k"));
    db.exec("create table log_T (ID integer primary key)");
    // Only log_T exists beforehand, and EnsureDiaryTable adds note_tab with a noteDate column.
    EnsureDiaryTable(db);
    QVERIFY(db.tableNames().contains("note_tab"));
    QVERIFY(db.columnNames("note_tab").contains("noteDate"));

    Database other;
    QVERIFY(other.create(home.path() + "e", "k"));
    // SQLite matches table names without regard to case, so NOTE_TAB counts as the diary table and
    // no second table is created.
    other.exec("create table NOTE_TAB (x integer)");
    EnsureDiaryTable(other);
    QCOMPARE(other.tableNames(), QStringList{"NOTE_TAB"});
}

void TestStorage::columnsFoundWhateverTheCase()
{
    TestLedger ledger;
    Statement s(ledger.db(), "select * from srzc_t order by ID limit 1");
    QVERIFY(s.next());
    // Column lookup by name ignores case, so either spelling reads the same value.
    QCOMPARE(s.text("sname"), s.text("Sname"));
    QCOMPARE(s.int64("NEWID"), s.int64("newID"));
    QVERIFY(!s.hasColumn("nothing"));
    // An absent column throws DbError instead of returning an empty value; hasColumn lets callers
    // ask first.
    QVERIFY_THROWS_EXCEPTION(DbError, s.text("nothing"));
}

void TestStorage::valuesAreBoundNotPasted_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "O'Brien \"小王\"";
    QTest::newRow("percent") << "100% 收入_%";
    // Pasted into the SQL text, this name would end the string and run a delete. The final count
    // of 2 shows that log_T kept both accounts.
    QTest::newRow("sql") << "x'); delete from log_T; --";
    QTest::newRow("newline") << "第一行\n第二行";
    // The name is 200 copies of code point U+6C34, so a long non-ASCII value must come back whole.
    QTest::newRow("long") << QString(200, QChar(0x6C34));
}

void TestStorage::valuesAreBoundNotPasted()
{
    QFETCH(QString, name);
    TestLedger ledger;
    // The password holds a quote and a percent sign, so it goes through the same round trip as the
    // name.
    const int id = ledger.addAccount(name, "p'w%");
    const Item item = addItem(ledger.db(), EntryKind::Income, name, id);
    bool found = false;
    for (const AccountRecord &a : LoadUsers(ledger.db())) {
        if (a.id == id) {
            QCOMPARE(a.name, name);
            QCOMPARE(a.password, QStringLiteral("p'w%"));
            found = true;
        }
    }
    QVERIFY(found);
    const QVector<Item> items = listItems(ledger.db(), EntryKind::Income, id);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].name, name);
    // The listed item's newId equals the id returned by addItem, so a new item gets newID = ID.
    QCOMPARE(items[0].newId, item.id);
    QCOMPARE(LoadUsers(ledger.db()).size(), 2);
}

void TestStorage::transactionRollsBackUnlessCommitted()
{
    TestLedger ledger;
    Database &db = ledger.db();
    try {
        // The exception leaves the try block before commit, so destroying tx must roll back the
        // insert of 'one'.
        Transaction tx(db);
        db.execute("insert into r (isp) values ('one')");
        db.exec("insert into no_such_table values (1)");
        tx.commit();
    } catch (const DbError &) {
    }
    Statement s(db, "select count(*) from r");
    QVERIFY(s.next());
    // Only the single row a new ledger already has in r remains (firstRunLedger shows there is
    // exactly one).
    QCOMPARE(s.int64(0), 1);
}

void TestStorage::periodQueriesUseIndexes()
{
    TestLedger ledger;
    // plan runs EXPLAIN QUERY PLAN and joins the last column of every row, which holds the plan's
    // detail text.
    auto plan = [&](const QString &sql) {
        Statement s(ledger.db(), "explain query plan " + sql);
        QString text;
        while (s.next())
            text += s.text(s.columnCount() - 1) + "\n";
        return text;
    };
    const QString month =
        plan("select mdate, sum(je) from main_t where type=1 and y=2007 and m=5 and oid=1 group by mdate");
    // A covering index answers the monthly sum from the index alone, without reading table rows.
    QVERIFY2(month.contains("USING COVERING INDEX"), qPrintable(month));
    const QString range = plan("select mdate, sum(je) from main_t where type=2 and mdate between "
                               "'2000-01-01' and '2020-01-01' and oid=1 group by mdate");
    QVERIFY2(range.contains("USING COVERING INDEX"), qPrintable(range));
    // No TEMP B-TREE means that the group by mdate follows index order, with no separate sort.
    QVERIFY2(!range.contains("TEMP B-TREE"), qPrintable(range));
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
