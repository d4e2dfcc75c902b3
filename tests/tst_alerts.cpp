/*
 * Tests the alert rules against a fresh TestLedger database per test, with a second account added
 * and the clock fixed at kNow. Month thresholds live in set_1 as cents, one row per account and
 * month; listThresholds reads them and saveThreshold writes them. checkOverspend compares the
 * month's expense total with its threshold and keeps one bj row per account and month, which it
 * inserts, updates or leaves as it is. evaluateOverspend gives the verdict without writing, and
 * logOverspend writes a given verdict. listAlerts, deleteAlert and alertText cover reading,
 * removing and wording the logged alerts.
 */
#include "testledger.h"

#include "core/clock.h"
#include "ledger/alerts.h"

#include <QtTest>
#include <memory>

namespace {

// The fixed moment every check uses; its month, 5, is the one whose threshold and expenses matter.
const QDateTime kNow(QDate(2024, 5, 20), QTime(9, 30, 15));

} // namespace

// Thresholds, the overspend check and the alert log, without any window.
class TestAlerts : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Adds an entry of the given kind for the account on the date. The kind defaults to an
    // expense; the income row below shows that income is left out of the total.
    void spend(int userId, const QDate &date, Money amount, EntryKind kind = EntryKind::Expense)
    {
        addTestEntry(db(), kind, 1, date, amount, userId);
    }

    // One bj row as stored, with the two amounts kept as raw cents so the tests compare exact
    // stored values.
    struct LogRow
    {
        int nf, yf, oid;
        qint64 ysz, czz;
        QString rq;
    };
    // Rows come back by id, that is, in the order they were written.
    QVector<LogRow> logRows()
    {
        QVector<LogRow> rows;
        Statement s(db(), QStringLiteral("select nf, yf, oid, ysz, czz, rq from bj order by id"));
        while (s.next())
            rows << LogRow{int(s.int64(0)), int(s.int64(1)), int(s.int64(2)),
                           s.int64(3),      s.int64(4),      s.text(5)};
        return rows;
    }

    std::unique_ptr<TestLedger> m_ledger;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // The ledger already has account 1, so the added account gets id 2.
        QCOMPARE(m_ledger->addAccount(QStringLiteral("用户2"), QString()), 2);
        // Fixed for any code that reads Clock itself; the checks below also get kNow as an
        // argument.
        Clock::setFixed(kNow);
    }

    void cleanup()
    {
        Clock::reset();
        m_ledger.reset();
    }

    void thresholdsComeInMonthOrder()
    {
        // Each account already holds twelve set_1 rows (24 for two accounts, as the next test
        // counts), so account 2's rows are removed before its own are written.
        db().execute(QStringLiteral("delete from set_1 where loginid=2"));
        // Inserted from December down to January with July left NULL, so the listing must sort by
        // month and not by row order.
        for (int month = 12; month >= 1; --month)
            db().execute(QStringLiteral("insert into set_1 (yf, bjz, loginid) values (?, ?, 2)"),
                         {month, month == 7 ? QVariant() : QVariant(month * 10000)});

        const QVector<ThresholdRow> rows = listThresholds(db(), 2);
        QCOMPARE(rows.size(), 12);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(rows[i].month, i + 1);
            if (i + 1 == 7)
                QVERIFY(!rows[i].threshold);
            else
                QCOMPARE(rows[i].threshold, std::optional<Money>(Money::fromCents((i + 1) * 10000)));
        }
    }

    void savingWritesOneMonthOfOneAccount()
    {
        saveThreshold(db(), 1, 3, yuan("1500.5"));
        // 1500.5 yuan is stored as 150050 cents.
        QCOMPARE(scalarInt(db(), QStringLiteral("select bjz from set_1 where loginid=1 and yf=3")), 150050);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from set_1 where bjz is not null")), 1);

        // Clearing writes NULL into the existing row instead of deleting it, so the table keeps
        // its 24 rows.
        saveThreshold(db(), 1, 3, std::nullopt);
        QCOMPARE(scalarInt(db(), QStringLiteral(
                                     "select count(*) from set_1 where loginid=1 and yf=3 and bjz is null")),
                 1);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from set_1")), 24);
    }

    void comparesMonthTotalWithThreshold_data()
    {
        QTest::addColumn<QVariant>("threshold"); // yuan text, or invalid for NULL
        QTest::addColumn<QStringList>("expenses");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<qint64>("totalCents");
        QTest::addColumn<qint64>("excessCents");

        // Only a total strictly above the threshold alerts. The excess is total minus threshold,
        // and zero when there is no alert.
        QTest::newRow("reaching the threshold is no overspend")
            << QVariant(QStringLiteral("1000")) << QStringList{"600", "400.00"} << false << qint64(100000)
            << qint64(0);
        QTest::newRow("passing it alerts") << QVariant(QStringLiteral("1000")) << QStringList{"1250.50"}
                                           << true << qint64(125050) << qint64(25050);
        QTest::newRow("by one cent") << QVariant(QStringLiteral("1000")) << QStringList{"999.99", "0.02"}
                                     << true << qint64(100001) << qint64(1);
        // Three entries of 0.1 add up to exactly 30 cents, one over 0.29, because the sums are
        // done in whole cents.
        QTest::newRow("sums of cents are exact")
            << QVariant(QStringLiteral("0.29")) << QStringList{"0.1", "0.1", "0.1"} << true << qint64(30)
            << qint64(1);
        QTest::newRow("no threshold value")
            << QVariant() << QStringList{"5000"} << false << qint64(500000) << qint64(0);
        // A threshold of 0 behaves like NULL: no alert, however much is spent.
        QTest::newRow("threshold 0 switches the alert off")
            << QVariant(QStringLiteral("0")) << QStringList{"5000"} << false << qint64(500000) << qint64(0);
        // With no entries the total is 0, below a 1 yuan threshold.
        QTest::newRow("no expenses") << QVariant(QStringLiteral("1")) << QStringList{} << false << qint64(0)
                                     << qint64(0);
    }

    void comparesMonthTotalWithThreshold()
    {
        QFETCH(QVariant, threshold);
        QFETCH(QStringList, expenses);
        QFETCH(bool, alert);
        QFETCH(qint64, totalCents);
        QFETCH(qint64, excessCents);

        // An invalid threshold cell saves no value; any other cell is parsed from yuan text.
        saveThreshold(db(), 1, 5, threshold.isValid() ? Money::parse(threshold.toString()) : std::nullopt);
        for (const QString &amount : expenses)
            spend(1, QDate(2024, 5, 3), *Money::parse(amount));

        const OverspendCheck check = checkOverspend(db(), 1, kNow);
        QCOMPARE(check.alert, alert);
        QCOMPARE(check.total.cents(), totalCents);
        QCOMPARE(check.excess.cents(), excessCents);
        // A first alert in the month inserts the log row; with no alert nothing is written.
        QCOMPARE(check.logAction, alert ? OverspendCheck::Inserted : OverspendCheck::None);
        QCOMPARE(logRows().size(), alert ? 1 : 0);
    }

    void countsOnlyThisMonthsExpensesOfTheAccount()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2023, 5, 10), yuan("5000"));                    // same month, earlier year
        spend(1, QDate(2024, 4, 30), yuan("5000"));                    // earlier month
        spend(1, QDate(2024, 5, 10), yuan("5000"), EntryKind::Income); // income
        spend(2, QDate(2024, 5, 10), yuan("5000"));                    // another account
        // The last day of the month counts even though it lies after kNow's day: the total covers
        // the whole month. 999.99 stays below 1000, so there is no alert.
        spend(1, QDate(2024, 5, 31), yuan("999.99"));

        const OverspendCheck check = checkOverspend(db(), 1, kNow);
        QCOMPARE(check.total, yuan("999.99"));
        QVERIFY(!check.alert);
    }

    void theMonthsLogRowIsWrittenOnceAndUpdatedInPlace()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2024, 5, 3), yuan("1250.50"));

        // The first alert of the month inserts a row with kNow's year and month, the threshold of
        // 100000 cents, the excess of 25050 cents, and kNow as text.
        QCOMPARE(checkOverspend(db(), 1, kNow).logAction, OverspendCheck::Inserted);
        QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].nf, 2024);
        QCOMPARE(rows[0].yf, 5);
        QCOMPARE(rows[0].oid, 1);
        QCOMPARE(rows[0].ysz, qint64(100000));
        QCOMPARE(rows[0].czz, qint64(25050));
        QCOMPARE(rows[0].rq, QStringLiteral("2024-05-20 09:30:15"));

        const QDateTime later = kNow.addSecs(3600);
        // With the same amounts an hour later it is still an alert, but the row and its time stay
        // as they are.
        const OverspendCheck again = checkOverspend(db(), 1, later);
        QVERIFY(again.alert);
        QCOMPARE(again.logAction, OverspendCheck::Unchanged);
        QCOMPARE(logRows().size(), 1);
        QCOMPARE(logRows()[0].rq, QStringLiteral("2024-05-20 09:30:15"));

        spend(1, QDate(2024, 5, 20), yuan("20"));
        // The total is now 1270.50 and the threshold 1000.50, so the excess is exactly 270 yuan.
        // The update rewrites the threshold, the excess and the time.
        saveThreshold(db(), 1, 5, yuan("1000.5"));
        const OverspendCheck raised = checkOverspend(db(), 1, later);
        QCOMPARE(raised.logAction, OverspendCheck::Updated);
        QCOMPARE(raised.excess, yuan("270"));
        rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].ysz, qint64(100050));
        QCOMPARE(rows[0].czz, qint64(27000));
        QCOMPARE(rows[0].rq, QStringLiteral("2024-05-20 10:30:15"));
    }

    void aRaisedExcessIsUpdated()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2024, 5, 3), yuan("1250.50"));
        checkOverspend(db(), 1, kNow);
        // Another 20 yuan raises the excess from 25050 to 27050 cents, which updates the row.
        spend(1, QDate(2024, 5, 4), yuan("20"));

        QCOMPARE(checkOverspend(db(), 1, kNow).logAction, OverspendCheck::Updated);
        QCOMPARE(logRows().size(), 1);
        QCOMPARE(logRows()[0].czz, qint64(27050));
    }

    void eachAccountHasItsOwnLogRow()
    {
        for (int user : {1, 2}) {
            saveThreshold(db(), user, 5, yuan("100"));
            // Account 1 spends 101 yuan and account 2 spends 102 yuan against a threshold of 100,
            // giving excesses of 100 and 200 cents.
            spend(user, QDate(2024, 5, 1), Money::fromCents(10000 + user * 100));
        }
        QCOMPARE(checkOverspend(db(), 1, kNow).logAction, OverspendCheck::Inserted);
        QCOMPARE(checkOverspend(db(), 2, kNow).logAction, OverspendCheck::Inserted);

        const QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].oid, 1);
        QCOMPARE(rows[0].czz, qint64(100));
        QCOMPARE(rows[1].oid, 2);
        QCOMPARE(rows[1].czz, qint64(200));
        QCOMPARE(listAlerts(db(), 2).size(), 1);
        QCOMPARE(listAlerts(db(), 2)[0].czz, Money::fromCents(200));
    }

    void aDeletedLogRowComesBackAtTheNextCheck()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2024, 5, 3), yuan("1250.50"));
        checkOverspend(db(), 1, kNow);
        // QVector::value gives a default row if the list is empty.
        const qint64 id = listAlerts(db(), 1).value(0).id;

        // deleteAlert returns the number of rows removed, and it removes only a row owned by the
        // given account.
        QCOMPARE(deleteAlert(db(), id, 2), 0); // not the owner
        QCOMPARE(deleteAlert(db(), id, 1), 1);
        QCOMPARE(deleteAlert(db(), id, 1), 0); // already gone
        QVERIFY(listAlerts(db(), 1).isEmpty());

        // With the row gone, the next check of the same month inserts a fresh one.
        QCOMPARE(checkOverspend(db(), 1, kNow).logAction, OverspendCheck::Inserted);
        QCOMPARE(listAlerts(db(), 1).size(), 1);
    }

    void evaluatingWritesNothing()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2024, 5, 3), yuan("1250.50"));
        // Evaluation takes only a date and leaves bj untouched.
        const OverspendCheck check = evaluateOverspend(db(), 1, kNow.date());
        QVERIFY(check.alert);
        QCOMPARE(check.logAction, OverspendCheck::None);
        QVERIFY(logRows().isEmpty());
        // The verdict can be logged afterwards with its own time.
        QCOMPARE(logOverspend(db(), 1, check, kNow), OverspendCheck::Inserted);
    }

    void aFailedLogWriteLeavesNoRow()
    {
        saveThreshold(db(), 1, 5, yuan("1000"));
        spend(1, QDate(2024, 5, 3), yuan("1250.50"));
        checkOverspend(db(), 1, kNow);
        spend(1, QDate(2024, 5, 4), yuan("20"));
        // The trigger makes any update of bj fail, so the second check, which needs an update,
        // throws.
        db().exec(QStringLiteral(
            "create trigger no_update before update on bj begin select raise(abort, 'full'); end"));

        QVERIFY_THROWS_EXCEPTION(DbError, checkOverspend(db(), 1, kNow));
        // The failed update leaves the first excess in place.
        QCOMPARE(logRows().size(), 1);
        QCOMPARE(logRows()[0].czz, qint64(25050));
    }

    void listsTheAccountsAlertsInWrittenOrder()
    {
        // Inserted directly; the row of account 2 must be filtered out.
        db().execute(QStringLiteral("insert into bj (nf, yf, rq, ysz, czz, oid) values"
                                    " (2024, 3, '2024-03-09 08:00:00', 50000, 150, 1),"
                                    " (2024, 4, '2024-04-09 08:00:00', 60000, 250, 2),"
                                    " (2023, 12, '2023-12-31 23:59:59', 100000, 25050, 1)"));
        const QVector<AlertLogRow> rows = listAlerts(db(), 1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].rq, QStringLiteral("2024-03-09 08:00:00"));
        // 50000 cents reads as 500 yuan, and 150 cents as 1.5.
        QCOMPARE(rows[0].ysz, yuan("500"));
        QCOMPARE(rows[0].czz, yuan("1.5"));
        // Order is by id, not by date: the older alert was written last, so it comes last.
        QCOMPARE(rows[1].rq, QStringLiteral("2023-12-31 23:59:59"));
        QVERIFY(rows[0].id < rows[1].id);
    }

    void alertTextHasThreeLines()
    {
        // Amounts print with two decimals after ￥, so 1250.5 becomes 1250.50, and the three lines
        // are joined by \n.
        QCOMPARE(alertText(yuan("1000"), yuan("1250.5"), yuan("250.5")),
                 QStringLiteral("本月计划支出:￥1000.00\n实际已支出:￥1250.50\n已超支:￥250.50"));
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
