// Layouts that hold whatever the data: lines of parallel lists side by side, value labels
// inside their charts, amount boxes and columns wide enough for the largest amount, long names
// elided instead of widening or overlapping, and a main window that cannot be shrunk until its
// parts are cut. Every check measures geometry.

#include "core/clock.h"
#include "ledger/alerts.h"
#include "ledger/categorystats.h"
#include "ledger/items.h"
#include "report/recordreport.h"
#include "report/reporttemplate.h"
#include "testwindows.h"
#include "ui/alertbrowser.h"
#include "ui/alertpopup.h"
#include "ui/categorydetail.h"
#include "ui/chartstab.h"
#include "ui/dailytab.h"
#include "ui/daydetaileditor.h"
#include "ui/entryform.h"
#include "ui/itemswindow.h"
#include "ui/layoutrules.h"
#include "ui/loginwindow.h"
#include "ui/mainwindow.h"
#include "ui/messagewindow.h"
#include "ui/periodpanel.h"
#include "ui/statstab.h"
#include "ui/thresholdswindow.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A name of 200 characters, Chinese and Latin mixed.
const QString LongName = QStringLiteral("很长的项目名称LongName").repeated(20).left(200);

// The largest amount the entry form takes.
Money largest()
{
    // 13 integer digits and two of cents.
    return yuan("9999999999999.99");
}

// The widget's rectangle in the coordinates of `top`.
QRect rectIn(const QWidget *widget, const QWidget *top)
{
    // Maps the widget's origin into top's coordinates and keeps its size, so rectangles of widgets
    // under different parents can be compared.
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

// Returns false when the window is never exposed, so the caller's QVERIFY fails instead of
// measuring geometry that was never laid out. The extra event pass lets pending layout and resize
// events run first.
bool showAndSettle(QWidget *widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// The application font for the life of the scope (a user with large system fonts).
class AppFont final
{
public:
    // A pixel size of 0 or less leaves the font as it is; the design-font rows pass 0. The
    // destructor restores the saved font even when a QVERIFY leaves the test early, because the
    // object lives on the test's stack.
    explicit AppFont(int pixels) : m_saved(QApplication::font())
    {
        if (pixels <= 0)
            return;
        QFont font = m_saved;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// Year mode filters the whole year, any other mode the given month. The text always reads as a
// month, so monthView(2026, 3) gives 2026年3月份的.
PeriodView monthView(int year, int month, PeriodFilter::Mode mode = PeriodFilter::Mode::Month)
{
    PeriodView view;
    view.filter = mode == PeriodFilter::Mode::Year ? PeriodFilter::forYear(year, 1)
                                                   : PeriodFilter::forMonth(year, month, 1);
    view.text = QStringLiteral("%1年%2月份的").arg(year).arg(month);
    view.year = year;
    view.month = month;
    return view;
}

// Every column of the view is at least as wide as its widest cell and its caption need.
void expectColumnsFit(const QAbstractItemView *view, const QHeaderView *header, const QVector<int> &columns)
{
    for (const int column : columns) {
        // A column needs whichever is wider, its widest cell or its caption.
        const int hint = qMax(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        QVERIFY2(header->sectionSize(column) >= hint, qPrintable(QStringLiteral("%1 column %2: %3 < %4")
                                                                     .arg(view->objectName())
                                                                     .arg(column)
                                                                     .arg(header->sectionSize(column))
                                                                     .arg(hint)));
    }
}

// Every visible column lies within the view's viewport: nothing needs scrolling sideways.
void expectAllColumnsVisible(const QAbstractItemView *view, const QHeaderView *header)
{
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // The section's right edge in viewport coordinates. Hidden columns are skipped, since they
        // take no room.
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        QVERIFY2(right <= view->viewport()->width(),
                 qPrintable(QStringLiteral("%1 column %2 ends at %3 of %4")
                                .arg(view->objectName())
                                .arg(column)
                                .arg(right)
                                .arg(view->viewport()->width())));
    }
}

// The bar value labels of a chart: the scene's texts that read as one of its values.
QList<QGraphicsTextItem *> valueLabels(QChartView *view, const QStringList &texts)
{
    QList<QGraphicsTextItem *> labels;
    // Every item of the scene is scanned. Only visible text items whose whole text equals one of
    // the wanted strings are kept, so partial matches and hidden labels are ignored.
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && texts.contains(text->toPlainText()))
            labels << text;
    }
    return labels;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void thresholdLinesStaySideBySide_data();
    void thresholdLinesStaySideBySide();

    void chartValueLabelsStayInsidePlot_data();
    void chartValueLabelsStayInsidePlot();

    void reportAmountBoxesHoldLargestAmount_data();
    void reportAmountBoxesHoldLargestAmount();

    void moneyColumnsHoldLargestAmount_data();
    void moneyColumnsHoldLargestAmount();
    void alertPopupHoldsLargestAmounts();

    void messageWindowHoldsLongName_data();
    void messageWindowHoldsLongName();
    void entryFormKeepsItsSizeWithLongName();
    void loginElidesLongAccountName();
    void longNamesInGridsAreElidedWithTip();

    void mainWindowHoldsAtItsMinimum();
    void itemsWindowKeepsItsDesignSizeAsMinimum();
};

// The fixed time that a test sets is dropped after each test so it cannot leak into the next.
void TestLayout::cleanup()
{
    Clock::reset();
}

void TestLayout::thresholdLinesStaySideBySide_data()
{
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("design font") << 0;
    // The lists no longer show twelve lines: they scroll, and must scroll together.
    QTest::newRow("large font") << 30;
}

void TestLayout::thresholdLinesStaySideBySide()
{
    QFETCH(int, fontPixels);
    // The font is set before the window is built, so the window lays itself out in it from the
    // start.
    const AppFont font(fontPixels);
    TestLedger ledger;
    MessageLog messages;
    // 12 December 2026 makes December the current month when the window opens.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(19, 23, 45)));
    // Month 12 gets 1000 and month 11 the largest amount, which shows on row 10, checked at the
    // end.
    saveThreshold(ledger.db(), 1, 12, yuan("1000"));
    saveThreshold(ledger.db(), 1, 11, largest());

    TForm_bjset window(ledger.db(), ledger.session());
    QVERIFY(showAndSettle(&window));
    auto *months = control<QListWidget>(&window, "LB1");
    auto *thresholds = control<QListWidget>(&window, "LB2");
    QCOMPARE(months->count(), 12);
    QCOMPARE(thresholds->count(), 12);

    // Both lists must have the same current row, and each row must start at the same window y with
    // the same height, so one list cannot scroll without the other.
    const auto expectSideBySide = [&](const char *when) {
        QCOMPARE(thresholds->currentRow(), months->currentRow());
        for (int row = 0; row < 12; ++row) {
            const QRect month = months->visualItemRect(months->item(row));
            const QRect threshold = thresholds->visualItemRect(thresholds->item(row));
            const int monthTop = months->viewport()->mapTo(&window, month.topLeft()).y();
            const int thresholdTop = thresholds->viewport()->mapTo(&window, threshold.topLeft()).y();
            QVERIFY2(monthTop == thresholdTop && month.height() == threshold.height(),
                     qPrintable(QStringLiteral("%1, line %2: %3 at y %4 (h %5), %6 at y %7 (h %8)")
                                    .arg(QLatin1String(when))
                                    .arg(row)
                                    .arg(months->item(row)->text())
                                    .arg(monthTop)
                                    .arg(month.height())
                                    .arg(thresholds->item(row)->text())
                                    .arg(thresholdTop)
                                    .arg(threshold.height())));
        }
    };
    // December is chosen on opening: its line shows the threshold saved for December.
    QCOMPARE(months->currentItem()->text(), QStringLiteral("12月份"));
    QCOMPARE(thresholds->currentItem()->text(), QStringLiteral("1000"));
    expectSideBySide("December chosen");
    months->verticalScrollBar()->setValue(0);
    expectSideBySide("month list scrolled to the top");
    thresholds->verticalScrollBar()->setValue(thresholds->verticalScrollBar()->maximum());
    expectSideBySide("threshold list scrolled to the end");

    // The largest threshold shows in full in the narrow list.
    const QModelIndex widest = thresholds->model()->index(10, 0);
    QCOMPARE(widest.data().toString(), QStringLiteral("9999999999999.99"));
    QVERIFY(!cellTextElided(thresholds, widest));
}

void TestLayout::chartValueLabelsStayInsidePlot_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("amounts"); // entries of one day, each kind
    QTest::addColumn<QString>("label");       // the value mark of that day's bar
    QTest::addColumn<QSize>("size");
    const QStringList year = {"1234567.89"};
    const QStringList largestEntry = {"9999999999999.99"};
    // The two amounts sum to 10000001234567.88, a total with 14 integer digits, which the label
    // row of that case expects.
    const QStringList fourteenDigits = {"9999999999999.99", "1234567.89"};
    QTest::newRow("year bar of 1234567.89, small")
        << int(PeriodFilter::Mode::Year) << year << "1234567.89" << QSize(640, 300);
    QTest::newRow("year bar of 1234567.89, low")
        << int(PeriodFilter::Mode::Year) << year << "1234567.89" << QSize(640, 200);
    QTest::newRow("year bar of 1234567.89, large")
        << int(PeriodFilter::Mode::Year) << year << "1234567.89" << QSize(1800, 900);
    QTest::newRow("largest entry, month, small")
        << int(PeriodFilter::Mode::Month) << largestEntry << "9999999999999.99" << QSize(640, 300);
    QTest::newRow("largest entry, month, large")
        << int(PeriodFilter::Mode::Month) << largestEntry << "9999999999999.99" << QSize(1800, 900);
    QTest::newRow("sum of 14 digits, year")
        << int(PeriodFilter::Mode::Year) << fourteenDigits << "10000001234567.88" << QSize(640, 300);
    QTest::newRow("negative day of a month")
        << int(PeriodFilter::Mode::Month) << QStringList{"-123456.78"} << "-123456.78" << QSize(640, 300);
}

void TestLayout::chartValueLabelsStayInsidePlot()
{
    QFETCH(int, mode);
    QFETCH(QStringList, amounts);
    QFETCH(QString, label);
    QFETCH(QSize, size);
    TestLedger ledger;
    // Both kinds get the same entries on 5 March 2026, so the income chart and the expense chart
    // each show the bar under test.
    for (EntryKind kind : {EntryKind::Income, EntryKind::Expense}) {
        for (const QString &amount : amounts)
            addTestEntry(ledger.db(), kind, QDate(2026, 3, 5), yuan(amount.toLatin1().constData()));
    }

    ChartsTab tab(ledger.db());
    tab.resize(size);
    tab.showPeriod(monthView(2026, 3, PeriodFilter::Mode(mode)));
    QVERIFY(showAndSettle(&tab));
    auto *pages = control<QTabWidget>(&tab, "NxPageControl1");
    for (const char *name : {"Chart1", "Chart2"}) {
        auto *view = control<QChartView>(&tab, name);
        pages->setCurrentWidget(view);
        // The axis is fitted once the chart's layout has settled, which lays it out again.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        // The plot area is in chart coordinates; mapping it into the scene puts it in the same
        // coordinates as the labels' scene rectangles.
        const QRectF plot = view->chart()->mapToScene(view->chart()->plotArea()).boundingRect();
        // The bar's own value, written to the cent, and the zero of every other bar.
        const QList<QGraphicsTextItem *> labels = valueLabels(view, {label, QStringLiteral("0")});
        QVERIFY(!labels.isEmpty());
        QVERIFY2(std::any_of(labels.cbegin(), labels.cend(),
                             [&](const QGraphicsTextItem *mark) { return mark->toPlainText() == label; }),
                 qPrintable(label));
        for (const QGraphicsTextItem *mark : labels) {
            const QRectF rect = mark->sceneBoundingRect();
            // Half a pixel of slack on each side allows for fractional scene coordinates at the
            // plot's edge.
            QVERIFY2(
                plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect),
                qPrintable(QStringLiteral("%1: label %2 at (%3, %4) %5x%6 outside the plot (%7, %8) %9x%10")
                               .arg(QLatin1String(name), mark->toPlainText())
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(rect.width())
                               .arg(rect.height())
                               .arg(plot.x())
                               .arg(plot.y())
                               .arg(plot.width())
                               .arg(plot.height())));
        }
    }
}

void TestLayout::reportAmountBoxesHoldLargestAmount_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("expense template") << ":/templates/rep1.xml";
    QTest::newRow("income template") << ":/templates/rep2.xml";
}

void TestLayout::reportAmountBoxesHoldLargestAmount()
{
    using namespace report;
    QFETCH(QString, file);
    QString error;
    // On failure loadReportTemplate returns no template and fills the error, which becomes the
    // failure message.
    const std::optional<ReportTemplate> shipped = loadReportTemplate(file, &error);
    QVERIFY2(shipped, qPrintable(error));

    // Every text a label can get: its design text and what each period's rule sets.
    QHash<QString, QStringList> labelTexts;
    for (const TextObject &object : shipped->texts)
        labelTexts[object.name] << object.text;
    for (const ModeRule &mode : shipped->modes) {
        for (const auto &[name, text] : mode.texts)
            labelTexts[name] << text;
    }

    int amountBoxes = 0;
    for (int kind = 0; kind < BandKindCount; ++kind) {
        const Band &band = shipped->bands[size_t(kind)];
        for (int i = 0; i < band.texts.size(); ++i) {
            const TextObject &object = shipped->texts[band.texts[i]];
            // Text sizes are in hundredths of a millimetre, as the report paints.
            const QFontMetricsF metrics(object.font);
            // A box counts as an amount if any of its segments is an amount, a sum or an average.
            // A box whose segments are neither amounts nor all literal gets no texts, so no width
            // check.
            const bool amount =
                std::any_of(object.segments.cbegin(), object.segments.cend(), [](const Segment &s) {
                    return s.kind == Segment::Amount || s.kind == Segment::Sum || s.kind == Segment::Average;
                });
            const bool literal = std::all_of(object.segments.cbegin(), object.segments.cend(),
                                             [](const Segment &s) { return s.kind == Segment::Literal; });
            QStringList texts;
            if (amount) {
                ++amountBoxes;
                // The widest entry amount, grouped, as withWidestDigits renders it for the box's
                // font. It is the longest text any amount box must show.
                texts << withWidestDigits(widestEntryAmount().toGroupedYuan(), QFontMetrics(object.font));
            } else if (literal) {
                texts = labelTexts.value(object.name);
            }
            for (const QString &text : texts) {
                const qreal widthMm = metrics.horizontalAdvance(text) / 100.0;
                // An amount keeps at least a millimetre from whatever stands to its left.
                const qreal gapMm = amount ? 1.0 : 0.0;
                // With the 1 mm gap, for example, a 20 mm box holds an amount at most 19 mm wide.
                QVERIFY2(widthMm + gapMm <= object.rectMm.width(),
                         qPrintable(QStringLiteral("%1: \"%2\" needs %3 mm, the box is %4 mm")
                                        .arg(object.name, text)
                                        .arg(widthMm)
                                        .arg(object.rectMm.width())));
            }
            // No box of a band reaches into another, so a full box never touches its label.
            for (int j = i + 1; j < band.texts.size(); ++j) {
                const TextObject &other = shipped->texts[band.texts[j]];
                // An overlap of zero width or height means the boxes only meet at an edge, which
                // counts as no overlap.
                const QRectF overlap = object.rectMm.intersected(other.rectMm);
                QVERIFY2(overlap.width() <= 0 || overlap.height() <= 0,
                         qPrintable(QStringLiteral("%1 overlaps %2").arg(object.name, other.name)));
            }
            // The box must end within the printable width, the paper less both margins.
            QVERIFY2(object.rectMm.right() <= shipped->paperMm.width() - shipped->leftMm - shipped->rightMm,
                     qPrintable(object.name + QStringLiteral(" runs past the right margin")));
        }
    }
    QCOMPARE(amountBoxes, 5); // the entry, the month's sum and average, the report's sum and average
}

namespace {
// The windows checked by moneyColumnsHoldLargestAmount; the data rows carry them as ints.
enum MoneyWindow { DailyGrids, StatsGrids, CategoryDetailWindow, DayEditor, AlertBrowser };
}

void TestLayout::moneyColumnsHoldLargestAmount_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("daily grids") << int(DailyGrids);
    QTest::newRow("category statistics") << int(StatsGrids);
    QTest::newRow("category detail") << int(CategoryDetailWindow);
    QTest::newRow("day detail editor") << int(DayEditor);
    QTest::newRow("alert browser") << int(AlertBrowser);
}

// The largest entry, its negative, and a day of two largest expenses (a total of 14 digits).
void TestLayout::moneyColumnsHoldLargestAmount()
{
    QFETCH(int, window);
    TestLedger ledger;
    MessageLog messages;
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(19, 23, 45)));
    const QDate day(2026, 12, 12);
    // 12 December gets the largest income and two largest expenses, which make an expense total of
    // 19999999999999.98. 13 December gets the largest income negated.
    addTestEntry(ledger.db(), EntryKind::Income, day, largest());
    addTestEntry(ledger.db(), EntryKind::Income, day.addDays(1), Money() - largest());
    addTestEntry(ledger.db(), EntryKind::Expense, day, largest());
    addTestEntry(ledger.db(), EntryKind::Expense, day, largest());
    const PeriodView view = monthView(2026, 12);

    switch (window) {
    case DailyGrids: {
        DailyTab tab(ledger.db());
        tab.showPeriod(view);
        // At its smallest size the tab must still give every money column its full width.
        tab.resize(tab.minimumSizeHint());
        QVERIFY(showAndSettle(&tab));
        // The expense day holds two largest entries: its total of 14 digits widens the column.
        for (const char *name : {"NextDBGrid1", "NextDBGrid2"}) {
            auto *grid = control<QTableView>(&tab, name);
            expectColumnsFit(grid, grid->horizontalHeader(), {0, 1, 2});
        }
        break;
    }
    case StatsGrids: {
        StatsTab tab(ledger.db(), ledger.session());
        tab.showPeriod(view);
        tab.resize(tab.minimumSizeHint());
        QVERIFY(showAndSettle(&tab));
        for (const char *name : {"NextDBGrid3", "NextDBGrid4"}) {
            auto *grid = control<QTableView>(&tab, name);
            expectColumnsFit(grid, grid->horizontalHeader(),
                             {CategoryStatsModel::NumberColumn, CategoryStatsModel::AmountColumn,
                              CategoryStatsModel::PercentColumn});
        }
        break;
    }
    case CategoryDetailWindow: {
        // Its two rows are the two expense entries of 12 December.
        const Item item = listItems(ledger.db(), EntryKind::Expense, 1).first();
        TForm_fLmx detail(ledger.session(),
                          categoryDetail(ledger.db(), view.filter, EntryKind::Expense, item.newId));
        QVERIFY(showAndSettle(&detail));
        auto *grid = control<QTableView>(&detail, "dbgrd1");
        QCOMPARE(grid->model()->rowCount(), 2);
        expectColumnsFit(grid, grid->horizontalHeader(),
                         {CategoryDetailModel::DateColumn, CategoryDetailModel::AmountColumn});
        expectAllColumnsVisible(grid, grid->horizontalHeader());
        break;
    }
    case DayEditor: {
        // The editor opens on 13 December, whose only income is the negated largest amount, shown
        // grouped and with the currency sign.
        TForm_LrEdit editor(ledger.db(), ledger.session(), EntryKind::Income, QStringLiteral("2026-12-13"));
        QVERIFY(showAndSettle(&editor));
        auto *grid = control<QTableWidget>(&editor, "nxtdbgrd1");
        QCOMPARE(grid->item(0, TForm_LrEdit::nxdb_dj1)->text(), QStringLiteral("-￥9,999,999,999,999.99"));
        expectColumnsFit(grid, grid->horizontalHeader(), {TForm_LrEdit::nxdb_dj1});
        expectAllColumnsVisible(grid, grid->horizontalHeader());
        break;
    }
    case AlertBrowser: {
        // The largest threshold, and an excess of 14 digits.
        saveThreshold(ledger.db(), 1, 12, largest());
        addTestEntry(ledger.db(), EntryKind::Expense, day, largest());
        // The check must raise an alert, which the browser then lists once at the fixed clock
        // time.
        QVERIFY(checkOverspend(ledger.db(), 1, Clock::now()).alert);
        TForm_bj browser(ledger.db(), ledger.session());
        QVERIFY(showAndSettle(&browser));
        auto *list = control<QTreeWidget>(&browser, "lv1");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2026-12-12 19:23:45"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("9999999999999.99"));
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("19999999999999.98"));
        expectColumnsFit(list, list->header(), {0, 1, 2, 3});
        expectAllColumnsVisible(list, list->header());
        break;
    }
    }
}

void TestLayout::alertPopupHoldsLargestAmounts()
{
    AlertPopup popup(nullptr);
    // Two largest amounts and their 14-digit sum fill the popup's text.
    popup.setText(alertText(largest(), largest() + largest(), largest()));
    auto *body = control<QLabel>(&popup, "textLabel");
    // Three lines, none wrapped: the text needs no more height than the body has.
    QVERIFY2(
        body->heightForWidth(body->width()) <= body->height(),
        qPrintable(QStringLiteral("%1 > %2").arg(body->heightForWidth(body->width())).arg(body->height())));
    // No line may be wider than the label, or it would wrap into a fourth.
    for (const QString &line : body->text().split(QLatin1Char('\n')))
        QVERIFY2(body->fontMetrics().horizontalAdvance(line) <= body->width(), qPrintable(line));
}

void TestLayout::messageWindowHoldsLongName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Chinese and Latin") << LongName;
    QTest::newRow("one Latin word") << QString(200, QLatin1Char('W'));
}

// A name longer than a line is wrapped inside the message, also where it has no break: the
// label holds every line and stays above the buttons.
void TestLayout::messageWindowHoldsLongName()
{
    QFETCH(QString, name);
    TForm_demsg window;
    window.setMessageKind(MessageKind::Question);
    // The message is built like a delete question, with the leading carriage returns and the long
    // name in the middle.
    window.setMessage(QStringLiteral("\r\r真的要删除 ") + name + QStringLiteral(" 吗?"));
    QVERIFY(showAndSettle(&window));
    auto *label = control<QLabel>(&window, "lbl1");
    // Wrapping anywhere inside a rectangle 100000 pixels high gives the height the text needs at
    // the label's width, even for one 200-letter word that has no break.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                           Qt::TextWrapAnywhere, label->text());
    QVERIFY2(label->height() >= needed.height(),
             qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(needed.height())));
    QVERIFY(window.rect().contains(rectIn(label, &window)));
    // The label ends above pnl1, so no line of it lies under the buttons.
    QVERIFY(rectIn(label, &window).bottom() < rectIn(control<QWidget>(&window, "pnl1"), &window).top());
}

void TestLayout::entryFormKeepsItsSizeWithLongName()
{
    TestLedger ledger;
    MessageLog messages;
    // The first form is destroyed at the end of this block, so the design size is measured before
    // the long item exists.
    QSize designSize;
    {
        TForm_Lr form(ledger.db(), ledger.session(), EntryKind::Expense);
        QVERIFY(showAndSettle(&form));
        designSize = form.size();
    }
    // The long name becomes the last expense item of account 1, the one chosen below.
    addItem(ledger.db(), EntryKind::Expense, LongName, 1);

    TForm_Lr form(ledger.db(), ledger.session(), EntryKind::Expense);
    QVERIFY(showAndSettle(&form));
    auto *names = control<QComboBox>(&form, "Comb1");
    const int last = names->count() - 1;
    names->setCurrentIndex(last);
    QCoreApplication::processEvents();
    QCOMPARE(names->currentText(), LongName);
    // Choosing the long name must not change the form's size.
    QCOMPARE(form.size(), designSize);
    for (const char *button : {"btn1", "btn_save", "sButton1"})
        QVERIFY2(form.rect().contains(rectIn(control<QPushButton>(&form, button), &form)), button);
    QCOMPARE(names->toolTip(), LongName);
    QCOMPARE(names->itemData(last, Qt::ToolTipRole).toString(), LongName);

    // The open list is no wider than the box; the name is elided in it.
    names->showPopup();
    QCoreApplication::processEvents();
    // The popup is measured by its top window, which is at most as wide as the combo box.
    QVERIFY2(names->view()->window()->width() <= names->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(names->view()->window()->width()).arg(names->width())));
    QVERIFY(cellTextElided(names->view(), names->model()->index(last, 0)));
    names->hidePopup();
}

void TestLayout::loginElidesLongAccountName()
{
    TestLedger ledger;
    MessageLog messages;
    ledger.addAccount(LongName, QStringLiteral("1"));
    ledger.addAccount(QStringLiteral("李四"), QStringLiteral("2"));

    TForm_Login login(ledger.db(), ledger.session());
    QVERIFY(showAndSettle(&login));
    // The login window keeps its fixed size of 288 by 178 whatever names it holds.
    QCOMPARE(login.size(), QSize(288, 178));
    auto *list = control<QListWidget>(&login, "Lv1");
    // Three accounts: the test ledger's own and the two added here.
    QCOMPARE(list->count(), 3);
    // One cell per account, side by side at the grid's pitch, whatever the names.
    const QSize cell = list->visualItemRect(list->item(0)).size();
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        QCOMPARE(rect.size(), cell);
        QVERIFY(rect.width() <= list->gridSize().width());
        if (row > 0) {
            const QRect before = list->visualItemRect(list->item(row - 1));
            QCOMPARE(rect.top(), before.top());
            // Cells stand on one line, each one grid pitch right of the one before, so the long
            // name takes no more room than a short one.
            QCOMPARE(rect.left() - before.left(), list->gridSize().width());
        }
    }
    QCOMPARE(list->item(1)->toolTip(), LongName);
    QVERIFY(cellTextElided(list, list->model()->index(1, 0)));

    // Row 1 is the long name; choosing it copies it, whole, into Label1.
    clickRow(list, 1);
    auto *chosen = control<QLabel>(&login, "Label1");
    auto *prompt = control<QLabel>(&login, "Label2");
    QCOMPARE(chosen->text(), LongName);
    QCOMPARE(chosen->toolTip(), LongName);
    QVERIFY(!rectIn(chosen, &login).intersects(rectIn(prompt, &login)));
    QVERIFY(login.rect().contains(rectIn(chosen, &login)));
    // The prompt keeps at least its size hint, so the long name beside it does not squeeze it.
    QVERIFY(prompt->width() >= prompt->sizeHint().width());

    // A short name fits: no tooltip.
    clickRow(list, 2);
    QCOMPARE(chosen->text(), QStringLiteral("李四"));
    QVERIFY(chosen->toolTip().isEmpty());
}

// Names and remarks in grids are elided in their cells and shown in full over them; over a
// cell that shows all of its text the grid keeps its own hint.
void TestLayout::longNamesInGridsAreElidedWithTip()
{
    TestLedger ledger;
    MessageLog messages;
    const Item item = addItem(ledger.db(), EntryKind::Expense, LongName, 1);
    // One entry of the long item and one of the default item, both on 12 December, give the two
    // rows checked below.
    addTestEntry(ledger.db(), item, QDate(2026, 12, 12), yuan("12.5"));
    addTestEntry(ledger.db(), EntryKind::Expense, QDate(2026, 12, 12), yuan("3"));

    StatsTab tab(ledger.db(), ledger.session());
    tab.showPeriod(monthView(2026, 12));
    tab.resize(792, 400);
    QVERIFY(showAndSettle(&tab));
    auto *grid = control<QTableView>(&tab, "NextDBGrid4");
    QCOMPARE(grid->model()->rowCount(), 2);
    // The model's row order is not assumed; the long name is found by its text.
    const int longRow = grid->model()->index(0, CategoryStatsModel::NameColumn).data() == LongName ? 0 : 1;
    const QModelIndex longName = grid->model()->index(longRow, CategoryStatsModel::NameColumn);
    const QModelIndex shortName = grid->model()->index(1 - longRow, CategoryStatsModel::NameColumn);
    QVERIFY(cellTextElided(grid, longName));
    QVERIFY(!cellTextElided(grid, shortName));

    const auto tipOver = [grid](const QModelIndex &index) {
        const QPoint at = grid->visualRect(index).center();
        // A synthetic ToolTip event at the cell's centre, sent to the viewport, goes through the
        // grid's own tooltip handling. The tip is hidden afterwards so the next call starts from
        // no tip.
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return shown;
    };
    QCOMPARE(tipOver(longName), LongName);
    // Over a cell that shows its whole text, the grid's own hint appears instead of the name.
    QCOMPARE(tipOver(shortName), QStringLiteral("鼠标双击某项可以查看分类明细"));
}

void TestLayout::mainWindowHoldsAtItsMinimum()
{
    TestLedger ledger;
    MessageLog messages;
    // The last day of the year: the show buttons get their longest captions.
    Clock::setFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    // The account takes the long name so the status panel must elide it. It becomes the session's
    // user.
    const int user = ledger.addAccount(LongName, QStringLiteral("1"), 0);
    ledger.loginAs(user);
    // Two largest entries on one day: totals of 14 digits.
    addTestEntry(ledger.db(), EntryKind::Expense, QDate(2026, 12, 31), largest(), user);
    addTestEntry(ledger.db(), EntryKind::Expense, QDate(2026, 12, 31), largest(), user);
    TForm_main window(ledger.db(), ledger.session());
    QVERIFY(showAndSettle(&window));
    window.beginSession();
    // The first view is read off the window's thread; the rest of the start follows it.
    QVERIFY(refreshed(&window));

    // A size below the minimum is asked for; the window must refuse it and stop at its minimum.
    window.resize(600, 400);
    QCoreApplication::processEvents();
    QVERIFY(window.width() >= 792 && window.height() >= 566);
    QCOMPARE(window.size(), window.minimumSize());

    for (const char *name : {"btn_show1", "btn_show2", "btn_show3", "btn_show4"}) {
        auto *button = control<QPushButton>(&window, name);
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }
    for (const char *name :
         {"btn_SrLr", "btn_ZcLr", "btn_delsubZh", "sSpeedButton1", "TeSpeedButton1", "btn3"})
        QVERIFY2(control<QToolButton>(&window, name)->isVisible(), name);

    // The three hints of the daily view: each as high as its lines, none over another.
    QList<QLabel *> hints;
    // The daily view's hints are the labels that wrap their words.
    for (QLabel *label : control<QWidget>(&window, "TabSheet1")->findChildren<QLabel *>()) {
        if (label->wordWrap())
            hints << label;
    }
    QCOMPARE(hints.size(), 3);
    for (int i = 0; i < hints.size(); ++i) {
        // Each hint is at least as high as its wrapped text needs at its current width.
        QVERIFY(hints[i]->height() >= hints[i]->heightForWidth(hints[i]->width()));
        for (int j = i + 1; j < hints.size(); ++j)
            QVERIFY(!rectIn(hints[i], &window).intersects(rectIn(hints[j], &window)));
    }
    for (const char *name : {"NextDBGrid1", "NextDBGrid2"}) {
        auto *grid = control<QTableView>(&window, name);
        expectColumnsFit(grid, grid->horizontalHeader(), {0, 1, 2});
        QVERIFY2(window.rect().contains(rectIn(grid, &window)), name);
    }
    // A grid wider than its place scrolls sideways; it is never cut off by the window.
    control<QTabWidget>(&window, "RzPageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    for (const char *name : {"NextDBGrid3", "NextDBGrid4"}) {
        auto *grid = control<QTableView>(&window, name);
        expectColumnsFit(grid, grid->horizontalHeader(),
                         {CategoryStatsModel::AmountColumn, CategoryStatsModel::PercentColumn});
        QVERIFY2(window.rect().contains(rectIn(grid, &window)), name);
    }
    // The status panels side by side; a long account name is elided in its own.
    auto *account = control<QLabel>(&window, "statusPanel0");
    auto *clock = control<QLabel>(&window, "statusPanel1");
    QVERIFY(!rectIn(account, &window).intersects(rectIn(clock, &window)));
    // The account panel keeps a fixed 200 pixels, and its tooltip carries the whole name after the
    // prompt.
    QCOMPARE(account->width(), 200);
    QCOMPARE(account->toolTip(), QStringLiteral("当前登录者: ") + LongName);
}

void TestLayout::itemsWindowKeepsItsDesignSizeAsMinimum()
{
    TestLedger ledger;
    MessageLog messages;
    TForm_xmwh window(ledger.db(), ledger.session());
    QVERIFY(showAndSettle(&window));
    // A size far below the design size is asked for; the window must stay at least 560 by 420.
    window.resize(300, 150);
    QCoreApplication::processEvents();
    QVERIFY(window.width() >= 560 && window.height() >= 420);
    // Both grids show several names.
    for (const char *name : {"NextDBGrid1", "NextDBGrid2"}) {
        auto *grid = control<QTableWidget>(&window, name);
        // At least five rows of names fit in each grid's viewport.
        QVERIFY(grid->viewport()->height() >= 5 * grid->rowHeight(0));
    }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
