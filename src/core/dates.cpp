/*
 * Calendar helpers over QDate: Gregorian month lengths, the ledger's storable date range and three
 * text forms of a date.
 */
#include "core/dates.h"

int DaysInMonth(int year, int month)
{
    switch (month) {
    case 2:
        // Century rule: February has 29 days in 2000, 28 in 1900 and 29 in 2024.
        if (year % 400 == 0)
            return 29;
        if (year % 100 == 0)
            return 28;
        return year % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

bool isStorableDate(const QDate &date)
{
    return date.isValid() && date >= QDate(1900, 1, 1) && date <= QDate(9999, 12, 31);
}

QString dateYmdPlain(const QDate &date)
{
    // arg with no width adds no zero padding, unlike the format used by dateIso.
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString dateIso(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateChinese(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}
