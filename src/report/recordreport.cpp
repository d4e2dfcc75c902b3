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
    const bool landscape = paperMm.width() > paperMm.height();
    const QSizeF portrait = landscape ? paperMm.transposed() : paperMm;
    device->setPageSize(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    device->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    const QPageLayout layout = device->pageLayout();
    const int dpi = device->logicalDpiX();
    const QRectF full = layout.fullRectPixels(dpi);
    return full.translated(-QPointF(layout.paintRectPixels(dpi).topLeft()));
}

} // namespace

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
        if (!ensurePrivateFile(path) || !target.open(QIODevice::WriteOnly) ||
            target.write(source.readAll()) < 0 || !target.commit() || !restrictToOwner(path))
            return false;
    }
    return true;
}

void RecordReport::clear()
{
    m_template.reset();
    m_lines.clear();
    m_aggregates.clear();
    m_placed.clear();
    m_pageStarts.clear();
}

bool RecordReport::load(const QString &templatePath)
{
    clear();
    m_template = report::loadReportTemplate(templatePath);
    return m_template.has_value();
}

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
    m_lines.clear();
    m_aggregates.clear();
    m_placed.clear();
    m_pageStarts.clear();
    if (!m_template)
        return;
    const QDateTime now = Clock::now();
    m_printDate = now.toString(QStringLiteral("yyyy-MM-dd"));
    m_printTime = now.toString(QStringLiteral("HH:mm:ss"));
    m_lines = lines;
    applyModeRule();
    layOut();
}

void RecordReport::applyModeRule()
{
    for (int i = 0; i < report::BandKindCount; ++i)
        m_bandShown[size_t(i)] = m_template->bands[size_t(i)].present && m_template->bands[size_t(i)].visible;
    const std::optional<QString> modeText = objectText(m_template->ruleObject);
    if (!modeText)
        return;
    bool ok = false;
    const int mode = modeText->trimmed().toInt(&ok);
    if (!ok)
        return;
    for (const report::ModeRule &rule : std::as_const(m_template->modes)) {
        if (rule.value != mode)
            continue;
        for (const auto &[kind, visible] : rule.bandVisibility)
            m_bandShown[size_t(kind)] = visible && m_template->band(kind).present;
        for (const auto &[object, text] : rule.texts)
            setObjectText(object, text);
    }
}

// Places the bands page by page. A band that does not fit above the page footer starts a new
// page, unless the page holds nothing but its headers yet (an oversized band goes on anyway).
void RecordReport::layOut()
{
    const report::ReportTemplate &t = *m_template;
    const auto heightOf = [&](BandKind kind) {
        return m_bandShown[size_t(kind)] ? t.band(kind).heightMm : 0.0;
    };
    const qreal bodyBottom = t.printableHeightMm() - heightOf(BandKind::PageFooter);
    qreal y = 0;
    bool pageHasBody = false;

    const auto put = [&](BandKind kind, qint32 row, qint32 aggregate) {
        m_placed.append(PlacedBand{float(y), row, aggregate, kind});
        y += t.band(kind).heightMm;
    };
    const auto startPage = [&] {
        const bool first = m_pageStarts.isEmpty();
        m_pageStarts.append(qint32(m_placed.size()));
        y = 0;
        pageHasBody = false;
        if (first && m_bandShown[size_t(BandKind::ReportTitle)])
            put(BandKind::ReportTitle, -1, ReportAggregate);
        if (m_bandShown[size_t(BandKind::PageHeader)])
            put(BandKind::PageHeader, -1, ReportAggregate);
    };
    const auto finishPage = [&] {
        if (!m_bandShown[size_t(BandKind::PageFooter)])
            return;
        y = bodyBottom;
        put(BandKind::PageFooter, -1, ReportAggregate);
    };
    const auto emitBand = [&](BandKind kind, qint32 row, qint32 aggregate) {
        if (!m_bandShown[size_t(kind)])
            return;
        if (pageHasBody && y + heightOf(kind) > bodyBottom + 1e-6) {
            finishPage();
            startPage();
        }
        put(kind, row, aggregate);
        pageHasBody = true;
    };
    const auto newGroup = [&] {
        m_aggregates.append(Aggregate());
        return qint32(m_aggregates.size() - 1);
    };

    m_aggregates.append(Aggregate()); // ReportAggregate
    startPage();
    qint32 yearGroup = -1;
    qint32 monthGroup = -1;
    for (qint32 i = 0; i < m_lines.size(); ++i) {
        const RecordLine &line = m_lines[i];
        const bool newYear = i == 0 || line.y != m_lines[i - 1].y;
        const bool newMonth = newYear || line.m != m_lines[i - 1].m;
        if (i > 0 && newMonth)
            emitBand(BandKind::MonthFooter, i - 1, monthGroup);
        if (i > 0 && newYear)
            emitBand(BandKind::YearFooter, i - 1, yearGroup);
        if (newYear) {
            yearGroup = newGroup();
            emitBand(BandKind::YearHeader, i, yearGroup);
        }
        if (newMonth) {
            monthGroup = newGroup();
            emitBand(BandKind::MonthHeader, i, monthGroup);
        }
        for (const qint32 group : {ReportAggregate, yearGroup, monthGroup}) {
            m_aggregates[group].count += 1;
            m_aggregates[group].cents += line.je.cents();
        }
        emitBand(BandKind::Detail, i, ReportAggregate);
    }
    const qint32 last = qint32(m_lines.size()) - 1;
    if (last >= 0) {
        emitBand(BandKind::MonthFooter, last, monthGroup);
        emitBand(BandKind::YearFooter, last, yearGroup);
    }
    emitBand(BandKind::ReportSummary, last, ReportAggregate);
    finishPage();
}

void RecordReport::paintPage(int index, QPainter &painter, const QRectF &paperRect) const
{
    if (!m_template || index < 0 || index >= pageCount())
        return;
    const QSizeF paper = m_template->paperMm;
    painter.save();
    painter.translate(paperRect.topLeft());
    painter.scale(paperRect.width() / (paper.width() * Unit), paperRect.height() / (paper.height() * Unit));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qint32 begin = m_pageStarts[index];
    const qint32 end = index + 1 < pageCount() ? m_pageStarts[index + 1] : qint32(m_placed.size());
    for (qint32 i = begin; i < end; ++i)
        paintBand(painter, m_placed[i], index);
    painter.restore();
}

void RecordReport::paintBand(QPainter &painter, const PlacedBand &placed, int page) const
{
    const report::ReportTemplate &t = *m_template;
    const report::Band &band = t.band(placed.kind);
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
        const int flags = object.alignment | Qt::TextSingleLine | (object.clip ? 0 : Qt::TextDontClip);
        painter.drawText(rect, flags, textOf(object, placed, page));
    }
}

QString RecordReport::textOf(const report::TextObject &object, const PlacedBand &placed, int page) const
{
    if (object.segments.size() == 1)
        return segmentText(object.segments.front(), placed, page);
    QString text;
    for (const Segment &segment : object.segments)
        text += segmentText(segment, placed, page);
    return text;
}

QString RecordReport::segmentText(const Segment &segment, const PlacedBand &placed, int page) const
{
    const RecordLine *line = placed.row >= 0 ? &m_lines[placed.row] : nullptr;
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
        return QString::number(page + 1);
    case Segment::PageCount:
        return QString::number(pageCount());
    }
    return QString();
}

bool RecordReport::printTo(QPagedPaintDevice *device) const
{
    if (!device)
        return false;
    if (pageCount() == 0)
        return true;
    const QRectF paper = fitDeviceToPaper(device, m_template->paperMm);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0 && !device->newPage()) {
            painter.end();
            return false;
        }
        paintPage(i, painter, paper);
    }
    return painter.end();
}
