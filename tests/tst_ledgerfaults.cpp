// What the ledger refuses so that nothing it keeps is lost, and what the user reads when the
// engine fails: dates it could not read back, damage found at start or while reading, engine
// failures told in Chinese without SQL.

#include "core/paths.h"
#include "core/settings.h"
#include "ledger/alerts.h"
#include "ledger/backup.h"
#include "ledger/categorystats.h"
#include "ledger/diary.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/ledgercheck.h"
#include "ledger/period.h"
#include "ledger/startup.h"
#include "storage/database.h"
#include "testledger.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Spreads data over many pages, then closes the file so that flipBit can change it on disk before
// ConnectDatabase reopens it.
void fillAndClose(TestLedger &ledger)
{
    fillManyPages(ledger.db());
    ledger.db().close();
}

// Whole-word, case-insensitive match on six SQL keywords, used to check that text shown to the
// user carries no SQL.
bool mentionsSql(const QString &text)
{
    static const QRegularExpression sql(QStringLiteral("\\b(select|insert|update|delete|from|where)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return sql.match(text).hasMatch();
}

// Every write path of the session refuses with the damage message; the file does not change.
void verifyNoMoreWrites(Database &db, const QString &path)
{
    // The hash is taken before any attempt, so the final comparison shows that neither the refused
    // writes nor the backup changed the file.
    const QByteArray before = fileHash(path);
    QString refused;
    try {
        addTestEntry(db, EntryKind::Expense, QDate(2024, 5, 6), Money::fromCents(500));
    } catch (const DbError &e) {
        refused = e.text();
    }
    // The refusal must report the damage and point to the backup set.
    QVERIFY2(refused.contains(QStringLiteral("帐本文件已损坏")), qPrintable(refused));
    QVERIFY(refused.contains(QStringLiteral("备份集")));
    QVERIFY_THROWS_EXCEPTION(DbError, saveThreshold(db, 1, 5, Money::fromCents(100)));
    // Also a statement that runs outside the ledger's transaction guard.
    QVERIFY_THROWS_EXCEPTION(DbError, db.execute("insert into r (isp) values ('x')"));
    // The damage message stays available after the refusals.
    QVERIFY(ledgerDamageMessage(db).has_value());
    // A backup set of it would carry the damage on: refused with the same message, nothing written.
    BackupRequest request;
    request.userId = 1;
    request.userName = QStringLiteral("管理员");
    request.password = request.loginPassword = QStringLiteral("888");
    request.when = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
    const QString backupRoot = backupRootFolder(GetAppDir());
    const BackupResult backup = BackupUserData(db, AppSettings::databasePassword(), backupRoot, request);
    QVERIFY(!backup.ok);
    QVERIFY2(backup.error.contains(QStringLiteral("帐本文件已损坏")), qPrintable(backup.error));
    // Not even the backup root folder may be created.
    QVERIFY(!QFileInfo::exists(backupRoot));
    QCOMPARE(fileHash(path), before);
}

} // namespace

// Each case either builds a fresh TestLedger or damages one with flipBit and reconnects, then
// checks what is refused, what stays unchanged on disk, and the text the user gets.
class TestLedgerFaults : public QObject
{
    Q_OBJECT

private slots:
    void unstorableDatesRefused_data();
    void unstorableDatesRefused();
    void edgeDatesComeBack_data();
    void edgeDatesComeBack();
    void startupCheckFindsDamage_data();
    void startupCheckFindsDamage();
    void soundLedgerPassesTheCheck();
    void damageMetWhileReadingStopsWrites();
    void startTellsTheUserOfDamage();
    void engineFailuresReadInChinese_data();
    void engineFailuresReadInChinese();
};

// Dates past 9999, before 1900, null, nonexistent or before the common era.
void TestLedgerFaults::unstorableDatesRefused_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("year 10000") << QDate(10000, 1, 1);
    QTest::newRow("before 1900") << QDate(1899, 12, 31);
    QTest::newRow("no date") << QDate();
    QTest::newRow("30 February") << QDate(2023, 2, 30);
    QTest::newRow("before the common era") << QDate(-44, 3, 15);
}

void TestLedgerFaults::unstorableDatesRefused()
{
    QFETCH(QDate, date);
    TestLedger ledger;
    Database &db = ledger.db();
    // The threshold and the 20-yuan entry of May 2024 set up an alert that evaluateOverspend must
    // raise below.
    saveThreshold(db, 1, 5, yuan("10"));
    addTestEntry(db, EntryKind::Expense, QDate(2024, 5, 2), yuan("20"));
    // Counted first, so the refusals can be shown to leave main_t unchanged.
    const qint64 entries = scalarInt(db, "select count(*) from main_t");

    QVERIFY_THROWS_EXCEPTION(DbError, addTestEntry(db, EntryKind::Expense, date, yuan("1")));
    // Reads, day deletes and name refreshes refuse such a date too, not only adds.
    QVERIFY_THROWS_EXCEPTION(DbError, dayEntries(db, date, EntryKind::Expense, 1));
    QVERIFY_THROWS_EXCEPTION(DbError, deleteDayEntries(db, date, EntryKind::Expense, 1));
    QVERIFY_THROWS_EXCEPTION(DbError, refreshDayItemNames(db, date, EntryKind::Expense, 1));
    QCOMPARE(scalarInt(db, "select count(*) from main_t"), entries);
    // No stored mdate has a length other than 10, and no stored year is below 1900.
    QCOMPARE(scalarInt(db, "select count(*) from main_t where length(mdate)<>10 or y<1900"), 0);

    // An overspend of May 2024 logged at a time the ledger cannot store.
    const OverspendCheck check = evaluateOverspend(db, 1, QDate(2024, 5, 1));
    QVERIFY(check.alert);
    QVERIFY_THROWS_EXCEPTION(DbError, logOverspend(db, 1, check, QDateTime(date, QTime(12, 0))));
    QVERIFY_THROWS_EXCEPTION(DbError, checkOverspend(db, 1, QDateTime(date, QTime(12, 0))));
    // The bj table stays empty, so neither overspend path wrote anything.
    QCOMPARE(scalarInt(db, "select count(*) from bj"), 0);

    DiaryEntry note;
    note.userId = 1;
    note.title = QStringLiteral("日记");
    note.date = QDateTime(date, QTime(9, 30));
    QVERIFY_THROWS_EXCEPTION(DbError, saveDiaryEntry(db, note));
    QCOMPARE(scalarInt(db, "select count(*) from note_tab"), 0);
}

void TestLedgerFaults::edgeDatesComeBack_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("first day") << QDate(1900, 1, 1);
    QTest::newRow("last day") << QDate(9999, 12, 31);
    QTest::newRow("leap day") << QDate(2024, 2, 29);
}

void TestLedgerFaults::edgeDatesComeBack()
{
    QFETCH(QDate, date);
    TestLedger ledger;
    Database &db = ledger.db();
    // A 3.5-yuan income entry on the edge date must come back through dayEntries with the same ID
    // and date.
    const qint64 id = addTestEntry(db, EntryKind::Income, date, yuan("3.5"));
    const QVector<Entry> back = dayEntries(db, date, EntryKind::Income, 1);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].id, id);
    QCOMPARE(back[0].date, date);
    // Year, month and day are stored in separate columns; combined as year*10000+month*100+day,
    // 9999-12-31 gives 99991231.
    QCOMPARE(scalarInt(db, "select y*10000+m*100+d from main_t where ID=?", {id}),
             qint64(date.year()) * 10000 + date.month() * 100 + date.day());
}

void TestLedgerFaults::startupCheckFindsDamage_data()
{
    // Each row passes flipBit a different value, one place in the file per row name.
    QTest::addColumn<double>("where");
    QTest::newRow("second page") << 1100.0;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("last page") << -300.0;
}

void TestLedgerFaults::startupCheckFindsDamage()
{
    QFETCH(double, where);
    TestLedger ledger;
    fillAndClose(ledger);
    const QString path = ledgerFilePath();
    QVERIFY(flipBit(path, where));
    Database &db = ledger.db();
    QVERIFY(ConnectDatabase(db, path));
    // Connecting succeeds and does not by itself mark the database as damaged; the check does
    // that.
    QVERIFY(!db.isDamaged());

    LedgerCheck check(db, AppSettings::databasePassword());
    QSignalSpy finished(&check, &LedgerCheck::finished);
    check.start();
    // Waits up to 60 seconds for finished. Its first argument is true when damage was found, and
    // its second is the message.
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished[0][0].toBool(), true);
    const QString message = finished[0][1].toString();
    QVERIFY2(message.contains(QStringLiteral("帐本文件已损坏")) && message.contains(QStringLiteral("备份集")),
             qPrintable(message));
    // Once the check has finished, the connection is marked as damaged, so every later write in
    // this session is refused.
    QVERIFY(db.isDamaged());
    verifyNoMoreWrites(db, path);
}

void TestLedgerFaults::soundLedgerPassesTheCheck()
{
    TestLedger ledger;
    fillAndClose(ledger);
    QVERIFY(ConnectDatabase(ledger.db(), ledgerFilePath()));
    // checkLedgerFile works on the path alone, with no LedgerCheck involved.
    const LedgerCheckResult direct = checkLedgerFile(ledgerFilePath(), AppSettings::databasePassword());
    QCOMPARE(direct.outcome, LedgerCheckResult::Sound);

    LedgerCheck check(ledger.db(), AppSettings::databasePassword());
    QSignalSpy finished(&check, &LedgerCheck::finished);
    check.start();
    QVERIFY(finished.wait(60000));
    // false means the check found no damage.
    QCOMPARE(finished[0][0].toBool(), false);
    QVERIFY(!ledger.db().isDamaged());
    QVERIFY(!ledgerDamageMessage(ledger.db()));
    // A write must still go through; an exception here would fail the test.
    addTestEntry(ledger.db(), EntryKind::Expense, QDate(2024, 5, 6), Money::fromCents(500));
}

void TestLedgerFaults::damageMetWhileReadingStopsWrites()
{
    TestLedger ledger;
    fillAndClose(ledger);
    const QString path = ledgerFilePath();
    QVERIFY(flipBit(path, 0.5));
    Database &db = ledger.db();
    QVERIFY(ConnectDatabase(db, path));
    // The year's totals read every entry page: the broken one among them.
    QString failure;
    try {
        // Totals for 2024 read every entry page, so the flipped bit is reached while reading, not
        // through LedgerCheck.
        categoryTotals(db, PeriodFilter::forYear(2024, 1));
    } catch (const DbError &e) {
        failure = e.text();
    }
    QVERIFY2(failure.contains(QStringLiteral("帐本文件已损坏")), qPrintable(failure));
    QVERIFY2(!mentionsSql(failure), qPrintable(failure));
    verifyNoMoreWrites(db, path);
}

void TestLedgerFaults::startTellsTheUserOfDamage()
{
    TestLedger ledger;
    fillAndClose(ledger);
    const QString path = ledgerFilePath();
    QVERIFY(flipBit(path, 0.5));
    // The hash is taken before the run, so the program must leave the damaged file as it was.
    const QByteArray before = fileHash(path);

    // The scripted run ends at the login window; the check reports while the splash is shown.
    const ScriptedRun program = runScripted(TALLIVO_BINARY, ledger.home());
    QVERIFY2(program.finished, qPrintable(program.messages));
    QVERIFY2(program.messages.contains(QStringLiteral("帐本文件已损坏")), qPrintable(program.messages));
    QVERIFY(program.messages.contains(QStringLiteral("备份集")));
    QCOMPARE(fileHash(path), before);
}

void TestLedgerFaults::engineFailuresReadInChinese_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("engine");
    // Each row gives the fault to cause, the text the message must begin with, and the engine's
    // text expected at its end.
    QTest::newRow("read-only") << "readonly"
                               << "帐本文件不能写入"
                               << "attempt to write a readonly database";
    QTest::newRow("disk full") << "full"
                               << "磁盘已满"
                               << "database or disk is full";
    QTest::newRow("sum too large") << "overflow"
                                   << "金额合计超出了能计算的范围"
                                   << "integer overflow";
    QTest::newRow("unknown column") << "column"
                                    << "帐本的结构与本程序不符"
                                    << "no such column: uname2";
}

void TestLedgerFaults::engineFailuresReadInChinese()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(QString, engine);
    TestLedger ledger;
    Database &db = ledger.db();
    QString text;
    try {
        if (fault == "readonly") {
            // query_only makes the connection refuse every write, so the add fails as it would on
            // a read-only file.
            db.exec("PRAGMA query_only=1");
            addTestEntry(db, EntryKind::Expense, QDate(2024, 5, 6), Money::fromCents(500));
        } else if (fault == "full") {
            // The file may not grow: as on a full disk.
            db.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(scalarInt(db, "PRAGMA page_count")));
            addTestEntry(db, EntryKind::Expense, 1, QDate(2024, 5, 6), Money::fromCents(500), 1,
                         QString(200000, QChar(0x6C34)));
        } else if (fault == "overflow") {
            saveThreshold(db, 1, 5, Money::fromCents(100));
            // Two entries of 5e18 cents each sum past the largest qint64, about 9.22e18, when
            // evaluateOverspend adds them up.
            for (int i = 0; i < 2; ++i)
                addTestEntry(db, EntryKind::Expense, QDate(2024, 5, 6),
                             Money::fromCents(Q_INT64_C(5000000000000000000)));
            evaluateOverspend(db, 1, QDate(2024, 5, 1));
        } else {
            // log_T has no column uname2, and next() runs the statement, which raises the error.
            Statement(db, "select uname2 from log_T").next();
        }
    } catch (const DbError &e) {
        text = e.text();
    }
    // The Chinese explanation comes first, the engine's text follows "\r详细信息: " at the end, and no
    // SQL keyword appears anywhere in the message.
    QVERIFY2(text.startsWith(told), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\r详细信息: ") + engine), qPrintable(text));
    QVERIFY2(!mentionsSql(text), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestLedgerFaults)
#include "tst_ledgerfaults.moc"
