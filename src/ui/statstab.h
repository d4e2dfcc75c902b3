#pragma once

#include "ledger/period.h"

#include <QWidget>

// The tab "分类统计信息": per-item totals of the period with their shares, and the detail
// window of one item on double-click.
class StatsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit StatsTab(QWidget *parent = nullptr);
    // TePanel2: the same words as the daily view's header.
    void setHeaderText(const QString &text);
    void ShowCategoryStats(const PeriodFilter &filter);
};
