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

namespace {

// ------------------------------------------------------------------ proposed statements

// Daily totals. With y fixed (year, month, day views), grouping by (m, mdate) is grouping by
// mdate, but it follows the order of ix_main_ymd, so no view walks all the account's dates.
QString proposedDailySql(const PeriodFilter &f)
{
    const QString grouping = f.mode == PeriodRange ? QStringLiteral(" group by mdate order by mdate")
                                                   : QStringLiteral(" group by m, mdate order by m, mdate");
    return QStringLiteral("select mdate, sum(je) from main_t where type=?") + f.sql() + grouping;
}

QVector<DayTotal> proposedDailyTotals(Database &db, const PeriodFilter &f, int kind)
{
    QVector<DayTotal> rows;
    Statement s(db, proposedDailySql(f));
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next())
        rows.append({QDate::fromString(s.text(0), QStringLiteral("yyyy-MM-dd")), Money::fromCents(s.int64(1))});
    return rows;
}

// Category statistics: sum per item first, then join the few sums to their items, so the
// join and the grouping sorter see one narrow record per entry.
QString proposedCategorySql(const PeriodFilter &f)
{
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
    const QString order = f.mode == PeriodRange ? QStringLiteral(" order by mdate desc, ID desc")
                                                : QStringLiteral(" order by +mdate desc, ID desc");
    return QStringLiteral("select mdate, xmID, je, bz, y, m from main_t where type=?") + f.sql() + order;
}

RecordLines proposedRecordLines(Database &db, const PeriodFilter &f, int kind)
{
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

// What the layout needs of each line, read from the index alone once xmID is in it: the
// remark (the one column only the table holds) would be read per page when it is painted.
QString layoutLinesSql(const PeriodFilter &f)
{
    return QStringLiteral("select mdate, xmID, je from main_t where type=?") + f.sql()
           + QStringLiteral(" order by mdate desc, ID desc");
}

RecordLines layoutOnlyLines(Database &db, const PeriodFilter &f, int kind)
{
    QHash<qint64, QString> names;
    Statement items(db, QStringLiteral("select newID, Sname from srzc_t"));
    while (items.next())
        names.insert(items.int64(0), items.text(1));
    RecordLines lines;
    Statement s(db, layoutLinesSql(f));
    s.bind(1, kind).bindAll(f.params(), 2);
    while (s.next()) {
        const auto item = names.constFind(s.int64(1));
        if (item == names.constEnd())
            continue;
        const QDate date = QDate::fromString(s.text(0), Qt::ISODate);
        lines.append(RecordLine{date, *item, Money::fromCents(s.int64(2)), QString(), date.year(), date.month()});
    }
    return lines;
}

// ------------------------------------------------------------------ equality of results

bool same(const QVector<DayTotal> &a, const QVector<DayTotal> &b)
{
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
    while (s.next())
        std::printf("      -> %s\n", qPrintable(s.text(3)));
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 3 : 1);
}

void printRow(const char *what, double current, double proposed, bool equal)
{
    std::printf("  %-50s %10s %10s %8.1fx  %s\n", what, qPrintable(ms(current)), qPrintable(ms(proposed)),
                current / proposed, equal ? "same rows" : "ROWS DIFFER");
}

const char *const kIndexesWithItem[] = {
    "drop index if exists ix_main_ymd",
    "drop index if exists ix_main_dates",
    "create index ix_main_ymd on main_t (oID, type, y, m, mdate, d, xmID, je)",
    "create index ix_main_dates on main_t (oID, type, mdate, xmID, je)",
};

} // namespace

bool runProposals(const QString &ledgerPath, const QString &key, const ProposalPeriods &p, int runs)
{
    const QString copy = ledgerPath + QStringLiteral(".proposals");
    QFile::remove(copy);
    if (!QFile::copy(ledgerPath, copy)) {
        std::fprintf(stderr, "cannot copy the ledger to %s\n", qPrintable(copy));
        return false;
    }
    bool ok = true;
    {
        Database db;
        QString error;
        if (!db.open(copy, key, &error)) {
            std::fprintf(stderr, "cannot open the copy: %s\n", qPrintable(error));
            QFile::remove(copy);
            return false;
        }
        const PeriodFilter month = PeriodFilter::forMonth(p.year, p.month, p.account);
        const PeriodFilter year = PeriodFilter::forYear(p.year, p.account);
        const PeriodFilter range = PeriodFilter::forRange(p.rangeStart, p.rangeEnd, p.account);
        QVariantList expenseYear{2};
        expenseYear += year.params();
        QVariantList expenseRange{2};
        expenseRange += range.params();

        std::printf("\nProposals, timed on a copy of the ledger (median of %d, ms)\n", runs);
        std::printf("  %-50s %10s %10s %9s\n", "", "current", "proposed", "speed-up");

        // Statement changes alone, on today's indexes.
        for (const PeriodFilter *f : {&year, &month}) {
            const bool isYear = f == &year;
            const QVector<DayTotal> a = dailyTotals(db, *f, 2);
            const QVector<DayTotal> b = proposedDailyTotals(db, *f, 2);
            printRow(isYear ? "year: dailyTotals expense, group by m, mdate" : "month: dailyTotals expense, group by m, mdate",
                     medianMs(runs, [&] { keep(dailyTotals(db, *f, 2).size()); }),
                     medianMs(runs, [&] { keep(proposedDailyTotals(db, *f, 2).size()); }), same(a, b));
        }
        const RecordLines rangeLines = LoadRecordLines(db, range, 2);
        double rangeLinesOldMs = 0;
        for (const PeriodFilter *f : {&range, &year, &month}) {
            const char *label = f == &range ? "range: report lines (expense)"
                                : f == &year ? "year: report lines (expense)"
                                             : "month: report lines (expense)";
            const RecordLines a = LoadRecordLines(db, *f, 2);
            const RecordLines b = proposedRecordLines(db, *f, 2);
            const double current = medianMs(runs, [&] { keep(LoadRecordLines(db, *f, 2).size()); });
            if (f == &range)
                rangeLinesOldMs = current;
            printRow(label, current, medianMs(runs, [&] { keep(proposedRecordLines(db, *f, 2).size()); }), same(a, b));
        }
        // Figures of today's indexes, to compare the views the index change must not slow down.
        const QVector<DayTotal> dailyRangeRows = dailyTotals(db, range, 2);
        const QVector<DayTotal> dailyMonthRows = dailyTotals(db, month, 2);
        const double dailyRangeOld = medianMs(runs, [&] { keep(dailyTotals(db, range, 2).size()); });
        const double dailyMonthOld = medianMs(runs, [&] { keep(dailyTotals(db, month, 2).size()); });

        // Category statistics: the statement change alone, then with xmID in both indexes.
        struct Stats
        {
            const PeriodFilter *filter;
            const char *name;
            Money total;
            QVector<CategoryRow> rows;
            double oldMs = 0;
        };
        Stats stats[] = {{&range, "range", {}, {}}, {&year, "year", {}, {}}, {&month, "month", {}, {}}};
        for (Stats &st : stats) {
            st.total = categoryTotals(db, *st.filter).expense;
            st.rows = categoryStats(db, *st.filter, 2, st.total);
            st.oldMs = medianMs(runs, [&] { keep(categoryStats(db, *st.filter, 2, st.total).size()); });
            const QByteArray label = QByteArray(st.name) + ": categoryStats expense, sums first";
            printRow(label.constData(), st.oldMs,
                     medianMs(runs, [&] { keep(proposedCategoryStats(db, *st.filter, 2, st.total).size()); }),
                     same(st.rows, proposedCategoryStats(db, *st.filter, 2, st.total)));
        }

        QElapsedTimer rebuild;
        rebuild.start();
        try {
            Transaction tx(db);
            for (const char *sql : kIndexesWithItem)
                db.exec(QString::fromLatin1(sql));
            tx.commit();
        } catch (const DbError &e) {
            std::fprintf(stderr, "index change failed: %s\n", qPrintable(e.text()));
            ok = false;
        }
        if (ok) {
            std::printf("  (rebuilding both indexes with xmID took %.1f s on this ledger)\n",
                        double(rebuild.elapsed()) / 1000.0);
            for (const Stats &st : stats) {
                const QByteArray label = QByteArray(st.name) + ": categoryStats, xmID in index";
                printRow(label.constData(), st.oldMs,
                         medianMs(runs, [&] { keep(categoryStats(db, *st.filter, 2, st.total).size()); }),
                         same(st.rows, categoryStats(db, *st.filter, 2, st.total)));
                const QByteArray both = QByteArray(st.name) + ": categoryStats, xmID in index + sums first";
                printRow(both.constData(), st.oldMs,
                         medianMs(runs, [&] { keep(proposedCategoryStats(db, *st.filter, 2, st.total).size()); }),
                         same(st.rows, proposedCategoryStats(db, *st.filter, 2, st.total)));
            }
            {
                const RecordLines full = proposedRecordLines(db, range, 2);
                const RecordLines bare = layoutOnlyLines(db, range, 2);
                const double fullMs = medianMs(runs, [&] { keep(proposedRecordLines(db, range, 2).size()); });
                printRow("range: report lines, proposed, xmID in index", rangeLinesOldMs, fullMs, same(rangeLines, full));
                printRow("range: lines for layout only (no remark)", rangeLinesOldMs,
                         medianMs(runs, [&] { keep(layoutOnlyLines(db, range, 2).size()); }),
                         full.size() == bare.size());
            }
            // The views that the index change must not slow down.
            printRow("range: dailyTotals expense, xmID in index", dailyRangeOld,
                     medianMs(runs, [&] { keep(dailyTotals(db, range, 2).size()); }),
                     same(dailyRangeRows, dailyTotals(db, range, 2)));
            printRow("month: dailyTotals expense, xmID in index", dailyMonthOld,
                     medianMs(runs, [&] { keep(dailyTotals(db, month, 2).size()); }),
                     same(dailyMonthRows, dailyTotals(db, month, 2)));
            std::printf("\n  Plans with the proposals:\n");
            std::printf("    year daily totals: %s\n", qPrintable(proposedDailySql(year)));
            printPlan(db, proposedDailySql(year), expenseYear);
            std::printf("    range category stats: %s\n", qPrintable(proposedCategorySql(range)));
            printPlan(db, proposedCategorySql(range), expenseRange);
            std::printf("    range report lines: %s\n", qPrintable(proposedLinesSql(range)));
            printPlan(db, proposedLinesSql(range), expenseRange);
            std::printf("    range lines for layout: %s\n", qPrintable(layoutLinesSql(range)));
            printPlan(db, layoutLinesSql(range), expenseRange);
        }
        db.close();
    }
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    return ok;
}
