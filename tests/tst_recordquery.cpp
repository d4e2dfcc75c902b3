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
    void pagesReadAnyStretchOfLines_data();
    void pagesReadAnyStretchOfLines();
    void firstLinesOfTheShapeNeedNoReading();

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
    const RecordLines lines = LoadRecordLines(m_ledger->db(), filter, kind);
    QCOMPARE(remarks(lines), expected);

    // The report's shape counts and sums exactly these lines, per date, newest first.
    const RecordOutline outline = LoadRecordOutline(m_ledger->db(), filter, kind);
    const RecordOutline ofLines = RecordOutline::of(lines);
    QCOMPARE(outline.lineCount(), qint64(expected.size()));
    QCOMPARE(outline.days.size(), ofLines.days.size());
    for (qsizetype i = 0; i < outline.days.size(); ++i) {
        const RecordDay &a = outline.days[i];
        const RecordDay &b = ofLines.days[i];
        QCOMPARE(a.date, b.date);
        QCOMPARE(a.y, b.y);
        QCOMPARE(a.m, b.m);
        QCOMPARE(a.lines, b.lines);
        QCOMPARE(a.cents, b.cents);
    }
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

// The lines, their sums and a page each seek the period on an index; none walks the table.
void TestRecordQuery::queryUsesIndexes()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(QString, search);
    const auto planOf = [this](const QString &sql, const QVariantList &values) {
        Statement s(m_ledger->db(), QStringLiteral("explain query plan ") + sql);
        s.bindAll(values);
        QString plan;
        while (s.next())
            plan += s.text(s.columnCount() - 1) + QLatin1Char('\n');
        return plan;
    };
    QVariantList values{2};
    values += filter.params();
    QVariantList pageValues = values;
    if (filter.mode != PeriodFilter::Mode::Range)
        pageValues << QStringLiteral("2008-01-01");
    pageValues << 50 << 3;
    const QStringList plans = {planOf(recordLinesSql(filter), values), planOf(kindDaysSql(filter), values),
                               planOf(recordOutlineSql(filter), values),
                               planOf(recordPageSql(filter, false), pageValues),
                               planOf(recordPageSql(filter, true), pageValues)};
    // The sums per date and the search for a page's entries read the index alone.
    for (const QString &plan : {plans[1], plans[3]})
        QVERIFY2(plan.contains(QStringLiteral("USING COVERING INDEX")), qPrintable(plan));
    for (const QString &plan : plans) {
        QVERIFY2(plan.contains(QStringLiteral("SEARCH TABLE main_t USING")), qPrintable(plan));
        QVERIFY2(plan.contains(search), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("SCAN TABLE main_t")), qPrintable(plan));
    }
    // A date range takes its order from the date index: only lines of equal dates are sorted,
    // so a page stops after its own lines.
    if (filter.mode == PeriodFilter::Mode::Range) {
        QVERIFY2(!plans[0].contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")), qPrintable(plans[0]));
        const QRegularExpression wholeSort(
            QStringLiteral("INDEX [^\\n]*mdate[^\\n]*\\nUSE TEMP B-TREE FOR ORDER BY"));
        for (const QString &plan : plans)
            QVERIFY2(!wholeSort.match(plan).hasMatch(), qPrintable(plan));
    }
}

void TestRecordQuery::pagesReadAnyStretchOfLines_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<bool>("withGoneItem"); // then the lines are not simply the period's entries
    const PeriodFilter range = PeriodFilter::forRange(QDate(2009, 12, 1), QDate(2010, 2, 28), 1);
    QTest::newRow("range") << range << false;
    QTest::newRow("range, an item gone") << range << true;
    QTest::newRow("year") << PeriodFilter::forYear(2010, 1) << false;
    QTest::newRow("year, an item gone") << PeriodFilter::forYear(2010, 1) << true;
    QTest::newRow("month") << PeriodFilter::forMonth(2010, 1, 1) << false;
    QTest::newRow("day, an item gone") << PeriodFilter::forDay(2010, 1, 11, 1) << true;
}

// Whatever position a page starts at (the first line of a date, inside a date, the last line)
// and however many lines it takes, it gets the same lines as a read of all lines would give.
void TestRecordQuery::pagesReadAnyStretchOfLines()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(bool, withGoneItem);
    Database &db = m_ledger->db();
    db.execute(QStringLiteral("delete from main_t where xmID=99999")); // the fixture's own
    {
        // Several lines on most dates, recorded out of date order.
        Transaction tx(db);
        Item gone = m_food;
        gone.newId = 99999;
        for (int i = 0; i < 400; ++i) {
            const QDate date = QDate(2009, 12, 20).addDays((i * 7) % 50);
            const Item &item = withGoneItem && i % 37 == 0 ? gone : (i % 3 ? m_food : m_rent);
            record(item, date, 100 + i, QString::number(i));
        }
        tx.commit();
    }
    const RecordLines all = LoadRecordLines(db, filter, EntryKind::Expense);
    QVERIFY(all.size() > 5);
    const RecordOutline outline = LoadRecordOutline(db, filter, EntryKind::Expense);
    QCOMPARE(outline.lineCount(), all.size());
    QCOMPARE(outline.allItemsExist, !withGoneItem);
    const LedgerRecordLines source(db, filter, EntryKind::Expense, outline);
    for (const int count : {1, 7, 50}) {
        for (qint64 first = 0; first < all.size(); first += (count == 1 ? 2 : 5)) {
            RecordLines page;
            QVERIFY(source.read(first, count, &page));
            const RecordLines expected = all.mid(first, count);
            QCOMPARE(remarks(page), remarks(expected));
            QCOMPARE(page.first().sname, expected.first().sname);
            QCOMPARE(page.last().mdate, expected.last().mdate);
        }
    }
    RecordLines beyond;
    QVERIFY(source.read(all.size(), 10, &beyond));
    QVERIFY(beyond.isEmpty());
}

// Lines read with the report's shape are served from it; what lies beyond is read.
void TestRecordQuery::firstLinesOfTheShapeNeedNoReading()
{
    Database &db = m_ledger->db();
    const PeriodFilter year = PeriodFilter::forYear(2008, 1);
    RecordOutline outline = LoadRecordOutline(db, year, EntryKind::Expense);
    const RecordLines all = LoadRecordLines(db, year, EntryKind::Expense);
    QCOMPARE(all.size(), 3);
    outline.firstLines = all.mid(0, 2);
    const LedgerRecordLines source(db, year, EntryKind::Expense, outline);
    db.exec(QStringLiteral("alter table main_t rename to main_gone")); // no reading can succeed now
    RecordLines lines;
    QVERIFY(source.read(0, 2, &lines));
    QCOMPARE(remarks(lines), (QStringList{"d", "c"}));
    QVERIFY(source.read(1, 1, &lines));
    QCOMPARE(remarks(lines), QStringList{"c"});
    QVERIFY(!source.read(1, 2, &lines)); // the third line must be read
    QVERIFY(lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecordQuery)
#include "tst_recordquery.moc"
