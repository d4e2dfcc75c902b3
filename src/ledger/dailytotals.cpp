#include "ledger/dailytotals.h"

#include "storage/database.h"

QString dailyTotalsSql(const PeriodFilter &filter)
{
    // With the year fixed, grouping by (m, mdate) is grouping by mdate, but it follows the
    // period index, so no view walks every date of the account.
    const QString grouping = filter.mode == PeriodFilter::Mode::Range
                                 ? QStringLiteral(" group by mdate order by mdate")
                                 : QStringLiteral(" group by m, mdate order by m, mdate");
    return QStringLiteral("select mdate, sum(je) as srje from main_t where type=?") + filter.sql() + grouping;
}

QVector<DayTotal> dailyTotals(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    QVector<DayTotal> rows;
    Statement s = prepareOverPeriod(db, dailyTotalsSql(filter), {int(kind)}, filter);
    while (s.next())
        rows.append({s.date(0), Money::fromCents(s.int64(1))});
    return rows;
}

QVector<DayTotal> dailyTotalsOf(const QVector<RecordDay> &days)
{
    QVector<DayTotal> totals;
    totals.reserve(days.size());
    // The days come newest first; a date held under two months (a hand-made ledger) is one day.
    for (auto day = days.crbegin(); day != days.crend(); ++day) {
        if (!totals.isEmpty() && totals.last().date == day->date)
            totals.last().total += Money::fromCents(day->cents);
        else
            totals.append({day->date, Money::fromCents(day->cents)});
    }
    return totals;
}

namespace {
Money sumOf(const QVector<DayTotal> &days)
{
    Money total;
    for (const DayTotal &d : days)
        total += d.total;
    return total;
}

// Rounds half away from zero to whole cents.
qint64 divideRounded(qint64 value, qint64 divisor)
{
    const qint64 q = value / divisor;
    const qint64 r = value % divisor;
    if (2 * qAbs(r) >= divisor)
        return q + (value < 0 ? -1 : 1);
    return q;
}
} // namespace

PeriodSummary summarize(const QVector<DayTotal> &income, const QVector<DayTotal> &expense)
{
    PeriodSummary s;
    s.income = sumOf(income);
    s.expense = sumOf(expense);
    s.expenseDays = int(expense.size());
    if (s.expenseDays > 0)
        s.averageDailyExpense = Money::fromCents(divideRounded(s.expense.cents(), s.expenseDays));
    return s;
}

QString PeriodSummary::text() const
{
    return QStringLiteral("总收入[%1]; 总支出[%2]; 平均日支出[%3]; 余额:%4")
        .arg(income.toYuan(), expense.toYuan(), averageDailyExpense.toYuan(), balance().toYuan());
}
