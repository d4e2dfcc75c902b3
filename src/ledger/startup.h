#pragma once

#include <QString>

// <data root>/db/data_1
QString ledgerFilePath();

// A data root without a "db" folder has never held a Tallivo ledger.
bool isFirstRun();

// Lays down db/ with a fresh ledger (administrator, template items, thresholds).
bool createFirstRunLedger(QString *error);

// Opens con_DB on ConnectionString with the database password; true on success.
// The ledger must have its tables; a failed open leaves the file untouched.
bool ConnectDatabase();
