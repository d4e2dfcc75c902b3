#pragma once

#include <QStringList>

class Database;

// The tables a ledger file must hold to be opened (the diary table is created when missing).
QStringList ledgerTables();

// Lays the current layout into an empty database: every table and index.
void createLedgerSchema(Database &db);

// Indexes the views need; created when missing, skipped while an old layout lacks a column.
void ensureIndexes(Database &db);

// Brings a database made before items had stable identifiers up to date: adds srzc_t.newID
// and sets it to each item's ID. Failures are swallowed; the database is then unchanged.
void UpgradeItemIds(Database &db);

// Brings a database made before accounts had separate data up to date: srzc_t and set_1 get
// loginid (existing rows go to account 1) and every other account gets its twelve set_1 rows.
// Failures are swallowed; the database is then unchanged.
void UpgradeOwners(Database &db);

// Creates the diary table when the database has none (names compared without regard to case).
void EnsureDiaryTable(Database &db);
