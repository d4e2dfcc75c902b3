#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

class Database;
class Statement;

// The chosen period and account as a value: it renders a WHERE fragment with '?' marks and
// the values to bind to them, so no number or date is ever pasted into SQL text.
struct PeriodFilter
{
    // The codes are those of the period mode: 6, not 4, for a range (the report templates
    // test 2, 3 and 6).
    enum class Mode { Year = 1, Month = 2, Day = 3, Range = 6 };

    Mode mode = Mode::Month;
    int year = 0;
    int month = 0;
    int day = 0;
    QDate start; // range mode
    QDate end;   // range mode
    int userId = 0;

    static PeriodFilter forYear(int year, int userId);
    static PeriodFilter forMonth(int year, int month, int userId);
    static PeriodFilter forDay(int year, int month, int day, int userId);
    static PeriodFilter forRange(const QDate &start, const QDate &end, int userId);

    // " and y=? and m=? and oid=?" and the like, over main_t's columns; it begins with " and".
    QString sql() const;
    // The values for the marks of sql(), in order.
    QVariantList params() const;

    bool operator==(const PeriodFilter &) const = default;
};

// Prepares a statement over the period: `sql` holds the filter's fragment, and its marks are
// the `leading` values followed by the filter's own.
Statement prepareOverPeriod(Database &db, const QString &sql, const QVariantList &leading,
                            const PeriodFilter &filter);

// "2007年5月份的", "2007年的所有", "2007年5月3日的", "从2007年4月1日到2007年5月1日共计30天的".
// Built from the period controls (not from the stored filter): the words follow the controls.
QString PeriodText(PeriodFilter::Mode mode, int year, int month, int day, const QDate &start,
                   const QDate &end);
