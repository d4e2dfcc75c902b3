// The report tab: the report printed through the tab, the kind buttons, the preview and the
// spreadsheet export.
#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "ledger/items.h"
#include "ledger/recordquery.h"
#include "report/recordreport.h"
#include "testwindows.h"
#include "ui/busypanel.h"
#include "ui/periodpanel.h"
#include "ui/reportpreview.h"
#include "ui/reporttab.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

// Registers PeriodFilter with Qt's meta-type system, so that QTest data columns can hold it and
// QFETCH can read it back in the data-driven tests.
Q_DECLARE_METATYPE(PeriodFilter)

namespace {

// Builds the period words that LoadRecordReport and showPeriod receive; the report caption is
// these words followed by the kind text, as the check on report_caption with view.text shows.
QString periodTextOf(const PeriodFilter &f)
{
    return PeriodText(f.mode, f.year, f.month, f.day, f.start, f.end);
}

} // namespace

// Each slot builds its own ReportTab on the ledger that init fills; init and cleanup run around
// every test, so no test sees another's entries, settings or files.
class TestReportTab final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printedReport_data();
    void printedReport();
    void printCancelledPrintsNothing();
    void printWithoutDefaultPrinterWarns();
    void kindButtonsSwitchTemplates();
    void kindButtonsUseTheShapesReadWithThePeriod();
    void unusableTemplateGivesEmptyPreview();
    void largeReportPaintsOnlyPagesInView();

    void exportWritesCurrentReport();
    void exportNameStaysInsideExportFolder_data();
    void exportNameStaysInsideExportFolder();
    void exportOverAFolderWarns();
    void exportFolderThatCannotBeMadeKeepsLastTarget();

private:
    // Adds one entry through addTestEntry, with the amount in cents; for example, 123450 cents
    // prints as ￥1,234.50. The account defaults to 1, which is the account every report in these
    // tests is filtered on.
    void record(const Item &item, const QDate &date, qint64 cents, const QString &remark = QString(),
                int userId = 1)
    {
        addTestEntry(m_ledger->db(), item, date, Money::fromCents(cents), userId, remark);
    }
    QString printedText(ReportTab &tab);
    QString reportDir() const { return GetAppDir() + QStringLiteral("db/report/"); }
    QString pdfPath() const { return GetAppDir() + QStringLiteral("printed.pdf"); }
    QRadioButton *radio(ReportTab &tab, const char *name)
    {
        return tab.findChild<QRadioButton *>(QLatin1String(name));
    }

    // Both objects are remade in init and dropped in cleanup, so each test starts with an empty
    // ledger and an empty message log.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;
    // The main window's busy panel, as the tab receives it, and what was shown on it.
    std::unique_ptr<QWidget> m_mainWindow;
    // Not owned here: the panel is a child of m_mainWindow and is deleted with it in cleanup, so
    // the pointer is only valid between init and cleanup.
    BusyPanel *m_busy = nullptr;
    QStringList m_busyCaptions;
    int m_busyEnded = 0;
};

void TestReportTab::init()
{
    // With 022, new files would be readable by group and others. The owner-only permission checks
    // in printedReport and exportWritesCurrentReport therefore pass only if the tab restricts its
    // files itself.
    umask(022); // the loose umask of most desktops
    m_ledger = std::make_unique<TestLedger>();
    m_messages = std::make_unique<MessageLog>();
    m_mainWindow = std::make_unique<QWidget>();
    m_busy = new BusyPanel(m_mainWindow.get());
    m_busyCaptions.clear();
    m_busyEnded = 0;
    // Records every caption the panel is begun with and counts its endings, so the export tests
    // can check one begin and one end even when the export fails.
    connect(m_busy, &BusyPanel::begun, this, [this](const QString &caption) { m_busyCaptions << caption; });
    connect(m_busy, &BusyPanel::ended, this, [this] { ++m_busyEnded; });
    // Fixes the time that the printed footer shows, which lets printedReport match "2009-03-04
    // 05:06:07" exactly.
    Clock::setFixed(QDateTime(QDate(2009, 3, 4), QTime(5, 6, 7)));
    // Runs before every test, so the templates are installed again after tests that delete
    // rep2.xml or overwrite rep1.xml.
    QVERIFY(installReportTemplates(reportDir()));
    // Printing goes to this PDF file rather than to a printer; printWithoutDefaultPrinterWarns
    // clears the setting to reach the printer path.
    AppSettings::setValue(QStringLiteral("desktop/printToPdfFile"), pdfPath());

    Database &db = m_ledger->db();
    const Item food = addItem(db, EntryKind::Expense, QStringLiteral("午餐"), 1);
    const Item rent = addItem(db, EntryKind::Expense, QStringLiteral("房租"), 1);
    const Item salary = addItem(db, EntryKind::Income, QStringLiteral("工资"), 1);
    // Expenses: January 2008 1,234.55 over 2; December 2007 10.02 over 3; November 2007 100.00.
    record(food, QDate(2008, 1, 15), 123450, QStringLiteral("一月"));
    // Five cents, so the smallest amounts are printed as ￥0.05 and not rounded away.
    record(rent, QDate(2008, 1, 3), 5);
    record(food, QDate(2007, 12, 31), 1000, QStringLiteral("年末"));
    record(food, QDate(2007, 12, 30), 1);
    record(rent, QDate(2007, 12, 1), 1);
    // This is the only entry in November 2007. It lies outside the December–January range, so
    // "eleven" must be absent there but present in the 2007 year report.
    record(food, QDate(2007, 11, 20), 10000, QStringLiteral("eleven"));
    // Two income entries, one on each side of the new year, so the range report for income totals
    // two entries.
    record(salary, QDate(2008, 1, 3), 500000, QStringLiteral("salary"));
    record(salary, QDate(2007, 12, 31), 30000);
    // Another account's entry never shows.
    const int other = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("123"));
    // The same item name under another account; "other" and the 777 cents must never appear in any
    // report or export for account 1.
    record(addItem(db, EntryKind::Expense, QStringLiteral("午餐"), other), QDate(2008, 1, 3), 777,
           QStringLiteral("other"), other);
}

void TestReportTab::cleanup()
{
    // The main window goes first, and with it the busy panel that is its child. The clock is reset
    // so a later test cannot inherit the fixed time.
    m_mainWindow.reset();
    Clock::reset();
    m_messages.reset();
    m_ledger.reset();
}

// Prints through the tab's print button (answered "yes") and reads the PDF back as text.
QString TestReportTab::printedText(ReportTab &tab)
{
    // Removes any earlier PDF, so the existence check below reflects this print only.
    QFile::remove(pdfPath());
    m_messages->answers = {1};
    clickButton(&tab, "Btn_print");
    if (!QFileInfo::exists(pdfPath()))
        return QStringLiteral("<nothing printed>");
    return pdfText(pdfPath());
}

void TestReportTab::printedReport_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QStringList>("present"); // regular expressions, in the order printed
    QTest::addColumn<QStringList>("absent");

    // The January 2008 expenses are 123450 + 5 = 123455 cents, so ￥1,234.55 over 2 entries gives
    // 617.275, printed as ￥617.28. December's 1000 + 1 + 1 = 1002 cents is ￥10.02 over 3, or
    // ￥3.34. Together 5 entries make ￥1,244.57, an average of ￥248.91. Years and months are
    // printed newest first.
    QTest::newRow("range across new year")
        << PeriodFilter::forRange(QDate(2007, 12, 1), QDate(2008, 1, 31), 1) << false
        << QStringList{"从2007年12月1日到2008年1月31日共计61天的支出记录",
                       "日期\\s+名称\\s+金额\\s+备注",
                       "^\\s*2008\\s*$",
                       "^\\s*1\\s*$",
                       "2008-01-15\\s+午餐\\s+￥1,234.50\\s+一月",
                       "2008-01-03\\s+房租\\s+￥0.05",
                       "共有\\s+2\\s+总支出\\s+￥1,234.55\\s+平均支出\\s+￥617.28",
                       "^\\s*2007\\s*$",
                       "^\\s*12\\s*$",
                       "2007-12-31\\s+午餐\\s+￥10.00\\s+年末",
                       "共有\\s+3\\s+总支出\\s+￥10.02\\s+平均支出\\s+￥3.34",
                       "合计共有\\s+5\\s+合计支出\\s+￥1,244.57\\s+平均支出\\s+￥248.91",
                       "2009-03-04 05:06:07\\s+Page 1"}
        << QStringList{"eleven", "other", "salary", "平均每项", "本日"};
    // A one-day report uses the per-day wording and has no grand-total line; the entry of
    // 2007-12-30 falls outside the day.
    QTest::newRow("day") << PeriodFilter::forDay(2007, 12, 31, 1) << false
                         << QStringList{"2007年12月31日的支出记录", "2007-12-31\\s+午餐\\s+￥10.00",
                                        "本日共有\\s+1\\s+本日总支出\\s+￥10.00\\s+平均每项支出\\s+￥10.00"}
                         << QStringList{"合计", "2007-12-30", "工资"};
    // The negative lookbehind keeps the month subtotals from matching the 合计 line. November's
    // ￥100.00 and December's ￥10.02 give 4 entries and ￥110.02, an average of 27.505, printed as
    // ￥27.51.
    QTest::newRow("year") << PeriodFilter::forYear(2007, 1) << false
                          << QStringList{"2007年的所有支出记录",
                                         "^\\s*12\\s*$",
                                         "(?<!合计)共有\\s+3\\s+￥10.02\\s+平均每项支出\\s+￥3.34",
                                         "^\\s*11\\s*$",
                                         "2007-11-20\\s+午餐\\s+￥100.00\\s+eleven",
                                         "(?<!合计)共有\\s+1\\s+￥100.00\\s+平均每项支出\\s+￥100.00",
                                         "合计共有\\s+4\\s+￥110.02\\s+平均每项支出\\s+￥27.51"}
                          << QStringList{"2008", "总支出", "本日"};
    QTest::newRow("income month") << PeriodFilter::forMonth(2008, 1, 1) << true
                                  << QStringList{"2008年1月份的收入记录",
                                                 "2008-01-03\\s+工资\\s+￥5,000.00\\s+salary",
                                                 "共有\\s+1\\s+￥5,000.00\\s+平均每项收入\\s+￥5,000.00"}
                                  << QStringList{"合计", "午餐", "支出"};
    // A period with no entries still prints the column heads and a zero total, but no year heading
    // and no subtotal.
    QTest::newRow("empty year") << PeriodFilter::forYear(2006, 1) << false
                                << QStringList{"2006年的所有支出记录", "日期\\s+名称\\s+金额\\s+备注",
                                               "合计共有\\s+0\\s+￥0.00"}
                                << QStringList{"(?<!合计)共有", "^\\s*2006\\s*$"};
}

void TestReportTab::printedReport()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(bool, income);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    ReportTab tab(m_ledger->db(), m_busy);
    if (income)
        radio(tab, "tefxRadioButton2")->setChecked(true);
    tab.LoadRecordReport(filter, periodTextOf(filter));
    // The kind text follows the checked radio button: the second button selects income.
    QCOMPARE(tab.recordKindText(), income ? QStringLiteral("收入记录") : QStringLiteral("支出记录"));
    const QString text = printedText(tab);
    // Under the loose umask of the test run, the printed file is still the user's alone.
    QCOMPARE(QFile::permissions(pdfPath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Exactly one message is shown, the print question; any warning or error would make the count
    // larger.
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
    QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r真的要打印吗?"));
    // Each pattern is searched from where the previous match ended, so the present list also
    // checks the order of the lines.
    qsizetype from = 0;
    for (const QString &pattern : present) {
        // MultilineOption lets ^ and $ match at each line, which the year and month heading
        // patterns such as "^\s*2008\s*$" need.
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = re.match(text, from);
        QVERIFY2(match.hasMatch(), qPrintable(pattern + QStringLiteral(" not found in order in\n") + text));
        from = match.capturedEnd();
    }
    // Absent patterns are checked against the whole text, not from the last match.
    for (const QString &pattern : absent) {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QVERIFY2(!re.match(text).hasMatch(), qPrintable(pattern + QStringLiteral(" found in\n") + text));
    }
}

void TestReportTab::printCancelledPrintsNothing()
{
    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    QVERIFY(tab.report().pageCount() > 0);
    // The answer 2 declines the print question, after which no PDF may appear.
    m_messages->answers = {2};
    clickButton(&tab, "Btn_print");
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
    QVERIFY(!QFileInfo::exists(pdfPath()));
}

void TestReportTab::printWithoutDefaultPrinterWarns()
{
    // An empty PDF path makes the tab print to the default printer, so this test runs only on
    // machines without one.
    AppSettings::setValue(QStringLiteral("desktop/printToPdfFile"), QString());
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    clickButton(&tab, "Btn_print");
    // The first message is the print question and the second is the warning about the missing
    // printer.
    QCOMPARE(m_messages->shown.size(), 2);
    QCOMPARE(m_messages->shown[1].kind, MessageKind::Warning);
    QVERIFY2(m_messages->shown[1].text.contains(QStringLiteral("打印机")),
             qPrintable(m_messages->shown[1].text));
    // The tab must not leave an override cursor behind when printing fails.
    QVERIFY(!QApplication::overrideCursor());
}

void TestReportTab::kindButtonsSwitchTemplates()
{
    // Removes the income template, so that switching to income below has no template to load.
    QVERIFY(QFile::remove(reportDir() + QStringLiteral("rep2.xml")));
    ReportTab tab(m_ledger->db(), m_busy);
    QVERIFY(radio(tab, "tefxRadioButton1")->isChecked());
    QCOMPARE(radio(tab, "tefxRadioButton1")->text(), QStringLiteral("支出报表"));
    QCOMPARE(radio(tab, "tefxRadioButton2")->text(), QStringLiteral("收入报表"));
    const auto *preview = tab.findChild<ReportPreview *>(QStringLiteral("frxPreview1"));
    QVERIFY(preview);
    QCOMPARE(preview->zoomFactor(), 1.0);

    const PeriodFilter month = PeriodFilter::forMonth(2008, 1, 1);
    tab.LoadRecordReport(month, QStringLiteral("2008年1月份的"));
    QCOMPARE(preview->pageCount(), 1);
    QCOMPARE(tab.report().objectText(QStringLiteral("report_caption")),
             QStringLiteral("2008年1月份的支出记录"));
    QCOMPARE(tab.report().objectText(QStringLiteral("Mtype10")), QStringLiteral("2"));

    // The income template is gone: an empty preview, no message; the export follows the kind.
    QTest::mouseClick(radio(tab, "tefxRadioButton2"), Qt::LeftButton);
    QCOMPARE(tab.recordKindText(), QStringLiteral("收入记录"));
    QCOMPARE(tab.report().pageCount(), 0);
    QCOMPARE(preview->pageCount(), 0);
    // The export header changes with the kind even though the income report has no pages.
    QCOMPARE(tab.exportHeader(), QStringLiteral("2008年1月份的收入记录"));
    clickButton(&tab, "btn_eExcel");
    const QVector<QStringList> cells = sheetCells(tab.exportFilePath());
    QCOMPARE(cells.size(), 3);
    QCOMPARE(cells[2], (QStringList{"2008-1-3 ", "工资", "5000", "salary"}));
    QVERIFY(m_messages->shown.isEmpty());

    QTest::mouseClick(radio(tab, "tefxRadioButton1"), Qt::LeftButton);
    QCOMPARE(tab.recordKindText(), QStringLiteral("支出记录"));
    QCOMPARE(preview->pageCount(), 1);
    QCOMPARE(tab.report().objectText(QStringLiteral("report_caption")),
             QStringLiteral("2008年1月份的支出记录"));
    QVERIFY(m_messages->shown.isEmpty());
}

// The main refresh hands over both reports' shapes: the kind buttons switch between them
// without asking the ledger again (here it could not answer); the pages read their lines.
void TestReportTab::kindButtonsUseTheShapesReadWithThePeriod()
{
    Database &db = m_ledger->db();
    ReportTab tab(db, m_busy);
    PeriodView view;
    view.filter = PeriodFilter::forRange(QDate(2007, 12, 1), QDate(2008, 1, 31), 1);
    view.text = periodTextOf(view.filter);
    // showPeriod receives the income outline first and the expense outline second. Both are read
    // here, before the table is renamed below.
    tab.showPeriod(view, LoadRecordOutline(db, view.filter, EntryKind::Income),
                   LoadRecordOutline(db, view.filter, EntryKind::Expense));
    QCOMPARE(tab.recordKindText(), QStringLiteral("支出记录"));
    // Three lunch entries fall in December–January (Jan 15, Dec 31, Dec 30); the other account's
    // lunch is not counted.
    QCOMPARE(printedText(tab).count(QStringLiteral("午餐")), 3);

    // Renaming the table makes any query on it fail. The switch to income must still show the
    // caption and one page, taken from the outline read with the period.
    db.exec(QStringLiteral("alter table srzc_t rename to srzc_gone"));
    QTest::mouseClick(radio(tab, "tefxRadioButton2"), Qt::LeftButton);
    QCOMPARE(tab.recordKindText(), QStringLiteral("收入记录"));
    QCOMPARE(tab.report().objectText(QStringLiteral("report_caption")),
             view.text + QStringLiteral("收入记录"));
    QCOMPARE(tab.report().pageCount(), 1);
    QCOMPARE(m_messages->shown.size(), 1); // the print question only

    // The table is restored before printing, because the pages read their lines when they are
    // drawn.
    db.exec(QStringLiteral("alter table srzc_gone rename to srzc_t"));
    const QString income = printedText(tab);
    QVERIFY2(
        income.contains(QRegularExpression(QStringLiteral("2008-01-03\\s+工资\\s+￥5,000.00\\s+salary"))),
        qPrintable(income));
    QVERIFY(income.contains(QRegularExpression(QStringLiteral("合计共有\\s+2\\s"))));
}

void TestReportTab::unusableTemplateGivesEmptyPreview()
{
    QFile bad(reportDir() + QStringLiteral("rep1.xml"));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An unterminated template, which cannot be used to lay out a report.
    bad.write("<report version=\"1\"><page width=\"210\"");
    bad.close();

    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    QCOMPARE(tab.report().pageCount(), 0);
    QCOMPARE(tab.findChild<ReportPreview *>(QStringLiteral("frxPreview1"))->pageCount(), 0);
    QVERIFY(m_messages->shown.isEmpty());
    tab.resize(800, 600);
    // The tab can still paint with an empty preview.
    QVERIFY(!tab.grab().isNull());
    // Printing asks, then has no page to print.
    QCOMPARE(printedText(tab), QStringLiteral("<nothing printed>"));
    QCOMPARE(m_messages->shown.size(), 1);
}

void TestReportTab::largeReportPaintsOnlyPagesInView()
{
    Database &db = m_ledger->db();
    const Item item = addItem(db, EntryKind::Expense, QStringLiteral("日用"), 1);
    {
        Transaction tx(db);
        // 6000 entries spread over i % 365 days, all within 2005 because 2005 has 365 days, with
        // amounts of 100 + i cents. This gives more than 100 pages.
        for (int i = 0; i < 6000; ++i)
            record(item, QDate(2005, 1, 1).addDays(i % 365), 100 + i);
        tx.commit();
    }
    ReportTab tab(m_ledger->db(), m_busy);
    tab.resize(1000, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.LoadRecordReport(PeriodFilter::forYear(2005, 1), QStringLiteral("2005年的所有"));
    auto *preview = tab.findChild<ReportPreview *>(QStringLiteral("frxPreview1"));
    QVERIFY(tab.report().pageCount() > 100);
    QCOMPARE(preview->pageCount(), tab.report().pageCount());
    // 100 %: the sheet is as wide on the screen as on paper.
    QCOMPARE(preview->pageSizePx().width(), qRound(210 / 25.4 * preview->logicalDpiX()));

    // At the top, only the first page, or the first two, lie in the view.
    QCOMPARE(preview->pagesInView().first, 0);
    QVERIFY(preview->pagesInView().second <= 1);
    const QImage top = preview->viewport()->grab().toImage();
    const QRect page = preview->pageRect(0).intersected(preview->viewport()->rect());
    // Two pixels inside the first page's corner, the sheet is painted white.
    QCOMPARE(top.pixelColor(page.left() + 2, page.top() + 2), QColor(Qt::white));
    // The grey title bar of the first page is painted.
    const QPoint title =
        page.topLeft() + QPoint(page.width() / 2, qRound(10.5 / 25.4 * preview->logicalDpiY()));
    QVERIFY(top.pixelColor(title) != QColor(Qt::white));

    QScrollBar *bar = preview->verticalScrollBar();
    // After scrolling to the end, the last page is in view and at most two pages are counted as
    // visible.
    bar->setValue(bar->maximum());
    const auto [first, last] = preview->pagesInView();
    QCOMPARE(last, preview->pageCount() - 1);
    QVERIFY(last - first <= 1);
    QVERIFY(!preview->viewport()->grab().isNull());
}

void TestReportTab::exportWritesCurrentReport()
{
    ReportTab tab(m_ledger->db(), m_busy);
    // Several refreshes: the header holds the last title only.
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    tab.LoadRecordReport(PeriodFilter::forDay(2007, 12, 31, 1), QStringLiteral("2007年12月31日的"));
    const PeriodFilter range = PeriodFilter::forRange(QDate(2007, 12, 1), QDate(2008, 1, 31), 1);
    const QString words = periodTextOf(range);
    tab.LoadRecordReport(range, words);
    // The file is named after the period words, inside the export folder below the app directory.
    QCOMPARE(tab.exportFilePath(), GetAppDir() + QStringLiteral("export/") + words + QStringLiteral(".xlsx"));

    clickButton(&tab, "btn_eExcel");
    QVERIFY(m_messages->shown.isEmpty());
    // The folder and the file are the user's alone, whatever the umask.
    QCOMPARE(QFile::permissions(GetAppDir() + "export"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadUser |
                                                             QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(QFile::permissions(tab.exportFilePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // One export shows the busy panel once, ends it once and leaves it hidden.
    QCOMPARE(m_busyCaptions, QStringList{"正在整理数据..."});
    QCOMPARE(m_busyEnded, 1);
    QVERIFY(m_busy->isHidden());
    // Rows run newest first, with amounts as plain decimals: 123450 cents becomes 1234.5, and 1
    // cent becomes 0.01. Rows without a remark have three cells.
    const QVector<QStringList> expense = {
        {words + QStringLiteral("支出记录")},     {"日期", "名称", "金额", "备注"},
        {"2008-1-15 ", "午餐", "1234.5", "一月"}, {"2008-1-3 ", "房租", "0.05"},
        {"2007-12-31 ", "午餐", "10", "年末"},    {"2007-12-30 ", "午餐", "0.01"},
        {"2007-12-1 ", "房租", "0.01"},
    };
    QCOMPARE(sheetCells(tab.exportFilePath()), expense);
    // The sheet's page footer holds the page number and page count fields.
    QVERIFY(unzipped(tab.exportFilePath(), QStringLiteral("xl/worksheets/sheet1.xml"))
                .contains("Page &amp;P of &amp;N"));

    // The income report of the same period goes to the same file, replacing it.
    QTest::mouseClick(tab.findChild<QRadioButton *>(QStringLiteral("tefxRadioButton2")), Qt::LeftButton);
    clickButton(&tab, "btn_eExcel");
    const QVector<QStringList> income = {
        {words + QStringLiteral("收入记录")},
        {"日期", "名称", "金额", "备注"},
        {"2008-1-3 ", "工资", "5000", "salary"},
        {"2007-12-31 ", "工资", "300"},
    };
    QCOMPARE(sheetCells(tab.exportFilePath()), income);
    // Switching kind keeps the file name, so only one file lies in the export folder.
    QCOMPARE(filesBelow(GetAppDir() + QStringLiteral("export")),
             QStringList{words + QStringLiteral(".xlsx")});
    QVERIFY(m_messages->shown.isEmpty());
}

void TestReportTab::exportNameStaysInsideExportFolder_data()
{
    QTest::addColumn<QString>("words");
    // Each row puts characters into the period words that could name another folder, climb out of
    // the export folder, or be unusable in a file name.
    QTest::newRow("slash") << QStringLiteral("2007/5月份的");
    QTest::newRow("backslash") << QStringLiteral("2007\\5月份的");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("climbing") << QStringLiteral("../../escape");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'x'");
    QTest::newRow("new line") << QStringLiteral("two\nlines\r");
}

void TestReportTab::exportNameStaysInsideExportFolder()
{
    QFETCH(QString, words);
    // Files present before the export, so that the one file it adds can be found.
    const QStringList before = filesBelow(GetAppDir());
    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), words);
    clickButton(&tab, "btn_eExcel");
    QVERIFY(m_messages->shown.isEmpty());

    QStringList added = filesBelow(GetAppDir());
    for (const QString &old : before)
        added.removeOne(old);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added[0].startsWith(QStringLiteral("export/")), qPrintable(added[0]));
    // A single slash means the file lies directly in the export folder, not below or above it.
    QCOMPARE(added[0].count(QLatin1Char('/')), 1);
    QVERIFY(added[0].endsWith(QStringLiteral(".xlsx")));
    QCOMPARE(GetAppDir() + added[0], tab.exportFilePath());
    // The header keeps the words as they are.
    QCOMPARE(sheetCells(tab.exportFilePath()).value(0), QStringList{words + QStringLiteral("支出记录")});
}

void TestReportTab::exportOverAFolderWarns()
{
    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    // A folder takes the place of the export file, so writing the file must fail.
    QVERIFY(QDir().mkpath(tab.exportFilePath()));

    clickButton(&tab, "btn_eExcel");
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Warning);
    QVERIFY2(m_messages->shown[0].text.contains(QStringLiteral("2007年的所有.xlsx")),
             qPrintable(m_messages->lastText()));
    // Even after a failed export, the busy panel was begun once and ended once.
    QCOMPARE(m_busyCaptions.size(), 1);
    QCOMPARE(m_busyEnded, 1);
    // The folder in the file's place is left as it was.
    QVERIFY(QFileInfo(tab.exportFilePath()).isDir());
}

void TestReportTab::exportFolderThatCannotBeMadeKeepsLastTarget()
{
    ReportTab tab(m_ledger->db(), m_busy);
    tab.LoadRecordReport(PeriodFilter::forYear(2007, 1), QStringLiteral("2007年的所有"));
    const QString target = tab.exportFilePath();
    // A file where the folder should be.
    const QString folder = GetAppDir() + QStringLiteral("export");
    // Replaces the export folder with a plain file, so the folder cannot be made again.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Loading a new period tries to make the export folder, and reports an error that names it.
    tab.LoadRecordReport(PeriodFilter::forMonth(2008, 1, 1), QStringLiteral("2008年1月份的"));
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
    QVERIFY2(m_messages->shown[0].text.contains(QStringLiteral("export")),
             qPrintable(m_messages->lastText()));
    // The report itself was prepared; the export keeps its header and file.
    QCOMPARE(tab.report().objectText(QStringLiteral("report_caption")),
             QStringLiteral("2008年1月份的支出记录"));
    QCOMPARE(tab.report().pageCount(), 1);
    // The export target and header stay those of the last period whose folder could be made.
    QCOMPARE(tab.exportFilePath(), target);
    QCOMPARE(tab.exportHeader(), QStringLiteral("2007年的所有支出记录"));
}

QTEST_MAIN(TestReportTab)
#include "tst_reporttab.moc"
