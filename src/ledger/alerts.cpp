/*
 * Keeps each account's monthly spending thresholds (set_1), compares a month's expense total
 * (main_t rows of type 2) with that month's threshold, and records alerts in the bj log, one row
 * per account, year and month. Amounts go in and out of the tables as integer cents through Money.
 * checkOverspend runs evaluateOverspend and then logOverspend inside one transaction, so the total
 * that is read and the log row that is written come from the same state of the ledger.
 */
#include "ledger/alerts.h"

#include "storage/database.h"

namespace {

// Sorting by month, then rowid, returns the rows in month order whatever order they were inserted
// in; two rows for one month keep their insertion order.
const QString kSelectThresholds =
    QStringLiteral("select yf, bjz from set_1 where loginid=? order by yf, rowid");
const QString kUpdateThreshold = QStringLiteral("update set_1 set bjz=? where yf=? and loginid=?");
const QString kMonthExpenses =
    QStringLiteral("select sum(je) from main_t where type=2 and m=? and y=? and oID=?");
// If a month has more than one row, the first one stored decides.
const QString kMonthThreshold =
    QStringLiteral("select bjz from set_1 where yf=? and loginid=? order by rowid limit 1");
const QString kMonthLogRow =
    QStringLiteral("select id, czz from bj where nf=? and yf=? and oid=? order by id limit 1");
const QString kUpdateLogRow =
    QStringLiteral("update bj set nf=?, yf=?, ysz=?, czz=?, rq=?, oid=? where id=?");
const QString kInsertLogRow =
    QStringLiteral("insert into bj (nf, yf, ysz, czz, rq, oid) values (?, ?, ?, ?, ?, ?)");
const QString kSelectLog = QStringLiteral("select id, rq, ysz, czz from bj where oid=? order by id");
const QString kDeleteLogRow = QStringLiteral("delete from bj where id=? and oid=?");

// An empty threshold binds NULL, which listThresholds reads back as no value and moneyAt reads as
// 0.
QVariant centsOrNull(const std::optional<Money> &value)
{
    return value ? QVariant(value->cents()) : QVariant();
}

// A missing row and a NULL value both read as 0.
Money moneyAt(Statement &s, int column)
{
    return Money::fromCents(s.isNull(column) ? 0 : s.int64(column));
}

struct LogRow
{
    qint64 id = 0;
    std::optional<Money> excess;
};

// The first log row of the account's month, if any.
std::optional<LogRow> monthLogRow(Database &db, int userId, int year, int month)
{
    Statement s(db, kMonthLogRow);
    s.bind(1, year).bind(2, month).bind(3, userId);
    if (!s.next())
        return std::nullopt;
    // A NULL excess leaves the field empty, so it never equals a real excess and the row gets
    // rewritten.
    LogRow row{s.int64(0), std::nullopt};
    if (!s.isNull(1))
        row.excess = Money::fromCents(s.int64(1));
    return row;
}

} // namespace

QVector<ThresholdRow> listThresholds(Database &db, int userId)
{
    QVector<ThresholdRow> rows;
    Statement s(db, kSelectThresholds);
    s.bind(1, userId);
    while (s.next()) {
        ThresholdRow row;
        row.month = int(s.int64(0));
        if (!s.isNull(1))
            row.threshold = Money::fromCents(s.int64(1));
        rows << row;
    }
    return rows;
}

void saveThreshold(Database &db, int userId, int month, std::optional<Money> threshold)
{
    Transaction tx(db);
    // Sets every row of that month for the account; a month with no row stays without one, because
    // nothing is inserted.
    db.execute(kUpdateThreshold, {centsOrNull(threshold), month, userId});
    tx.commit();
}

OverspendCheck evaluateOverspend(Database &db, int userId, const QDate &month)
{
    OverspendCheck check;
    Statement total(db, kMonthExpenses);
    total.bind(1, month.month()).bind(2, month.year()).bind(3, userId);
    if (total.next())
        check.total = moneyAt(total, 0);

    Statement threshold(db, kMonthThreshold);
    threshold.bind(1, month.month()).bind(2, userId);
    if (threshold.next())
        check.threshold = moneyAt(threshold, 0);

    // A threshold of 0 (or none) switches the alert off; reaching it exactly is no overspend.
    if (check.threshold > Money() && check.total > check.threshold) {
        check.alert = true;
        check.excess = check.total - check.threshold;
    }
    return check;
}

OverspendCheck::LogAction logOverspend(Database &db, int userId, const OverspendCheck &check,
                                       const QDateTime &now)
{
    if (!check.alert)
        return OverspendCheck::None;
    // The date is checked before the transaction starts, so an unstorable time writes nothing.
    requireStorableDate(now.date());
    const int year = now.date().year();
    const int month = now.date().month();
    const QString written = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    Transaction tx(db);
    const std::optional<LogRow> row = monthLogRow(db, userId, year, month);
    OverspendCheck::LogAction action = OverspendCheck::Inserted;
    if (row) {
        // The month's row already tells of this very excess: the log stays as it is.
        if (row->excess == check.excess)
            return OverspendCheck::Unchanged;
        db.execute(kUpdateLogRow,
                   {year, month, check.threshold.cents(), check.excess.cents(), written, userId, row->id});
        action = OverspendCheck::Updated;
    } else {
        db.execute(kInsertLogRow,
                   {year, month, check.threshold.cents(), check.excess.cents(), written, userId});
    }
    tx.commit();
    return action;
}

OverspendCheck checkOverspend(Database &db, int userId, const QDateTime &now)
{
    requireStorableDate(now.date());
    Transaction tx(db);
    OverspendCheck check = evaluateOverspend(db, userId, now.date());
    check.logAction = logOverspend(db, userId, check, now);
    tx.commit();
    return check;
}

QString alertText(Money threshold, Money total, Money excess)
{
    return QStringLiteral("本月计划支出:") + threshold.toYuan() + QLatin1Char('\n') +
           QStringLiteral("实际已支出:") + total.toYuan() + QLatin1Char('\n') + QStringLiteral("已超支:") +
           excess.toYuan();
}

QVector<AlertLogRow> listAlerts(Database &db, int userId)
{
    QVector<AlertLogRow> rows;
    Statement s(db, kSelectLog);
    s.bind(1, userId);
    while (s.next())
        rows << AlertLogRow{s.int64(0), s.text(1), moneyAt(s, 2), moneyAt(s, 3)};
    return rows;
}

int deleteAlert(Database &db, qint64 id, int userId)
{
    Transaction tx(db);
    // The oid condition means a row of another account is left alone and 0 is returned.
    const int deleted = db.execute(kDeleteLogRow, {id, userId});
    tx.commit();
    return deleted;
}
