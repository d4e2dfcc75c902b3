#pragma once

#include "ledger/entrykind.h"

#include "core/money.h"

#include <QVector>

class Database;

// The trend charts' buckets of one kind of an account: every bucket is
// present, 0 when it has no entries. Each is one grouped statement.

// Twelve sums, month 1 at index 0.
QVector<Money> yearBuckets(Database &db, int year, int userId, EntryKind kind);

// DaysInMonth(year, month) sums, day 1 at index 0.
QVector<Money> monthBuckets(Database &db, int year, int month, int userId, EntryKind kind);
