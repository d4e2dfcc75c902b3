#pragma once

#include "ledger/entrykind.h"

#include "core/money.h"
#include "ledger/period.h"

#include <QDate>
#include <QString>
#include <QVector>

class Database;

// The period's income and expense totals: every entry of the kind counts, also one whose item
// is gone, so an item's share is of the whole period.
struct CategoryTotals
{
    Money income;
    Money expense;
};

CategoryTotals categoryTotals(Database &db, const PeriodFilter &filter);

// One item's sum in the period and its share of the period's total of that kind.
struct CategoryRow
{
    int xmid = 0;
    QString sname;
    Money zje;
    double share = 0;   // per cent: 75.0 for three quarters; 0 when the total is 0
    qint64 entries = 0; // how many entries make up the sum
};

// Per item of one kind: the entries joined to their item through
// srzc_t.newID, grouped by item, in ascending item identifier. `total` is the period's
// total of the kind (categoryTotals), handed in so the shares match the totals shown.
QVector<CategoryRow> categoryStats(Database &db, const PeriodFilter &filter, EntryKind kind, Money total);
// The same, reading the total itself.
QVector<CategoryRow> categoryStats(Database &db, const PeriodFilter &filter, EntryKind kind);
// The statement of categoryStats: the kind is mark 1, the filter's values follow.
QString categoryStatsSql(const PeriodFilter &filter);

// The share in per cent of `part` in `total`, from whole cents; 0 for a zero total.
double sharePercent(Money part, Money total);

// One entry of an item as the detail window lists it.
struct CategoryDetailRow
{
    qint64 id = 0;
    QDate mdate;
    QString sname; // the item's current name
    Money je;
    QString bz;
};

// The entries of one item and kind in the period, by date and then in recording order.
QVector<CategoryDetailRow> categoryDetail(Database &db, const PeriodFilter &filter, EntryKind kind, int xmid);
