#pragma once

#include "ledger/entrykind.h"
#include "ledger/period.h"
#include "ledger/recordlines.h"

#include <QHash>

#include <memory>

class Database;
class Statement;

// The record report's entries: those of one kind in the period, each
// joined to its item, newest first (by date, then the later recorded first). Entries whose item
// is gone are left out, as the join drops them.

// The period's entries of one kind per date (with the date's year and month): how many and
// their sum, newest first, in one statement over the period's covering index. The daily totals,
// the kind's total and the record report's shape all come from it.
QVector<RecordDay> LoadKindDays(Database &db, const PeriodFilter &filter, EntryKind kind);
// Its statement: the kind is mark 1, the filter's values follow.
QString kindDaysSql(const PeriodFilter &filter);

// How many of the period's entries of the kind have their item (as the per-item statistics
// count them).
qint64 countItemLines(Database &db, const PeriodFilter &filter, EntryKind kind);

// The report's shape, without reading a line: the kind's days (LoadKindDays) when all of their
// entries have their item, that is when `itemLines` equals their count; otherwise the sums are
// read again, leaving the entries without item out.
RecordOutline LoadRecordOutline(Database &db, const PeriodFilter &filter, EntryKind kind,
                                const QVector<RecordDay> &kindDays, qint64 itemLines);
// The same, reading all it needs.
RecordOutline LoadRecordOutline(Database &db, const PeriodFilter &filter, EntryKind kind);
// The statement of the sums without the entries whose item is gone: marks as kindDaysSql.
QString recordOutlineSql(const PeriodFilter &filter);

// The lines of a report read from the ledger a page at a time, when they are shown. A position
// is found in the outline: the date it falls on and its place among that date's lines. The
// page's lines are then sought from that date on (keyset by date and ID, skipping only lines of
// that one date), first as entry identifiers on the covering index, then the few rows whole.
// Lines added or removed after the outline was read shift what a position shows, never more.
// The outline's first lines, when it holds them, are served without reading.
class LedgerRecordLines final : public RecordLineSource
{
public:
    LedgerRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind, const RecordOutline &outline);
    bool read(qint64 first, int count, RecordLines *lines) const override;

private:
    Database &m_db;
    PeriodFilter m_filter;
    EntryKind m_kind;
    bool m_allItemsExist;
    RecordLines m_firstLines;
    QVector<QDate> m_dates;   // the distinct dates of the outline, newest first
    QVector<qint64> m_starts; // the position of each date's first line
};

// The statement LedgerRecordLines runs for a page that begins on a date: the kind is mark 1,
// the filter's values (with the page's date) follow, then the number of lines and of lines of
// that date to skip. `checkItems` leaves out entries whose item is gone.
QString recordPageSql(const PeriodFilter &filter, bool checkItems);

// Steps once through the report's lines, from the newest to the oldest, without keeping them:
// for the export, which goes through all lines once. A database failure throws.
class RecordLineCursor final
{
public:
    RecordLineCursor(Database &db, const PeriodFilter &filter, EntryKind kind);
    ~RecordLineCursor();
    RecordLineCursor(const RecordLineCursor &) = delete;
    RecordLineCursor &operator=(const RecordLineCursor &) = delete;
    // The next line; false after the last.
    bool next(RecordLine *line);

private:
    QHash<qint64, QString> m_names;
    std::unique_ptr<Statement> m_statement;
};

// All lines at once.
RecordLines LoadRecordLines(Database &db, const PeriodFilter &filter, EntryKind kind);

// The statement RecordLineCursor runs: the kind is its first mark, the filter's values follow.
QString recordLinesSql(const PeriodFilter &filter);
