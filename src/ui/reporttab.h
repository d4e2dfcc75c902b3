#pragma once

#include "ledger/period.h"

#include <QWidget>

// The tab "分析统计报表": the record report of the period with preview, print and export.
class ReportTab final : public QWidget
{
    Q_OBJECT
public:
    explicit ReportTab(QWidget *parent = nullptr);
    // Loads the chosen template, fills it with the period's entries and shows it.
    void LoadRecordReport(const PeriodFilter &filter, const QString &periodText);
    // "支出记录" or "收入记录", set by the last LoadRecordReport.
    QString recordKindText() const { return m_recordKindText; }

private:
    QString m_recordKindText = QStringLiteral("支出记录");
};
