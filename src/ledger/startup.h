#pragma once

#include <QString>

class Database;

// <data root>/db/data_1
QString ledgerFilePath();

// A data root without a "db" folder has never held a Tallivo ledger.
bool isFirstRun();

// Lays down db/ with a fresh ledger (administrator, template items, thresholds).
bool createFirstRunLedger(QString *error);

// Opens `db` on the ledger file at `path` with the database password, then brings an older
// layout up to date once (upgradeLedger: item identifiers, owners, the diary table, indexes).
// False when the file cannot be opened as a ledger; it is then left untouched and `db` closed.
// A failed upgrade does not fail the connection: its text goes to *upgradeError.
bool ConnectDatabase(Database &db, const QString &path, QString *upgradeError = nullptr);
