#pragma once

#include "ledger/entrykind.h"

#include "ledger/period.h"
#include "ledger/recordlines.h"

#include <functional>

class Database;

// The entries of one kind in the period, each joined to its item,
// newest first (by date, then the later recorded first): the lines of the record report and
// of its spreadsheet export. Entries whose item is gone are left out, as the join drops them.
// `pause`, when given, runs after every RecordLinesSlice lines, so that a long read (the
// range of a decade) can let the window repaint between slices.
RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind,
                            const std::function<void()> &pause = {});

inline constexpr int RecordLinesSlice = 20000;

// The statement LoadRecordLines runs: the kind is its first mark, the filter's values follow.
QString recordLinesSql(const PeriodFilter &filter);
