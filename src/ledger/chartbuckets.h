#pragma once

#include "core/money.h"

#include <QVector>

class Database;

// The trend charts' buckets of one kind (1 income, 2 expense) of an account: every bucket is
// present, 0 when it has no entries. Each is one grouped statement.

// Twelve sums, month 1 at index 0.
QVector<Money> yearBuckets(Database &db, int year, int userId, int kind);

// DaysInMonth(year, month) sums, day 1 at index 0.
QVector<Money> monthBuckets(Database &db, int year, int month, int userId, int kind);
