#pragma once

#include <QString>

// Times a backup of one account and a restore of that set on the generated ledger, next to a
// bare sqlcipher_export of the whole file, prints the figures with their targets and the peak
// memory of the process. Runs in a process of its own (see main), so the peak is its own.
// Returns false when a step failed.
bool benchBackupRestore(const QString &ledgerPath, const QString &key, const QString &workFolder, int account,
                        int runs);
