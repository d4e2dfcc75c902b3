#pragma once

#include <QString>
#include <QWidget>

// The tab "图表分析": income and expense bar charts, one bar per month of a year or per day
// of a month.
class ChartsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit ChartsTab(QWidget *parent = nullptr);
    // periodMode is the stored mode; year and month come from the period controls.
    void rebuild(int periodMode, int year, int month, int userId, const QString &periodText);
};
