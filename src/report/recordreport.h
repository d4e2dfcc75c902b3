#pragma once

#include "ledger/recordlines.h"
#include "report/reporttemplate.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

class QPagedPaintDevice;
class QPainter;

// Writes the shipped templates rep1.xml (expense) and rep2.xml (income) into reportDir,
// creating it and replacing files of those names. An installed program takes them from its
// installed data folder (templates/); a copy without one uses those built into the program.
// False when a file cannot be read or written.
bool installReportTemplates(const QString &reportDir);

// The record report: a template laid out once over the report's entries into pages, which
// are painted on demand (preview, printer, PDF). Only small placement records are kept per
// page; texts are formatted while a page is painted.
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

    // Lays the entries out (grouped by year, then month, in the order given), discarding
    // earlier pages. Applies the template's per-mode rule first. Needs a loaded template.
    void prepare(const RecordLines &lines);

    int pageCount() const { return int(m_pageStarts.size()); }
    QSizeF paperSizeMm() const;

    // Paints one prepared page with the whole sheet of paper mapped onto paperRect
    // (painter coordinates). Out-of-range pages paint nothing.
    void paintPage(int index, QPainter &painter, const QRectF &paperRect) const;

    // Sets the device to the template's paper without margins and paints every page, one
    // device page each. A report without pages leaves the device untouched. A printer should
    // be in full-page mode, so that its unprintable margins do not shift the sheet.
    bool printTo(QPagedPaintDevice *device) const;

private:
    struct Aggregate
    {
        qint64 count = 0;
        qint64 cents = 0;
    };
    // A band instance on a page: the entry it shows and the group whose totals it may print.
    struct PlacedBand
    {
        float topMm; // from the top margin
        qint32 row;  // -1: no entry
        qint32 aggregate;
        report::BandKind kind;
    };
    static constexpr int ReportAggregate = 0;

    void applyModeRule();
    void layOut();
    void paintBand(QPainter &painter, const PlacedBand &placed, int page) const;
    QString textOf(const report::TextObject &object, const PlacedBand &placed, int page) const;
    QString segmentText(const report::Segment &segment, const PlacedBand &placed, int page) const;

    std::optional<report::ReportTemplate> m_template;
    std::array<bool, report::BandKindCount> m_bandShown{};
    RecordLines m_lines;
    QVector<Aggregate> m_aggregates;
    QVector<PlacedBand> m_placed;
    QVector<qint32> m_pageStarts; // index of each page's first band in m_placed
    QString m_printDate;
    QString m_printTime;
};
