#include "ledger/recordquery.h"

#include "storage/database.h"

namespace {

// Entries of one kind in the period. Their items' names are read once beforehand: newID is
// unique over srzc_t, so a lookup gives what a join would, at a fraction of the cost.
const char *const RecordLinesSql = "select mdate, xmID, je, bz, y, m, ID from main_t where type=?";

// In the range view the date index already yields the order (only equal dates are sorted);
// elsewhere '+' keeps the planner on the period's own index, since sorting the period's rows
// beats walking every date of the account backwards to skip the sort.
QString orderFor(const PeriodFilter &filter)
{
    return filter.mode == PeriodFilter::Mode::Range ? QStringLiteral(" order by mdate desc, ID desc")
                                                    : QStringLiteral(" order by +mdate desc, ID desc");
}

QHash<qint64, QString> itemNames(Database &db)
{
    QHash<qint64, QString> names;
    Statement items(db, QStringLiteral("select newID, Sname from srzc_t"));
    while (items.next())
        names.insert(items.int64(0), items.text(1));
    return names;
}

} // namespace

QString recordLinesSql(const PeriodFilter &filter)
{
    return QLatin1String(RecordLinesSql) + filter.sql() + orderFor(filter);
}

RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind,
                            const std::function<void()> &pause)
{
    const QHash<qint64, QString> names = itemNames(db);
    Statement s = prepareOverPeriod(db, recordLinesSql(filter), {int(kind)}, filter);
    RecordLines lines;
    while (s.next()) {
        const auto item = names.constFind(s.int64(1));
        if (item == names.constEnd())
            continue; // an entry whose item is gone has no line, as with a join
        RecordLine line;
        line.mdate = s.date(0);
        line.sname = *item;
        line.je = Money::fromCents(s.int64(2));
        line.bz = s.text(3);
        line.y = int(s.int64(4));
        line.m = int(s.int64(5));
        lines << line;
        if (pause && lines.size() % RecordLinesSlice == 0)
            pause();
    }
    return lines;
}
