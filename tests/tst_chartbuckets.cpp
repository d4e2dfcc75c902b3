// The trend charts' buckets: one per month of a year or per day of a month, exact cents.
#include "ledger/chartbuckets.h"
#include "testledger.h"

#include <QtTest>

#include <memory>

namespace {

// Holds one default Money per slot, the value that every bucket without entries must have.
QVector<Money> zeros(int count)
{
    return QVector<Money>(count);
}

} // namespace

// Each test gets its own fresh ledger from init, and cleanup releases it.
class TestChartBuckets : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_ledger = std::make_unique<TestLedger>(); }
    void cleanup() { m_ledger.reset(); }

    void yearBucketsFillEveryMonth();
    void monthBucketsHaveOnePerDay_data();
    void monthBucketsHaveOnePerDay();
    void bucketsKeepExactCents();

private:
    // Entries are recorded by kind alone; the bucket sums are checked per kind, account and
    // period.
    void add(EntryKind kind, const char *amount, const QDate &date, int userId = 1)
    {
        addTestEntry(db(), kind, date, yuan(amount), userId);
    }

    Database &db() { return m_ledger->db(); }

    std::unique_ptr<TestLedger> m_ledger;
};

void TestChartBuckets::yearBucketsFillEveryMonth()
{
    add(EntryKind::Income, "100", QDate(2007, 3, 1));
    add(EntryKind::Income, "50.5", QDate(2007, 3, 31));
    add(EntryKind::Income, "7", QDate(2007, 12, 31));
    add(EntryKind::Expense, "8", QDate(2007, 3, 2));   // other kind
    add(EntryKind::Income, "9", QDate(2007, 3, 2), 2); // other account
    add(EntryKind::Income, "10", QDate(2006, 3, 2));   // other year

    QVector<Money> expected = zeros(12);
    // Index 2 is March: 100 + 50.50 = 15050 cents. March 31 still counts as March.
    expected[2] = Money::fromCents(15050);
    // Index 11 is December, holding the entry of the year's last day.
    expected[11] = Money::fromCents(700);
    QCOMPARE(yearBuckets(db(), 2007, 1, EntryKind::Income), expected);
    // A year with no entries still gives all twelve buckets, each zero.
    QCOMPARE(yearBuckets(db(), 2008, 1, EntryKind::Income), zeros(12));
}

void TestChartBuckets::monthBucketsHaveOnePerDay_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    // Leap-year February needs 29 buckets, so the last-day entries land at index 28.
    QTest::newRow("February of a leap year") << 2008 << 2 << 29;
    QTest::newRow("February 2007") << 2007 << 2 << 28;
    QTest::newRow("April") << 2007 << 4 << 30;
    QTest::newRow("December") << 2007 << 12 << 31;
}

void TestChartBuckets::monthBucketsHaveOnePerDay()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    add(EntryKind::Expense, "1", QDate(year, month, 1));
    add(EntryKind::Expense, "2", QDate(year, month, days));
    add(EntryKind::Expense, "4", QDate(year, month, days));
    add(EntryKind::Expense, "8", QDate(year, month, 1).addDays(days)); // first of the next month

    QVector<Money> expected = zeros(days);
    expected[0] = Money::fromCents(100);
    // 2 + 4 make 600 cents on the last day. The 8 on the next month's first day falls outside, so
    // no extra bucket appears.
    expected[days - 1] = Money::fromCents(600);
    QCOMPARE(monthBuckets(db(), year, month, 1, EntryKind::Expense), expected);
    // The other kind gets the full count of zero buckets, not an empty vector.
    QCOMPARE(monthBuckets(db(), year, month, 1, EntryKind::Income), zeros(days));
}

void TestChartBuckets::bucketsKeepExactCents()
{
    add(EntryKind::Income, "1234567.88", QDate(2007, 5, 3));
    add(EntryKind::Income, "0.01", QDate(2007, 5, 3));
    // 123456788 + 1 = 123456789 cents. Index 2 is day 3 in the month buckets, and index 4 is May
    // in the year buckets.
    QCOMPARE(monthBuckets(db(), 2007, 5, 1, EntryKind::Income).at(2), Money::fromCents(123456789));
    QCOMPARE(yearBuckets(db(), 2007, 1, EntryKind::Income).at(4), Money::fromCents(123456789));
}

QTEST_GUILESS_MAIN(TestChartBuckets)
#include "tst_chartbuckets.moc"
