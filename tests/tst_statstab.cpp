// The category statistics tab and the category detail window with its export.
#include "ledger/items.h"
#include "testwindows.h"
#include "ui/categorydetail.h"
#include "ui/messages.h"
#include "ui/periodpanel.h"
#include "ui/statstab.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QtTest>
#include <memory>

class TestStatsTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gridsShowItemsSharesAndTotals();
    void modelPassesTester();
    void percentText_data();
    void percentText();
    void zeroTotalShowsZeroShares();
    void barIsFilledToTheShare_data();
    void barIsFilledToTheShare();
    void doubleClickOpensTheItemsDetail();
    void doubleClickOnEmptyGridDoesNothing();

    void exportWritesTheVisibleColumns();
    void exportNameStaysInsideExportFolder_data();
    void exportNameStaysInsideExportFolder();
    void exportOverAFolderWarns();

private:
    // Each entry goes through the shared helper, with the amount given as text to yuan so that
    // decimal and negative amounts can be written literally.
    void add(const Item &item, const char *amount, const QDate &date, const QString &remark = {})
    {
        addTestEntry(db(), item, date, yuan(amount), 1, remark);
    }

    Database &db() { return m_ledger->db(); }

    // init makes a fresh ledger for each test and cleanup drops it, so entries never carry over
    // from one test to the next.
    std::unique_ptr<TestLedger> m_ledger;
    // The tests read shown to prove that no message box appeared, or that exactly one warning did.
    std::unique_ptr<MessageLog> m_messages;
    Item m_salary;
    Item m_bonus;
};

void TestStatsTab::init()
{
    m_ledger = std::make_unique<TestLedger>();
    // Both items are income items, so they share the income grid and its total.
    m_salary = addItem(db(), EntryKind::Income, QStringLiteral("薪水"), 1);
    m_bonus = addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
    m_messages = std::make_unique<MessageLog>();
}

void TestStatsTab::cleanup()
{
    // The log is dropped before the ledger, the reverse of the order in init.
    m_messages.reset();
    m_ledger.reset();
}

void TestStatsTab::gridsShowItemsSharesAndTotals()
{
    add(m_salary, "300", QDate(2007, 5, 3));
    add(m_bonus, "100", QDate(2007, 5, 4));
    // The April entry must stay out of May, so May's income total is 300 + 100 = 400 and the
    // shares are 75% and 25%.
    add(m_bonus, "70", QDate(2007, 4, 4)); // another month
    StatsTab tab(db(), m_ledger->session());
    PeriodView may;
    may.filter = PeriodFilter::forMonth(2007, 5, 1);
    may.text = QStringLiteral("2007年5月份的");
    // showPeriod takes the title from the view's text and fills both grids from its filter.
    tab.showPeriod(may);

    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("TePanel2"))->text(),
             QStringLiteral("2007年5月份的收支记录"));
    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("TePanel4"))->text(),
             QStringLiteral("收入总额:￥400.00"));
    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("TePanel5"))->text(), QStringLiteral("支出总额:￥0.00"));

    auto *income = tab.findChild<QTableView *>(QStringLiteral("NextDBGrid3"));
    auto *expense = tab.findChild<QTableView *>(QStringLiteral("NextDBGrid4"));
    QVERIFY(income);
    QVERIFY(expense);
    QCOMPARE(income->toolTip(), QStringLiteral("鼠标双击某项可以查看分类明细"));
    QCOMPARE(expense->model()->rowCount(), 0);

    const QAbstractItemModel *m = income->model();
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    // The bar column has an empty display text; ShareBarDelegate paints it from ShareRole.
    QCOMPARE(captions, QStringList({"编号", "收入项目名称", "收入金额", "图例", "占百分比(%)"}));
    QCOMPARE(expense->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("支出项目名称"));
    QCOMPARE(expense->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("支出金额"));

    QCOMPARE(m->rowCount(), 2);
    auto rowText = [m](int row) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(row, c).data().toString();
        return cells;
    };
    QCOMPARE(rowText(0), QStringList({"1", "薪水", "￥300.00", "", "75.000%"}));
    QCOMPARE(rowText(1), QStringList({"2", "红包", "￥100.00", "", "25.000%"}));
    // ShareRole gives the share as a plain number, 300 / 400 × 100 = 75, for the delegate to draw.
    QCOMPARE(m->index(0, CategoryStatsModel::BarColumn).data(CategoryStatsModel::ShareRole).toDouble(), 75.0);
    QCOMPARE(m->index(0, CategoryStatsModel::AmountColumn).data(Qt::ForegroundRole).value<QColor>(),
             QColor(Qt::blue));
    QVERIFY(m->index(0, CategoryStatsModel::AmountColumn).data(Qt::FontRole).value<QFont>().bold());

    // Another period replaces the rows.
    tab.ShowCategoryStats(PeriodFilter::forMonth(2007, 4, 1));
    QCOMPARE(rowText(0), QStringList({"1", "红包", "￥70.00", "", "100.000%"}));
    QCOMPARE(m->rowCount(), 1);
}

void TestStatsTab::modelPassesTester()
{
    add(m_salary, "300", QDate(2007, 5, 3));
    add(m_bonus, "100", QDate(2007, 5, 4));
    CategoryStatsModel model(EntryKind::Income);
    // The tester watches the model's signals and structure and fails the test through QtTest on
    // any broken item-model rule, including during the reset to empty.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(categoryStats(db(), PeriodFilter::forMonth(2007, 5, 1), EntryKind::Income));
    QCOMPARE(model.rowCount(), 2);
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

void TestStatsTab::percentText_data()
{
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("text");
    QTest::newRow("three quarters") << 75.0 << QStringLiteral("75.000%");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.000%");
    // Shares print with three decimals and thousands grouping: 100/3 gives 33.333, 2/3 rounds up
    // to 0.667 and 1234.5 gives 1,234.500.
    QTest::newRow("a third, rounded") << 100.0 / 3.0 << QStringLiteral("33.333%");
    QTest::newRow("rounds up") << 2.0 / 3.0 << QStringLiteral("0.667%");
    QTest::newRow("grouped") << 1234.5 << QStringLiteral("1,234.500%");
    // A negative share keeps its sign in the text.
    QTest::newRow("negative") << -25.0 << QStringLiteral("-25.000%");
}

void TestStatsTab::percentText()
{
    QFETCH(double, share);
    QFETCH(QString, text);
    QCOMPARE(CategoryStatsModel::percentText(share), text);
}

void TestStatsTab::zeroTotalShowsZeroShares()
{
    add(m_salary, "50", QDate(2007, 5, 3));
    // The two amounts cancel out: 50 + (−50) = 0. A zero total must give 0.000% for every row
    // rather than a division by zero.
    add(m_bonus, "-50", QDate(2007, 5, 3));
    StatsTab tab(db(), m_ledger->session());
    tab.ShowCategoryStats(PeriodFilter::forMonth(2007, 5, 1));
    QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("TePanel4"))->text(), QStringLiteral("收入总额:￥0.00"));
    QCOMPARE(tab.incomeModel()->rowCount(), 2);
    // The minus sign goes before the yuan sign.
    QCOMPARE(tab.incomeModel()->index(1, CategoryStatsModel::AmountColumn).data().toString(),
             QStringLiteral("-￥50.00"));
    QCOMPARE(tab.incomeModel()->index(1, CategoryStatsModel::PercentColumn).data().toString(),
             QStringLiteral("0.000%"));
}

void TestStatsTab::barIsFilledToTheShare_data()
{
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("expectedFill"); // fraction of the frame's inside that is filled
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("25") << 25.0 << 0.25;
    QTest::newRow("75") << 75.0 << 0.75;
    QTest::newRow("100") << 100.0 << 1.0;
    // Shares outside 0..100 are clamped, so 150 fills the whole inside and −20 fills none of it.
    QTest::newRow("beyond 100 stays in the cell") << 150.0 << 1.0;
    QTest::newRow("negative is empty") << -20.0 << 0.0;
}

void TestStatsTab::barIsFilledToTheShare()
{
    QFETCH(double, share);
    QFETCH(double, expectedFill);
    CategoryRow row;
    row.share = share;
    CategoryStatsModel model(EntryKind::Income);
    model.setRows({row});
    ShareBarDelegate delegate;

    // The image is 203 px wide, and the inside left for filling is 203 − 3 − 4 − 1 = 195 px, so a
    // 25% share expects about 49 filled pixels.
    QImage image(203, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    {
        QPainter painter(&image);
        // The painter ends when its scope closes, so all drawing is in the image before its pixels
        // are read.
        delegate.paint(&painter, option, model.index(0, CategoryStatsModel::BarColumn));
    }
    // The frame is drawn for every share, 0 included.
    const int y = image.height() / 2;
    int borderPixels = 0;
    int filled = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c == QColor(Qt::gray))
            ++borderPixels;
        else if (c != QColor(Qt::white))
            ++filled;
    }
    QCOMPARE(borderPixels, 2);
    const int inside = image.width() - 3 - 4 - 1;
    // The check allows 2 px either way for rounding and antialiasing at the fill's edge.
    QVERIFY2(qAbs(filled - expectedFill * inside) <= 2, qPrintable(QString::number(filled)));
}

void TestStatsTab::doubleClickOpensTheItemsDetail()
{
    add(m_salary, "300", QDate(2007, 5, 3));
    add(m_bonus, "100", QDate(2007, 5, 4), QStringLiteral("first"));
    add(m_bonus, "20", QDate(2007, 5, 9), QStringLiteral("second"));
    add(m_bonus, "1", QDate(2007, 6, 9), QStringLiteral("other month"));
    StatsTab tab(db(), m_ledger->session());
    tab.resize(900, 400);
    // The tab must be shown and exposed so that visualRect and the mouse events reach a laid-out
    // viewport.
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.ShowCategoryStats(PeriodFilter::forMonth(2007, 5, 1));

    auto *grid = tab.findChild<QTableView *>(QStringLiteral("NextDBGrid3"));
    // Row 1 holds the 红包 item, whose May entries add up to 120.
    const QRect cell = grid->visualRect(grid->model()->index(1, CategoryStatsModel::NameColumn));
    QString caption;
    QStringList rows;
    bool nameHidden = false;
    // whenModal runs the lambda once the detail form opens modally. The lambda reads the form
    // while the modal loop runs, then closes it with btn3 so the double click can return.
    whenModal(&tab, [&](QWidget *modal) {
        auto *form = qobject_cast<TForm_fLmx *>(modal);
        QVERIFY(form);
        caption = form->windowTitle();
        auto *detail = form->findChild<QTableView *>(QStringLiteral("dbgrd1"));
        // The rows are read from columns 0, 2 and 3, which hold date, amount and remark, around
        // the hidden name column.
        nameHidden = detail->isColumnHidden(CategoryDetailModel::NameColumn);
        for (int r = 0; r < detail->model()->rowCount(); ++r)
            rows << detail->model()->index(r, 0).data().toString() + QLatin1Char(' ') +
                        detail->model()->index(r, 2).data().toString() + QLatin1Char(' ') +
                        detail->model()->index(r, 3).data().toString();
        clickButton(form, "btn3");
    });
    // A real double click starts with a press; the view only reports a double click on
    // the item it saw pressed.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    QCOMPARE(caption, QStringLiteral("红包 明细"));
    QVERIFY(nameHidden);
    // Only the two May bonus entries appear: the salary belongs to another item and the June entry
    // is outside the period. Dates here keep their leading zeros, unlike the export text.
    QCOMPARE(rows, QStringList({"2007-05-04 ￥100.00 first", "2007-05-09 ￥20.00 second"}));
    // No modal window may remain once btn3 has closed the form.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestStatsTab::doubleClickOnEmptyGridDoesNothing()
{
    add(m_salary, "300", QDate(2007, 5, 3));
    StatsTab tab(db(), m_ledger->session());
    tab.ShowCategoryStats(PeriodFilter::forMonth(2007, 5, 1));
    // Had a window opened, its modal loop would have run the watcher before the call returns.
    bool opened = false;
    whenModal(&tab, [&](QWidget *modal) {
        opened = true;
        modal->close();
    });
    // With no rows in the expense grid, openExpenseDetail must neither open a window nor show a
    // message.
    tab.openExpenseDetail(); // the expense grid is empty
    QVERIFY(!opened);
    QVERIFY(m_messages->shown.isEmpty());
}

void TestStatsTab::exportWritesTheVisibleColumns()
{
    add(m_salary, "1234.5", QDate(2007, 5, 3), QStringLiteral("五月"));
    add(m_salary, "-2", QDate(2007, 5, 12), QStringLiteral("refund"));
    // The form is built directly from categoryDetail for the salary item, without going through
    // the stats tab.
    TForm_fLmx form(m_ledger->session(), categoryDetail(db(), PeriodFilter::forMonth(2007, 5, 1),
                                                        EntryKind::Income, m_salary.newId));
    form.setWindowTitle(QStringLiteral("薪水 明细"));
    // The export folder does not exist yet, so the first export must create it.
    QVERIFY(!QDir(m_ledger->home() + QStringLiteral("export")).exists());

    clickButton(&form, "btn_Add");
    // The file name is the session user's name, an underscore and the window title, under export/
    // in the ledger's home.
    const QString file = m_ledger->home() + QStringLiteral("export/管理员_薪水 明细.xlsx");
    QCOMPARE(form.exportFilePath(), file);
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(m_messages->shown.isEmpty());
    auto *busy = form.findChild<QLabel *>(QStringLiteral("pnl1"));
    QCOMPARE(busy->text(), QStringLiteral("正在导出到excel..."));
    // After the export the busy label keeps its text but is hidden again.
    QVERIFY(busy->isHidden());

    const QString strings = QString::fromUtf8(unzipped(file, QStringLiteral("xl/sharedStrings.xml")));
    const QString sheet = QString::fromUtf8(unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    for (const char *text :
         {"薪水 明细", "日期", "金额", "备注", "2007-5-3 ", "2007-5-12 ", "五月", "refund"})
        QVERIFY2(strings.contains(QString::fromUtf8(text)), text);
    QVERIFY(!strings.contains(QStringLiteral("名称"))); // the hidden column stays out
    QVERIFY(sheet.contains(QStringLiteral("<v>1234.5</v>")));
    QVERIFY(sheet.contains(QStringLiteral("<v>-2</v>")));

    // A second export writes the same name again.
    clickButton(&form, "btn_Add");
    // Only *.xlsx files are listed; the second export replaced the first file instead of adding
    // another one.
    QCOMPARE(filesBelow(m_ledger->home(), {QStringLiteral("*.xlsx")}),
             QStringList({"export/管理员_薪水 明细.xlsx"}));
}

void TestStatsTab::exportNameStaysInsideExportFolder_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("item");
    QTest::newRow("slash") << QStringLiteral("管理员") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("管理员") << QStringLiteral("a\\b");
    QTest::newRow("dot dot") << QStringLiteral("管理员") << QStringLiteral("..");
    // Both the user name and the window title become parts of the file name, so both are tried
    // with '..' and slashes.
    QTest::newRow("climbing") << QStringLiteral("..") << QStringLiteral("/../../escape");
    QTest::newRow("quotes") << QStringLiteral("管理员") << QStringLiteral("say \"hi\" 'x'");
    QTest::newRow("new line") << QStringLiteral("管理员") << QStringLiteral("two\nlines\r");
}

void TestStatsTab::exportNameStaysInsideExportFolder()
{
    QFETCH(QString, user);
    QFETCH(QString, item);
    m_ledger->session().CurrentUserName = user;
    add(m_salary, "1", QDate(2007, 5, 3));
    TForm_fLmx form(m_ledger->session(), categoryDetail(db(), PeriodFilter::forMonth(2007, 5, 1),
                                                        EntryKind::Income, m_salary.newId));
    form.setWindowTitle(item + QStringLiteral(" 明细"));
    // onExportClicked is called directly and builds the name from the session user and the window
    // title.
    form.onExportClicked();

    QVERIFY(m_messages->shown.isEmpty());
    // One file, directly in export/: nothing of the name made it a path.
    const QStringList written = filesBelow(m_ledger->home(), {QStringLiteral("*.xlsx")});
    QCOMPARE(written.size(), 1);
    // section(0, -2) keeps everything before the last slash, which must be exactly export.
    QCOMPARE(written.first().section(QLatin1Char('/'), 0, -2), QStringLiteral("export"));
    const QFileInfo file(m_ledger->home() + written.first());
    for (QChar bad : {QChar('/'), QChar('\\'), QChar('"'), QChar('\n'), QChar('\r')})
        QVERIFY(!file.fileName().contains(bad));
    QVERIFY(file.fileName().endsWith(QStringLiteral(" 明细.xlsx")));
    // A non-empty sheet part shows that a complete workbook was written under the cleaned name.
    QVERIFY(!unzipped(file.filePath(), QStringLiteral("xl/worksheets/sheet1.xml")).isEmpty());
}

void TestStatsTab::exportOverAFolderWarns()
{
    add(m_salary, "1", QDate(2007, 5, 3));
    TForm_fLmx form(m_ledger->session(), categoryDetail(db(), PeriodFilter::forMonth(2007, 5, 1),
                                                        EntryKind::Income, m_salary.newId));
    form.setWindowTitle(QStringLiteral("薪水 明细"));
    // A folder sitting at the exact export path makes the write fail.
    QVERIFY(QDir().mkpath(form.exportFilePath()));

    form.onExportClicked();
    // A failed write gives exactly one warning, and that warning names the file.
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Warning);
    QVERIFY2(m_messages->shown[0].text.contains(QStringLiteral("管理员_薪水 明细.xlsx")),
             qPrintable(m_messages->lastText()));
    QVERIFY(form.findChild<QLabel *>(QStringLiteral("pnl1"))->isHidden());
    // The failure path must clear both the busy label and the override cursor, and the folder must
    // survive it.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(QFileInfo(form.exportFilePath()).isDir());
}

QTEST_MAIN(TestStatsTab)
#include "tst_statstab.moc"
