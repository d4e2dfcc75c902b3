#include "ledger/items.h"
#include "ledger/recordquery.h"
#include "storage/database.h"
#include "testledger.h"

#include <QtTest>

Q_DECLARE_METATYPE(PeriodFilter)

// The lines of the record report: kind, account and period, the join to the item, the order.
class TestRecordQuery final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectsPeriodKindAndAccount_data();
    void selectsPeriodKindAndAccount();
    void lineCarriesEntryAndCurrentItemName();
    void queryUsesIndexes_data();
    void queryUsesIndexes();
    void longReadPausesBetweenSlices();

private:
    void record(const Item &item, const QDate &date, qint64 cents, const QString &remark, int userId = 1)
    {
        addTestEntry(m_ledger->db(), item, date, Money::fromCents(cents), userId, remark);
    }
    static QStringList remarks(const RecordLines &lines);

    TestLedger *m_ledger = nullptr;
    int m_other = 0;
    Item m_food;
    Item m_rent;
};

QStringList TestRecordQuery::remarks(const RecordLines &lines)
{
    QStringList out;
    for (const RecordLine &line : lines)
        out << line.bz;
    return out;
}

void TestRecordQuery::init()
{
    m_ledger = new TestLedger;
    Database &db = m_ledger->db();
    m_other = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("123"));
    m_food = addItem(db, EntryKind::Expense, QStringLiteral("伙食"), 1);
    m_rent = addItem(db, EntryKind::Expense, QStringLiteral("房租"), 1);
    const Item salary = addItem(db, EntryKind::Income, QStringLiteral("工资"), 1);
    const Item otherFood = addItem(db, EntryKind::Expense, QStringLiteral("伙食"), m_other);

    // Recorded out of date order; "c" is recorded after "b" on the same day, with the larger
    // amount, so that neither the amount nor the order of recording puts it first.
    record(m_food, QDate(2007, 12, 31), 1000, QStringLiteral("a"));
    record(m_rent, QDate(2008, 1, 1), 500, QStringLiteral("b"));
    record(m_food, QDate(2008, 1, 1), 2000, QStringLiteral("c"));
    record(m_food, QDate(2008, 2, 15), 123, QStringLiteral("d"));
    record(m_rent, QDate(2007, 5, 3), 700, QStringLiteral("e"));
    record(salary, QDate(2008, 1, 1), 10000, QStringLiteral("income"));
    record(otherFood, QDate(2008, 1, 1), 300, QStringLiteral("other"), m_other);
    // An entry whose item is gone has nothing to join to.
    Item gone = m_food;
    gone.newId = 99999;
    record(gone, QDate(2008, 1, 1), 400, QStringLiteral("orphan"));
}

void TestRecordQuery::cleanup()
{
    delete m_ledger;
    m_ledger = nullptr;
}

void TestRecordQuery::selectsPeriodKindAndAccount_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<EntryKind>("kind");
    QTest::addColumn<bool>("otherAccount");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("year") << PeriodFilter::forYear(2008, 1) << EntryKind::Expense << false
                          << QStringList{"d", "c", "b"};
    QTest::newRow("month") << PeriodFilter::forMonth(2008, 1, 1) << EntryKind::Expense << false
                           << QStringList{"c", "b"};
    QTest::newRow("day") << PeriodFilter::forDay(2008, 1, 1, 1) << EntryKind::Expense << false
                         << QStringList{"c", "b"};
    QTest::newRow("range across new year")
        << PeriodFilter::forRange(QDate(2007, 12, 31), QDate(2008, 1, 1), 1) << EntryKind::Expense << false
        << QStringList{"c", "b", "a"};
    QTest::newRow("everything") << PeriodFilter::forRange(QDate(2000, 1, 1), QDate(2020, 1, 1), 1)
                                << EntryKind::Expense << false << QStringList{"d", "c", "b", "a", "e"};
    QTest::newRow("reversed range") << PeriodFilter::forRange(QDate(2008, 1, 1), QDate(2007, 1, 1), 1)
                                    << EntryKind::Expense << false << QStringList{};
    QTest::newRow("income") << PeriodFilter::forYear(2008, 1) << EntryKind::Income << false
                            << QStringList{"income"};
    QTest::newRow("empty month") << PeriodFilter::forMonth(2008, 3, 1) << EntryKind::Expense << false
                                 << QStringList{};
    QTest::newRow("other account") << PeriodFilter::forYear(2008, 0) << EntryKind::Expense << true
                                   << QStringList{"other"};
}

void TestRecordQuery::selectsPeriodKindAndAccount()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(EntryKind, kind);
    QFETCH(bool, otherAccount);
    QFETCH(QStringList, expected);

    if (otherAccount)
        filter.userId = m_other;
    QCOMPARE(remarks(LoadRecordLines(m_ledger->db(), filter, kind)), expected);
}

void TestRecordQuery::lineCarriesEntryAndCurrentItemName()
{
    renameItem(m_ledger->db(), m_food.id, QStringLiteral("餐饮"));
    const RecordLines lines =
        LoadRecordLines(m_ledger->db(), PeriodFilter::forYear(2008, 1), EntryKind::Expense);
    QCOMPARE(lines.size(), 3);
    const RecordLine &d = lines.first();
    QCOMPARE(d.mdate, QDate(2008, 2, 15));
    QCOMPARE(d.sname, QStringLiteral("餐饮"));
    QCOMPARE(d.je.cents(), 123);
    QCOMPARE(d.y, 2008);
    QCOMPARE(d.m, 2);
    QCOMPARE(lines.last().sname, QStringLiteral("房租"));
    QCOMPARE(lines.last().je.cents(), 500);
}

void TestRecordQuery::queryUsesIndexes_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<QString>("search"); // the period's own columns, used as index keys
    QTest::newRow("year") << PeriodFilter::forYear(2008, 1) << "oID=? AND type=? AND y=?)";
    QTest::newRow("month") << PeriodFilter::forMonth(2008, 1, 1) << "oID=? AND type=? AND y=? AND m=?";
    QTest::newRow("day") << PeriodFilter::forDay(2008, 1, 1, 1) << "oID=? AND type=? AND y=? AND m=?";
    QTest::newRow("range") << PeriodFilter::forRange(QDate(2007, 1, 1), QDate(2008, 1, 1), 1)
                           << "oID=? AND type=? AND mdate>? AND mdate<?";
}

void TestRecordQuery::queryUsesIndexes()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(QString, search);
    Statement s(m_ledger->db(), QStringLiteral("explain query plan ") + recordLinesSql(filter));
    s.bind(1, 2).bindAll(filter.params(), 2);
    QString plan;
    while (s.next())
        plan += s.text(s.columnCount() - 1) + QLatin1Char('\n');
    QVERIFY2(plan.contains(QStringLiteral("SEARCH TABLE main_t USING INDEX")), qPrintable(plan));
    QVERIFY2(plan.contains(search), qPrintable(plan));
    // A date range takes its order from the date index: only lines of equal dates are sorted.
    if (filter.mode == PeriodFilter::Mode::Range)
        QVERIFY2(!plan.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("SCAN")), qPrintable(plan));
}

void TestRecordQuery::longReadPausesBetweenSlices()
{
    Database &db = m_ledger->db();
    {
        Transaction tx(db);
        for (int i = 0; i < 2 * RecordLinesSlice + 1; ++i)
            record(m_rent, QDate(2010, 1, 1).addDays(i % 365), 1, QString());
        tx.commit();
    }
    const PeriodFilter year = PeriodFilter::forYear(2010, 1);
    int pauses = 0;
    const RecordLines sliced = LoadRecordLines(db, year, EntryKind::Expense, [&pauses] { ++pauses; });
    QCOMPARE(sliced.size(), 2 * RecordLinesSlice + 1);
    QCOMPARE(pauses, 2);
    const RecordLines whole = LoadRecordLines(db, year, EntryKind::Expense);
    QCOMPARE(remarks(sliced), remarks(whole));
    QCOMPARE(sliced.first().mdate, whole.first().mdate);
    QCOMPARE(sliced.last().mdate, QDate(2010, 1, 1));
}

QTEST_GUILESS_MAIN(TestRecordQuery)
#include "tst_recordquery.moc"
