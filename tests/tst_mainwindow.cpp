// The main window: first view after login, the period panel rules, menu rights, clear and exit.

#include "core/clock.h"
#include "core/settings.h"
#include "core/version.h"
#include "ledger/alerts.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/periodloader.h"
#include "report/recordreport.h"
#include "testupdate.h"
#include "testwindows.h"
#include "ui/alertpopup.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// Adds an entry through addTestEntry with the amount in cents, for user 1 unless another account
// is given; 1000 is ￥10.00.
void spend(Database &db, EntryKind kind, const QDate &date, qint64 cents, int user = 1)
{
    addTestEntry(db, kind, date, Money::fromCents(cents), user);
}

struct MainFixture
{
    TestLedger ledger;
    MessageLog messages;
    std::unique_ptr<TForm_main> window;

    explicit MainFixture(int user = 1, std::optional<Money> mayThreshold = std::nullopt)
    {
        // Today is fixed at 2007-05-03 14:05:09 so the first view, the status bar and the default
        // range are predictable; the destructor undoes it.
        Clock::setFixed(QDateTime(QDate(2007, 5, 3), QTime(14, 5, 9)));
        installReportTemplates(ledger.home() + "db/report");
        // May 2007 gets expenses of ￥10 and ￥20 on the 3rd, ￥30 on the 20th and ￥100 income on the
        // 1st; the ￥5 income of April 30 and the ￥7 expense of 2008-02-29 lie outside May.
        spend(ledger.db(), EntryKind::Expense, QDate(2007, 5, 3), 1000);
        spend(ledger.db(), EntryKind::Expense, QDate(2007, 5, 3), 2000);
        spend(ledger.db(), EntryKind::Expense, QDate(2007, 5, 20), 3000);
        spend(ledger.db(), EntryKind::Income, QDate(2007, 5, 1), 10000);
        spend(ledger.db(), EntryKind::Income, QDate(2007, 4, 30), 500);
        spend(ledger.db(), EntryKind::Expense, QDate(2008, 2, 29), 700);
        // For another user an account is added and the session switches to it before the window is
        // built, so the window starts as that user.
        if (user != 1) {
            ledger.addAccount(QStringLiteral("张三"), QStringLiteral("1"));
            ledger.loginAs(user);
        }
        // The May threshold is saved before the window exists, so the first refresh already runs
        // the overspend check.
        if (mayThreshold)
            saveThreshold(ledger.db(), user, 5, mayThreshold);
        // The window is made only after all data and settings are in place; beginSession starts
        // the first refresh and settle waits for it.
        window = std::make_unique<TForm_main>(ledger.db(), ledger.session());
        window->show();
        window->beginSession();
        settle();
    }
    // Resets the clock fixed above so no later test sees 2007 as today.
    ~MainFixture() { Clock::reset(); }

    // Waits until the views show the period of the latest refresh (read off the window's thread).
    void settle() const { QVERIFY(refreshed(window.get())); }
    template <typename T> T *child(const char *name) const { return control<T>(window.get(), name); }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    // Clicks, then waits for the refresh the click starts, so checks after it see the new views.
    void click(const char *button) const
    {
        clickButton(window.get(), button);
        settle();
    }
    void chooseMonth(int month) const
    {
        auto *box = child<QComboBox>("TCB1");
        box->setCurrentIndex(month - 1);
        // setCurrentIndex does not emit activated, which QComboBox sends only on a user's choice,
        // so the signal is emitted by hand to run the window's month handling.
        emit box->activated(month - 1);
    }
    int rows(const char *grid) const { return child<QTableView>(grid)->model()->rowCount(); }
    // Records an expense of today through the toolbar's entry form, as the user does.
    void recordExpense(const QString &amount) const
    {
        // The handler is registered before the click, because the click opens the form as a modal
        // and the handler must already be waiting to fill it.
        whenModal(window.get(), [amount](QWidget *form) {
            QCOMPARE(form->windowTitle(), QStringLiteral("支出登记"));
            control<QLineEdit>(form, "Te_Je")->setText(amount);
            clickButton(form, "btn_save");
        });
        // click settles, so the refresh after the save has finished when this returns.
        click("btn_ZcLr");
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstViewIsTheCurrentMonth();
    void periodButtons_data();
    void periodButtons();
    void monthListRefillsDays();
    void yearAloneKeepsDays();
    void gridsFollowStoredFilterWordsFollowControls();
    void chartsPageFollowsPeriodKind();
    void diaryPageHidesPeriodPanel();
    void menuRights_data();
    void menuRights();
    void clearRemovesOnlyOwnEntries();
    void exitAsksFirst();
    void refreshFailureReleasesButtons();
    void dayEditorRefreshesOnlyAfterChanges_data();
    void dayEditorRefreshesOnlyAfterChanges();
    void savedEntryIsCheckedAndShown();
    void overspendCheckFollowsShownMonth_data();
    void overspendCheckFollowsShownMonth();
    void updateCommandUsesSettings();
    void windowAnswersWhileThePeriodIsRead();
    void lastRequestDecidesTheViews();
    void importedBillsAreCheckedAndShown();
    void periodExportsAsCsv();
};

void TestMainWindow::firstViewIsTheCurrentMonth()
{
    MainFixture f;
    QCOMPARE(f.window->PeriodMode(), PeriodFilter::Mode::Month);
    QCOMPARE(f.text("TePanel3"), QStringLiteral("2007年5月份的收支记录"));
    // May: income ￥100, expenses 10+20+30 = ￥60, balance ￥40; the average ￥30 is ￥60 over the two
    // days that have expenses.
    QCOMPARE(f.text("TePanel6"),
             QStringLiteral("总收入[￥100.00]; 总支出[￥60.00]; 平均日支出[￥30.00]; 余额:￥40.00"));
    // Grid 1 holds the one May income; grid 2 has one row per expense day, the 3rd and the 20th,
    // and row 0 sums ￥10+￥20.
    QCOMPARE(f.rows("NextDBGrid1"), 1);
    QCOMPARE(f.rows("NextDBGrid2"), 2);
    QCOMPARE(f.child<QTableView>("NextDBGrid2")->model()->index(0, 2).data().toString(),
             QStringLiteral("￥30.00"));
    QCOMPARE(f.child<QPushButton>("btn_show1")->text(), QStringLiteral("显示2007年的收支记录"));
    QCOMPARE(f.child<QPushButton>("btn_show2")->text(), QStringLiteral("显示2007年5月的收支记录"));
    QCOMPARE(f.child<QPushButton>("btn_show3")->text(), QStringLiteral("显示2007年5月3日的收支记录"));
    // The default range runs one month back from the fixed today.
    QCOMPARE(f.child<QPushButton>("btn_show4")->text(),
             QStringLiteral("显示从 2007-4-3 到 2007-5-3 的收支记录"));
    // The day list holds the 31 days of May with today's 3 chosen.
    QCOMPARE(f.child<QComboBox>("TCb2")->count(), 31);
    QCOMPARE(f.child<QComboBox>("TCb2")->currentText(), QStringLiteral("3"));
    QCOMPARE(f.text("statusPanel0"), QStringLiteral("当前登录者: 管理员"));
    QVERIFY(f.text("statusPanel1").startsWith(QStringLiteral("2007年05月03日,")));
    QVERIFY(f.text("statusPanel1").endsWith(QStringLiteral(" 14:05:09")));
    QCOMPARE(f.child<QTabWidget>("RzPageControl1")->currentIndex(), 0);
    QVERIFY(!f.window->DataChanged());
}

void TestMainWindow::periodButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<int>("incomeRows");
    QTest::addColumn<int>("expenseRows");
    // Traced on the seed data: 2007 has incomes on April 30 and May 1 and expense days 3 and 20 of
    // May; the 2008 expense is outside.
    QTest::newRow("year") << "btn_show1"
                          << "2007年的所有收支记录" << true << 2 << 2;
    QTest::newRow("month") << "btn_show2"
                           << "2007年5月份的收支记录" << true << 1 << 2;
    // The day 2007-05-03 has no income, its two expenses make one row, and the summary line is
    // hidden.
    QTest::newRow("day") << "btn_show3"
                         << "2007年5月3日的收支记录" << false << 0 << 1;
    // April 3 to May 3 takes both incomes and only the 3rd among expense days, since the 20th
    // falls after the range.
    QTest::newRow("range") << "btn_show4"
                           << "从2007年4月3日到2007年5月3日共计30天的收支记录" << true << 2 << 1;
}

void TestMainWindow::periodButtons()
{
    QFETCH(QString, button);
    MainFixture f;
    f.click(qPrintable(button));
    QTEST(f.text("TePanel3"), "header");
    QTEST(f.child<QLabel>("TePanel6")->isVisible(), "summary");
    QTEST(f.rows("NextDBGrid1"), "incomeRows");
    QTEST(f.rows("NextDBGrid2"), "expenseRows");
    // After each refresh the busy panel is hidden and the period buttons are enabled again.
    QVERIFY(!f.child<QLabel>("pnl1")->isVisible());
    QVERIFY(f.child<QPushButton>("btn_show1")->isEnabled());
}

void TestMainWindow::monthListRefillsDays()
{
    MainFixture f;
    // 2008 is a leap year, so choosing February refills the day list with 29 entries.
    f.child<QDateEdit>("DTP1")->setDate(QDate(2008, 1, 1));
    f.chooseMonth(2);
    QCOMPARE(f.child<QComboBox>("TCb2")->count(), 29);
    QCOMPARE(f.child<QComboBox>("TCb2")->currentText(), QStringLiteral("2"));
    // The day button keeps the day chosen before the month changed.
    QCOMPARE(f.child<QPushButton>("btn_show3")->text(), QStringLiteral("显示2008年2月3日的收支记录"));
    QCOMPARE(f.child<QPushButton>("btn_show2")->text(), QStringLiteral("显示2008年2月的收支记录"));
    f.click("btn_show2");
    // February 2008 holds only the ￥7 expense of the 29th: no income, one expense day, and a
    // balance of -￥7.00.
    QCOMPARE(f.rows("NextDBGrid2"), 1);
    QCOMPARE(f.text("TePanel6"),
             QStringLiteral("总收入[￥0.00]; 总支出[￥7.00]; 平均日支出[￥7.00]; 余额:-￥7.00"));
}

void TestMainWindow::yearAloneKeepsDays()
{
    MainFixture f;
    f.chooseMonth(2); // 2007: 28 days
    QCOMPARE(f.child<QComboBox>("TCb2")->count(), 28);
    // Changing only the year does not refill the days, so the list keeps 28 although February 2008
    // has 29.
    f.child<QDateEdit>("DTP1")->setDate(QDate(2008, 6, 1));
    QCOMPARE(f.child<QComboBox>("TCb2")->count(), 28);
    QCOMPARE(f.child<QPushButton>("btn_show1")->text(), QStringLiteral("显示2008年的收支记录"));
}

void TestMainWindow::gridsFollowStoredFilterWordsFollowControls()
{
    MainFixture f;
    f.chooseMonth(4);
    f.window->RefreshView(); // as after an entry is saved
    f.settle();
    QCOMPARE(f.rows("NextDBGrid2"), 2); // still May
    QCOMPARE(f.text("TePanel3"), QStringLiteral("2007年4月份的收支记录"));
    // The stored filter is still the one for May 2007 set at startup; only the header took April
    // from the controls.
    QCOMPARE(f.window->periodFilter(), PeriodFilter::forMonth(2007, 5, 1));
}

void TestMainWindow::chartsPageFollowsPeriodKind()
{
    MainFixture f;
    auto *pages = f.child<QTabWidget>("RzPageControl1");
    // Tab 3 is the charts page; a day view hides it and moves to page 0 when it was the page on
    // show.
    pages->setCurrentIndex(3);
    f.click("btn_show3");
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(!pages->isTabVisible(3));
    // A year view makes the charts page visible again.
    f.click("btn_show1");
    QVERIFY(pages->isTabVisible(3));
    // With another page active, the day button leaves the charts page alone.
    pages->setCurrentIndex(1);
    f.click("btn_show4");
    QVERIFY(pages->isTabVisible(3));
    QCOMPARE(pages->currentIndex(), 1);
}

void TestMainWindow::diaryPageHidesPeriodPanel()
{
    MainFixture f;
    auto *pages = f.child<QTabWidget>("RzPageControl1");
    // sSpeedButton1 opens page 4, where the period panel spnl1 is hidden; switching to another
    // page shows it again.
    QTest::mouseClick(f.window->findChild<QWidget *>(QStringLiteral("sSpeedButton1")), Qt::LeftButton);
    QCOMPARE(pages->currentIndex(), 4);
    QVERIFY(!f.child<QWidget>("spnl1")->isVisible());
    pages->setCurrentIndex(2);
    QVERIFY(f.child<QWidget>("spnl1")->isVisible());
}

void TestMainWindow::menuRights_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QStringList>("visible");
    // Texts are compared exactly and in menu order, trailing blanks included, so renaming or
    // moving a menu item changes these lists.
    const QStringList all = {"收支项目名称维护   ", "新建/删除帐户",    "密码修改 ",  "月支出报警设置",
                             "查看报警库",          "数据备份",         "数据恢复",   "导入账单...",
                             "导出本期账目(CSV)",   "清空所有记账数据", "检查更新..."};
    QTest::newRow("administrator") << 1 << all;
    // User 2, the account added by the fixture, sees the same menu minus account management and
    // the two alert items.
    QTest::newRow("ordinary")
        << 2 << QStringList{"收支项目名称维护   ", "密码修改 ",         "数据备份",         "数据恢复",
                            "导入账单...",         "导出本期账目(CSV)", "清空所有记账数据", "检查更新..."};
}

void TestMainWindow::menuRights()
{
    QFETCH(int, user);
    QFETCH(QStringList, visible);
    MainFixture f(user);
    QStringList shown;
    for (QAction *a : f.child<QMenu>("pm1")->actions()) {
        // Separators and hidden actions are skipped, so only the items a user can pick are
        // compared.
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    }
    QCOMPARE(shown, visible);
}

void TestMainWindow::clearRemovesOnlyOwnEntries()
{
    MainFixture f;
    Database &db = f.ledger.db();
    const int other = f.ledger.addAccount(QStringLiteral("王五"), QStringLiteral("1"));
    // An expense of another account on the day on show, which the clear must keep.
    spend(db, EntryKind::Expense, QDate(2007, 5, 3), 100, other);
    QAction *clear = f.child<QMenu>("pm1")->findChild<QAction *>(QStringLiteral("N5"));
    // The answer 2 declines, so the first trigger leaves both May expense rows; the answer 1 then
    // confirms the clear.
    f.messages.answers = {2};
    clear->trigger();
    f.settle();
    QCOMPARE(f.rows("NextDBGrid2"), 2);
    f.messages.answers = {1};
    clear->trigger();
    f.settle();
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r确定要清空当前登陆者的所有记账数据吗?"));
    QCOMPARE(f.rows("NextDBGrid2"), 0);
    // After the clear main_t holds one row, owned by another account, and user 1's expense items
    // remain, so only entries are removed.
    Statement s(db, QStringLiteral("select count(*), sum(oID<>1) from main_t"));
    QVERIFY(s.next());
    QCOMPARE(s.int64(0), 1);
    QCOMPARE(s.int64(1), 1);
    QVERIFY(!listItems(db, EntryKind::Expense, 1).isEmpty());
}

void TestMainWindow::exitAsksFirst()
{
    MainFixture f;
    f.messages.answers = {2};
    // Declining makes close return false and keeps the window shown; the answer 1 then lets it
    // close.
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r确定要退出Tallivo吗? "));
    QCOMPARE(f.messages.shown.last().kind, MessageKind::Question);
    f.messages.answers = {1};
    QVERIFY(f.window->close());
}

void TestMainWindow::refreshFailureReleasesButtons()
{
    MainFixture f;
    // Renaming the table makes the next period read fail, to check the state the window returns to
    // after a failed refresh.
    f.ledger.db().exec(QStringLiteral("alter table main_t rename to main_gone"));
    const int before = int(f.messages.shown.size());
    f.click("btn_show1");
    QVERIFY(f.child<QPushButton>("btn_show1")->isEnabled());
    QVERIFY(!f.child<QLabel>("pnl1")->isVisible());
    QCOMPARE(f.messages.shown.size(), before + 1);
    QCOMPARE(f.messages.shown.last().kind, MessageKind::Error);
    // No override cursor may be left behind after the error.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestMainWindow::dayEditorRefreshesOnlyAfterChanges_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::addColumn<QString>("header");
    QTest::newRow("nothing changed") << false << "2007年5月份的收支记录";
    QTest::newRow("an entry saved earlier") << true << "2007年4月份的收支记录";
}

void TestMainWindow::dayEditorRefreshesOnlyAfterChanges()
{
    QFETCH(bool, changedBefore);
    MainFixture f;
    // Saving an expense marks the data as changed before the day editor opens.
    if (changedBefore)
        f.recordExpense(QStringLiteral("1"));
    QCOMPARE(f.window->DataChanged(), changedBefore);
    // The words of a refresh follow the controls: a refresh would show April.
    f.chooseMonth(4);
    QString caption;
    // The day editor is modal, so its handler is registered first; it only records the title and
    // closes the editor.
    whenModal(f.window.get(), [&caption](QWidget *editor) {
        caption = editor->windowTitle();
        editor->close();
    });
    auto *grid = f.child<QTableView>("NextDBGrid2");
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    // Row 0 of the expense grid is still May 3, as the grid follows the stored filter and not the
    // April controls; the single click selects before the double click opens.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    f.settle();
    QCOMPARE(caption, QStringLiteral("2007-05-03 支出详细记录"));
    // Without earlier changes, closing the editor leaves May on show; with them the window
    // refreshes, and the refresh words follow the April controls.
    QTEST(f.text("TePanel3"), "header");
}

// An expense saved in the entry form runs the overspend check, then the refresh; the form
// stays open for the next one.
void TestMainWindow::savedEntryIsCheckedAndShown()
{
    // The ￥1.00 threshold for May is below the ￥60 spent, so the alert is filled from the start.
    MainFixture f(1, Money::fromCents(100));
    AlertPopup *alert = f.window->alertPopup();
    QVERIFY(alert->text().contains(QStringLiteral("实际已支出:￥60.00")));
    f.recordExpense(QStringLiteral("5"));
    // ￥60 plus the ￥5 saved today, May 3, gives ￥65, and row 0 for the 3rd goes from ￥30 to ￥35.
    QVERIFY2(alert->text().contains(QStringLiteral("实际已支出:￥65.00")), qPrintable(alert->text()));
    QCOMPARE(f.child<QTableView>("NextDBGrid2")->model()->index(0, 2).data().toString(),
             QStringLiteral("￥35.00"));
    QVERIFY(f.window->DataChanged());
}

void TestMainWindow::overspendCheckFollowsShownMonth_data()
{
    QTest::addColumn<EntryKind>("kind");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("shown"); // the year and month the period controls show
    QTest::addColumn<bool>("checked");
    QTest::newRow("expense in the shown month")
        << EntryKind::Expense << QDate(2007, 5, 3) << QDate(2007, 5, 1) << true;
    QTest::newRow("expense, other month")
        << EntryKind::Expense << QDate(2007, 5, 3) << QDate(2007, 4, 1) << false;
    QTest::newRow("expense, other year")
        << EntryKind::Expense << QDate(2007, 5, 3) << QDate(2006, 5, 1) << false;
    // The last month of the year must match like any other month.
    QTest::newRow("december") << EntryKind::Expense << QDate(2007, 12, 9) << QDate(2007, 12, 1) << true;
    QTest::newRow("income never checks")
        << EntryKind::Income << QDate(2007, 5, 3) << QDate(2007, 5, 1) << false;
}

void TestMainWindow::overspendCheckFollowsShownMonth()
{
    QFETCH(EntryKind, kind);
    QFETCH(QDate, date);
    QFETCH(QDate, shown);
    MainFixture f;
    // The date edit sets the shown year and chooseMonth the shown month; the entry is checked
    // against both.
    f.child<QDateEdit>("DTP1")->setDate(shown);
    f.chooseMonth(shown.month());
    Entry entry;
    entry.kind = kind;
    entry.date = date;
    // checksOverspendAfter only answers the question; nothing is saved here.
    QTEST(f.window->checksOverspendAfter(entry), "checked");
}

// "检查更新..." opens the update window on the server named in tallivo.ini, with the running
// program's version.
void TestMainWindow::updateCommandUsesSettings()
{
    MainFixture f;
    LocalHttpServer server;
    QVERIFY(server.listen());
    const QString version = currentVersionText();
    // The served version file names the running version, so the update window finds nothing newer.
    server.setFile(VersionPath, "[newver]\nver=" + version.toLatin1() + "\n");
    AppSettings::setValue(QStringLiteral("update/baseUrl"), server.baseUrl().toString());

    QString title;
    // The update window is modal; the handler keeps its title and waits up to 5 s for it to close
    // itself after the check.
    whenModal(f.window.get(), [&title](QWidget *window) {
        title = window->windowTitle();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    });
    f.child<QMenu>("pm1")->findChild<QAction *>(QStringLiteral("N9"))->trigger();
    QCOMPARE(title, QStringLiteral("自动升级程序"));
    // Only the version file was fetched, and no temp folder is left in the ledger home.
    QCOMPARE(server.requests(), QStringList{VersionPath});
    QCOMPARE(f.messages.lastText(),
             QStringLiteral("当前版本:%1\r最新版本:%1\r您的版本是最新的,不用更新!").arg(version));
    QVERIFY(!QFileInfo::exists(f.ledger.home() + QStringLiteral("temp")));
}

// While a period is read (here held on its first statement), the window paints and takes input,
// the busy panel shows and the period buttons wait; an entry saved meanwhile asks for a newer
// refresh, which the views end showing once, with everything restored.
void TestMainWindow::windowAnswersWhileThePeriodIsRead()
{
    MainFixture f;
    auto *loader = f.window->findChild<PeriodLoader *>(QStringLiteral("periodLoader"));
    QVERIFY(loader);
    QSemaphore reached;
    QSemaphore release;
    std::atomic<bool> held{false};
    // The hook runs for each statement the loader executes; exchange lets only the first call
    // block, signalling reached and then waiting on release.
    loader->setStatementHook([&](int) {
        if (!held.exchange(true)) {
            reached.release();
            release.acquire();
        }
    });
    QSignalSpy finished(f.window.get(), &TForm_main::refreshFinished);

    clickButton(f.window.get(), "btn_show4");
    // Waits up to 60 s for the loader to reach its first statement, so the checks below see a
    // refresh in progress.
    QVERIFY(reached.tryAcquire(1, 60000));
    QVERIFY(f.window->isRefreshing());
    QVERIFY(f.child<QLabel>("pnl1")->isVisible());
    QCOMPARE(f.child<QLabel>("pnl1")->text(), QStringLiteral("正在整理数据..."));
    QVERIFY(f.child<QLabel>("TePanel6")->isHidden());
    QVERIFY(!f.child<QPushButton>("btn_show1")->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    // Input is taken: a tab changes with the mouse, the entry form opens and saves.
    auto *pages = f.child<QTabWidget>("RzPageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QCOMPARE(pages->currentIndex(), 1);
    whenModal(f.window.get(), [](QWidget *form) {
        control<QLineEdit>(form, "Te_Je")->setText(QStringLiteral("5"));
        clickButton(form, "btn_save");
    });
    // The entry is saved while the first refresh is held; it asks for a newer refresh rather than
    // changing the views at once.
    clickButton(f.window.get(), "btn_ZcLr");
    QVERIFY(f.window->isRefreshing());
    // Releasing the hook lets the held read finish; settle then waits for the views of the latest
    // request.
    release.release();
    f.settle();

    // One refreshFinished for two requests: the older result is never shown on its own.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(f.text("TePanel3"), QStringLiteral("从2007年4月3日到2007年5月3日共计30天的收支记录"));
    QCOMPARE(f.child<QTableView>("NextDBGrid2")->model()->index(0, 2).data().toString(),
             QStringLiteral("￥35.00"));
    QVERIFY(!f.child<QLabel>("TePanel6")->isHidden()); // on the first tab, not the one in view
    QVERIFY(!f.child<QLabel>("pnl1")->isVisible());
    QVERIFY(f.child<QPushButton>("btn_show1")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(f.window->DataChanged()); // an entry was saved after the refresh was asked for
}

// Two refreshes asked for before either is shown: the views show the second, once. Its words
// follow the controls as they stood when it was asked for.
void TestMainWindow::lastRequestDecidesTheViews()
{
    MainFixture f;
    QSignalSpy finished(f.window.get(), &TForm_main::refreshFinished);
    // Not settled: the year refresh is still pending when the date changes and a second refresh is
    // asked for.
    clickButton(f.window.get(), "btn_show1"); // the year 2007, not waited for
    f.child<QDateEdit>("DTP1")->setDate(QDate(2008, 5, 3));
    f.window->RefreshView();
    f.settle();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(f.text("TePanel3"), QStringLiteral("2008年的所有收支记录"));
    // Grid 1 shows 2007's two incomes because the button stored the 2007 year filter; the 2008
    // date reached only the header.
    QCOMPARE(f.rows("NextDBGrid1"), 2); // the grids follow the stored filter: 2007
    QCOMPARE(f.window->periodFilter(), PeriodFilter::forYear(2007, 1));
    QVERIFY(!f.child<QLabel>("pnl1")->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    // No entry was saved, so DataChanged stays false after both refreshes.
    QVERIFY(!f.window->DataChanged());
}

// An import through "导入账单..." runs the overspend check, then the refresh, once.
void TestMainWindow::importedBillsAreCheckedAndShown()
{
    MainFixture f(1, Money::fromCents(100));
    AlertPopup *alert = f.window->alertPopup();
    const QString bill = f.ledger.home() + QStringLiteral("may.csv");
    QFile file(bill);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two bill lines with negative amounts, taken as expenses of ￥5.00 and ￥2.50 on May 10 and 11.
    file.write("日期,金额,说明\n2007-05-10,-5.00,午饭\n2007-05-11,-2.50,车票\n");
    file.close();

    whenModal(f.window.get(), [&bill](QWidget *window) {
        control<QLineEdit>(window, "ed_file")->setText(bill);
        clickButton(window, "btn_load");
        control<QComboBox>(window, "cb_expenseItem")->setCurrentIndex(1);
        clickButton(window, "btn_import");
    });
    f.child<QMenu>("pm1")->findChild<QAction *>(QStringLiteral("N11"))->trigger();
    f.settle();
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r导入完成: 添加2条, 重复0条, 跳过0条, 拒绝0条。"));
    // ￥60 already spent plus ￥5.00 and ￥2.50 imported gives ￥67.50.
    QVERIFY2(alert->text().contains(QStringLiteral("实际已支出:￥67.50")), qPrintable(alert->text()));
    QCOMPARE(f.rows("NextDBGrid2"), 4); // days 3, 10, 11 and 20
    QVERIFY(f.window->DataChanged());
}

// "导出本期账目(CSV)" writes the entries of the period on show into export/.
void TestMainWindow::periodExportsAsCsv()
{
    MainFixture f;
    f.child<QMenu>("pm1")->findChild<QAction *>(QStringLiteral("N12"))->trigger();
    // The file name comes from the header of the period on show, May 2007.
    const QString path = f.ledger.home() + QStringLiteral("export/2007年5月份的账目.csv");
    // Four records: the three May expenses and the May 1 income.
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r已导出4条记录到:\r") + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 6); // header, four entries, the empty rest after the last break
    // The header begins with the UTF-8 byte-order mark, and the first entry line is the May 1
    // income, the earliest date.
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF"));
    QVERIFY(lines[1].startsWith("2007-05-01,"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
