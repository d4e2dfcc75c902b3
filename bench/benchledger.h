#pragma once

#include "ledger/entries.h"

#include <QString>

#include <optional>

class Database;

// The shape of a generated benchmark ledger. Two ledgers of equal parameters hold equal
// data (the generator is seeded), so a file made once is reused by later runs.
struct BenchLedgerSpec
{
    qint64 entries = 1000000;
    int accounts = 5;
    int firstYear = 2006;
    int lastYear = 2025;
    quint64 seed = 20060101;

    // The file name inside the bench folder; it names every parameter and the generator's
    // version, so a changed generator never reuses an old file.
    QString fileName() const;
};

// The key of the generated ledger (not a secret: the file only holds made-up entries).
QString benchLedgerKey();

// The entry the benchmark saves and removes again: an expense of the account's first item on
// 31 December 2025; none when the account has no expense item.
std::optional<Entry> benchEntry(Database &db, int account);

// Writes the ledger to `path` (via a temporary name, renamed at the end so that an
// interrupted run leaves no half-made file under the final name). Progress goes to stdout.
// Returns false and sets *error on failure.
bool generateBenchLedger(const BenchLedgerSpec &params, const QString &path, QString *error);
