#pragma once

#include "storage/database.h"

// The data module: owns the ledger connection for the whole run and the backup-set
// connection while a backup or restore runs.
class TDM1 final
{
public:
    Database con_DB;
    Database con_bkDB;
};

// The one data module of the program, created first at start-up.
extern TDM1 *DM1;

// Shorthand for the ledger connection.
inline Database &ledgerDb()
{
    return DM1->con_DB;
}
