#pragma once

#include "core/money.h"
#include "ledger/entrykind.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

class Database;

// One row of main_t.
struct Entry
{
    qint64 id = 0;
    EntryKind kind = EntryKind::Income;
    int xmId = 0; // the item's newID
    QString xmname;
    Money je;
    QDate date;
    QString bz;
    int userId = 0;
};

// The amount the entry form accepts: a plain decimal of at most two decimals, above zero.
// Anything else (empty, letters, exponents, commas, zero, negative) is refused.
std::optional<Money> entryFormAmount(const QString &text);

// Appends one entry; y, m and d are written from the date. Returns its ID.
// Every function here that takes a date refuses (DbError) an invalid one or one outside
// 1900-01-01 … 9999-12-31 before it touches the ledger: such a date could not be read back.
qint64 addEntry(Database &db, const Entry &entry);

// The entries of one day and kind of an account, in the order they were recorded.
QVector<Entry> dayEntries(Database &db, const QDate &date, EntryKind kind, int userId);

// Copies the current name of each entry's item (an item of the account and kind) into its
// xmname, so the day editor shows and keeps names that follow renames. Entries whose item is
// not found keep their xmname. Returns how many entries were written.
int refreshDayItemNames(Database &db, const QDate &date, EntryKind kind, int userId);

// In-place edits of the day editor: each writes one column of one entry at once.
void setEntryItem(Database &db, qint64 entryId, int xmId, const QString &xmname);
void setEntryAmount(Database &db, qint64 entryId, Money amount);
void setEntryRemark(Database &db, qint64 entryId, const QString &remark);

void deleteEntry(Database &db, qint64 entryId);
// Deletes every entry of the day, kind and account; returns how many went.
int deleteDayEntries(Database &db, const QDate &date, EntryKind kind, int userId);
// Deletes all entries of an account (its items, thresholds, alerts and diary stay).
int clearEntries(Database &db, int userId);
