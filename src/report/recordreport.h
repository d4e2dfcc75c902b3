#pragma once

#include "ledger/recordlines.h"
#include "report/reporttemplate.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class QPagedPaintDevice;
class QPainter;

// Writes the shipped templates rep1.xml (expense) and rep2.xml (income) into reportDir,
// creating it and replacing files of those names. An installed program takes them from its
// installed data folder (templates/); a copy without one uses those built into the program.
// False when a file cannot be read or written.
bool installReportTemplates(const QString &reportDir);

// The record report: a template laid out over the shape of the report's entries (how many
// lines each date, month and year has, and their sums) into pages. The lines themselves are
// read when a page is painted (preview, printer, PDF), from a source that finds them by
// position; only the positions where pages begin are kept.
class RecordReport final
{
public:
    // Empties the report, then reads the template. A missing or malformed file leaves the
    // report empty (no objects, no pages) and gives false.
    bool load(const QString &templatePath);
    void clear();
    bool isLoaded() const { return m_template.has_value(); }

    // The object of that name, compared without regard to case; false when there is none.
    bool setObjectText(const QString &name, const QString &text);
    std::optional<QString> objectText(const QString &name) const;

    // Lays the report out (grouped by year, then month, in the order of the outline's runs),
    // discarding earlier pages; `source` gives the lines as pages are painted. Applies the
    // template's per-mode rule first. Needs a loaded template.
    void prepare(const RecordOutline &outline, std::shared_ptr<const RecordLineSource> source);
    // The same over lines in memory.
    void prepare(const RecordLines &lines);

    int pageCount() const { return int(m_pageStarts.size()); }
    QSizeF paperSizeMm() const;
    // The positions of the first and the last line that a page shows; (0, -1) when none.
    std::pair<qint64, qint64> pageLines(int index) const;

    // Paints one prepared page with the whole sheet of paper mapped onto paperRect
    // (painter coordinates). Out-of-range pages paint nothing. Returns false when the page's
    // lines could not be read (the page is then painted without them).
    bool paintPage(int index, QPainter &painter, const QRectF &paperRect) const;

    // Sets the device to the template's paper without margins and paints every page, one
    // device page each, reading each page's lines as it comes. A report without pages leaves
    // the device untouched. A printer should be in full-page mode, so that its unprintable
    // margins do not shift the sheet. False when the device fails or lines cannot be read.
    bool printTo(QPagedPaintDevice *device) const;

private:
    struct Aggregate
    {
        qint64 count = 0;
        qint64 cents = 0;
    };
    // A stretch of bands in print order: one band, or the detail bands of `count` lines.
    struct Run
    {
        report::BandKind kind;
        qint64 row; // the line it shows (the first, for details); -1: none
        qint64 count;
        qint32 aggregate;
    };
    // A place in the runs: a run and, in a run of details, the line within it.
    struct Position
    {
        qint32 run = 0;
        qint64 offset = 0;
    };
    // A band on a page: the line it shows and the group whose totals it may print.
    struct PlacedBand
    {
        float topMm; // from the top margin
        qint64 row;  // -1: no entry
        qint32 aggregate;
        report::BandKind kind;
    };
    static constexpr int ReportAggregate = 0;

    void applyModeRule();
    void buildRuns(const RecordOutline &outline);
    void layOut();
    QVector<PlacedBand> placeBands(int page) const;
    const RecordLines *linesOf(int page, qint64 first, qint64 last, bool *ok) const;
    void paintBand(QPainter &painter, const PlacedBand &placed, int page, const RecordLine *line) const;
    QString textOf(const report::TextObject &object, const PlacedBand &placed, int page,
                   const RecordLine *line) const;
    QString segmentText(const report::Segment &segment, const PlacedBand &placed, int page,
                        const RecordLine *line) const;

    std::optional<report::ReportTemplate> m_template;
    std::array<bool, report::BandKindCount> m_bandShown{};
    std::shared_ptr<const RecordLineSource> m_source;
    QVector<Aggregate> m_aggregates;
    QVector<Run> m_runs;
    QVector<Position> m_pageStarts;
    QString m_printDate;
    QString m_printTime;
    // The lines of the pages painted last, so that repainting a page does not read it again.
    struct CachedPage
    {
        int page = -1;
        qint64 first = 0;
        RecordLines lines;
    };
    mutable std::array<CachedPage, 4> m_cache;
    mutable int m_nextCacheSlot = 0;
};
