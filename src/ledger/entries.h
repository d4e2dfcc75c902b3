#pragma once

#include "core/money.h"

#include <QDate>
#include <QString>
#include <QVector>

class Database;

// One row of main_t.
struct Entry
{
    qint64 id = 0;
    int kind = 0; // 1 income, 2 expense
    int xmId = 0; // the item's newID
    QString xmname;
    Money je;
    QDate date;
    QString bz;
    int userId = 0;
};

// Appends one entry; y, m and d are written from the date. Returns its ID.
qint64 addEntry(Database &db, const Entry &entry);

// The entries of one day and kind of an account, in the order they were recorded.
QVector<Entry> dayEntries(Database &db, const QDate &date, int kind, int userId);

// In-place edits of the day editor: each writes one column of one entry at once.
void setEntryItem(Database &db, qint64 entryId, int xmId, const QString &xmname);
void setEntryName(Database &db, qint64 entryId, const QString &xmname);
void setEntryAmount(Database &db, qint64 entryId, Money amount);
void setEntryRemark(Database &db, qint64 entryId, const QString &remark);

void deleteEntry(Database &db, qint64 entryId);
// Deletes every entry of the day, kind and account; returns how many went.
int deleteDayEntries(Database &db, const QDate &date, int kind, int userId);
// Deletes all entries of an account (its items, thresholds, alerts and diary stay).
int clearEntries(Database &db, int userId);
