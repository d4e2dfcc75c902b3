/*
 * Shapes lines held in memory into runs and serves them back by position.
 */
#include "ledger/recordlines.h"

#include <algorithm>

qint64 RecordOutline::lineCount() const
{
    qint64 count = 0;
    for (const RecordDay &day : days)
        count += day.lines;
    return count;
}

RecordOutline RecordOutline::of(const RecordLines &lines)
{
    RecordOutline outline;
    for (const RecordLine &line : lines) {
        // A run opens when date, year or month differs from the previous line's, so equal keys
        // that are not adjacent give separate runs.
        if (outline.days.isEmpty() || outline.days.last().date != line.mdate ||
            outline.days.last().y != line.y || outline.days.last().m != line.m)
            outline.days.append(RecordDay{line.mdate, line.y, line.m, 0, 0});
        outline.days.last().lines += 1;
        outline.days.last().cents += line.je.cents();
    }
    return outline;
}

bool RecordLinesInMemory::read(qint64 first, int count, RecordLines *lines) const
{
    lines->clear();
    if (first < 0 || count < 0)
        return false;
    const qint64 end = std::min<qint64>(m_lines.size(), first + count);
    if (end <= first)
        return true;
    lines->reserve(end - first);
    for (qint64 i = first; i < end; ++i)
        lines->append(m_lines[i]);
    return true;
}
