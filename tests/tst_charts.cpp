// The charts tab: its named charts and the bars of each view (the buckets: tst_chartbuckets).
#include "ledger/period.h"
#include "testwindows.h"
#include "ui/chartstab.h"
#include "ui/periodpanel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

// The bars as the chart itself holds them: one set of the series.
QVector<double> barValues(const ChartsTab &tab, const QString &viewName)
{
    // Finds the chart view by object name and takes its first series, which must be a bar series.
    auto *view = tab.findChild<QChartView *>(viewName);
    Q_ASSERT(view);
    auto *series = qobject_cast<QBarSeries *>(view->chart()->series().value(0));
    Q_ASSERT(series);
    QVector<double> values;
    // A view with bars has exactly one set. Any other case must have no sets, and then an empty
    // list is returned.
    if (series->count() == 1) {
        for (int i = 0; i < series->barSets().at(0)->count(); ++i)
            values << series->barSets().at(0)->at(i);
    } else {
        Q_ASSERT(series->count() == 0);
    }
    return values;
}

// What the main window hands over: the filter of the mode and the controls' year and month.
PeriodView periodView(PeriodFilter::Mode mode, int year, int month, const QString &text)
{
    // Starts from the month filter and only overrides its mode, so the filter's other fields stay
    // those of the given month.
    PeriodView view;
    view.filter = PeriodFilter::forMonth(year, month, 1);
    view.filter.mode = mode;
    view.text = text;
    view.year = year;
    view.month = month;
    return view;
}

QStringList axisLabels(const ChartsTab &tab, const QString &viewName)
{
    auto *view = tab.findChild<QChartView *>(viewName);
    const auto axes = view->chart()->axes(Qt::Horizontal);
    auto *axis = qobject_cast<QBarCategoryAxis *>(axes.value(0));
    return axis ? axis->categories() : QStringList();
}

} // namespace

// A fresh ledger is built per test; each ChartsTab is created after the entries it should show.
class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabHasNamedCharts();
    void yearViewShowsTwelveBars();
    void monthViewShowsOneBarPerDay();
    void dayAndRangeViewsHaveTitlesOnly_data();
    void dayAndRangeViewsHaveTitlesOnly();
    void barValueIsExact();

private:
    void add(EntryKind kind, const char *amount, const QDate &date, int userId = 1)
    {
        addTestEntry(db(), kind, date, yuan(amount), userId);
    }

    Database &db() { return m_ledger->db(); }

    std::unique_ptr<TestLedger> m_ledger;
};

void TestCharts::init()
{
    m_ledger = std::make_unique<TestLedger>();
}

void TestCharts::cleanup()
{
    m_ledger.reset();
}

void TestCharts::tabHasNamedCharts()
{
    ChartsTab tab(db());
    // The pages and the two chart views are found by their object names, so renaming them breaks
    // these lookups.
    auto *pages = tab.findChild<QTabWidget *>(QStringLiteral("NxPageControl1"));
    QVERIFY(pages);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QStringLiteral("收入趋势图"));
    QCOMPARE(pages->tabText(1), QStringLiteral("支出趋势图"));
    auto *income = tab.findChild<QChartView *>(QStringLiteral("Chart1"));
    auto *expense = tab.findChild<QChartView *>(QStringLiteral("Chart2"));
    QVERIFY(income);
    QVERIFY(expense);
    QCOMPARE(income->chart()->series().value(0)->objectName(), QStringLiteral("chart_srbar"));
    QCOMPARE(expense->chart()->series().value(0)->objectName(), QStringLiteral("chart_zc"));
    // The legend is hidden; the value labels sit outside the end of each bar instead.
    QVERIFY(!income->chart()->legend()->isVisible());
    auto *series = qobject_cast<QBarSeries *>(income->chart()->series().value(0));
    QVERIFY(series->isLabelsVisible());
    QCOMPARE(series->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
}

void TestCharts::yearViewShowsTwelveBars()
{
    add(EntryKind::Income, "300", QDate(2007, 3, 10));
    add(EntryKind::Expense, "40", QDate(2007, 3, 11));
    ChartsTab tab(db());
    tab.showPeriod(periodView(PeriodFilter::Mode::Year, 2007, 5,
                              PeriodText(PeriodFilter::Mode::Year, 2007, 5, 3, {}, {})));

    QCOMPARE(tab.incomeTitle(), QStringLiteral("2007年的所有收入柱状图"));
    QCOMPARE(tab.expenseTitle(), QStringLiteral("2007年的所有支出柱状图"));
    // A year view always has twelve labels, 1 to 12, whatever month the controls hold (5 here).
    const QStringList months = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    QCOMPARE(tab.incomeLabels(), months);
    QCOMPARE(axisLabels(tab, QStringLiteral("Chart1")), months);
    // The March entries land at index 2 of each chart's single bar set.
    QCOMPARE(barValues(tab, QStringLiteral("Chart1")),
             QVector<double>({0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(barValues(tab, QStringLiteral("Chart2")),
             QVector<double>({0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Besides the doubles in the chart, the tab keeps each bucket as exact Money: 40 yuan is 4000
    // cents.
    QCOMPARE(tab.expenseValues().at(2), Money::fromCents(4000));
}

void TestCharts::monthViewShowsOneBarPerDay()
{
    add(EntryKind::Expense, "12.34", QDate(2008, 2, 29));
    ChartsTab tab(db());
    tab.showPeriod(
        periodView(PeriodFilter::Mode::Year, 2008, 1, QStringLiteral("x"))); // an earlier view is replaced
    tab.showPeriod(periodView(PeriodFilter::Mode::Month, 2008, 2,
                              PeriodText(PeriodFilter::Mode::Month, 2008, 2, 1, {}, {})));

    QCOMPARE(tab.expenseTitle(), QStringLiteral("2008年2月份的支出柱状图"));
    // February 2008 has 29 days, so there are 29 labels ending at "29".
    QCOMPARE(tab.expenseLabels().size(), 29);
    QCOMPARE(tab.expenseLabels().last(), QStringLiteral("29"));
    QCOMPARE(axisLabels(tab, QStringLiteral("Chart2")), tab.expenseLabels());
    QVector<double> expected(29, 0.0);
    // February 29 is index 28.
    expected[28] = 12.34;
    QCOMPARE(barValues(tab, QStringLiteral("Chart2")), expected);
    QCOMPARE(barValues(tab, QStringLiteral("Chart1")), QVector<double>(29, 0.0));

    // Switching to February 2007 shrinks both charts to 28 bars.
    tab.showPeriod(periodView(PeriodFilter::Mode::Month, 2007, 2,
                              PeriodText(PeriodFilter::Mode::Month, 2007, 2, 1, {}, {})));
    QCOMPARE(barValues(tab, QStringLiteral("Chart1")).size(), 28);
    QCOMPARE(tab.incomeLabels().size(), 28);
}

void TestCharts::dayAndRangeViewsHaveTitlesOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("periodText");
    QTest::addColumn<QString>("incomeTitle");
    QTest::newRow("day") << int(PeriodFilter::Mode::Day)
                         << PeriodText(PeriodFilter::Mode::Day, 2007, 5, 3, {}, {})
                         << QStringLiteral("2007年5月3日的收入柱状图");
    // The range text reports 30 days from April 1 to May 1.
    QTest::newRow("range") << int(PeriodFilter::Mode::Range)
                           << PeriodText(PeriodFilter::Mode::Range, 0, 0, 0, QDate(2007, 4, 1),
                                         QDate(2007, 5, 1))
                           << QStringLiteral("从2007年4月1日到2007年5月1日共计30天的收入柱状图");
}

void TestCharts::dayAndRangeViewsHaveTitlesOnly()
{
    QFETCH(int, mode);
    QFETCH(QString, periodText);
    QFETCH(QString, incomeTitle);
    add(EntryKind::Income, "5", QDate(2007, 5, 3));
    ChartsTab tab(db());
    // A month view first fills 31 bars, so the empty result after the switch shows that the day or
    // range view clears them.
    tab.showPeriod(periodView(PeriodFilter::Mode::Month, 2007, 5, QStringLiteral("before")));
    QCOMPARE(barValues(tab, QStringLiteral("Chart1")).size(), 31);

    // The mode was stored as an int in the data column and is cast back here.
    tab.showPeriod(periodView(PeriodFilter::Mode(mode), 2007, 5, periodText));
    QCOMPARE(tab.incomeTitle(), incomeTitle);
    // The expense title is the period text with the expense suffix appended.
    QCOMPARE(tab.expenseTitle(), periodText + QStringLiteral("支出柱状图"));
    QVERIFY(barValues(tab, QStringLiteral("Chart1")).isEmpty());
    QVERIFY(barValues(tab, QStringLiteral("Chart2")).isEmpty());
    QVERIFY(axisLabels(tab, QStringLiteral("Chart1")).isEmpty());
    QVERIFY(tab.incomeLabels().isEmpty());
}

void TestCharts::barValueIsExact()
{
    add(EntryKind::Income, "1234567.89", QDate(2007, 5, 3));
    ChartsTab tab(db());
    tab.showPeriod(periodView(PeriodFilter::Mode::Month, 2007, 5, QStringLiteral("2007年5月份的")));
    // Index 2 is May 3; the tab's own value keeps all the cents.
    QCOMPARE(tab.incomeValues().at(2).toPlainText(), QStringLiteral("1234567.89"));
    // Single precision would hold 1234567.875; the bar carries the double nearest the cents.
    QCOMPARE(barValues(tab, QStringLiteral("Chart1")).at(2), 1234567.89);
    // The bar must not carry the float-rounded value.
    QVERIFY(barValues(tab, QStringLiteral("Chart1")).at(2) != double(1234567.89f));
    // The value label above the bar is written with enough digits to show every cent.
    auto *series = qobject_cast<QBarSeries *>(
        tab.findChild<QChartView *>(QStringLiteral("Chart1"))->chart()->series().value(0));
    // With 'g' formatting, the label precision must reach at least 9 significant digits for
    // 1234567.89 to print in full.
    QCOMPARE(QString::number(barValues(tab, QStringLiteral("Chart1")).at(2), 'g', series->labelsPrecision()),
             QStringLiteral("1234567.89"));
}

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
