#include "ledger/recordquery.h"

#include "core/dates.h"
#include "storage/database.h"

#include <algorithm>

namespace {

// Entries of one kind in the period. Their items' names are read once beforehand: newID is
// unique over srzc_t, so a lookup gives what a join would, at a fraction of the cost.
const char *const RecordLinesSql = "select mdate, xmID, je, bz, y, m, ID from main_t where type=?";

// Only entries whose item exists are lines of the report.
const char *const ItemExists = " and xmID in (select newID from srzc_t)";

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

// A page that begins on `date`: in a range the date is the range's new end, so that the date
// index is entered right there; other periods keep their own index and end their rows there.
PeriodFilter pageFilter(const PeriodFilter &filter, const QDate &date)
{
    PeriodFilter f = filter;
    if (f.mode == PeriodFilter::Mode::Range)
        f.end = date;
    return f;
}

// '+' keeps the bound off the date index, which would walk every earlier date of the account.
QString pageCondition(const PeriodFilter &filter)
{
    return filter.mode == PeriodFilter::Mode::Range ? filter.sql()
                                                    : filter.sql() + QStringLiteral(" and +mdate<=?");
}

} // namespace

QString kindDaysSql(const PeriodFilter &filter)
{
    // Grouped in the order of the index the period uses, so that the grouping sorts nothing.
    const QString grouping = filter.mode == PeriodFilter::Mode::Range
                                 ? QStringLiteral(" group by mdate, y, m")
                                 : QStringLiteral(" group by y, m, mdate");
    return QStringLiteral("select mdate, y, m, count(*), sum(je) from main_t where type=?") + filter.sql() +
           grouping;
}

QString recordOutlineSql(const PeriodFilter &filter)
{
    QString sql = kindDaysSql(filter);
    return sql.insert(sql.indexOf(QLatin1String(" group by")), QLatin1String(ItemExists));
}

namespace {

QVector<RecordDay> readDays(Database &db, const QString &sql, const PeriodFilter &filter, EntryKind kind)
{
    QVector<RecordDay> days;
    Statement s = prepareOverPeriod(db, sql, {int(kind)}, filter);
    while (s.next())
        days.append(RecordDay{s.date(0), int(s.int64(1)), int(s.int64(2)), s.int64(3), s.int64(4)});
    // Newest first, as the lines come.
    std::sort(days.begin(), days.end(), [](const RecordDay &a, const RecordDay &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.y != b.y ? a.y > b.y : a.m > b.m;
    });
    return days;
}

} // namespace

QVector<RecordDay> LoadKindDays(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    return readDays(db, kindDaysSql(filter), filter, kind);
}

qint64 countItemLines(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    // A range counts each item's entries on the item index, as the statistics do; a year, month
    // or day looks the items of its fewer entries up.
    const QString sql = filter.mode == PeriodFilter::Mode::Range
                            ? QStringLiteral("select count(*) from srzc_t cross join main_t"
                                             " where main_t.xmID=srzc_t.newID and main_t.type=?") +
                                  filter.sql()
                            : QStringLiteral("select count(*) from main_t where type=?") + filter.sql() +
                                  QLatin1String(ItemExists);
    Statement s = prepareOverPeriod(db, sql, {int(kind)}, filter);
    return s.next() ? s.int64(0) : 0;
}

RecordOutline LoadRecordOutline(Database &db, const PeriodFilter &filter, EntryKind kind,
                                const QVector<RecordDay> &kindDays, qint64 itemLines)
{
    RecordOutline outline;
    qint64 entries = 0;
    for (const RecordDay &day : kindDays)
        entries += day.lines;
    if (entries == itemLines) {
        outline.days = kindDays;
        return outline;
    }
    // Some entry's item is gone (a hand-made ledger): the sums without such entries.
    outline.days = readDays(db, recordOutlineSql(filter), filter, kind);
    outline.allItemsExist = false;
    return outline;
}

RecordOutline LoadRecordOutline(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    const QVector<RecordDay> days = LoadKindDays(db, filter, kind);
    return LoadRecordOutline(db, filter, kind, days, countItemLines(db, filter, kind));
}

QString recordPageSql(const PeriodFilter &filter, bool checkItems)
{
    return QStringLiteral("select main_t.mdate, (select Sname from srzc_t where newID=main_t.xmID),"
                          " main_t.je, main_t.bz, main_t.y, main_t.m from main_t where main_t.ID in"
                          " (select ID from main_t where type=?") +
           pageCondition(filter) + (checkItems ? QLatin1String(ItemExists) : QLatin1String()) +
           orderFor(filter) + QStringLiteral(" limit ? offset ?) order by main_t.mdate desc, main_t.ID desc");
}

LedgerRecordLines::LedgerRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind,
                                     const RecordOutline &outline)
    : m_db(db), m_filter(filter), m_kind(kind), m_allItemsExist(outline.allItemsExist),
      m_firstLines(outline.firstLines)
{
    qint64 position = 0;
    for (const RecordDay &day : outline.days) {
        if (m_dates.isEmpty() || m_dates.last() != day.date) {
            m_dates.append(day.date);
            m_starts.append(position);
        }
        position += day.lines;
    }
}

bool LedgerRecordLines::read(qint64 first, int count, RecordLines *lines) const
{
    lines->clear();
    if (first < 0 || count < 0)
        return false;
    if (count == 0 || m_starts.isEmpty())
        return true;
    if (first + count <= m_firstLines.size()) {
        *lines = m_firstLines.mid(first, count);
        return true;
    }
    // The date whose lines hold the position, and how many of its lines come before it.
    const auto at = std::upper_bound(m_starts.cbegin(), m_starts.cend(), first) - 1;
    const QDate date = m_dates[at - m_starts.cbegin()];
    const qint64 skip = first - *at;
    const PeriodFilter filter = pageFilter(m_filter, date);
    try {
        Statement s = prepareOverPeriod(m_db, recordPageSql(filter, !m_allItemsExist), {int(m_kind)}, filter);
        int mark = 2 + int(filter.params().size());
        if (filter.mode != PeriodFilter::Mode::Range)
            s.bind(mark++, dateIso(date));
        s.bind(mark, count).bind(mark + 1, skip);
        while (s.next()) {
            RecordLine line;
            line.mdate = s.date(0);
            line.sname = s.text(1);
            line.je = Money::fromCents(s.int64(2));
            line.bz = s.text(3);
            line.y = int(s.int64(4));
            line.m = int(s.int64(5));
            lines->append(line);
        }
    } catch (const DbError &) {
        lines->clear();
        return false;
    }
    return true;
}

QString recordLinesSql(const PeriodFilter &filter)
{
    return QLatin1String(RecordLinesSql) + filter.sql() + orderFor(filter);
}

RecordLineCursor::RecordLineCursor(Database &db, const PeriodFilter &filter, EntryKind kind)
    : m_names(itemNames(db)), m_statement(std::make_unique<Statement>(
                                  prepareOverPeriod(db, recordLinesSql(filter), {int(kind)}, filter)))
{
}

RecordLineCursor::~RecordLineCursor() = default;

bool RecordLineCursor::next(RecordLine *line)
{
    while (m_statement->next()) {
        const auto item = m_names.constFind(m_statement->int64(1));
        if (item == m_names.constEnd())
            continue; // an entry whose item is gone has no line, as with a join
        line->mdate = m_statement->date(0);
        line->sname = *item;
        line->je = Money::fromCents(m_statement->int64(2));
        line->bz = m_statement->text(3);
        line->y = int(m_statement->int64(4));
        line->m = int(m_statement->int64(5));
        return true;
    }
    return false;
}

RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind)
{
    RecordLines lines;
    RecordLineCursor cursor(db, filter, kind);
    RecordLine line;
    while (cursor.next(&line))
        lines.append(line);
    return lines;
}
