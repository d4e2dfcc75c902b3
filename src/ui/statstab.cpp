#include "ui/statstab.h"

StatsTab::StatsTab(QWidget *parent) : QWidget(parent) {}

void StatsTab::setHeaderText(const QString &) {}

void StatsTab::ShowCategoryStats(const PeriodFilter &) {}
