#include "ui/chartstab.h"

#include "ledger/chartbuckets.h"
#include "ledger/period.h"
#include "ui/periodpanel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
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
    // Enough significant digits that a sum of cents is written out in full, not rounded.
    bars.series->setLabelsPrecision(15);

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
    if (view.filter.mode == PeriodYear) {
        income = yearBuckets(m_db, view.year, userId, 1);
        expense = yearBuckets(m_db, view.year, userId, 2);
    } else if (view.filter.mode == PeriodMonth) {
        income = monthBuckets(m_db, view.year, view.month, userId, 1);
        expense = monthBuckets(m_db, view.year, view.month, userId, 2);
    }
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
    double top = 0;
    double bottom = 0;
    if (!buckets.isEmpty()) {
        auto *set = new QBarSet(QString());
        if (bars.color.isValid())
            set->setColor(bars.color);
        set->setLabelColor(Qt::black); // the theme's label colour is meant for inside the bar
        for (int i = 0; i < buckets.size(); ++i) {
            const double yuan = double(buckets[i].cents()) / 100.0;
            set->append(yuan);
            top = qMax(top, yuan);
            bottom = qMin(bottom, yuan);
            bars.labels << QString::number(i + 1);
        }
        bars.series->append(set);
        bars.axisX->append(bars.labels);
    }
    // Head room above the tallest bar for its value label; a flat chart still gets a scale.
    bars.axisY->setRange(bottom * 1.15, top > 0 ? top * 1.15 : 1.0);
    bars.axisY->applyNiceNumbers();
    bars.view->chart()->setTitle(title);
}
