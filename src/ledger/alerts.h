#pragma once

#include "core/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

class Database;

// One month's spending threshold of an account (set_1). No value and 0 both mean "no alert".
struct ThresholdRow
{
    int month = 0;
    std::optional<Money> threshold;
};

// The account's threshold rows in month order, whatever order they were stored in.
QVector<ThresholdRow> listThresholds(Database &db, int userId);

// Stores one month's threshold; no value stores NULL. The other months are left alone.
void saveThreshold(Database &db, int userId, int month, std::optional<Money> threshold);

// The outcome of comparing a month's expenses with its threshold, and what the log did.
struct OverspendCheck
{
    enum LogAction { None, Inserted, Updated, Unchanged };

    bool alert = false;
    Money threshold;
    Money total;
    Money excess;
    LogAction logAction = None;
};

// Compares the expenses of the account in the month of `month` with that month's threshold.
// Nothing is written; logAction stays None.
OverspendCheck evaluateOverspend(Database &db, int userId, const QDate &month);

// Writes the alert into the log: one row per account, year and month. A row holding the same
// excess is left as it is; a row with another excess is rewritten in place (threshold, excess,
// time); a month without a row gets a new one. Returns what was done (None when no alert).
// A time whose date the ledger cannot store is refused (DbError) before anything is written.
OverspendCheck::LogAction logOverspend(Database &db, int userId, const OverspendCheck &check,
                                       const QDateTime &now);

// Evaluates the month of `now` and logs an alert.
OverspendCheck checkOverspend(Database &db, int userId, const QDateTime &now);

// The three lines of the alert pop-up.
QString alertText(Money threshold, Money total, Money excess);

// One row of the alert log (bj).
struct AlertLogRow
{
    qint64 id = 0;
    QString rq; // 'yyyy-MM-dd HH:mm:ss'
    Money ysz;  // the threshold at the time of the alert
    Money czz;  // the excess
};

// The account's alert log rows in the order they were written.
QVector<AlertLogRow> listAlerts(Database &db, int userId);

// Deletes one log row of the account; returns the number of rows deleted (0 when the row is
// already gone or belongs to another account).
int deleteAlert(Database &db, qint64 id, int userId);
