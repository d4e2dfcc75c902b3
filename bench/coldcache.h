#pragma once

#include <QString>

// Cold runs: the ledger file's pages are put out of the operating system's page cache before a
// fresh connection reads them, so that they come from the disk again.

// How many of the file's pages are in the page cache, as a share of all (0 to 1); -1 when it
// cannot be told.
double residentShare(const QString &path);

// Whether this process may drop the whole page cache (write to /proc/sys/vm/drop_caches).
bool globalDropPermitted();

// Drops the file's pages from the page cache (written back first). With `global`, drops the
// whole page cache instead, which needs the permission above. False when it failed.
bool dropFromCache(const QString &path, bool global);

// "fadvise" or "drop_caches": how dropFromCache drops.
QString dropMethod(bool global);
