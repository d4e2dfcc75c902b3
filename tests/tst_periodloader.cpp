// Reading a period off the window's thread: what is read, that only the latest request is
// answered, that a running statement can be stopped, and that a replaced ledger file is followed.
#include "ledger/categorystats.h"
#include "ledger/chartbuckets.h"
#include "ledger/items.h"
#include "ledger/periodloader.h"
#include "ledger/recordquery.h"
#include "ledger/startup.h"
#include "storage/database.h"
#include "testledger.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(PeriodFilter)

namespace {

// Lets the event loop run until the loader has answered. The minute only guards against a
// read that never ends; it measures nothing.
bool answered(const PeriodLoader &loader)
{
    QDeadlineTimer guard(60000);
    while (loader.isLoading() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !loader.isLoading();
}

QString describe(const QVector<DayTotal> &days)
{
    QStringList parts;
    for (const DayTotal &d : days)
        parts << d.date.toString(Qt::ISODate) + QLatin1Char('=') + d.total.toFixed2();
    return parts.join(QLatin1Char(' '));
}

QString describe(const QVector<CategoryRow> &rows)
{
    QStringList parts;
    for (const CategoryRow &r : rows)
        parts << QStringLiteral("%1:%2:%3:%4")
                     .arg(r.sname, r.zje.toFixed2())
                     .arg(r.entries)
                     .arg(r.share, 0, 'f', 3);
    return parts.join(QLatin1Char(' '));
}

QString describe(const RecordOutline &outline)
{
    QStringList parts;
    for (const RecordDay &d : outline.days)
        parts << QStringLiteral("%1/%2/%3:%4:%5")
                     .arg(d.date.toString(Qt::ISODate))
                     .arg(d.y)
                     .arg(d.m)
                     .arg(d.lines)
                     .arg(d.cents);
    return parts.join(QLatin1Char(' ')) +
           (outline.allItemsExist ? QString() : QStringLiteral(" (items gone)"));
}

QString describe(const QVector<Money> &buckets)
{
    QStringList parts;
    for (const Money &m : buckets)
        parts << m.toFixed2();
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestPeriodLoader final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsWhatTheViewsRead_data();
    void readsWhatTheViewsRead();
    void failureKeepsThePartsRead();
    void onlyTheLatestRequestIsAnswered();
    void interruptStopsARunningStatement();
    void interruptEndsAWaitForALock();
    void writeGoesBeforeTheReads();
    void replacedLedgerFileIsFollowed();
    void damageMetByTheLoaderStopsWrites();

private:
    Database &db() { return m_ledger->db(); }

    std::unique_ptr<TestLedger> m_ledger;
};

void TestPeriodLoader::init()
{
    m_ledger = std::make_unique<TestLedger>();
    const Item salary = addItem(db(), EntryKind::Income, QStringLiteral("薪水"), 1);
    const Item food = addItem(db(), EntryKind::Expense, QStringLiteral("饭"), 1);
    const Item rent = addItem(db(), EntryKind::Expense, QStringLiteral("房租"), 1);
    const int other = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("1"));
    Transaction tx(db());
    for (int i = 0; i < 120; ++i) {
        const QDate date = QDate(2007, 11, 1).addDays((i * 5) % 100);
        addTestEntry(db(), i % 4 ? food : rent, date, Money::fromCents(100 + i), 1, QString::number(i));
        if (i % 6 == 0)
            addTestEntry(db(), salary, date, Money::fromCents(5000 + i), 1);
    }
    addTestEntry(db(), addItem(db(), EntryKind::Expense, QStringLiteral("饭"), other), QDate(2007, 12, 5),
                 Money::fromCents(999), other);
    // Either side of the middle of a year, where a long range's slices meet.
    addTestEntry(db(), food, QDate(2006, 6, 30), Money::fromCents(630), 1);
    addTestEntry(db(), rent, QDate(2006, 7, 1), Money::fromCents(701), 1);
    tx.commit();
}

void TestPeriodLoader::cleanup()
{
    m_ledger.reset();
}

void TestPeriodLoader::readsWhatTheViewsRead_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<bool>("itemGone");
    QTest::newRow("month") << PeriodFilter::forMonth(2007, 12, 1) << false;
    QTest::newRow("year") << PeriodFilter::forYear(2007, 1) << false;
    QTest::newRow("day") << PeriodFilter::forDay(2007, 12, 6, 1) << false;
    QTest::newRow("range") << PeriodFilter::forRange(QDate(2007, 11, 15), QDate(2008, 1, 20), 1) << false;
    QTest::newRow("range, an item gone")
        << PeriodFilter::forRange(QDate(2007, 11, 15), QDate(2008, 1, 20), 1) << true;
    // Five years: read half a year per statement on all of the loader's connections at once.
    QTest::newRow("years") << PeriodFilter::forRange(QDate(2005, 3, 1), QDate(2009, 12, 31), 1) << false;
}

// Through the loader's own connections, a period reads as the views' own functions read it.
void TestPeriodLoader::readsWhatTheViewsRead()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(bool, itemGone);
    if (itemGone)
        addTestEntry(db(), EntryKind::Expense, 99999, QDate(2007, 12, 6), Money::fromCents(4242));

    PeriodLoader loader(db());
    QSignalSpy answers(&loader, &PeriodLoader::loaded);
    loader.load({filter, 2007, 12});
    QVERIFY(answered(loader));
    QCOMPARE(answers.size(), 1);
    const PeriodData data = answers.at(0).at(0).value<PeriodData>();
    QVERIFY2(data.complete(), qPrintable(data.error));

    QCOMPARE(describe(data.incomeDays), describe(dailyTotals(db(), filter, EntryKind::Income)));
    QCOMPARE(describe(data.expenseDays), describe(dailyTotals(db(), filter, EntryKind::Expense)));
    QVERIFY(!data.expenseDays.isEmpty());
    const CategoryTotals totals = categoryTotals(db(), filter);
    QCOMPARE(data.totals.income, totals.income);
    QCOMPARE(data.totals.expense, totals.expense);
    QCOMPARE(describe(data.incomeItems), describe(categoryStats(db(), filter, EntryKind::Income)));
    QCOMPARE(describe(data.expenseItems), describe(categoryStats(db(), filter, EntryKind::Expense)));
    QCOMPARE(describe(data.incomeReport), describe(LoadRecordOutline(db(), filter, EntryKind::Income)));
    QCOMPARE(describe(data.expenseReport), describe(LoadRecordOutline(db(), filter, EntryKind::Expense)));
    QCOMPARE(data.expenseReport.allItemsExist, !itemGone);
    const RecordLines lines = LoadRecordLines(db(), filter, EntryKind::Expense);
    QCOMPARE(data.expenseReport.lineCount(), lines.size());
    // The first lines come with the shape: the first page is painted without reading.
    QCOMPARE(data.expenseReport.firstLines.size(), std::min<qsizetype>(lines.size(), 120));
    for (qsizetype i = 0; i < data.expenseReport.firstLines.size(); ++i)
        QCOMPARE(data.expenseReport.firstLines[i].bz, lines[i].bz);
    if (filter.mode == PeriodFilter::Mode::Month) {
        QCOMPARE(describe(data.expenseBuckets),
                 describe(monthBuckets(db(), 2007, 12, 1, EntryKind::Expense)));
        QCOMPARE(data.incomeBuckets.size(), 31);
    } else if (filter.mode == PeriodFilter::Mode::Year) {
        QCOMPARE(describe(data.expenseBuckets), describe(yearBuckets(db(), 2007, 1, EntryKind::Expense)));
    } else {
        QVERIFY(data.incomeBuckets.isEmpty() && data.expenseBuckets.isEmpty());
    }
}

// A failing statement ends the read; the parts before it stay, in order. Without the items,
// the daily totals are read but neither the report nor the statistics.
void TestPeriodLoader::failureKeepsThePartsRead()
{
    const PeriodRequest month{PeriodFilter::forMonth(2007, 12, 1), 2007, 12};
    db().exec(QStringLiteral("alter table srzc_t rename to srzc_gone"));
    PeriodData data = readPeriod(db(), month);
    QCOMPARE(data.partsRead, int(PeriodData::ReportPart));
    QVERIFY2(data.error.contains(QStringLiteral("srzc_t")), qPrintable(data.error));
    QVERIFY(!data.expenseDays.isEmpty());

    db().exec(QStringLiteral("alter table main_t rename to main_gone"));
    PeriodLoader loader(db());
    QSignalSpy answers(&loader, &PeriodLoader::loaded);
    loader.load(month);
    QVERIFY(answered(loader));
    data = answers.at(0).at(0).value<PeriodData>();
    QCOMPARE(data.partsRead, 0);
    QVERIFY2(data.error.contains(QStringLiteral("main_t")), qPrintable(data.error));
}

// A read held on its first statement is overtaken by a newer request: only the newer one is
// answered, once, and the held read stops without an answer.
void TestPeriodLoader::onlyTheLatestRequestIsAnswered()
{
    PeriodLoader loader(db());
    QSemaphore reached;
    QSemaphore release;
    std::atomic<bool> held{false};
    loader.setStatementHook([&](int) {
        if (!held.exchange(true)) {
            reached.release();
            release.acquire();
        }
    });
    QSignalSpy answers(&loader, &PeriodLoader::loaded);

    const PeriodFilter year = PeriodFilter::forYear(2007, 1);
    const PeriodFilter month = PeriodFilter::forMonth(2008, 1, 1);
    loader.load({year, 2007, 1});
    QVERIFY(reached.tryAcquire(1, 60000)); // the first read waits before its first statement
    loader.load({month, 2008, 1});
    QVERIFY(loader.isLoading());
    release.release();
    QVERIFY(answered(loader));
    QCOMPARE(answers.size(), 1);
    const PeriodData data = answers.at(0).at(0).value<PeriodData>();
    QVERIFY(data.complete());
    QCOMPARE(describe(data.expenseDays), describe(dailyTotals(db(), month, EntryKind::Expense)));
    QCOMPARE(data.incomeBuckets.size(), 31); // January's, not the year's twelve

    // Nothing more arrives from the read that was overtaken.
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 1);
}

// A statement stopped from another thread fails with an interruption; the connection then
// works as before.
void TestPeriodLoader::interruptStopsARunningStatement()
{
    Database reader;
    QVERIFY(reader.openReadOnly(db().address()));
    QString failure;
    std::atomic<bool> done{false};
    std::thread endless([&] {
        try {
            Statement s(reader,
                        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n)"
                                       " select count(*) from n"));
            s.next();
        } catch (const DbError &e) {
            failure = e.text();
        }
        done = true;
    });
    // An interruption before the statement starts is lost, so it is repeated until it lands.
    QDeadlineTimer guard(60000);
    while (!done && !guard.hasExpired()) {
        reader.interrupt();
        QThread::msleep(5);
    }
    endless.join();
    QVERIFY2(failure.contains(QStringLiteral("interrupt")), qPrintable(failure));
    Statement after(reader, QStringLiteral("select count(*) from main_t"));
    QVERIFY(after.next());
    QVERIFY(after.int64(0) > 100);
}

// A read waiting for a lock that another program holds is ended by an interruption as well,
// long before the wait's own limit (a minute); the next statement reads normally.
void TestPeriodLoader::interruptEndsAWaitForALock()
{
    Database writer;
    QVERIFY(writer.open(db().path(), QString::fromUtf8(db().address().key)));
    writer.exec(QStringLiteral("begin exclusive"));
    Database reader;
    QVERIFY(reader.openReadOnly(db().address()));
    std::atomic<bool> waiting{false};
    reader.setWaitObserver([&waiting](bool started) {
        if (started)
            waiting = true;
    });
    QString failure;
    std::atomic<bool> done{false};
    std::thread blocked([&] {
        try {
            Statement s(reader, QStringLiteral("select count(*) from main_t"));
            s.next();
        } catch (const DbError &e) {
            failure = e.text();
        }
        done = true;
    });
    QDeadlineTimer guard(20000);
    while (!waiting && !guard.hasExpired())
        QThread::msleep(5);
    QVERIFY(waiting);
    reader.interrupt();
    while (!done && !guard.hasExpired())
        QThread::msleep(5);
    const bool ended = done;
    blocked.join();
    QVERIFY(ended);
    QVERIFY(!failure.isEmpty());
    writer.exec(QStringLiteral("rollback"));
    Statement after(reader, QStringLiteral("select count(*) from main_t"));
    QVERIFY(after.next());
    QVERIFY(after.int64(0) > 100);
}

// A save on the asking connection waits for none of the loader's statements: they let go of
// the ledger, read again after the save, and the answer is the whole period with the saved
// entry. The items are read through a view that never ends its statement while `held` says so;
// only the save clears it, so without the loader letting go the save would wait for ever.
void TestPeriodLoader::writeGoesBeforeTheReads()
{
    const int food = listItems(db(), EntryKind::Expense, 1).first().newId;
    db().exec(QStringLiteral("alter table srzc_t rename to srzc_kept"));
    db().exec(QStringLiteral("create table held (still integer)"));
    db().exec(QStringLiteral("insert into held values (1)"));
    db().exec(QStringLiteral(
        "create view srzc_t as select * from srzc_kept where (select case when still = 1 then"
        " (with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n)"
        " else 0 end from held) = 0"));

    PeriodLoader loader(db());
    std::atomic<int> statements{0};
    loader.setStatementHook([&statements](int) { ++statements; });
    QSignalSpy answers(&loader, &PeriodLoader::loaded);
    // Five years: ten half-years on four connections; those with entries stick at their items.
    const PeriodFilter years = PeriodFilter::forRange(QDate(2005, 3, 1), QDate(2009, 12, 31), 1);
    loader.load({years, 0, 0});
    // The read is stuck once it has begun and no further statement starts for a while (the
    // connections may take long to open on a slow or instrumented build).
    QDeadlineTimer guard(60000);
    while (statements == 0 && !guard.hasExpired())
        QThread::msleep(5);
    int started = -1;
    while (started != statements && !guard.hasExpired()) {
        started = statements;
        QThread::msleep(300);
    }
    QVERIFY(started > 0);
    QVERIFY(loader.isLoading());

    // The limit makes the save fail soon where it would wait for the reads.
    db().setLockWaitLimit(5000);
    QString failure;
    try {
        Transaction tx(db());
        db().exec(QStringLiteral("update held set still = 0"));
        addTestEntry(db(), EntryKind::Expense, food, QDate(2008, 5, 5), Money::fromCents(777));
        tx.commit();
    } catch (const DbError &e) {
        failure = e.text();
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY(answered(loader));
    QCOMPARE(answers.size(), 1);
    const PeriodData data = answers.at(0).at(0).value<PeriodData>();
    QVERIFY2(data.complete(), qPrintable(data.error));
    QVERIFY(statements > started); // the stopped statements were read again
    QCOMPARE(describe(data.expenseDays), describe(dailyTotals(db(), years, EntryKind::Expense)));
    QVERIFY(describe(data.expenseDays).contains(QStringLiteral("2008-05-05=7.77")));
    QCOMPARE(describe(data.incomeDays), describe(dailyTotals(db(), years, EntryKind::Income)));
    QCOMPARE(describe(data.expenseItems), describe(categoryStats(db(), years, EntryKind::Expense)));
    QCOMPARE(describe(data.incomeItems), describe(categoryStats(db(), years, EntryKind::Income)));
    QCOMPARE(describe(data.expenseReport), describe(LoadRecordOutline(db(), years, EntryKind::Expense)));
    QCOMPARE(data.expenseReport.firstLines.size(),
             std::min<qsizetype>(LoadRecordLines(db(), years, EntryKind::Expense).size(), 120));
}

// A restore puts a new file under the ledger's name: the next read opens it, not the old one.
void TestPeriodLoader::replacedLedgerFileIsFollowed()
{
    const PeriodRequest month{PeriodFilter::forMonth(2007, 12, 1), 2007, 12};
    PeriodLoader loader(db());
    QSignalSpy answers(&loader, &PeriodLoader::loaded);
    loader.load(month);
    QVERIFY(answered(loader));
    QVERIFY(!answers.at(0).at(0).value<PeriodData>().expenseDays.isEmpty());

    // The replacement: a copy of the ledger without December's entries, renamed over it.
    const QString path = db().path();
    const QString copy = path + QStringLiteral(".new");
    QVERIFY(QFile::copy(path, copy));
    {
        Database other;
        QVERIFY(other.open(copy, QString::fromUtf8(db().address().key)));
        other.exec(QStringLiteral("delete from main_t where mdate like '2007-12-%'"));
    }
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);

    loader.load(month);
    QVERIFY(answered(loader));
    const PeriodData data = answers.at(1).at(0).value<PeriodData>();
    QVERIFY(data.complete());
    QVERIFY(data.expenseDays.isEmpty());
    QVERIFY(data.expenseReport.days.isEmpty());
}

// A page that fails its check, met by one of the loader's connections, makes the asking
// connection refuse writes, as its own statement meeting it would.
void TestPeriodLoader::damageMetByTheLoaderStopsWrites()
{
    Database &main = db();
    const int item = listItems(main, EntryKind::Expense, 1).first().newId;
    fillManyPages(main);
    const QString path = main.path();
    main.close();
    // A bit flipped in each tenth of the file's latter part.
    const qint64 size = QFileInfo(path).size();
    for (int tenth = 3; tenth < 10; ++tenth)
        QVERIFY(flipBit(path, double(size * tenth / 10 + 100)));
    QVERIFY(ConnectDatabase(main, path));
    QVERIFY(!main.isDamaged());

    PeriodLoader loader(main);
    QSignalSpy answers(&loader, &PeriodLoader::loaded);
    // Two years: read on two of the loader's connections at once.
    loader.load({PeriodFilter::forRange(QDate(2023, 1, 1), QDate(2024, 12, 31), 1), 0, 0});
    QVERIFY(answered(loader));
    const PeriodData data = answers.at(0).at(0).value<PeriodData>();
    QVERIFY(!data.complete());
    QVERIFY2(data.error.contains(QStringLiteral("帐本文件已损坏")), qPrintable(data.error));
    QVERIFY(main.isDamaged());
    QVERIFY_THROWS_EXCEPTION(
        DbError, addTestEntry(main, EntryKind::Expense, item, QDate(2024, 3, 3), Money::fromCents(1), 1));
}

QTEST_GUILESS_MAIN(TestPeriodLoader)
#include "tst_periodloader.moc"
