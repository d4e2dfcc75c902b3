/*
 * Builds PeriodFilter values for a year, month, day or date range. Each one turns into a WHERE
 * fragment with '?' marks plus the values for those marks, and prepareOverPeriod binds those
 * values after a query's own leading values. sql() and params() switch on the same modes, so their
 * counts must stay matched: Year two, Month three, Day four, Range three. PeriodText builds the
 * Chinese caption for the period.
 */
#include "ledger/period.h"

#include "core/dates.h"
#include "storage/database.h"

PeriodFilter PeriodFilter::forYear(int year, int userId)
{
    PeriodFilter f;
    f.mode = PeriodFilter::Mode::Year;
    f.year = year;
    f.userId = userId;
    return f;
}

PeriodFilter PeriodFilter::forMonth(int year, int month, int userId)
{
    // Each narrower factory builds on the wider one, so forDay gets year and userId through
    // forMonth and forYear.
    PeriodFilter f = forYear(year, userId);
    f.mode = PeriodFilter::Mode::Month;
    f.month = month;
    return f;
}

PeriodFilter PeriodFilter::forDay(int year, int month, int day, int userId)
{
    PeriodFilter f = forMonth(year, month, userId);
    f.mode = PeriodFilter::Mode::Day;
    f.day = day;
    return f;
}

PeriodFilter PeriodFilter::forRange(const QDate &start, const QDate &end, int userId)
{
    PeriodFilter f;
    f.mode = PeriodFilter::Mode::Range;
    f.start = start;
    f.end = end;
    f.userId = userId;
    return f;
}

QString PeriodFilter::sql() const
{
    switch (mode) {
    case PeriodFilter::Mode::Year:
        return QStringLiteral(" and y=? and oid=?");
    case PeriodFilter::Mode::Day:
        return QStringLiteral(" and y=? and m=? and d=? and oid=?");
    case PeriodFilter::Mode::Range:
        // Both ends are included; a start after the end selects nothing.
        return QStringLiteral(" and mdate between ? and ? and oid=?");
    // The default case covers Month and any other mode value.
    default:
        return QStringLiteral(" and y=? and m=? and oid=?");
    }
}

QVariantList PeriodFilter::params() const
{
    switch (mode) {
    case PeriodFilter::Mode::Year:
        return {year, userId};
    case PeriodFilter::Mode::Day:
        return {year, month, day, userId};
    case PeriodFilter::Mode::Range:
        return {dateIso(start), dateIso(end), userId};
    default:
        return {year, month, userId};
    }
}

Statement prepareOverPeriod(Database &db, const QString &sql, const QVariantList &leading,
                            const PeriodFilter &filter)
{
    Statement s(db, sql);
    // The filter's values start at mark leading.size() + 1. For example, with two leading values a
    // Month filter binds year, month and userId to marks 3, 4 and 5.
    s.bindAll(leading).bindAll(filter.params(), int(leading.size()) + 1);
    return s;
}

QString PeriodText(PeriodFilter::Mode mode, int year, int month, int day, const QDate &start,
                   const QDate &end)
{
    switch (mode) {
    case PeriodFilter::Mode::Year:
        return QStringLiteral("%1年的所有").arg(year);
    case PeriodFilter::Mode::Day:
        return QStringLiteral("%1年%2月%3日的").arg(year).arg(month).arg(day);
    case PeriodFilter::Mode::Range: {
        // qAbs gives the span whichever end comes first. For example, 2007-04-01 to 2007-05-01
        // gives 30, not the 31 days the range includes.
        const qint64 days = qAbs(start.daysTo(end));
        return QStringLiteral("从%1到%2共计%3天的").arg(dateChinese(start), dateChinese(end)).arg(days);
    }
    default:
        return QStringLiteral("%1年%2月份的").arg(year).arg(month);
    }
}
