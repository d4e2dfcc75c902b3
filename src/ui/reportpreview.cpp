/*
 * Lays the report's pages out in one scrolled column and paints them on demand. Page size comes
 * from the report's paper size in millimetres and the screen's logical DPI. contentsSize and
 * pageRect use it with a fixed gap to place pages, and the scroll bars span whatever the contents
 * exceed the viewport by. paintEvent asks pagesInView which pages to draw. showReport, a resize
 * and any scroll each lead to a scroll-bar update or a repaint.
 */
#include "ui/reportpreview.h"

#include "report/recordreport.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int PageGap = 12;     // around and between pages
constexpr int ShadowOffset = 3; // offset of the page's shadow

} // namespace

ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void ReportPreview::showReport(const RecordReport *report)
{
    m_report = report;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

int ReportPreview::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

QSize ReportPreview::pageSizePx() const
{
    if (!m_report)
        return QSize();
    const QSizeF mm = m_report->paperSizeMm();
    // Example: at 96 DPI an A4 width of 210 mm becomes 210 × 96 / 25.4 ≈ 794 px.
    const qreal perMmX = logicalDpiX() / 25.4 * zoomFactor();
    const qreal perMmY = logicalDpiY() / 25.4 * zoomFactor();
    return QSize(qRound(mm.width() * perMmX), qRound(mm.height() * perMmY));
}

QSize ReportPreview::contentsSize() const
{
    const int pages = pageCount();
    if (pages == 0)
        return QSize();
    const QSize page = pageSizePx();
    // The height holds each page plus the gap below it, plus the gap above the first page.
    return QSize(page.width() + 2 * PageGap, pages * (page.height() + PageGap) + PageGap);
}

QRect ReportPreview::pageRect(int index) const
{
    const QSize page = pageSizePx();
    // Pages narrower than the viewport are centred.
    const int left = std::max(PageGap, (viewport()->width() - page.width()) / 2);
    return QRect(QPoint(left, PageGap + index * (page.height() + PageGap)), page);
}

QPoint ReportPreview::scrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

std::pair<int, int> ReportPreview::pagesInView() const
{
    const int pages = pageCount();
    if (pages == 0)
        return {0, -1};
    const int stride = pageSizePx().height() + PageGap;
    const int top = scrollOffset().y();
    const int bottom = top + viewport()->height();
    // Example: with pages 1000 px high the stride is 1012. Scrolled to 2500, the first page in
    // view is (2500 - 12) / 1012 = 2.
    const int first = std::clamp((top - PageGap) / stride, 0, pages - 1);
    // last is clamped to at least first, so at least one page is returned whenever any exist.
    const int last = std::clamp((bottom - PageGap) / stride, first, pages - 1);
    return {first, last};
}

void ReportPreview::updateScrollBars()
{
    const QSize contents = contentsSize();
    const QSize view = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, contents.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, contents.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ReportPreview::scrollContentsBy(int, int)
{
    // The whole viewport is repainted rather than shifted, since paintEvent draws from the current
    // bar values.
    viewport()->update();
}

void ReportPreview::paintEvent(QPaintEvent *event)
{
    const auto [first, last] = pagesInView();
    if (last < first)
        return;
    QPainter painter(viewport());
    // Painting uses content coordinates, and the dirty rectangle is shifted the same way so it can
    // be compared with pageRect.
    painter.translate(-scrollOffset());
    const QRect dirty = event->rect().translated(scrollOffset());
    for (int i = first; i <= last; ++i) {
        const QRect page = pageRect(i);
        // The shadow reaches past the page, so its area counts in the overlap test.
        if (!dirty.intersects(page.adjusted(0, 0, ShadowOffset, ShadowOffset)))
            continue;
        painter.fillRect(page.translated(ShadowOffset, ShadowOffset), palette().shadow());
        painter.fillRect(page, Qt::white);
        m_report->paintPage(i, painter, page);
    }
}
