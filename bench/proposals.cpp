/*
 * Times proposed SQL statements and an index change for the ledger's period views against the
 * current functions, on a copy of the ledger so that the original stays as it was made.
 * runProposals copies and flushes the file, then opens the copy. It times each current/proposed
 * pair with medianMs, checks their rows with the same() overloads and prints one line per pair.
 * The statement-only proposals run first, on the existing indexes. Then the item index is swapped
 * in one transaction, the category statistics and range daily totals are timed again, and their
 * plans are printed. The copy and its journal are removed at the end.
 */
#include "proposals.h"

#include "benchutil.h"

#include "ledger/categorystats.h"
#include "ledger/dailytotals.h"
#include "ledger/period.h"
#include "ledger/recordquery.h"
#include "storage/database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <cstdio>

#include <unistd.h>

namespace {

// ------------------------------------------------------------------ proposed statements

// Daily totals. With y fixed (year, month, day views), grouping by (m, mdate) is grouping by
// mdate, but it follows the order of ix_main_ymd, so no view walks all the account's dates.
QString proposedDailySql(const PeriodFilter &f)
{
    // In the range view y is not fixed, so grouping by the date alone is enough; for the
    // fixed-year views the extra m key lets the grouping follow the index order.
    const QString grouping = f.mode == PeriodRange ? QStringLiteral(" group by mdate order by mdate")
                                                   : QStringLiteral(" group by m, mdate order by m, mdate");
    return QStringLiteral("select mdate, sum(je) from main_t where type=?") + f.sql() + grouping;
}

QVector<DayTotal> proposedDailyTotals(Database &db, const PeriodFilter &f, int kind)
{
    QVector<DayTotal> rows;
    Statement s(db, proposedDailySql(f));
    // The kind fills placeholder 1 because main_t's type test comes before f.sql(); the filter's
    // values start at slot 2.
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next())
        rows.append({QDate::fromString(s.text(0), QStringLiteral("yyyy-MM-dd")), Money::fromCents(s.int64(1))});
    return rows;
}

// Category statistics: sum per item first, then join the few sums to their items, so the
// join and the grouping sorter see one narrow record per entry.
QString proposedCategorySql(const PeriodFilter &f)
{
    // The inner query reduces the period to one row per xmID before the join to srzc_t adds Sname;
    // the outer order gives a fixed row sequence for the row-by-row comparison.
    return QStringLiteral("select x.xmID, srzc_t.Sname, x.zje from (select xmID, sum(je) as zje from main_t"
                          " where type=?")
           + f.sql()
           + QStringLiteral(" group by xmID) as x, srzc_t where srzc_t.newID=x.xmID order by x.xmID, srzc_t.Sname");
}

QVector<CategoryRow> proposedCategoryStats(Database &db, const PeriodFilter &f, int kind, Money total)
{
    QVector<CategoryRow> rows;
    Statement s(db, proposedCategorySql(f));
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next()) {
        CategoryRow row;
        row.xmid = int(s.int64(0));
        row.sname = s.text(1);
        row.zje = Money::fromCents(s.int64(2));
        // Shares are taken against the caller's total, so the current and proposed rows can only
        // match when both are given the same total.
        row.share = sharePercent(row.zje, total);
        rows << row;
    }
    return rows;
}

// Report lines: the item names read once (newID is unique over srzc_t, so a lookup is the
// join), dates parsed by the ISO fast path, and in the range view the order taken from
// ix_main_dates (only equal dates are sorted by ID) instead of sorting every line.
QString proposedLinesSql(const PeriodFilter &f)
{
    // Outside the range view, the unary + on mdate keeps SQLite from using an mdate index for the
    // ordering, so the plan stays on the period's index and sorts the lines. In the range view,
    // the ordering can follow the date index.
    const QString order = f.mode == PeriodRange ? QStringLiteral(" order by mdate desc, ID desc")
                                                : QStringLiteral(" order by +mdate desc, ID desc");
    return QStringLiteral("select mdate, xmID, je, bz, y, m from main_t where type=?") + f.sql() + order;
}

RecordLines proposedRecordLines(Database &db, const PeriodFilter &f, int kind)
{
    // All item names are loaded into a hash first, so each line costs a hash lookup instead of a
    // join step.
    QHash<qint64, QString> names;
    Statement items(db, QStringLiteral("select newID, Sname from srzc_t"));
    while (items.next())
        names.insert(items.int64(0), items.text(1));
    RecordLines lines;
    Statement s(db, proposedLinesSql(f));
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next()) {
        const auto item = names.constFind(s.int64(1));
        if (item == names.constEnd())
            continue; // the join drops an entry whose item is gone
        lines.append(RecordLine{QDate::fromString(s.text(0), Qt::ISODate), *item, Money::fromCents(s.int64(2)),
                                s.text(3), int(s.int64(4)), int(s.int64(5))});
    }
    return lines;
}

// The report statement stepped through with nothing built from its rows.
void stepThrough(Database &db, const QString &sql, const PeriodFilter &f, int kind)
{
    // Column 2 is je in the proposed lines statement; summing it into the sink forces every row to
    // be stepped.
    qint64 acc = 0;
    Statement s(db, sql);
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next())
        acc += s.int64(2);
    keep(acc);
}

// Category statistics of a date range: one sum per item, each a seek on the item index
// (xmID, oID, type, mdate, je), instead of sorting every entry of the range by item.
// newID is unique over srzc_t, so this gives the join's rows.
QString perItemCategorySql(const PeriodFilter &f)
{
    // The correlated subquery runs once per srzc_t row. Items with no entry in the period give
    // NULL and are filtered out, so the rows equal those of a join with grouping. The type
    // placeholder still comes before the filter's, so binding stays kind first, then period.
    return QStringLiteral("select newID, Sname, zje from (select srzc_t.newID, srzc_t.Sname,"
                          " (select sum(je) from main_t where type=? and xmID=srzc_t.newID")
           + f.sql() + QStringLiteral(") as zje from srzc_t) where zje is not null order by newID, Sname");
}

QVector<CategoryRow> perItemCategoryStats(Database &db, const PeriodFilter &f, int kind, Money total)
{
    QVector<CategoryRow> rows;
    Statement s(db, perItemCategorySql(f));
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next()) {
        CategoryRow row;
        row.xmid = int(s.int64(0));
        row.sname = s.text(1);
        row.zje = Money::fromCents(s.int64(2));
        row.share = sharePercent(row.zje, total);
        rows << row;
    }
    return rows;
}

// ------------------------------------------------------------------ equality of results

bool same(const QVector<DayTotal> &a, const QVector<DayTotal> &b)
{
    // Rows must match in order as well as in content; the same rows in another order count as
    // different.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].date != b[i].date || a[i].total != b[i].total)
            return false;
    }
    return true;
}

bool same(const QVector<CategoryRow> &a, const QVector<CategoryRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The share is compared exactly; both sides get it from sharePercent with the same total.
        if (a[i].xmid != b[i].xmid || a[i].sname != b[i].sname || a[i].zje != b[i].zje || a[i].share != b[i].share)
            return false;
    }
    return true;
}

bool same(const RecordLines &a, const RecordLines &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const RecordLine &x = a[i];
        const RecordLine &y = b[i];
        if (x.mdate != y.mdate || x.sname != y.sname || x.je != y.je || x.bz != y.bz || x.y != y.y || x.m != y.m)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ printing

void printPlan(Database &db, const QString &sql, const QVariantList &params)
{
    Statement s(db, QStringLiteral("explain query plan ") + sql);
    s.bindAll(params);
    // Column 3 of an EXPLAIN QUERY PLAN row is the detail text of that plan step.
    while (s.next())
        std::printf("      -> %s\n", qPrintable(s.text(3)));
}

QString ms(double value)
{
    // Three decimals below 10 ms and one from there up: 4.56789 prints as 4.568, and 123.456 as
    // 123.5.
    return QString::number(value, 'f', value < 10 ? 3 : 1);
}

void printRow(const char *what, double current, double proposed, bool equal)
{
    // The speed-up is current over proposed: 12.0 ms against 3.0 ms prints 4.0x.
    std::printf("  %-50s %10s %10s %8.1fx  %s\n", what, qPrintable(ms(current)), qPrintable(ms(proposed)),
                current / proposed, equal ? "same rows" : "ROWS DIFFER");
}

// Writes the copy out before timing, so that the kernel's write-back does not run during it.
void flushToDisk(const QString &path)
{
    QFile file(path);
    // If the copy cannot be opened, nothing is flushed and the timing goes ahead.
    if (file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
}

// The item index made to serve per-item sums over a date range; it still serves the
// "has this item entries" check (xmID first).
const char *const kItemIndex[] = {
    "drop index if exists ix_main_item",
    "create index ix_main_item_dates on main_t (xmID, oID, type, mdate, je)",
};

} // namespace

bool runProposals(const QString &ledgerPath, const QString &key, const ProposalPeriods &p, int runs)
{
    // The copy sits beside the ledger with a .proposals suffix. A leftover from an earlier run is
    // removed first, since QFile::copy does not overwrite an existing file.
    const QString copy = ledgerPath + QStringLiteral(".proposals");
    QFile::remove(copy);
    if (!QFile::copy(ledgerPath, copy)) {
        std::fprintf(stderr, "cannot copy the ledger to %s\n", qPrintable(copy));
        return false;
    }
    // Flushed before opening, so that write-back of the fresh copy does not overlap the first
    // timings.
    flushToDisk(copy);
    bool ok = true;
    {
        Database db;
        QString error;
        // The early return skips the cleanup at the end, so the copy is removed here.
        if (!db.open(copy, key, &error)) {
            std::fprintf(stderr, "cannot open the copy: %s\n", qPrintable(error));
            QFile::remove(copy);
            return false;
        }
        const PeriodFilter month = PeriodFilter::forMonth(p.year, p.month, p.account);
        const PeriodFilter year = PeriodFilter::forYear(p.year, p.account);
        const PeriodFilter range = PeriodFilter::forRange(p.rangeStart, p.rangeEnd, p.account);
        // The plan values lead with kind 2, the expense kind every call here uses, followed by the
        // filter's values, in the order the statements bind them.
        QVariantList expenseYear{2};
        expenseYear += year.params();
        QVariantList expenseRange{2};
        expenseRange += range.params();

        std::printf("\nProposals, timed on a copy of the ledger (median of %d, ms)\n", runs);
        std::printf("  %-50s %10s %10s %9s\n", "", "current", "proposed", "speed-up");

        // Statement changes alone, on today's indexes.
        for (const PeriodFilter *f : {&year, &month}) {
            // The current result is kept for the check. The comparison then makes one more,
            // untimed call of the proposal.
            const QVector<DayTotal> a = dailyTotals(db, *f, 2);
            printRow(f == &year ? "year: dailyTotals expense, group by m, mdate"
                                : "month: dailyTotals expense, group by m, mdate",
                     medianMs(runs, [&] { keep(dailyTotals(db, *f, 2).size()); }),
                     medianMs(runs, [&] { keep(proposedDailyTotals(db, *f, 2).size()); }),
                     same(a, proposedDailyTotals(db, *f, 2)));
        }
        for (const PeriodFilter *f : {&range, &year, &month}) {
            const RecordLines a = LoadRecordLines(db, *f, 2);
            printRow(f == &range ? "range: report lines (expense)"
                     : f == &year ? "year: report lines (expense)"
                                  : "month: report lines (expense)",
                     medianMs(runs, [&] { keep(LoadRecordLines(db, *f, 2).size()); }),
                     medianMs(runs, [&] { keep(proposedRecordLines(db, *f, 2).size()); }),
                     same(a, proposedRecordLines(db, *f, 2)));
        }
        // Equality is passed as true because stepping builds no rows that could be compared.
        printRow("range: report lines, SQL alone (no objects)",
                 medianMs(runs, [&] { stepThrough(db, recordLinesSql(range), range, 2); }),
                 medianMs(runs, [&] { stepThrough(db, proposedLinesSql(range), range, 2); }), true);

        // A per-period baseline of category statistics: the expense total, the current rows and
        // the current median. It is kept so that the comparisons after the index change reuse
        // them.
        struct Stats
        {
            const PeriodFilter *filter;
            const char *name;
            Money total;
            QVector<CategoryRow> rows;
            double oldMs = 0;
        };
        // stats[0] must stay the range, because the per-item proposal after the index change reads
        // it by that index.
        Stats stats[] = {{&range, "range", {}, {}}, {&year, "year", {}, {}}, {&month, "month", {}, {}}};
        for (Stats &st : stats) {
            // The expense total feeds sharePercent, so current and proposed rows get shares over
            // the same total.
            st.total = categoryTotals(db, *st.filter).expense;
            st.rows = categoryStats(db, *st.filter, 2, st.total);
            st.oldMs = medianMs(runs, [&] { keep(categoryStats(db, *st.filter, 2, st.total).size()); });
            if (st.filter == &range)
                continue; // its proposal needs the item index, below
            const QByteArray label = QByteArray(st.name) + ": categoryStats expense, sums first";
            printRow(label.constData(), st.oldMs,
                     medianMs(runs, [&] { keep(proposedCategoryStats(db, *st.filter, 2, st.total).size()); }),
                     same(st.rows, proposedCategoryStats(db, *st.filter, 2, st.total)));
        }
        // What the index change must not slow down.
        const QVector<DayTotal> dailyRangeRows = dailyTotals(db, range, 2);
        // Taken before the index change, so that any slowdown the change brings to range daily
        // totals shows in the later row.
        const double dailyRangeOld = medianMs(runs, [&] { keep(dailyTotals(db, range, 2).size()); });

        QElapsedTimer rebuild;
        rebuild.start();
        // The drop and the create share one transaction that is committed only when both succeed.
        // A DbError skips the commit and every timing that needs the new index.
        try {
            Transaction tx(db);
            for (const char *sql : kItemIndex)
                db.exec(QString::fromLatin1(sql));
            tx.commit();
        } catch (const DbError &e) {
            std::fprintf(stderr, "index change failed: %s\n", qPrintable(e.text()));
            ok = false;
        }
        if (ok) {
            // Flushed again, so that the index build's writes reach the disk before the second
            // round of timings.
            flushToDisk(copy);
            std::printf("  -- item index (xmID, oID, type, mdate, je) in place of (xmID); built in %.1f s\n",
                        double(rebuild.elapsed()) / 1000.0);
            // The range row is measured against the current statement's median taken before the
            // change.
            const Stats &r = stats[0];
            printRow("range: categoryStats expense, per-item sums", r.oldMs,
                     medianMs(runs, [&] { keep(perItemCategoryStats(db, range, 2, r.total).size()); }),
                     same(r.rows, perItemCategoryStats(db, range, 2, r.total)));
            // Each period's current statement is run again on the changed index; its rows are
            // checked against those read before the change.
            for (const Stats &st : stats) {
                const QByteArray label = QByteArray(st.name) + ": categoryStats, current statement";
                printRow(label.constData(), st.oldMs,
                         medianMs(runs, [&] { keep(categoryStats(db, *st.filter, 2, st.total).size()); }),
                         same(st.rows, categoryStats(db, *st.filter, 2, st.total)));
            }
            // Range daily totals after the index change, against the median taken before it.
            printRow("range: dailyTotals expense", dailyRangeOld,
                     medianMs(runs, [&] { keep(dailyTotals(db, range, 2).size()); }),
                     same(dailyRangeRows, dailyTotals(db, range, 2)));

            std::printf("\n  Plans with the proposals:\n");
            std::printf("    year daily totals: %s\n", qPrintable(proposedDailySql(year)));
            // The plans are bound with kind 2 and the filter's values, as in the timed calls.
            printPlan(db, proposedDailySql(year), expenseYear);
            std::printf("    range category stats: %s\n", qPrintable(perItemCategorySql(range)));
            printPlan(db, perItemCategorySql(range), expenseRange);
            std::printf("    year category stats: %s\n", qPrintable(proposedCategorySql(year)));
            printPlan(db, proposedCategorySql(year), expenseYear);
            std::printf("    range report lines: %s\n", qPrintable(proposedLinesSql(range)));
            printPlan(db, proposedLinesSql(range), expenseRange);
        }
        // Closed inside the block, so that the file is no longer held when it is removed below.
        db.close();
    }
    QFile::remove(copy);
    // A rollback journal left beside the copy is removed as well.
    QFile::remove(copy + QStringLiteral("-journal"));
    return ok;
}
