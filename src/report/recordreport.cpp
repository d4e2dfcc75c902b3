/*
 * Lays out a record report from a loaded template and an outline of runs of lines, then paints and
 * prints its pages. load reads the template; prepare uses the template's mode rule to decide which
 * bands are shown. It then turns the outline into runs of bands with per-group counts and sums
 * (buildRuns) and records where each page begins (layOut). Painting a page replays that layout
 * with placeBands and fetches only that page's lines from the line source through a small ring of
 * cached pages. It fills each text object's segments from the line, the band's group, the print
 * time or the page numbers. prepare does nothing without a loaded template, leaving no runs or
 * page starts.
 */
#include "report/recordreport.h"

#include "core/clock.h"
#include "core/paths.h"
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>

using report::BandKind;
using report::Segment;

namespace {

// paintPage draws in hundredths of a millimetre, so that fonts can be given in whole pixels.
constexpr qreal Unit = 100.0;

// Rounds half away from zero on the magnitude: 5 cents over 2 entries gives (10 + 2) / 4 = 3
// cents, and -5 gives -3; with no entries it shows the zero amount.
QString averageText(qint64 cents, qint64 count)
{
    if (count == 0)
        return Money().toGroupedYuan();
    const qint64 magnitude = (cents < 0 ? -cents : cents);
    const qint64 rounded = (magnitude * 2 + count) / (count * 2); // half away from zero
    return Money::fromCents(cents < 0 ? -rounded : rounded).toGroupedYuan();
}

// Maps the sheet onto the device: the device is set to the template's paper and, where it
// allows, no margins; the result is the sheet's rectangle in device coordinates. A printer
// set to full-page mode paints from the sheet's corner, other devices from their margins.
QRectF fitDeviceToPaper(QPagedPaintDevice *device, const QSizeF &paperMm)
{
    // The page size is always given in portrait form and the orientation carries landscape: a 297
    // x 210 mm sheet is set as 210 x 297 plus Landscape.
    const bool landscape = paperMm.width() > paperMm.height();
    const QSizeF portrait = landscape ? paperMm.transposed() : paperMm;
    device->setPageSize(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    device->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    const QPageLayout layout = device->pageLayout();
    const int dpi = device->logicalDpiX();
    const QRectF full = layout.fullRectPixels(dpi);
    // Painter coordinates start at the paint rectangle's corner, so the sheet is shifted back by
    // whatever margins remain; with zero margins it lies at the origin.
    return full.translated(-QPointF(layout.paintRectPixels(dpi).topLeft()));
}

} // namespace

// Copies each of the two templates from the installed data folder when it holds the file,
// otherwise from the built-in resources, and stops at the first failure.
bool installReportTemplates(const QString &reportDir)
{
    if (!ensurePrivateFolder(reportDir))
        return false;
    const QString installedData = installedDataDir();
    for (const QString &name : {QStringLiteral("rep1.xml"), QStringLiteral("rep2.xml")}) {
        const QString installed = installedData + QStringLiteral("templates/") + name;
        const bool useInstalled = !installedData.isEmpty() && QFileInfo(installed).isFile();
        QFile source(useInstalled ? installed : QStringLiteral(":/templates/") + name);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        const QString path = QDir(reportDir).filePath(name);
        // An existing 0600 file hands its mode on to its replacement.
        QSaveFile target(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // copy leaves the previous template in place; the result is then restricted to its owner.
        if (!ensurePrivateFile(path) || !target.open(QIODevice::WriteOnly) ||
            target.write(source.readAll()) < 0 || !target.commit() || !restrictToOwner(path))
            return false;
    }
    return true;
}

void RecordReport::clear()
{
    // Unlike the reset in prepare, this also drops the template, so nothing can be painted until
    // load succeeds again.
    m_template.reset();
    m_source.reset();
    m_aggregates.clear();
    m_runs.clear();
    m_pageStarts.clear();
    m_cache = {};
}

bool RecordReport::load(const QString &templatePath)
{
    // Earlier state is dropped before reading, so a failed load leaves an empty report.
    clear();
    m_template = report::loadReportTemplate(templatePath);
    return m_template.has_value();
}

// Painting reads text objects from the template, so a change shows on the next paint; band
// visibility, by contrast, is fixed when prepare runs.
bool RecordReport::setObjectText(const QString &name, const QString &text)
{
    const int index = m_template ? m_template->findText(name) : -1;
    if (index < 0)
        return false;
    report::setTemplateText(m_template->texts[index], text);
    return true;
}

std::optional<QString> RecordReport::objectText(const QString &name) const
{
    const int index = m_template ? m_template->findText(name) : -1;
    if (index < 0)
        return std::nullopt;
    return m_template->texts[index].text;
}

QSizeF RecordReport::paperSizeMm() const
{
    return m_template ? m_template->paperMm : QSizeF();
}

void RecordReport::prepare(const RecordLines &lines)
{
    prepare(RecordOutline::of(lines), std::make_shared<RecordLinesInMemory>(lines));
}

void RecordReport::prepare(const RecordOutline &outline, std::shared_ptr<const RecordLineSource> source)
{
    // Derived state is reset before the template check, so a call without a template leaves an
    // empty report rather than stale pages.
    m_source.reset();
    m_aggregates.clear();
    m_runs.clear();
    m_pageStarts.clear();
    m_cache = {};
    if (!m_template)
        return;
    // Print date and time are taken once here, so every page shows the same moment, however late
    // it is painted.
    const QDateTime now = Clock::now();
    m_printDate = now.toString(QStringLiteral("yyyy-MM-dd"));
    m_printTime = now.toString(QStringLiteral("HH:mm:ss"));
    m_source = std::move(source);
    applyModeRule();
    buildRuns(outline);
    layOut();
}

void RecordReport::applyModeRule()
{
    // Starts from each band's own present and visible flags; a missing rule object or non-numeric
    // rule text keeps them unchanged.
    for (int i = 0; i < report::BandKindCount; ++i)
        m_bandShown[size_t(i)] = m_template->bands[size_t(i)].present && m_template->bands[size_t(i)].visible;
    const std::optional<QString> modeText = objectText(m_template->ruleObject);
    if (!modeText)
        return;
    bool ok = false;
    // Surrounding spaces are ignored, so " 2 " selects the rules with value 2.
    const int mode = modeText->trimmed().toInt(&ok);
    if (!ok)
        return;
    // Every rule with the matching value is applied in order, so a later one overrides an earlier
    // one for the same band, and no rule can show a band the template lacks.
    for (const report::ModeRule &rule : std::as_const(m_template->modes)) {
        if (rule.value != mode)
            continue;
        for (const auto &[kind, visible] : rule.bandVisibility)
            m_bandShown[size_t(kind)] = visible && m_template->band(kind).present;
        for (const auto &[object, text] : rule.texts)
            setObjectText(object, text);
    }
}

// The bands in print order, from the runs of lines: a year header whenever the year changes
// from one line to the next, a month header whenever the month does (a new year opens a new
// month too), the footers of the group before, the details, and the summary at the end. Hidden
// bands are left out; they take no room.
void RecordReport::buildRuns(const RecordOutline &outline)
{
    // Hidden bands and zero counts add nothing; a detail run whose rows continue the previous
    // detail run is merged into it, so rows 0 to 4 followed by rows 5 to 7 become one run of 8.
    const auto add = [this](BandKind kind, qint64 row, qint64 count, qint32 aggregate) {
        if (!m_bandShown[size_t(kind)] || count <= 0)
            return;
        if (kind == BandKind::Detail && !m_runs.isEmpty()) {
            Run &last = m_runs.last();
            if (last.kind == BandKind::Detail && last.row + last.count == row) {
                last.count += count;
                return;
            }
        }
        m_runs.append(Run{kind, row, count, aggregate});
    };
    const auto newGroup = [this] {
        m_aggregates.append(Aggregate());
        return qint32(m_aggregates.size() - 1);
    };

    // The first aggregate stands for the whole report; year and month groups get later indexes,
    // numbered in print order.
    m_aggregates.append(Aggregate()); // ReportAggregate
    const QVector<RecordDay> &days = outline.days;
    qint32 yearGroup = -1;
    qint32 monthGroup = -1;
    qint64 row = 0;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const RecordDay &day = days[i];
        if (day.lines <= 0)
            continue;
        const bool newYear = row == 0 || day.y != days[i - 1].y;
        const bool newMonth = newYear || day.m != days[i - 1].m;
        // Footers close the previous group on its last row before the new headers open. With 2
        // lines in January 2025 and then 3 in December 2024, row 2 gets month footer and year
        // footer on row 1, then year header and month header, then details 2 to 4.
        if (row > 0 && newMonth)
            add(BandKind::MonthFooter, row - 1, 1, monthGroup);
        if (row > 0 && newYear)
            add(BandKind::YearFooter, row - 1, 1, yearGroup);
        if (newYear) {
            yearGroup = newGroup();
            add(BandKind::YearHeader, row, 1, yearGroup);
        }
        if (newMonth) {
            monthGroup = newGroup();
            add(BandKind::MonthHeader, row, 1, monthGroup);
        }
        // Each run's count and sum go at once into the whole report, its year and its month.
        for (const qint32 group : {qint32(ReportAggregate), yearGroup, monthGroup}) {
            m_aggregates[group].count += day.lines;
            m_aggregates[group].cents += day.cents;
        }
        add(BandKind::Detail, row, day.lines, ReportAggregate);
        row += day.lines;
    }
    // With no lines, last is -1: no footers are added, but the summary is added on row -1, so an
    // empty report still prints its summary band without a line.
    const qint64 last = row - 1;
    if (last >= 0) {
        add(BandKind::MonthFooter, last, 1, monthGroup);
        add(BandKind::YearFooter, last, 1, yearGroup);
    }
    add(BandKind::ReportSummary, last, 1, ReportAggregate);
}

// Places the bands page by page, keeping only where each page begins. A band that does not fit
// above the page footer starts a new page, unless the page holds nothing but its headers yet
// (an oversized band goes on anyway). Every band is placed by adding its height, exactly as
// painting a page places them again.
void RecordReport::layOut()
{
    const report::ReportTemplate &t = *m_template;
    const auto shown = [this](BandKind kind) { return m_bandShown[size_t(kind)]; };
    // The body ends where the page footer begins, when that band is shown.
    const qreal bodyBottom =
        t.printableHeightMm() - (shown(BandKind::PageFooter) ? t.band(BandKind::PageFooter).heightMm : 0.0);
    qreal y = 0;
    bool pageHasBody = false;
    // Only the first page carries the report title; every page reserves the page header's height.
    const auto startPage = [&](Position at) {
        const bool first = m_pageStarts.isEmpty();
        m_pageStarts.append(at);
        y = 0;
        pageHasBody = false;
        if (first && shown(BandKind::ReportTitle))
            y += t.band(BandKind::ReportTitle).heightMm;
        if (shown(BandKind::PageHeader))
            y += t.band(BandKind::PageHeader).heightMm;
    };

    startPage(Position());
    for (qint32 r = 0; r < m_runs.size(); ++r) {
        const Run &run = m_runs[r];
        const qreal height = t.band(run.kind).heightMm;
        for (qint64 k = 0; k < run.count; ++k) {
            // The 1e-6 mm tolerance keeps a band that fills the body exactly on its page despite
            // rounding in the summed heights.
            if (pageHasBody && y + height > bodyBottom + 1e-6)
                startPage(Position{r, k});
            y += height;
            pageHasBody = true;
        }
    }
}

// Rebuilds one page's band positions from its stored start up to the next page's start, or to the
// end of the runs on the last page. Heights are added in the same order as in layOut, so both
// agree on what fits.
QVector<RecordReport::PlacedBand> RecordReport::placeBands(int page) const
{
    const report::ReportTemplate &t = *m_template;
    const auto shown = [this](BandKind kind) { return m_bandShown[size_t(kind)]; };
    QVector<PlacedBand> placed;
    qreal y = 0;
    const auto put = [&](BandKind kind, qint64 row, qint32 aggregate) {
        placed.append(PlacedBand{float(y), row, aggregate, kind});
        y += t.band(kind).heightMm;
    };
    if (page == 0 && shown(BandKind::ReportTitle))
        put(BandKind::ReportTitle, -1, ReportAggregate);
    if (shown(BandKind::PageHeader))
        put(BandKind::PageHeader, -1, ReportAggregate);

    Position at = m_pageStarts[page];
    const Position end = page + 1 < pageCount() ? m_pageStarts[page + 1] : Position{qint32(m_runs.size()), 0};
    while (at.run < end.run || (at.run == end.run && at.offset < end.offset)) {
        const Run &run = m_runs[at.run];
        // Detail bands take one row per offset; headers, footers and the summary keep their run's
        // single row.
        put(run.kind, run.kind == BandKind::Detail ? run.row + at.offset : run.row, run.aggregate);
        if (++at.offset >= run.count) {
            ++at.run;
            at.offset = 0;
        }
    }
    if (shown(BandKind::PageFooter)) {
        // The page footer is pinned to the bottom of the printable height rather than placed after
        // the body.
        y = t.printableHeightMm() - t.band(BandKind::PageFooter).heightMm;
        put(BandKind::PageFooter, -1, ReportAggregate);
    }
    return placed;
}

// The smallest and largest row among the page's bands; header and footer bands carry rows too, so
// they count. {0, -1} is the empty range.
std::pair<qint64, qint64> RecordReport::pageLines(int index) const
{
    if (!m_template || index < 0 || index >= pageCount())
        return {0, -1};
    qint64 first = -1;
    qint64 last = -1;
    for (const PlacedBand &band : placeBands(index)) {
        if (band.row < 0)
            continue;
        first = first < 0 ? band.row : std::min(first, band.row);
        last = std::max(last, band.row);
    }
    return first < 0 ? std::pair<qint64, qint64>{0, -1} : std::pair<qint64, qint64>{first, last};
}

// Keeps read pages in a fixed ring of slots: a hit needs the same page and first row, and a miss
// overwrites the next slot in turn. The returned pointer stays valid until that slot is reused. ok
// stays true when nothing needs reading.
const RecordLines *RecordReport::linesOf(int page, qint64 first, qint64 last, bool *ok) const
{
    *ok = true;
    if (last < first || !m_source)
        return nullptr;
    for (const CachedPage &cached : m_cache) {
        if (cached.page == page && cached.first == first)
            return &cached.lines;
    }
    CachedPage &slot = m_cache[size_t(m_nextCacheSlot)];
    m_nextCacheSlot = (m_nextCacheSlot + 1) % int(m_cache.size());
    // The slot is marked unused before reading, so a failed read leaves no entry that could later
    // be taken for this page.
    slot.page = -1;
    *ok = m_source->read(first, int(last - first + 1), &slot.lines);
    if (!*ok)
        return nullptr;
    slot.page = page;
    slot.first = first;
    return &slot.lines;
}

bool RecordReport::paintPage(int index, QPainter &painter, const QRectF &paperRect) const
{
    // Returns false only when the page's lines could not be read; the bands are still painted
    // then, with empty line fields.
    if (!m_template || index < 0 || index >= pageCount())
        return true;
    const QVector<PlacedBand> bands = placeBands(index);
    const auto [first, last] = pageLines(index);
    bool ok = true;
    const RecordLines *lines = linesOf(index, first, last, &ok);

    const QSizeF paper = m_template->paperMm;
    painter.save();
    painter.translate(paperRect.topLeft());
    // Maps hundredths of a millimetre of the paper onto paperRect: a 210 mm wide sheet on a
    // 2480-pixel-wide rectangle gives 2480 / 21000 pixels per unit.
    painter.scale(paperRect.width() / (paper.width() * Unit), paperRect.height() / (paper.height() * Unit));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedBand &band : bands) {
        // A band finds its line by its row's offset from the page's first row; bands without a
        // row, or outside what was read, get none.
        const qint64 at = band.row - first;
        const RecordLine *line =
            band.row >= 0 && lines && at >= 0 && at < lines->size() ? &(*lines)[at] : nullptr;
        paintBand(painter, band, index, line);
    }
    painter.restore();
    return ok;
}

void RecordReport::paintBand(QPainter &painter, const PlacedBand &placed, int page,
                             const RecordLine *line) const
{
    const report::ReportTemplate &t = *m_template;
    const report::Band &band = t.band(placed.kind);
    // Objects are positioned from the template's left and top margins plus the band's top on the
    // page, in millimetres, and multiplied by Unit only when drawn.
    const QPointF origin(t.leftMm, t.topMm + qreal(placed.topMm));
    for (const report::LineObject &line : band.lines) {
        QPen pen(line.color, line.thicknessMm * Unit);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine((origin + line.fromMm) * Unit, (origin + line.toMm) * Unit);
    }
    for (const int textIndex : band.texts) {
        const report::TextObject &object = t.texts[textIndex];
        if (!object.visible)
            continue;
        const QRectF rect(QPointF(origin + object.rectMm.topLeft()) * Unit, object.rectMm.size() * Unit);
        if (object.background.isValid())
            painter.fillRect(rect, object.background);
        painter.setFont(object.font);
        painter.setPen(object.color);
        // Text is always drawn on one line and may run outside its rectangle unless the object
        // asks for clipping.
        const int flags = object.alignment | Qt::TextSingleLine | (object.clip ? 0 : Qt::TextDontClip);
        painter.drawText(rect, flags, textOf(object, placed, page, line));
    }
}

QString RecordReport::textOf(const report::TextObject &object, const PlacedBand &placed, int page,
                             const RecordLine *line) const
{
    // A single segment is returned as it is, without building a new string.
    if (object.segments.size() == 1)
        return segmentText(object.segments.front(), placed, page, line);
    QString text;
    for (const Segment &segment : object.segments)
        text += segmentText(segment, placed, page, line);
    return text;
}

QString RecordReport::segmentText(const Segment &segment, const PlacedBand &placed, int page,
                                  const RecordLine *line) const
{
    // Count, sum and average read the band's own group unless the segment asks for the whole
    // report; line fields are empty on bands without a line.
    const Aggregate &aggregate = m_aggregates[segment.wholeReport ? ReportAggregate : placed.aggregate];
    switch (segment.kind) {
    case Segment::Literal:
        return segment.text;
    case Segment::Year:
        return line ? QString::number(line->y) : QString();
    case Segment::Month:
        return line ? QString::number(line->m) : QString();
    case Segment::EntryDate:
        return line ? line->mdate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    case Segment::ItemName:
        return line ? line->sname : QString();
    case Segment::Amount:
        return line ? line->je.toGroupedYuan() : QString();
    case Segment::Remark:
        return line ? line->bz : QString();
    case Segment::Count:
        return QString::number(aggregate.count);
    case Segment::Sum:
        return Money::fromCents(aggregate.cents).toGroupedYuan();
    case Segment::Average:
        return averageText(aggregate.cents, aggregate.count);
    case Segment::PrintDate:
        return m_printDate;
    case Segment::PrintTime:
        return m_printTime;
    case Segment::PageNumber:
        // Page numbers shown are one-based.
        return QString::number(page + 1);
    case Segment::PageCount:
        return QString::number(pageCount());
    }
    return QString();
}

// Prints every page in order with one painter; a page whose lines fail to read still prints but
// makes the result false, while a failed begin or new page stops at once.
bool RecordReport::printTo(QPagedPaintDevice *device) const
{
    if (!device)
        return false;
    // An empty report succeeds without changing the device.
    if (pageCount() == 0)
        return true;
    const QRectF paper = fitDeviceToPaper(device, m_template->paperMm);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    bool linesRead = true;
    for (int i = 0; i < pageCount(); ++i) {
        // A new page is started before every page but the first, since the painter begins on the
        // first page.
        if (i > 0 && !device->newPage()) {
            painter.end();
            return false;
        }
        linesRead = paintPage(i, painter, paper) && linesRead;
    }
    return painter.end() && linesRead;
}
