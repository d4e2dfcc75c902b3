// Per-item totals and shares of a period, and the entries of one item.
#include "ledger/categorystats.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "testledger.h"

#include <QtTest>
#include <memory>

namespace {

// "name:amount:share" per row, so one comparison shows the whole breakdown.
QString describe(const QVector<CategoryRow> &rows)
{
    // Amounts are written with toFixed2 and shares with three decimals, so 75 percent reads
    // 75.000. An empty row list gives an empty string, which the empty-month case expects.
    QStringList parts;
    for (const CategoryRow &r : rows)
        parts << QStringLiteral("%1:%2:%3").arg(r.sname, r.zje.toFixed2(), QString::number(r.share, 'f', 3));
    return parts.join(QLatin1Char(','));
}

} // namespace

// init builds a fresh TestLedger and three items of account 1 before every test, and cleanup drops
// the ledger, so no entry carries over from one test to the next.
class TestCategoryStats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sharesOfTwoItems();
    void otherUserAndPeriodStayOut();
    void zeroTotalGivesZeroShare();
    void totalsAreExactCents();
    void breakdownPerPeriod_data();
    void breakdownPerPeriod();
    void detailListsOnlyTheItemsEntries();

private:
    // Amounts are given as decimal strings and parsed by yuan; entries belong to account 1 unless
    // userId names another.
    void add(const Item &item, const char *amount, const QDate &date, int userId = 1,
             const QString &remark = {})
    {
        addTestEntry(db(), item, date, yuan(amount), userId, remark);
    }

    Database &db() { return m_ledger->db(); }

    // Replaced in each init, so each test works on an empty ledger plus the three items below.
    std::unique_ptr<TestLedger> m_ledger;
    Item m_salary; // income
    Item m_bonus;  // income
    Item m_food;   // expense
};

void TestCategoryStats::init()
{
    m_ledger = std::make_unique<TestLedger>();
    // The items are created in this order, and the expected row order in the breakdowns follows
    // it.
    m_salary = addItem(db(), EntryKind::Income, QStringLiteral("薪水"), 1);
    m_bonus = addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
    m_food = addItem(db(), EntryKind::Expense, QStringLiteral("饭"), 1);
}

void TestCategoryStats::cleanup()
{
    m_ledger.reset();
}

void TestCategoryStats::sharesOfTwoItems()
{
    add(m_salary, "200", QDate(2007, 5, 3));
    add(m_bonus, "100", QDate(2007, 5, 4));
    add(m_salary, "100", QDate(2007, 5, 9));
    add(m_food, "12.5", QDate(2007, 5, 9));
    // The last argument picks the account, matching add's default userId of 1.
    const PeriodFilter may = PeriodFilter::forMonth(2007, 5, 1);

    // Income is 200 + 100 + 100 = 400 across two items; the single expense entry alone makes up
    // the expense total.
    const CategoryTotals totals = categoryTotals(db(), may);
    QCOMPARE(totals.income.toYuan(), QStringLiteral("￥400.00"));
    QCOMPARE(totals.expense.toYuan(), QStringLiteral("￥12.50"));
    // Rows come in ascending item identifier.
    QCOMPARE(describe(categoryStats(db(), may, EntryKind::Income)),
             QStringLiteral("薪水:300.00:75.000,红包:100.00:25.000"));
    // With one expense item, that item's share is the whole 100 percent.
    QCOMPARE(describe(categoryStats(db(), may, EntryKind::Expense)), QStringLiteral("饭:12.50:100.000"));
}

void TestCategoryStats::otherUserAndPeriodStayOut()
{
    add(m_salary, "300", QDate(2007, 5, 3));
    add(m_bonus, "999", QDate(2007, 5, 3), 2); // another account, same item and day
    add(m_bonus, "50", QDate(2007, 6, 1));     // this account, next month
    const PeriodFilter may = PeriodFilter::forMonth(2007, 5, 1);

    // Only the 300 counts: the 999 belongs to account 2 and the 50 falls in June.
    QCOMPARE(categoryTotals(db(), may).income, yuan("300"));
    QCOMPARE(describe(categoryStats(db(), may, EntryKind::Income)), QStringLiteral("薪水:300.00:100.000"));
    // A kind with no entries in the period gives no rows at all, and its total is a default Money
    // rather than an error.
    QVERIFY(categoryStats(db(), may, EntryKind::Expense).isEmpty());
    QCOMPARE(categoryTotals(db(), may).expense, Money());
}

void TestCategoryStats::zeroTotalGivesZeroShare()
{
    // The day editor accepts negative amounts, so a kind can add up to exactly 0.
    add(m_salary, "50", QDate(2007, 5, 3));
    add(m_bonus, "-50", QDate(2007, 5, 4));
    const PeriodFilter may = PeriodFilter::forMonth(2007, 5, 1);

    // 50 + (-50) = 0, so the income total is exactly zero.
    QCOMPARE(categoryTotals(db(), may).income, Money());
    // Each row keeps its own amount, but with a zero total every share is reported as 0 instead of
    // dividing by zero.
    QCOMPARE(describe(categoryStats(db(), may, EntryKind::Income)),
             QStringLiteral("薪水:50.00:0.000,红包:-50.00:0.000"));
    // sharePercent returns 0.0 for any amount once the total is zero.
    QCOMPARE(sharePercent(yuan("1"), Money()), 0.0);
}

void TestCategoryStats::totalsAreExactCents()
{
    // A single-precision total would read 1234567.875 and 0.30000001.
    add(m_salary, "1234567.89", QDate(2007, 5, 3));
    add(m_bonus, "0.1", QDate(2007, 5, 3));
    add(m_bonus, "0.2", QDate(2007, 5, 4));
    const PeriodFilter may = PeriodFilter::forMonth(2007, 5, 1);

    // 1234567.89 + 0.10 + 0.20 = 1234568.19, exact to the cent.
    QCOMPARE(categoryTotals(db(), may).income.toYuan(), QStringLiteral("￥1234568.19"));
    const QVector<CategoryRow> rows = categoryStats(db(), may, EntryKind::Income);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].zje.toYuan(), QStringLiteral("￥0.30"));
    // The share is computed from cents: 30 cents times 100 over the 123456819-cent total. The
    // exact comparison needs this same double expression.
    QCOMPARE(rows[1].share, 30.0 * 100.0 / 123456819.0);
    // 1 out of 3 gives exactly the double 100.0 / 3.0, about 33.333.
    QCOMPARE(sharePercent(yuan("1"), yuan("3")), 100.0 / 3.0);
}

void TestCategoryStats::breakdownPerPeriod_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<QString>("expected");
    // For the year, salary is 100 + 200 = 300 and bonus is 50, out of 350: 85.714 and 14.286. The
    // 2006 entry is left out.
    QTest::newRow("year") << PeriodFilter::forYear(2007, 1)
                          << QStringLiteral("薪水:300.00:85.714,红包:50.00:14.286");
    // May holds only the two salary entries; the bonus falls on April 30.
    QTest::newRow("month") << PeriodFilter::forMonth(2007, 5, 1) << QStringLiteral("薪水:300.00:100.000");
    // Only the 100 recorded on May 3 falls on that day.
    QTest::newRow("day") << PeriodFilter::forDay(2007, 5, 3, 1) << QStringLiteral("薪水:100.00:100.000");
    // Both ends count: April 30 brings the 50 bonus and May 3 the 100 salary, out of 150.
    QTest::newRow("range with both ends") << PeriodFilter::forRange(QDate(2007, 4, 30), QDate(2007, 5, 3), 1)
                                          << QStringLiteral("薪水:100.00:66.667,红包:50.00:33.333");
    // No entries in July gives no rows, which describe turns into an empty string.
    QTest::newRow("empty month") << PeriodFilter::forMonth(2007, 7, 1) << QString();
}

void TestCategoryStats::breakdownPerPeriod()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(QString, expected);
    add(m_salary, "100", QDate(2007, 5, 3));
    add(m_salary, "200", QDate(2007, 5, 20));
    add(m_bonus, "50", QDate(2007, 4, 30));
    add(m_salary, "1000", QDate(2006, 5, 3));
    const QVector<CategoryRow> rows = categoryStats(db(), filter, EntryKind::Income);
    QCOMPARE(describe(rows), expected);
    // The rows' entry counts must add up to the number of income entries (type=1) that the
    // filter's own condition and parameters select.
    qint64 entries = 0;
    for (const CategoryRow &row : rows)
        entries += row.entries;
    QCOMPARE(entries,
             scalarInt(db(), QStringLiteral("select count(*) from main_t where type=1") + filter.sql(),
                       filter.params()));

    // The sums come from an index alone: no entry's row is read from the table.
    Statement plan(db(), QStringLiteral("explain query plan ") + categoryStatsSql(filter));
    // Parameter 1 is the kind (1 for income), and the filter's values are bound from parameter 2
    // on.
    plan.bind(1, 1).bindAll(filter.params(), 2);
    QString text;
    // The last column of each plan row holds its readable detail, which is gathered to search for
    // the covering-index step.
    while (plan.next())
        text += plan.text(plan.columnCount() - 1) + QLatin1Char('\n');
    QVERIFY2(text.contains(QStringLiteral("SEARCH TABLE main_t USING COVERING INDEX")), qPrintable(text));
}

void TestCategoryStats::detailListsOnlyTheItemsEntries()
{
    add(m_salary, "20", QDate(2007, 5, 9), 1, QStringLiteral("second"));
    add(m_salary, "10", QDate(2007, 5, 3), 1, QStringLiteral("first"));
    add(m_salary, "30", QDate(2007, 5, 9), 1, QStringLiteral("third"));
    add(m_salary, "40", QDate(2007, 6, 1), 1, QStringLiteral("next month"));
    add(m_salary, "50", QDate(2007, 5, 3), 2, QStringLiteral("other account"));
    add(m_bonus, "60", QDate(2007, 5, 3), 1, QStringLiteral("other item"));
    // The rename happens after the entries are recorded, so the detail must show the new name, not
    // one copied at recording time.
    renameItem(db(), m_salary.id, QStringLiteral("月薪"));

    const QVector<CategoryDetailRow> rows =
        categoryDetail(db(), PeriodFilter::forMonth(2007, 5, 1), EntryKind::Income, m_salary.newId);
    // Collects one "date name amount remark" line per row for a single comparison.
    QStringList seen;
    for (const CategoryDetailRow &r : rows)
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(r.mdate.toString(Qt::ISODate), r.sname, r.je.toFixed2(), r.bz);
    // By date, then in recording order; the item's current name.
    QCOMPARE(seen, QStringList({QStringLiteral("2007-05-03 月薪 10.00 first"),
                                QStringLiteral("2007-05-09 月薪 20.00 second"),
                                QStringLiteral("2007-05-09 月薪 30.00 third")}));
    // The kind is part of the condition: the income item's identifier under expenses gives nothing.
    QVERIFY(categoryDetail(db(), PeriodFilter::forMonth(2007, 5, 1), EntryKind::Expense, m_salary.newId)
                .isEmpty());
}

QTEST_GUILESS_MAIN(TestCategoryStats)
#include "tst_categorystats.moc"
