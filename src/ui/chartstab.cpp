#include "ui/chartstab.h"

#include "ledger/chartbuckets.h"
#include "ledger/period.h"
#include "ui/periodpanel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

ChartsTab::ChartsTab(Database &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("TabSheet4"));
    m_income.color = QColor(Qt::yellow);

    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("NxPageControl1"));
    pages->addTab(createPage(m_income, QStringLiteral("Chart1"), QStringLiteral("chart_srbar")),
                  QStringLiteral("收入趋势图"));
    pages->addTab(createPage(m_expense, QStringLiteral("Chart2"), QStringLiteral("chart_zc")),
                  QStringLiteral("支出趋势图"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
}

QWidget *ChartsTab::createPage(BarChart &bars, const QString &viewName, const QString &seriesName)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins());
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(120, 160, 230));
    background.setColorAt(1, Qt::white);
    chart->setBackgroundBrush(background);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);

    bars.series = new QBarSeries(chart);
    bars.series->setObjectName(seriesName);
    chart->addSeries(bars.series);
    bars.series->setLabelsVisible(true);
    bars.series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    bars.axisX = new QBarCategoryAxis(chart);
    bars.axisY = new QValueAxis(chart);
    bars.axisY->setLabelFormat(QStringLiteral("%.2f"));
    // Up to 31 day labels must fit under the bars.
    QFont small = bars.axisX->labelsFont();
    small.setPixelSize(9);
    bars.axisX->setLabelsFont(small);
    bars.series->setLabelsAngle(-90);
    chart->addAxis(bars.axisX, Qt::AlignBottom);
    chart->addAxis(bars.axisY, Qt::AlignLeft);
    bars.series->attachAxis(bars.axisX);
    bars.series->attachAxis(bars.axisY);

    bars.view = new QChartView(chart, this);
    bars.view->setObjectName(viewName);
    bars.view->setRenderHint(QPainter::Antialiasing);
    // The head room depends on the plot's height: fitted again whenever the plot is resized,
    // once the chart's layout has settled (a new range during the layout would disturb it).
    connect(
        chart, &QChart::plotAreaChanged, this,
        [&bars] {
            if (!qFuzzyCompare(bars.view->chart()->plotArea().height(), bars.fittedHeight))
                fitValueAxis(bars);
        },
        Qt::QueuedConnection);
    return bars.view;
}

QString ChartsTab::incomeTitle() const
{
    return m_income.view->chart()->title();
}

QString ChartsTab::expenseTitle() const
{
    return m_expense.view->chart()->title();
}

void ChartsTab::showPeriod(const PeriodView &view)
{
    // Day and range views have no trend to show: both charts keep only their titles.
    const int userId = view.filter.userId;
    QVector<Money> income;
    QVector<Money> expense;
    if (view.filter.mode == PeriodFilter::Mode::Year) {
        income = yearBuckets(m_db, view.year, userId, EntryKind::Income);
        expense = yearBuckets(m_db, view.year, userId, EntryKind::Expense);
    } else if (view.filter.mode == PeriodFilter::Mode::Month) {
        income = monthBuckets(m_db, view.year, view.month, userId, EntryKind::Income);
        expense = monthBuckets(m_db, view.year, view.month, userId, EntryKind::Expense);
    }
    showBuckets(view, income, expense);
}

void ChartsTab::showBuckets(const PeriodView &view, const QVector<Money> &income,
                            const QVector<Money> &expense)
{
    fill(m_income, view.text + QStringLiteral("收入柱状图"), income);
    fill(m_expense, view.text + QStringLiteral("支出柱状图"), expense);
}

void ChartsTab::fill(BarChart &bars, const QString &title, const QVector<Money> &buckets)
{
    bars.labels.clear();
    bars.values = buckets;
    bars.series->clear();
    bars.axisX->clear();

    // The chart shows yuan as double; the buckets keep the exact cents.
    if (!buckets.isEmpty()) {
        auto *set = new QBarSet(QString());
        if (bars.color.isValid())
            set->setColor(bars.color);
        set->setLabelColor(Qt::black); // the theme's label colour is meant for inside the bar
        qint64 largest = 0;
        for (int i = 0; i < buckets.size(); ++i) {
            set->append(double(buckets[i].cents()) / 100.0);
            bars.labels << QString::number(i + 1);
            largest = qMax(largest, qAbs(buckets[i].cents()));
        }
        // As many significant digits as the largest sum has yuan digits, and the cents: every
        // value mark is written out to the cent, none rounded.
        bars.series->setLabelsPrecision(int(QString::number(largest / 100).size()) + 2);
        bars.series->append(set);
        bars.axisX->append(bars.labels);
    }
    bars.view->chart()->setTitle(title);
    fitValueAxis(bars);
}

// Each bar's value is written on end beyond the end of the bar, so the axis must reach past
// the tallest bar (and below the deepest one) by the length of the longest value text, in
// the plot's own scale. A flat chart still gets a scale.
void ChartsTab::fitValueAxis(BarChart &bars)
{
    double top = 0;
    double bottom = 0;
    qreal labelLength = 0;
    const QBarSet *set = bars.series->count() ? bars.series->barSets().constFirst() : nullptr;
    if (set) {
        const QFontMetricsF metrics(set->labelFont());
        for (int i = 0; i < set->count(); ++i) {
            const double value = set->at(i);
            top = qMax(top, value);
            bottom = qMin(bottom, value);
            const QString text = QString::number(value, 'g', bars.series->labelsPrecision());
            labelLength = qMax(labelLength, metrics.horizontalAdvance(text));
        }
        // The gap between the bar and its text, and a margin at the plot's edge.
        labelLength += metrics.height();
    }
    const qreal plotHeight = bars.view->chart()->plotArea().height();
    bars.fittedHeight = plotHeight;
    if (top <= 0 && bottom >= 0) {
        bars.axisY->setRange(0, 1.0);
        return;
    }
    // The share of the plot's height that the texts take above and below the bars (before
    // the plot is laid out, a guess); a plot too low for them keeps a tenth for the bars.
    qreal above = top > 0 ? (plotHeight > 0 ? labelLength / plotHeight : 0.15) : 0;
    qreal below = bottom < 0 ? (plotHeight > 0 ? labelLength / plotHeight : 0.15) : 0;
    if (above + below > 0.9) {
        const qreal scale = 0.9 / (above + below);
        above *= scale;
        below *= scale;
    }
    const double range = (top - bottom) / (1 - above - below);
    const double max = top + above * range;
    const double min = bottom - below * range;
    bars.axisY->setRange(min, max == min ? min + 1.0 : max);
    bars.axisY->applyNiceNumbers();
}
