#include "ui/reporttab.h"

ReportTab::ReportTab(QWidget *parent) : QWidget(parent) {}

void ReportTab::LoadRecordReport(const PeriodFilter &, const QString &) {}
