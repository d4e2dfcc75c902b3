#include "ledger/recordquery.h"

#include "storage/database.h"

namespace {

// The period's columns (y, m, d, mdate, oid) exist only in main_t, so the filter's bare names
// are unambiguous next to srzc_t.
const char *const RecordLinesSql =
    "select main_t.mdate, srzc_t.Sname, main_t.je, main_t.bz, main_t.y, main_t.m"
    " from main_t, srzc_t where srzc_t.newID=main_t.xmID and main_t.type=?";
// '+' keeps the planner on the period's own index: sorting the period's rows beats walking
// every date of the account backwards to skip the sort (which it would do for a year).
const char *const RecordLinesOrder = " order by +main_t.mdate desc, main_t.ID desc";

} // namespace

QString recordLinesSql(const PeriodFilter &filter)
{
    return QLatin1String(RecordLinesSql) + filter.sql() + QLatin1String(RecordLinesOrder);
}

RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, int kind)
{
    Statement s(db, recordLinesSql(filter));
    s.bind(1, kind).bindAll(filter.params(), 2);
    RecordLines lines;
    while (s.next()) {
        RecordLine line;
        line.mdate = QDate::fromString(s.text(0), QStringLiteral("yyyy-MM-dd"));
        line.sname = s.text(1);
        line.je = Money::fromCents(s.int64(2));
        line.bz = s.text(3);
        line.y = int(s.int64(4));
        line.m = int(s.int64(5));
        lines << line;
    }
    return lines;
}
