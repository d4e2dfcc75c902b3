#pragma once

#include <QString>

// The bill import benchmark: a 100,000-row payment bill (preamble, header, quoted cells,
// neutral and refunded rows among them) written to `folder`, read and previewed against the
// ledger at `ledgerPath`, then imported into a copy of that ledger and undone again.
// Prints the figures beside their targets. False when a step failed.
bool runImportBench(const QString &ledgerPath, const QString &key, const QString &folder, int account,
                    int runs);
