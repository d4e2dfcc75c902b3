#pragma once

#include "storage/database.h"

#include <QStringList>
#include <QVector>

// The layout version a ledger records in PRAGMA user_version once it is up to date. A new
// upgrade step or index goes into upgradeLedger() with the next version.
inline constexpr int LedgerSchemaVersion = 2;

// What a ledger file must hold to be opened: every table and column the program uses, except
// the columns the upgrade steps add to an older layout (srzc_t.newID, srzc_t.loginid,
// set_1.loginid) and the diary table, which is created when missing.
QVector<RequiredTable> ledgerLayout();

// Lays the current layout into an empty database: every table and index, and the version.
void createLedgerSchema(Database &db);

// The ledger's user_version: 0 for a ledger made before versions were kept.
int schemaVersion(Database &db);

// Brings the ledger to the current layout once. A ledger at LedgerSchemaVersion is left
// alone; an older one gets every upgrade step and the indexes (each step checks what is
// already there), then the current version. When a step fails the version stays, so the next
// connection tries again; false then, and a failed diary table gives its reason in *error.
bool upgradeLedger(Database &db, QString *error = nullptr);

// Indexes the views need; created when missing, skipped while an old layout lacks a column.
// False when they could not be created (a read-only or busy file works without them).
bool ensureIndexes(Database &db);

// Brings a database made before items had stable identifiers up to date: adds srzc_t.newID
// and sets it to each item's ID. A failure leaves the database unchanged and gives false.
bool UpgradeItemIds(Database &db);

// Brings a database made before accounts had separate data up to date: srzc_t and set_1 get
// loginid (existing rows go to account 1) and every other account gets its twelve set_1 rows.
// A failure leaves the database unchanged and gives false.
bool UpgradeOwners(Database &db);

// Creates the diary table when the database has none (names compared without regard to case).
void EnsureDiaryTable(Database &db);

// The tables of bill imports (batches, imported rows, item rules, column mappings) are made
// when the first import needs them, so a ledger that never imports keeps its layout.
bool hasImportTables(Database &db);
// Creates them when missing, in one transaction; a failure throws DbError and changes nothing.
void EnsureImportTables(Database &db);
