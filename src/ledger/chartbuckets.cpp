#include "ledger/chartbuckets.h"

#include "core/dates.h"
#include "storage/database.h"

namespace {

// Runs a statement yielding (bucket number, sum) and places each sum at number - 1;
// numbers outside 1..count (a hand-edited row) are ignored.
QVector<Money> collect(Statement &s, int count)
{
    QVector<Money> buckets(count);
    while (s.next()) {
        const qint64 number = s.int64(0);
        if (number >= 1 && number <= count)
            buckets[int(number - 1)] = Money::fromCents(s.int64(1));
    }
    return buckets;
}

} // namespace

QVector<Money> yearBuckets(Database &db, int year, int userId, EntryKind kind)
{
    Statement s(db,
                QStringLiteral("select m, sum(je) from main_t where oID=? and type=? and y=? group by m"));
    s.bind(1, userId).bind(2, int(kind)).bind(3, year);
    return collect(s, 12);
}

QVector<Money> monthBuckets(Database &db, int year, int month, int userId, EntryKind kind)
{
    Statement s(db, QStringLiteral(
                        "select d, sum(je) from main_t where oID=? and type=? and y=? and m=? group by d"));
    s.bind(1, userId).bind(2, int(kind)).bind(3, year).bind(4, month);
    return collect(s, DaysInMonth(year, month));
}
