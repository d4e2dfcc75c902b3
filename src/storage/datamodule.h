#pragma once

#include "storage/database.h"

// The data module: owns the ledger connection for the whole run and the backup-set
// connection while a backup or restore runs. Start-up creates the one instance first and
// hands its connections to those who need them.
class TDM1 final
{
public:
    Database con_DB;
    Database con_bkDB;
};
