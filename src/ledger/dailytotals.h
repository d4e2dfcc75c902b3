#pragma once

#include "ledger/entrykind.h"

#include "core/money.h"
#include "ledger/period.h"
#include "ledger/recordlines.h"

#include <QDate>
#include <QVector>

class Database;

struct DayTotal
{
    QDate date;
    Money total;
};

// The sum per day of one kind in the period, in ascending date order.
QVector<DayTotal> dailyTotals(Database &db, const PeriodFilter &filter, EntryKind kind);
// Its statement: the kind is mark 1, the filter's values follow.
QString dailyTotalsSql(const PeriodFilter &filter);
// The same from the period's sums per date (LoadKindDays), in ascending date order.
QVector<DayTotal> dailyTotalsOf(const QVector<RecordDay> &days);

// The summary line of the daily view. The average is over the days that have expenses.
struct PeriodSummary
{
    Money income;
    Money expense;
    Money averageDailyExpense;
    int expenseDays = 0;
    Money balance() const { return income - expense; }
    // "总收入[￥0.00]; 总支出[￥0.00]; 平均日支出[￥0.00]; 余额:￥0.00"
    QString text() const;
};

PeriodSummary summarize(const QVector<DayTotal> &income, const QVector<DayTotal> &expense);
