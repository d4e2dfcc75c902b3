#pragma once

#include "core/money.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class Database;
class QBarCategoryAxis;
class QBarSeries;
class QChart;
class QChartView;
class QValueAxis;
struct PeriodView;

// The tab "图表分析": income and expense bar charts, one bar per month of a year or per day
// of a month.
class ChartsTab final : public QWidget
{
    Q_OBJECT
public:
    ChartsTab(Database &db, QWidget *parent = nullptr);
    // The stored filter gives the mode and the account; the year and month come from the
    // period controls. Day and range views get titles but no bars. A database failure
    // propagates to the caller and leaves the charts as they were.
    void showPeriod(const PeriodView &view);
    // The same with the buckets read elsewhere (empty for a day or a range).
    void showBuckets(const PeriodView &view, const QVector<Money> &income, const QVector<Money> &expense);

    QStringList incomeLabels() const { return m_income.labels; }
    QVector<Money> incomeValues() const { return m_income.values; }
    QString incomeTitle() const;
    QStringList expenseLabels() const { return m_expense.labels; }
    QVector<Money> expenseValues() const { return m_expense.values; }
    QString expenseTitle() const;

private:
    // One chart with its single bar series.
    struct BarChart
    {
        QChartView *view = nullptr;
        QBarSeries *series = nullptr;
        QBarCategoryAxis *axisX = nullptr;
        QValueAxis *axisY = nullptr;
        QColor color; // invalid: the theme's colour
        QStringList labels;
        QVector<Money> values;
        qreal fittedHeight = -1; // the plot height the value axis was last fitted to
    };

    QWidget *createPage(BarChart &bars, const QString &viewName, const QString &seriesName);
    static void fill(BarChart &bars, const QString &title, const QVector<Money> &buckets);
    static void fitValueAxis(BarChart &bars);

    Database &m_db;
    BarChart m_income;
    BarChart m_expense;
};
