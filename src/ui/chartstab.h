#pragma once

#include "core/money.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QBarCategoryAxis;
class QBarSeries;
class QChart;
class QChartView;
class QValueAxis;

// The tab "图表分析": income and expense bar charts, one bar per month of a year or per day
// of a month.
class ChartsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit ChartsTab(QWidget *parent = nullptr);
    // periodMode is the stored mode; year and month come from the period controls. Day and
    // range views get titles but no bars. A database failure propagates to the caller and
    // leaves the charts as they were.
    void rebuild(int periodMode, int year, int month, int userId, const QString &periodText);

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
    };

    QWidget *createPage(BarChart &bars, const QString &viewName, const QString &seriesName);
    static void fill(BarChart &bars, const QString &title, const QVector<Money> &buckets);

    BarChart m_income;
    BarChart m_expense;
};
