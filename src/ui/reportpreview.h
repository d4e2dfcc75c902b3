#pragma once

#include <QAbstractScrollArea>

class RecordReport;

// The preview pane of the record report: the prepared pages one below the other at 100 %
// zoom (a millimetre of paper is a millimetre on the screen). Only the pages in view are
// painted, each reading just its own lines, so a report of thousands of pages shows at once
// and scrolls freely; nothing is rendered ahead.
class ReportPreview final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);

    // Shows the report's current pages from the top; call again after the report was
    // loaded or prepared anew. The report must outlive the preview or be replaced first.
    void showReport(const RecordReport *report);

    int pageCount() const;
    qreal zoomFactor() const { return 1.0; }
    // The size of one page on the screen and its place in the scrolled contents.
    QSize pageSizePx() const;
    QRect pageRect(int index) const;
    // The first and last page that the viewport shows now; (0, -1) when none.
    std::pair<int, int> pagesInView() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    QSize contentsSize() const;
    QPoint scrollOffset() const;

    const RecordReport *m_report = nullptr;
};
