// What the ledger refuses so that nothing it keeps is lost: dates it could not read back.

#include "ledger/alerts.h"
#include "ledger/entries.h"
#include "storage/database.h"
#include "testledger.h"

#include <QtTest>

class TestLedgerFaults : public QObject
{
    Q_OBJECT

private slots:
    void unstorableDatesRefused_data();
    void unstorableDatesRefused();
    void edgeDatesComeBack_data();
    void edgeDatesComeBack();
};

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
    saveThreshold(db, 1, 5, yuan("10"));
    addTestEntry(db, 2, QDate(2024, 5, 2), yuan("20"));
    const qint64 entries = scalarInt(db, "select count(*) from main_t");

    QVERIFY_THROWS_EXCEPTION(DbError, addTestEntry(db, 2, date, yuan("1")));
    QVERIFY_THROWS_EXCEPTION(DbError, dayEntries(db, date, 2, 1));
    QVERIFY_THROWS_EXCEPTION(DbError, deleteDayEntries(db, date, 2, 1));
    QVERIFY_THROWS_EXCEPTION(DbError, refreshDayItemNames(db, date, 2, 1));
    QCOMPARE(scalarInt(db, "select count(*) from main_t"), entries);
    QCOMPARE(scalarInt(db, "select count(*) from main_t where length(mdate)<>10 or y<1900"), 0);

    // An overspend of May 2024 logged at a time the ledger cannot store.
    const OverspendCheck check = evaluateOverspend(db, 1, QDate(2024, 5, 1));
    QVERIFY(check.alert);
    QVERIFY_THROWS_EXCEPTION(DbError, logOverspend(db, 1, check, QDateTime(date, QTime(12, 0))));
    QVERIFY_THROWS_EXCEPTION(DbError, checkOverspend(db, 1, QDateTime(date, QTime(12, 0))));
    QCOMPARE(scalarInt(db, "select count(*) from bj"), 0);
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
    const qint64 id = addTestEntry(db, 1, date, yuan("3.5"));
    const QVector<Entry> back = dayEntries(db, date, 1, 1);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].id, id);
    QCOMPARE(back[0].date, date);
    QCOMPARE(scalarInt(db, "select y*10000+m*100+d from main_t where ID=?", {id}),
             qint64(date.year()) * 10000 + date.month() * 100 + date.day());
}

QTEST_GUILESS_MAIN(TestLedgerFaults)
#include "tst_ledgerfaults.moc"
