// Money, dates and the period view: daily totals and the summary line, exact to the cent.

#include "core/dates.h"
#include "core/money.h"
#include "core/version.h"
#include "ledger/dailytotals.h"
#include "ledger/period.h"
#include "testledger.h"

#include <QtTest>

namespace {
// Adds one entry of the given kind on a date. The amount is written as decimal text and turned
// into money by yuan(). The account defaults to 1, the one every filter below uses unless a row
// names 2.
void spend(Database &db, EntryKind kind, const QDate &date, const char *amount, int user = 1)
{
    addTestEntry(db, kind, date, yuan(amount), user);
}
} // namespace

// QtTest runs each slot as a test. A slot with a _data twin runs once per row that twin adds, and
// reads the row through QFETCH or QTEST. Each ledger-based test builds its own TestLedger, so no
// entries carry over between tests or rows.
class TestPeriod : public QObject
{
    Q_OBJECT

private slots:
    void moneyParses_data();
    void moneyParses();
    void moneyFormats_data();
    void moneyFormats();
    void daysInMonth_data();
    void daysInMonth();
    void versionOfProgramFile();
    void periodText_data();
    void periodText();
    void summaryOfFixture();
    void sumsAreExact();
    void emptyPeriod();
    void rangeIncludesBothEnds();
    void periodsSelectTheirOwnRows_data();
    void periodsSelectTheirOwnRows();
};

void TestPeriod::moneyParses_data()
{
    // Each row gives the text, whether it parses, and the cents expected when it does. Full-width
    // "１２．５" gives 1250, ".5" gives 50, and surrounding blanks are ignored, so "  7.10 " gives
    // 710. A third decimal, a comma, an exponent or a bare point is refused. "9999999999999.99" is
    // the largest accepted, at 999999999999999 cents, while the 14-digit whole number is refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("empty") << "" << false << 0LL;
    QTest::newRow("letters") << "abc" << false << 0LL;
    QTest::newRow("zero") << "0" << true << 0LL;
    QTest::newRow("negative") << "-3" << true << -300LL;
    QTest::newRow("exponent") << "1e400" << false << 0LL;
    QTest::newRow("three decimals") << "12.345" << false << 0LL;
    QTest::newRow("full-width") << "１２" << true << 1200LL;
    QTest::newRow("full-width point") << "１２．５" << true << 1250LL;
    QTest::newRow("comma") << "12,5" << false << 0LL;
    QTest::newRow("one cent") << "0.01" << true << 1LL;
    QTest::newRow("point only") << "." << false << 0LL;
    QTest::newRow("leading point") << ".5" << true << 50LL;
    QTest::newRow("blanks") << "  7.10 " << true << 710LL;
    QTest::newRow("huge") << "12345678901234" << false << 0LL;
    QTest::newRow("largest") << "9999999999999.99" << true << 999999999999999LL;
}

void TestPeriod::moneyParses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, cents);
    const auto m = Money::parse(text);
    QCOMPARE(m.has_value(), valid);
    // The cents column is compared only for accepted text; refused rows carry a 0 that is never
    // read.
    if (valid)
        QCOMPARE(m->cents(), cents);
}

void TestPeriod::moneyFormats_data()
{
    // The same cents are rendered three ways. toYuan puts the sign before ￥ and always shows two
    // decimals, toGroupedYuan adds a comma every three whole digits, and toPlainText drops
    // trailing zeros and the point. So 25050 gives ￥250.50 and plain 250.5, -5000 gives -￥50.00
    // and plain -50, and 123456789 groups as ￥1,234,567.89.
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("yuan");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<QString>("plain");
    QTest::newRow("zero") << 0LL << "￥0.00"
                          << "￥0.00"
                          << "0";
    QTest::newRow("cents") << 5LL << "￥0.05"
                           << "￥0.05"
                           << "0.05";
    QTest::newRow("negative") << -5000LL << "-￥50.00"
                              << "-￥50.00"
                              << "-50";
    QTest::newRow("large") << 123456789LL << "￥1234567.89"
                           << "￥1,234,567.89"
                           << "1234567.89";
    QTest::newRow("half") << 25050LL << "￥250.50"
                          << "￥250.50"
                          << "250.5";
    QTest::newRow("million") << -100000000LL << "-￥1000000.00"
                             << "-￥1,000,000.00"
                             << "-1000000";
}

void TestPeriod::moneyFormats()
{
    QFETCH(qint64, cents);
    const Money m = Money::fromCents(cents);
    QTEST(m.toYuan(), "yuan");
    QTEST(m.toGroupedYuan(), "grouped");
    QTEST(m.toPlainText(), "plain");
}

void TestPeriod::daysInMonth_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    // 1900 is divisible by 100 but not by 400, so it is not a leap year, while 2000 is. The last
    // two rows expect a month outside 1..12 to count 31 days.
    QTest::newRow("2000-2") << 2000 << 2 << 29;
    QTest::newRow("1900-2") << 1900 << 2 << 28;
    QTest::newRow("2008-2") << 2008 << 2 << 29;
    QTest::newRow("2007-2") << 2007 << 2 << 28;
    QTest::newRow("2007-4") << 2007 << 4 << 30;
    QTest::newRow("2007-12") << 2007 << 12 << 31;
    QTest::newRow("2007-13") << 2007 << 13 << 31;
    QTest::newRow("2007-0") << 2007 << 0 << 31;
}

void TestPeriod::daysInMonth()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QTEST(DaysInMonth(year, month), "days");
}

void TestPeriod::versionOfProgramFile()
{
    // The built program file and currentVersionText() are both expected to give the same version
    // text.
    QCOMPARE(GetFileVersionText(QStringLiteral(TALLIVO_BINARY)), QStringLiteral("3.0.0.2"));
    QCOMPARE(currentVersionText(), QStringLiteral("3.0.0.2"));
    QTemporaryFile other;
    QVERIFY(other.open());
    // The version is expected to be found as the text after TallivoFileVersion= up to the
    // semicolon, among other bytes; here that is 1.65534.0.7. A file that cannot be read gives an
    // empty string.
    other.write("xx TallivoFileVersion=1.65534.0.7; yy");
    other.close();
    QCOMPARE(GetFileVersionText(other.fileName()), QStringLiteral("1.65534.0.7"));
    QCOMPARE(GetFileVersionText(QStringLiteral("/no/such/file")), QString());
}

void TestPeriod::periodText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    // Every row passes the same arguments, and the mode decides which are used. Year uses only
    // 2007, Month uses 2007 and 5, Day uses 2007, 5 and 3, and Range uses the two dates. From 1
    // April to 1 May the text counts 30 days, the difference between the dates.
    QTest::newRow("year") << int(PeriodFilter::Mode::Year) << "2007年的所有";
    QTest::newRow("month") << int(PeriodFilter::Mode::Month) << "2007年5月份的";
    QTest::newRow("day") << int(PeriodFilter::Mode::Day) << "2007年5月3日的";
    QTest::newRow("range") << int(PeriodFilter::Mode::Range) << "从2007年4月1日到2007年5月1日共计30天的";
}

void TestPeriod::periodText()
{
    QFETCH(int, mode);
    QTEST(PeriodText(PeriodFilter::Mode(mode), 2007, 5, 3, QDate(2007, 4, 1), QDate(2007, 5, 1)), "text");
}

void TestPeriod::summaryOfFixture()
{
    TestLedger ledger;
    Database &db = ledger.db();
    spend(db, EntryKind::Expense, QDate(2007, 5, 3), "10");
    spend(db, EntryKind::Expense, QDate(2007, 5, 3), "20");
    spend(db, EntryKind::Expense, QDate(2007, 5, 20), "30");
    spend(db, EntryKind::Income, QDate(2007, 5, 1), "100");
    spend(db, EntryKind::Expense, QDate(2007, 6, 1), "999"); // another month
    const PeriodFilter may = PeriodFilter::forMonth(2007, 5, 1);
    const QVector<DayTotal> income = dailyTotals(db, may, EntryKind::Income);
    const QVector<DayTotal> expense = dailyTotals(db, may, EntryKind::Expense);
    // The June entry lies outside May, and the two expenses on 3 May merge into one row worth 10 +
    // 20 = 3000 cents. That leaves two expense days, 3 and 20 May.
    QCOMPARE(expense.size(), 2);
    QCOMPARE(expense[0].date, QDate(2007, 5, 3));
    QCOMPARE(expense[0].total.cents(), 3000);
    QCOMPARE(expense[1].date, QDate(2007, 5, 20));
    const PeriodSummary s = summarize(income, expense);
    QCOMPARE(s.expense.toYuan(), QStringLiteral("￥60.00"));
    // The average divides the expense by the days that have an expense, not by May's 31 days:
    // 60.00 / 2 = 30.00. Counting 1 May's income day as well would give 20.00.
    QCOMPARE(s.averageDailyExpense.toYuan(), QStringLiteral("￥30.00"));
    // The balance is income less expense: 100.00 − 60.00 = 40.00.
    QCOMPARE(s.text(),
             QStringLiteral("总收入[￥100.00]; 总支出[￥60.00]; 平均日支出[￥30.00]; 余额:￥40.00"));

    // A further 90 raises the expense to 150.00, and the negative balance 100 − 150 is printed
    // with its sign before ￥.
    spend(db, EntryKind::Expense, QDate(2007, 5, 21), "90");
    const PeriodSummary negative =
        summarize(dailyTotals(db, may, EntryKind::Income), dailyTotals(db, may, EntryKind::Expense));
    QVERIFY(negative.text().endsWith(QStringLiteral("; 余额:-￥50.00")));
}

void TestPeriod::sumsAreExact()
{
    TestLedger ledger;
    Database &db = ledger.db();
    spend(db, EntryKind::Expense, QDate(2007, 1, 1), "0.1");
    spend(db, EntryKind::Expense, QDate(2007, 1, 1), "0.2");
    // The amounts are summed in cents, 10 + 20 = 30, so the total prints exactly ￥0.30.
    QCOMPARE(dailyTotals(db, PeriodFilter::forDay(2007, 1, 1, 1), EntryKind::Expense).first().total.toYuan(),
             QStringLiteral("￥0.30"));
    for (const char *a : {"333.33", "333.33", "333.34"})
        spend(db, EntryKind::Income, QDate(2007, 2, 2), a);
    // 33333 + 33333 + 33334 cents make exactly 100000.
    QCOMPARE(dailyTotals(db, PeriodFilter::forMonth(2007, 2, 1), EntryKind::Income).first().total.cents(),
             100000);
    spend(db, EntryKind::Income, QDate(2007, 3, 3), "1234567.89");
    const QVector<DayTotal> march = dailyTotals(db, PeriodFilter::forMonth(2007, 3, 1), EntryKind::Income);
    QCOMPARE(march.first().total.toGroupedYuan(), QStringLiteral("￥1,234,567.89"));
    // An average that is not a whole number of cents is rounded half away from zero.
    spend(db, EntryKind::Expense, QDate(2007, 4, 1), "0.01");
    spend(db, EntryKind::Expense, QDate(2007, 4, 2), "0.02");
    const PeriodSummary april =
        summarize({}, dailyTotals(db, PeriodFilter::forMonth(2007, 4, 1), EntryKind::Expense));
    // 1 + 2 = 3 cents over two expense days is 1.5 cents, rounded to 2.
    QCOMPARE(april.averageDailyExpense.cents(), 2);
}

void TestPeriod::emptyPeriod()
{
    TestLedger ledger;
    const PeriodFilter f = PeriodFilter::forYear(1999, 1);
    const PeriodSummary s = summarize(dailyTotals(ledger.db(), f, EntryKind::Income),
                                      dailyTotals(ledger.db(), f, EntryKind::Expense));
    // A year with no entries gives zero for every figure, including the average, although there
    // are no days to divide by.
    QCOMPARE(s.text(), QStringLiteral("总收入[￥0.00]; 总支出[￥0.00]; 平均日支出[￥0.00]; 余额:￥0.00"));
}

void TestPeriod::rangeIncludesBothEnds()
{
    TestLedger ledger;
    Database &db = ledger.db();
    spend(db, EntryKind::Expense, QDate(2007, 3, 31), "1");
    spend(db, EntryKind::Expense, QDate(2007, 4, 1), "2");
    spend(db, EntryKind::Expense, QDate(2007, 5, 1), "4");
    spend(db, EntryKind::Expense, QDate(2007, 5, 2), "8");
    const QVector<DayTotal> rows =
        dailyTotals(db, PeriodFilter::forRange(QDate(2007, 4, 1), QDate(2007, 5, 1), 1), EntryKind::Expense);
    // 31 March and 2 May fall outside the range, while both ends, 1 April and 1 May, are kept: 2 +
    // 4 gives 600 cents.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(summarize({}, rows).expense.cents(), 600);
    // A range whose start comes after its end selects nothing; the ends are not swapped.
    QVERIFY(
        dailyTotals(db, PeriodFilter::forRange(QDate(2007, 5, 1), QDate(2007, 4, 1), 1), EntryKind::Expense)
            .isEmpty());
}

void TestPeriod::periodsSelectTheirOwnRows_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<qint64>("cents");
    // These are expected sums in cents over the entries that periodsSelectTheirOwnRows adds.
    // Account 1 has 28 Feb 1, 29 Feb 10, 1 Mar 1000, 1 Jan 100 and 31 Dec 2007 100000, and account
    // 2 has 7. So 2008 gives 1 + 10 + 1000 + 100 = 1111, February 11, the range over the new year
    // 100000 + 100 = 100100, and account 2 only its 7.
    QTest::newRow("leap year") << PeriodFilter::forYear(2008, 1) << 1111LL;
    QTest::newRow("leap February") << PeriodFilter::forMonth(2008, 2, 1) << 11LL;
    QTest::newRow("leap day") << PeriodFilter::forDay(2008, 2, 29, 1) << 10LL;
    QTest::newRow("range over new year")
        << PeriodFilter::forRange(QDate(2007, 12, 31), QDate(2008, 1, 1), 1) << 100100LL;
    QTest::newRow("other account") << PeriodFilter::forYear(2008, 2) << 7LL;
}

void TestPeriod::periodsSelectTheirOwnRows()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(qint64, cents);
    TestLedger ledger;
    Database &db = ledger.db();
    const int other = ledger.addAccount(QStringLiteral("李四"), QStringLiteral("1"));
    // The rows were built before any ledger existed and name account 2 by number, so the new
    // account must get exactly that id.
    QCOMPARE(other, 2);
    spend(db, EntryKind::Expense, QDate(2008, 2, 28), "0.01");
    spend(db, EntryKind::Expense, QDate(2008, 2, 29), "0.10");
    spend(db, EntryKind::Expense, QDate(2008, 3, 1), "10");
    spend(db, EntryKind::Expense, QDate(2008, 1, 1), "1");
    spend(db, EntryKind::Expense, QDate(2007, 12, 31), "1000");
    spend(db, EntryKind::Expense, QDate(2008, 5, 5), "0.07", other);
    Money total;
    // Adds up every day total the filter selects, however many there are, so each row is checked
    // by its sum alone.
    for (const DayTotal &d : dailyTotals(db, filter, EntryKind::Expense))
        total += d.total;
    QCOMPARE(total.cents(), cents);
}

QTEST_GUILESS_MAIN(TestPeriod)
#include "tst_period.moc"
