#pragma once

#include "core/money.h"

#include <QDate>
#include <QString>
#include <QVector>

// One entry of the record report and its export: the entry joined to its item.
struct RecordLine
{
    QDate mdate;
    QString sname; // the item's current name
    Money je;
    QString bz;
    int y = 0;
    int m = 0;
};

using RecordLines = QVector<RecordLine>;

// Consecutive lines of a report that share their date, year and month: what the report's
// groups, counts and sums are made of, without the lines themselves.
struct RecordDay
{
    QDate date;
    int y = 0;
    int m = 0;
    qint64 lines = 0;
    qint64 cents = 0; // the sum of their amounts
};

// The shape of a report: its runs of lines in report order (for the record report, the
// newest date first).
struct RecordOutline
{
    QVector<RecordDay> days;
    // Every entry of the period has its item, so the lines are simply the period's entries.
    bool allItemsExist = true;
    // The report's first lines, when they were read with its shape (the window's refresh reads
    // them off the window's thread, so that the first page is painted without reading).
    RecordLines firstLines;

    qint64 lineCount() const;
    // The runs of lines as they stand in `lines`.
    static RecordOutline of(const RecordLines &lines);
};

// Where a report's lines come from, by their position in report order (0 is the first).
class RecordLineSource
{
public:
    virtual ~RecordLineSource() = default;
    // Puts the lines [first, first + count) into *lines; fewer at the end of the report.
    // False when they cannot be read (*lines is then empty).
    virtual bool read(qint64 first, int count, RecordLines *lines) const = 0;
};

// Lines held in memory.
class RecordLinesInMemory final : public RecordLineSource
{
public:
    explicit RecordLinesInMemory(RecordLines lines) : m_lines(std::move(lines)) {}
    bool read(qint64 first, int count, RecordLines *lines) const override;

private:
    RecordLines m_lines;
};
