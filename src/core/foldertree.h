#pragma once

#include <QString>

// Removes `folder` with everything in it, but only when it lies inside `within` (after
// resolving links) and is not `within` itself; anything else is refused and nothing is
// touched. Links inside the tree are removed as links: what they point to is never entered.
// Read-only folders and files are made removable first. Entries are taken in the order the
// file system lists them and the walk stops at the first entry that cannot be removed, so a
// failure leaves the rest in place. Returns whether the folder itself was removed.
bool DeleteDirTree(const QString &folder, const QString &within);
