#include "ledger/categorystats.h"

#include "storage/database.h"

namespace {

Money kindTotal(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    Statement s = prepareOverPeriod(
        db, QStringLiteral("select sum(je) from main_t where type=?") + filter.sql(), {int(kind)}, filter);
    // sum() over no rows is NULL, which reads as 0.
    return s.next() ? Money::fromCents(s.int64(0)) : Money();
}

} // namespace

// Sums and counts per item joined to their items (newID is unique over srzc_t): the period's
// rows are summed on its covering index first, and the few sums joined.
QString categoryStatsSql(const PeriodFilter &filter)
{
    return QStringLiteral(
               "select x.xmID, srzc_t.Sname, x.zje, x.n from (select xmID, sum(je) as zje, count(*) as n"
               " from main_t where type=?") +
           filter.sql() +
           QStringLiteral(
               " group by xmID) as x, srzc_t where srzc_t.newID=x.xmID order by x.xmID, srzc_t.Sname");
}

CategoryTotals categoryTotals(Database &db, const PeriodFilter &filter)
{
    return {kindTotal(db, filter, EntryKind::Income), kindTotal(db, filter, EntryKind::Expense)};
}

double sharePercent(Money part, Money total)
{
    // A total of 0 (entries that cancel out) has no meaningful share; show 0 instead of failing.
    if (total.isZero())
        return 0;
    return double(part.cents()) * 100.0 / double(total.cents());
}

QVector<CategoryRow> categoryStats(Database &db, const PeriodFilter &filter, EntryKind kind, Money total)
{
    QVector<CategoryRow> rows;
    Statement s = prepareOverPeriod(db, categoryStatsSql(filter), {int(kind)}, filter);
    while (s.next()) {
        CategoryRow row;
        row.xmid = int(s.int64(0));
        row.sname = s.text(1);
        row.zje = Money::fromCents(s.int64(2));
        row.entries = s.int64(3);
        row.share = sharePercent(row.zje, total);
        rows << row;
    }
    return rows;
}

QVector<CategoryRow> categoryStats(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    return categoryStats(db, filter, kind, kindTotal(db, filter, kind));
}

QVector<CategoryDetailRow> categoryDetail(Database &db, const PeriodFilter &filter, EntryKind kind, int xmid)
{
    QVector<CategoryDetailRow> rows;
    // '+' keeps the planner on the period's index: sorting the item's few rows beats walking
    // all of the account's dates to avoid the sort.
    const QString sql = QStringLiteral("select main_t.ID, main_t.mdate, srzc_t.Sname, main_t.je, main_t.bz"
                                       " from main_t, srzc_t where srzc_t.newID=main_t.xmID and main_t.type=?"
                                       " and main_t.xmID=?") +
                        filter.sql() + QStringLiteral(" order by +main_t.mdate, main_t.ID");
    Statement s = prepareOverPeriod(db, sql, {int(kind), xmid}, filter);
    while (s.next()) {
        CategoryDetailRow row;
        row.id = s.int64(0);
        row.mdate = s.date(1);
        row.sname = s.text(2);
        row.je = Money::fromCents(s.int64(3));
        row.bz = s.text(4);
        rows << row;
    }
    return rows;
}
