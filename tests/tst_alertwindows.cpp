/*
 * Exercises the alert windows against a fresh TestLedger per test, with a second account added,
 * the clock fixed to a day in May, and a MessageLog that records each message shown and hands out
 * preset answers to questions. TForm_bjset lists the twelve months in LB1 and their thresholds in
 * LB2, kept on the same row. It edits the selected month in NxNumberEdit1 and saves it with
 * TeButton1. TForm_bj lists the account's bj rows in lv1 and deletes the current one after asking
 * a question. runOverspendCheck is run against an AlertPopup to check the popup, the log row and
 * any error message together.
 */
#include "testwindows.h"

#include "core/clock.h"
#include "ledger/alerts.h"
#include "ui/alertbrowser.h"
#include "ui/alertpopup.h"
#include "ui/messages.h"
#include "ui/overspend.h"
#include "ui/thresholdswindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// The threshold window, the alert browser and the overspend check as the main window runs it.
class TestAlertWindows : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Returns the first column of each result row as text, writing NULL for SQL NULL so that an
    // unset value differs from an empty string.
    QStringList column(const QString &sql, const QVariantList &values = {})
    {
        QStringList out;
        Statement s(db(), sql);
        s.bindAll(values);
        while (s.next())
            out << (s.isNull(0) ? QStringLiteral("NULL") : s.text(0));
        return out;
    }

    // Gives the account's twelve values in month order, as raw cents or NULL.
    QStringList storedThresholds(int userId)
    {
        return column(QStringLiteral("select bjz from set_1 where loginid=? order by yf"), {userId});
    }

    static QStringList lineTexts(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // The month is zero-padded in the time text, so month 3 gives "-03-".
    void addAlertRow(int userId, int month, qint64 ysz, qint64 czz)
    {
        db().execute(
            QStringLiteral("insert into bj (nf, yf, rq, ysz, czz, oid) values (2024, ?, ?, ?, ?, ?)"),
            {month, QStringLiteral("2024-%1-09 08:07:06").arg(month, 2, 10, QLatin1Char('0')), ysz, czz,
             userId});
    }

    // An expense in the same month as the fixed clock, so runOverspendCheck counts it.
    void spendInMay(Money amount) { addTestEntry(db(), EntryKind::Expense, 1, QDate(2024, 5, 2), amount); }

    std::unique_ptr<TestLedger> m_ledger;
    // Lets the tests read what the windows showed and set the answers those windows get.
    std::unique_ptr<MessageLog> m_messages;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // Account 1 already exists in the ledger, so the new one gets id 2.
        QCOMPARE(m_ledger->addAccount(QStringLiteral("小王"), QString()), 2);
        Clock::setFixed(QDateTime(QDate(2024, 5, 20), QTime(9, 30, 15)));
        m_messages = std::make_unique<MessageLog>();
    }

    void cleanup()
    {
        m_messages.reset();
        Clock::reset();
        m_ledger.reset();
    }

    // --- TForm_bjset ---

    void thresholdWindowListsMonthsInOrderAndSelectsTheCurrentOne_data()
    {
        QTest::addColumn<int>("month");
        QTest::newRow("January") << 1;
        QTest::newRow("May") << 5;
        QTest::newRow("December") << 12;
    }

    void thresholdWindowListsMonthsInOrderAndSelectsTheCurrentOne()
    {
        QFETCH(int, month);
        // Rows stored out of month order must still line up with their months.
        db().execute(QStringLiteral("delete from set_1 where loginid=1"));
        // February is NULL and the other months hold m*100000+50 cents; for example month 3 holds
        // 300050 cents, which shows as 3000.5.
        for (int m : {12, 3, 1, 5, 2, 4, 6, 7, 8, 9, 10, 11})
            db().execute(QStringLiteral("insert into set_1 (yf, bjz, loginid) values (?, ?, 1)"),
                         {m, m == 2 ? QVariant() : QVariant(m * 100000 + 50)});
        // The window selects the clock's month, so each data row moves the clock.
        Clock::setFixed(QDateTime(QDate(2024, month, 15), QTime(12, 0)));

        TForm_bjset w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("月支出报警设置"));
        auto *lb1 = w.findChild<QListWidget *>(QStringLiteral("LB1"));
        auto *lb2 = w.findChild<QListWidget *>(QStringLiteral("LB2"));
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1"));
        QVERIFY(lb1 && lb2 && edit);

        QStringList months, thresholds;
        for (int m = 1; m <= 12; ++m) {
            months << QStringLiteral("%1月份").arg(m);
            // Loaded amounts print without trailing zeros, and the NULL month shows an empty line.
            thresholds << (m == 2 ? QString() : QString::number(m * 1000) + QStringLiteral(".5"));
        }
        QCOMPARE(lineTexts(lb1), months);
        QCOMPARE(lineTexts(lb2), thresholds);
        // The clock's month is selected in both lists, and its threshold fills the edit box.
        QCOMPARE(lb1->currentRow(), month - 1);
        QCOMPARE(lb2->currentRow(), month - 1);
        QCOMPARE(edit->text(), thresholds[month - 1]);
    }

    void thresholdWindowShowsItsTexts()
    {
        TForm_bjset w(db(), m_ledger->session());
        // Checked without showing the window, so the texts are already set when it is constructed.
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("超支报警值"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lbl1"))->text(),
                 QStringLiteral("报警值设为0时，关闭报警功能"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("TeButton1"))->text(), QStringLiteral("保存"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btn1"))->text(), QStringLiteral("关闭"));
    }

    void clickingALineSelectsItInBothLists()
    {
        saveThreshold(db(), 1, 3, Money::fromCents(30000));
        saveThreshold(db(), 1, 8, Money::fromCents(80025));
        TForm_bjset w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *lb1 = w.findChild<QListWidget *>(QStringLiteral("LB1"));
        auto *lb2 = w.findChild<QListWidget *>(QStringLiteral("LB2"));
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1"));

        // Clicking either list moves the other to the same row and loads that month into the box:
        // 30000 cents reads as 300, and 80025 cents as 800.25.
        clickRow(lb1, 2);
        QCOMPARE(lb2->currentRow(), 2);
        QCOMPARE(edit->text(), QStringLiteral("300"));

        clickRow(lb2, 7);
        QCOMPARE(lb1->currentRow(), 7);
        QCOMPARE(edit->text(), QStringLiteral("800.25"));
    }

    void savingWritesTheSelectedMonthOnly()
    {
        saveThreshold(db(), 1, 5, Money::fromCents(100000));
        TForm_bjset w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *lb2 = w.findChild<QListWidget *>(QStringLiteral("LB2"));
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1"));
        // Taken before editing, so the saved month is the only value that may differ.
        QStringList expected = storedThresholds(1);

        // Row 2 is March.
        clickRow(w.findChild<QListWidget *>(QStringLiteral("LB1")), 2);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("1500.50"));
        clickButton(&w, "TeButton1");

        expected[2] = QStringLiteral("150050");
        QCOMPARE(storedThresholds(1), expected);
        // The saved line shows the text as typed, 1500.50, while loaded values drop trailing
        // zeros.
        QCOMPARE(lb2->item(2)->text(), QStringLiteral("1500.50"));
        // Saving leaves the window open and shows no message.
        QVERIFY(w.isVisible());
        QVERIFY(m_messages->shown.isEmpty());
        // Account 2's twelve rows stay NULL.
        QCOMPARE(storedThresholds(2), QStringList(12, QStringLiteral("NULL")));
    }

    void savingAnEmptyBoxStoresNoValue()
    {
        saveThreshold(db(), 1, 5, Money::fromCents(100000));
        TForm_bjset w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The box starts on May, the clock's month, which is index 4 below.
        w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1"))->clear();
        clickButton(&w, "TeButton1");

        QCOMPARE(storedThresholds(1)[4], QStringLiteral("NULL"));
        QCOMPARE(w.findChild<QListWidget *>(QStringLiteral("LB2"))->item(4)->text(), QString());
    }

    void theEditBoxTakesAmountsOnly()
    {
        TForm_bjset w(db(), m_ledger->session());
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1"));
        // Letters and the minus sign are refused, and so is a third decimal: "12.3" takes the 4 to
        // give "12.34", and the final 5 is dropped.
        QTest::keyClicks(edit, QStringLiteral("1a2.3-45"));
        QCOMPARE(edit->text(), QStringLiteral("12.34"));
    }

    void closingDoesNotSave()
    {
        TForm_bjset w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList before = storedThresholds(1);
        QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("NxNumberEdit1")), QStringLiteral("900"));
        // btn1 hides the window, and the typed 900 is never written.
        clickButton(&w, "btn1");

        QVERIFY(!w.isVisible());
        QCOMPARE(storedThresholds(1), before);
    }

    // --- TForm_bj ---

    void browserListsTheAccountsRowsOnly()
    {
        // The rows get ids 1, 2 and 3 in insert order; the one for account 2 must not be listed.
        addAlertRow(1, 3, 100000, 25050);
        addAlertRow(2, 3, 50000, 100);
        addAlertRow(1, 4, 120050, 3);
        TForm_bj w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("超支报警浏览"));
        auto *lv1 = w.findChild<QTreeWidget *>(QStringLiteral("lv1"));
        QVERIFY(lv1);

        const QTreeWidgetItem *header = lv1->headerItem();
        QCOMPARE(QStringList({header->text(0), header->text(1), header->text(2), header->text(3)}),
                 QStringList({"编号", "超支日期", "报警值", "超支金额"}));
        // The design widths are the least; a column widens for its widest value (tst_layout).
        const int designWidths[] = {50, 120, 80, 80};
        for (int column = 0; column < 4; ++column)
            QVERIFY(lv1->columnWidth(column) >= designWidths[column]);

        // Account 1 has two rows. Column 0 shows the bj id, so the second item reads 3.
        QCOMPARE(lv1->topLevelItemCount(), 2);
        const QTreeWidgetItem *first = lv1->topLevelItem(0);
        // Amounts print without trailing zeros: 100000 cents as 1000, 25050 cents as 250.5, and
        // below, 3 cents as 0.03.
        QCOMPARE(QStringList({first->text(0), first->text(1), first->text(2), first->text(3)}),
                 QStringList({"1", "2024-03-09 08:07:06", "1000", "250.5"}));
        // The threshold column is right-aligned.
        QCOMPARE(Qt::Alignment(first->textAlignment(2)) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        const QTreeWidgetItem *second = lv1->topLevelItem(1);
        QCOMPARE(QStringList({second->text(0), second->text(2), second->text(3)}),
                 QStringList({"3", "1200.5", "0.03"}));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btn_del"))->toolTip(),
                 QStringLiteral("删除帐目"));
    }

    void deletingAsksWithTheThreshold_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("itemsLeft");
        QTest::addColumn<int>("rowsLeft");
        // As the row names show, answer 2 cancels and answer 1 confirms.
        QTest::newRow("cancel keeps the row") << 2 << 2 << 2;
        QTest::newRow("OK deletes it") << 1 << 1 << 1;
    }

    void deletingAsksWithTheThreshold()
    {
        QFETCH(int, answer);
        QFETCH(int, itemsLeft);
        QFETCH(int, rowsLeft);
        addAlertRow(1, 3, 100000, 25050);
        addAlertRow(1, 4, 120050, 300);
        TForm_bj w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *lv1 = w.findChild<QTreeWidget *>(QStringLiteral("lv1"));
        // Selects the second row, which has id 2 and a threshold of 120050 cents.
        lv1->setCurrentItem(lv1->topLevelItem(1));
        m_messages->answers = {answer};
        clickButton(&w, "btn_del");

        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
        // The question, after two \r, names the selected row's threshold, 1200.5.
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r真的要删除 1200.5的报警吗?"));
        QCOMPARE(lv1->topLevelItemCount(), itemsLeft);
        QCOMPARE(lv1->topLevelItem(0)->text(0), QStringLiteral("1"));
        QCOMPARE(column(QStringLiteral("select id from bj")).size(), rowsLeft);
        // Row 1 stays in every case.
        QCOMPARE(column(QStringLiteral("select id from bj where id=1")), QStringList{"1"});
    }

    void deletingWithoutSelectionDoesNothing()
    {
        addAlertRow(1, 3, 100000, 25050);
        TForm_bj w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With no current item, the button neither asks nor removes anything.
        clickButton(&w, "btn_del");
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(w.findChild<QTreeWidget *>(QStringLiteral("lv1"))->topLevelItemCount(), 1);
    }

    void aRowAlreadyGoneStaysListed()
    {
        addAlertRow(1, 3, 100000, 25050);
        TForm_bj w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *lv1 = w.findChild<QTreeWidget *>(QStringLiteral("lv1"));
        lv1->setCurrentItem(lv1->topLevelItem(0));
        // Removes the row from bj while the window still lists it.
        db().exec(QStringLiteral("delete from bj"));
        clickButton(&w, "btn_del");

        QCOMPARE(m_messages->shown.size(), 1); // the question only
        // No further message follows the question, and the item stays in the list.
        QCOMPARE(lv1->topLevelItemCount(), 1);
    }

    // --- the check the main window runs ---

    void anOverspendPopsUpTheAlertAndLogsIt()
    {
        saveThreshold(db(), 1, 5, Money::fromCents(100000));
        spendInMay(Money::fromCents(125050));
        AlertPopup popup;
        // A one-minute hold keeps the popup from withdrawing before it is checked.
        popup.setHoldMilliseconds(60000);
        // The call gets no time, so the month it checks follows the fixed clock.
        runOverspendCheck(db(), m_ledger->session(), &popup);

        QVERIFY(popup.isShowing());
        // The caption is set by the check; the text is the same as alertText's wording.
        QCOMPARE(popup.caption(), QStringLiteral("Tallivo-超支警报"));
        QCOMPARE(popup.text(),
                 QStringLiteral("本月计划支出:￥1000.00\n实际已支出:￥1250.50\n已超支:￥250.50"));
        // The alert is logged with an excess of 25050 cents.
        QCOMPARE(column(QStringLiteral("select czz from bj where oid=1 and nf=2024 and yf=5")),
                 QStringList{"25050"});
        QVERIFY(m_messages->shown.isEmpty());
    }

    void noOverspendNoPopup()
    {
        saveThreshold(db(), 1, 5, Money::fromCents(100000));
        // Spending exactly the threshold is no overspend, so neither a popup nor a log row
        // appears.
        spendInMay(Money::fromCents(100000));
        AlertPopup popup;
        runOverspendCheck(db(), m_ledger->session(), &popup);

        QVERIFY(!popup.isShowing());
        QVERIFY(column(QStringLiteral("select id from bj")).isEmpty());
    }

    void aFailedLogWriteLeavesThePopupShown()
    {
        saveThreshold(db(), 1, 5, Money::fromCents(100000));
        spendInMay(Money::fromCents(125050));
        // Every insert into bj aborts with the message "disk full".
        db().exec(QStringLiteral(
            "create trigger no_log before insert on bj begin select raise(abort, 'disk full'); end"));
        AlertPopup popup;
        popup.setHoldMilliseconds(60000);
        runOverspendCheck(db(), m_ledger->session(), &popup);

        // The popup still shows, and the failure comes back as one error message carrying the
        // database's text, not as an exception out of the call.
        QVERIFY(popup.isShowing());
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
        QVERIFY(m_messages->shown[0].text.contains(QStringLiteral("disk full")));
        QVERIFY(column(QStringLiteral("select id from bj")).isEmpty());
    }
};

// The windows need a full QApplication, hence QTEST_MAIN.
QTEST_MAIN(TestAlertWindows)
#include "tst_alertwindows.moc"
