#pragma once

#include "ledger/period.h"
#include "ledger/recordlines.h"

class Database;

// The entries of one kind (1 income, 2 expense) in the period, each joined to its item,
// newest first (by date, then the later recorded first): the lines of the record report and
// of its spreadsheet export. Entries whose item is gone are left out, as the join drops them.
RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, int kind);

// The statement LoadRecordLines runs: the kind is its first mark, the filter's values follow.
QString recordLinesSql(const PeriodFilter &filter);
